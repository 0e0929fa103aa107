// The controller mapping records and identifier lists of the configuration file: every record the
// file holds goes through the factories, and the buttons and sticks reload their lists, are read,
// get key events and are cleared, which rewrites the file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/controldevice/controller/ControllerButton.h"
#include "vorn/controller/controldevice/controller/ControllerStick.h"
#include "vorn/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"

namespace tavro_fuzz_controller_mapping_records {

namespace {

// Set once during static initialisation, before a target runs; the value itself is never used.
[[maybe_unused]] const bool kQuiet = (spdlog::set_level(spdlog::level::off), true);

// The identifiers of the records below CVars."".Controllers.<kind>.
std::vector<std::string> RecordIds(const nlohmann::json& document, const char* kind) {
    // Every early return below hands back this list while it is still empty, so a missing level
    // and a level without records look the same to the caller.
    std::vector<std::string> ids;
    if (!document.is_object()) return ids;
    const nlohmann::json* level = &document;
    for (const char* name : {"CVars", "", "Controllers", kind}) {
        const auto found = level->find(name);
        if (found == level->end() || !found->is_object()) return ids;
        // Only the pointer moves down a level; no subtree is copied. It stays valid because the
        // document is const here.
        level = &*found;
    }
    for (const auto& [id, record] : level->items()) ids.push_back(id);
    return ids;
}

}  // namespace

TAVRO_FUZZ_TARGET(controller_mapping_records) {
    const std::filesystem::path path = tavro_fuzz::ScratchFile("settings.json", data, size);
    const nlohmann::json document = tavro_fuzz::DecodeJson(data, size);
    // The factories below are given just a port, an identifier and, for axes, a stick, so the
    // record's contents have to come from the context's configuration, which is therefore set up
    // first.
    auto* context = Vorn::Context::CreateUninitializedInstance("Fuzz", "fuzz", path.string());
    context->InitConfiguration();
    context->InitConsoleVariables();
    // The deck goes to the context alone and is never started here: the buttons and sticks are
    // built directly below.
    context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>());

    for (const auto& id : RecordIds(document, "ButtonMappings")) {
        if (const auto mapping = Vorn::ButtonMappingFactory::CreateButtonMappingFromConfig(0, id)) {
            // Each mapping starts from an empty pad, so no bits carry over from the one before.
            uint32_t pad = 0;
            mapping->UpdatePad(pad);
            mapping->GetButtonMappingId();
            mapping->GetPhysicalInputName();
        }
    }
    for (const auto& id : RecordIds(document, "AxisDirectionMappings")) {
        // The stick is an argument and not taken from the record, so every axis record is built
        // for the left stick. The right one is reached only through its lists, further down.
        const auto mapping =
            Vorn::AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(0, Vorn::StickIndex::LeftStick, id);
        if (mapping) {
            mapping->GetNormalizedAxisDirectionValue();
            mapping->GetAxisDirectionMappingId();
            mapping->GetPhysicalInputName();
        }
    }

    // Each value is a single bit: 15, 0 and 4. Lists the file holds for other bitmasks are not
    // reloaded by this loop.
    for (const uint32_t bitmask : {0x8000u, 0x1u, 0x10u}) {
        Vorn::ControllerButton button(0, bitmask);
        // A reload has to precede the events, which would otherwise reach a button without the
        // file's mappings.
        button.ReloadAllMappingsFromConfig();
        button.ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, Vorn::KbScancode::A);
        button.ProcessMouseButtonEvent(true, Vorn::MouseBtn::LEFT);
        uint32_t pad = 0;
        button.UpdatePad(pad);
        // The release comes after UpdatePad, so the pad is read while the key is still held.
        button.ProcessKeyboardEvent(Vorn::KbEventType::AllKeysUp, Vorn::KbScancode::Unknown);
        // This clears the mouse mappings only, whereas the sticks below drop all of theirs.
        button.ClearAllButtonMappingsForDeviceType(Vorn::PhysicalDeviceType::Mouse);
    }
    for (const auto stickIndex : {Vorn::StickIndex::LeftStick, Vorn::StickIndex::RightStick}) {
        Vorn::ControllerStick stick(0, stickIndex);
        stick.ReloadAllMappingsFromConfig();
        stick.ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, Vorn::KbScancode::W);
        // The axes are signed bytes, so Process has to fit its results into -128 to 127.
        int8_t x = 0;
        int8_t y = 0;
        stick.Process(x, y);
        stick.ClearAllMappings();
    }
    // The buttons, sticks and mappings lived in loop scopes and are already gone, so none of them
    // outlives the context.
    Vorn::Context::DestroyInstance();
}

}  // namespace tavro_fuzz_controller_mapping_records
