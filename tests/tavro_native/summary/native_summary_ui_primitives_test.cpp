/*
 * Checks how lists of interface primitives are written to the summary. Quad makes a primitive with
 * known values, BuildSummaryUiPrimitiveList turns a list into an array, and the presentation and
 * gameplay builders pick lists by index and write them the same way. The tests cover the members
 * of a primitive, the order of a list, and the result when lists are empty or not given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/summary/native_summary_ui_primitives.h"
#include "tavro_native/ui/ui_model.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryTopScreenGameplayPrimitives;
using TavroA32Window::BuildSummaryTopScreenPresentations;
using TavroA32Window::BuildSummaryUiPrimitiveList;
using tavro::ui::UiPrimitive;

// The descriptor address follows from the owner, so 0x800000 gives 0x800040 and the two cannot be
// confused. Two members are set although the summary leaves them out, so that comparing the whole
// object would catch them if they were written.
UiPrimitive Quad(std::uint32_t owner, const char* texture, std::uint32_t layer, bool visible = true) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::Map;  // not reported
    p.role = static_cast<tavro::ui::UiPrimitiveRole>(3);
    p.ownerGuestAddress = owner;
    p.descriptorGuestAddress = owner + 0x40;
    p.elementIndex = 2;
    p.texture.semantic = texture;
    p.texture.sourceGuestAddress = 0x1234;  // not reported
    // Neither 5/3 nor 0.1 is exact in a float, which makes any rounding on the way to JSON
    // visible.
    p.destination = {5.0f / 3.0f, 0.1f, 64.0f, 32.0f};
    p.source = {0.0f, 0.25f, 0.5f, 1.0f};
    p.color = {1.0f, 0.5f, 0.2f, 0.0f};
    p.layer = layer;
    p.visible = visible;
    return p;
}

TEST(SummaryUiPrimitives, EveryReportedMemberInListOrderWithFloatsWidenedExactly) {
    const std::vector<UiPrimitive> list = {Quad(0x800000, "hud/hearts", 7), Quad(0x800100, "", 1, false)};
    const json array = BuildSummaryUiPrimitiveList(list);
    ASSERT_EQ(array.size(), 2u);
    // The floats appear as their exact double values: 5/3 reads 1.6666666269302368 and not
    // 1.6666666666666667. The role is written as its number.
    const json first = {
        {"role", 3},
        {"owner_address", 0x800000},
        {"descriptor_address", 0x800040},
        {"source_quad", 2},
        {"texture", "hud/hearts"},
        {"destination", {1.6666666269302368, static_cast<double>(0.1f), 64.0, 32.0}},
        {"uv", {0.0, 0.25, 0.5, 1.0}},
        {"color", {1.0, 0.5, static_cast<double>(0.2f), 0.0}},
        {"layer", 7},
        {"visible", true},
    };
    EXPECT_EQ(array[0], first);
    EXPECT_EQ(array[0]["destination"][1].get<double>(), 0.10000000149011612);
    // Not sorted by layer; an empty texture and an invisible primitive are still listed.
    EXPECT_EQ(array[1]["layer"], 1);
    EXPECT_EQ(array[1]["texture"], "");
    EXPECT_EQ(array[1]["visible"], false);
    EXPECT_EQ(BuildSummaryUiPrimitiveList({}), json::array());
}

TEST(SummaryUiPrimitives, TenSubsystemKeysAndTheGameplayListTwice) {
    const std::vector<std::string> names = {"gameplay_hud", "pause_shell", "items",       "equipment",
                                            "quest_status", "map",         "system_menu", "file_select",
                                            "name_entry",   "touch_controls"};
    // A null pointer and a set of empty lists must give the same ten keys with empty arrays. The
    // second set is allocated here and deleted at the end of the pass, where deleting the null
    // pointer does nothing.
    for (const TavroA32Window::InterfacePrimitiveLists* lists :
         {static_cast<const TavroA32Window::InterfacePrimitiveLists*>(nullptr),
          static_cast<const TavroA32Window::InterfacePrimitiveLists*>(new TavroA32Window::InterfacePrimitiveLists{})}) {
        const json presentations = BuildSummaryTopScreenPresentations(lists);
        EXPECT_EQ(presentations.size(), 10u);
        for (const std::string& name : names) EXPECT_EQ(presentations.at(name), json::array()) << name;
        delete lists;
    }

    TavroA32Window::InterfacePrimitiveLists lists{};
    // Index 0 is gameplay_hud and index 9 is touch_controls, the first and last of the names
    // above.
    lists[0] = {Quad(0x10, "a", 0), Quad(0x20, "b", 0)};
    lists[9] = {Quad(0x30, "touch/button", 4)};
    const json presentations = BuildSummaryTopScreenPresentations(&lists);
    const json gameplay = BuildSummaryTopScreenGameplayPrimitives(&lists);
    EXPECT_EQ(gameplay.size(), 2u);
    // The gameplay section repeats the list at index 0, so both have to stay equal.
    EXPECT_EQ(gameplay, presentations.at("gameplay_hud"));
    EXPECT_EQ(presentations.at("touch_controls"), BuildSummaryUiPrimitiveList(lists[9]));
    EXPECT_EQ(presentations.at("map"), json::array());
}

}  // namespace
