/*
 * Converts UI primitives to JSON, one object each, and applies that conversion to every
 * subsystem's list and again to the gameplay HUD's list alone. Given the same lists, the second
 * result equals the gameplay HUD entry of the first. Null lists give empty arrays, not missing
 * keys.
 */
#include "tavro_native/summary/native_summary_ui_primitives.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "tavro_native/ui/ui_model.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// A float without a short decimal form shows its full value after widening: 0.1f appears as
// 0.10000000149011612.
Json Floats(float a, float b, float c, float d) {
    return Json::array({static_cast<double>(a), static_cast<double>(b), static_cast<double>(c), static_cast<double>(d)});
}

}  // namespace

Json BuildSummaryUiPrimitiveList(const std::vector<tavro::ui::UiPrimitive>& primitives) {
    Json list = Json::array();
    for (const tavro::ui::UiPrimitive& p : primitives) {
        // The role goes out as the enum's number, so renumbering its values changes what readers
        // of the summary see.
        list.push_back({{"role", std::uint64_t{static_cast<std::uint8_t>(p.role)}},
                        {"owner_address", p.ownerGuestAddress},
                        {"descriptor_address", p.descriptorGuestAddress},
                        {"source_quad", p.elementIndex},
                        {"texture", p.texture.semantic.str()},
                        {"destination", Floats(p.destination.x, p.destination.y, p.destination.width, p.destination.height)},
                        {"uv", Floats(p.source.x, p.source.y, p.source.width, p.source.height)},
                        {"color", Floats(p.color.r, p.color.g, p.color.b, p.color.a)},
                        {"layer", p.layer},
                        {"visible", p.visible}});
    }
    return list;
}

Json BuildSummaryTopScreenPresentations(const InterfacePrimitiveLists* lists) {
    static const std::vector<tavro::ui::UiPrimitive> kEmpty;
    Json presentations = Json::object();
    for (std::size_t i = 0; i < kInterfacePrimitiveListCount; ++i) {
        // The loop index doubles as the enum value: subsystems must be numbered from 0 without
        // gaps, in the order of the lists, and their names must differ or a later list would
        // replace an earlier one.
        const auto subsystem = static_cast<tavro::ui::UiSubsystem>(i);
        presentations[tavro::ui::UiSubsystemName(subsystem)] =
            BuildSummaryUiPrimitiveList(lists != nullptr ? (*lists)[i] : kEmpty);
    }
    return presentations;
}

Json BuildSummaryTopScreenGameplayPrimitives(const InterfacePrimitiveLists* lists) {
    static const std::vector<tavro::ui::UiPrimitive> kEmpty;
    return BuildSummaryUiPrimitiveList(
        lists != nullptr ? (*lists)[static_cast<std::size_t>(tavro::ui::UiSubsystem::GameplayHud)] : kEmpty);
}

}  // namespace TavroA32Window
