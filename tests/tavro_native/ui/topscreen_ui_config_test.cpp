/*
 * Pins the UI configuration format: default values, names of enum values, the parser for the
 * current v2 and the legacy v1 document, and loading from a file. Parsing checks the schema, then
 * unknown members, then the fields in a fixed order, and reports the first failure. The result is
 * stored whole on success and not at all on failure, so a caller's config is never half updated.
 * Loading reads the file and passes on the parser's messages.
 */
#include "tavro_native/ui/topscreen_ui_config.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

TEST(TopScreenUiConfig, Defaults) {
    const TopScreenUiConfig config;
    EXPECT_EQ(config.hud_layout, TopScreenHudLayout::Normal);
    // The comparison is exact, which works because both sides are the same float literal value.
    EXPECT_EQ(config.hud_scale, 0.7f);
    EXPECT_EQ(config.hud_margin_x, 4);
    EXPECT_EQ(config.hud_margin_y, 1);
    EXPECT_EQ(config.magic_bar_y, 2);
    EXPECT_EQ(config.dpad_offset_x, 0);
    EXPECT_EQ(config.dpad_offset_y, -1);
    EXPECT_EQ(config.dpad_size_percent, 100);
    EXPECT_EQ(config.button_group_offset_x, 0);
    EXPECT_EQ(config.button_group_offset_y, 0);
    EXPECT_EQ(config.button_group_size_percent, 100);
    EXPECT_TRUE(config.minimap_visible && config.render_hud && config.render_dpad_icons && config.render_items_hint);
    EXPECT_EQ(config.select_action, TopScreenSelectAction::SaveScreen);
    EXPECT_TRUE(config.exit_items_to_save_screen);
    EXPECT_EQ(config.camera_zoom_percent, 100);
    EXPECT_EQ(config.camera_fov_percent, 100);
    using A = TopScreenDpadAction;
    // The four slots stand for Up, Down, Left and Right in that order, as the parser's message for
    // a wrong count says.
    EXPECT_EQ(config.dpad_child, (std::array<A, 4>{A::View, A::Velluna, A::ItemZr, A::ItemZl}));
    EXPECT_EQ(config.dpad_adult, (std::array<A, 4>{A::View, A::Velluna, A::IronBoots, A::HoverBoots}));
    // The numeric values are pinned as well as the names, so inserting an action in the middle of
    // the enum fails here.
    EXPECT_EQ(static_cast<int>(A::ItemZr), 5);
    EXPECT_EQ(static_cast<int>(A::HoverBoots), 4);
    EXPECT_FALSE(config.free_camera_enabled);
    EXPECT_EQ(config.free_camera_speed_level, 3);
    EXPECT_EQ(config.free_camera_smoothing, TopScreenFreeCameraSmoothing::Default);
    // Default is value 3, not 0, so a zeroed smoothing field would not mean the default.
    EXPECT_EQ(static_cast<int>(config.free_camera_smoothing), 3);
    EXPECT_FALSE(config.free_camera_invert_x || config.free_camera_invert_y);
    EXPECT_EQ(config.c_stick_aim_speed_level, 3);
    EXPECT_FALSE(config.c_stick_aim_invert_x || config.c_stick_aim_invert_y);
    EXPECT_TRUE(config.quick_put_away && config.landing_roll_fix && config.roll_dash && config.aiming_reticle &&
                config.rain_3d);
    EXPECT_EQ(config.rain_3d_density_percent, 100);
    EXPECT_EQ(config.items_shortcut_order, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
}

TEST(TopScreenUiConfigNames, NamesAndParsersAgreeAndRefuseOtherText) {
    EXPECT_STREQ(TopScreenHudLayoutName(TopScreenHudLayout::Restoration), "restoration");
    // Values past the last enumerator get a fixed fallback name instead of an out-of-bounds
    // lookup; layouts end at 1, smoothing at 4 and D-pad actions at 13.
    EXPECT_STREQ(TopScreenHudLayoutName(static_cast<TopScreenHudLayout>(2)), "unknown");
    EXPECT_STREQ(TopScreenSelectActionName(TopScreenSelectAction::MinimapToggle), "minimap_toggle");
    EXPECT_STREQ(TopScreenSelectActionName(static_cast<TopScreenSelectAction>(2)), "unknown");
    EXPECT_STREQ(TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing::Default), "default");
    EXPECT_STREQ(TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing::Heavy), "heavy");
    EXPECT_STREQ(TopScreenFreeCameraSmoothingName(static_cast<TopScreenFreeCameraSmoothing>(5)), "unknown");
    // The position in this list is the enum value, so the loop checks the numbering together with
    // the spelling. Item_zr at position 5 agrees with the value pinned in the defaults test.
    const std::array<const char*, 14> actions{
        "none",      "view",      "velluna",      "iron_boots",       "hover_boots",
        "item_zr",   "item_zl",   "sword_toggle", "all_boots_toggle", "minimap_toggle",
        "boomerang", "slingshot", "tunic_toggle", "shield_toggle"};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_STREQ(TopScreenDpadActionName(static_cast<TopScreenDpadAction>(i)), actions[i]);
    }
    EXPECT_STREQ(TopScreenDpadActionName(static_cast<TopScreenDpadAction>(14)), "unknown");

    TopScreenHudLayout layout = TopScreenHudLayout::Normal;
    EXPECT_TRUE(ParseTopScreenHudLayout("restoration", &layout));
    EXPECT_EQ(layout, TopScreenHudLayout::Restoration);
    // Names are matched exactly, including case. The fallback name is not accepted as input
    // either, so text written from an invalid value cannot be read back as a layout.
    EXPECT_FALSE(ParseTopScreenHudLayout("Normal", &layout));
    EXPECT_FALSE(ParseTopScreenHudLayout("unknown", &layout));
    // Two refused parses lie between this and the accepted one, and neither may overwrite the
    // earlier result.
    EXPECT_EQ(layout, TopScreenHudLayout::Restoration);
    EXPECT_FALSE(ParseTopScreenHudLayout("normal", nullptr));
    TopScreenSelectAction action = TopScreenSelectAction::SaveScreen;
    EXPECT_TRUE(ParseTopScreenSelectAction("minimap_toggle", &action));
    EXPECT_EQ(action, TopScreenSelectAction::MinimapToggle);
    // The trailing blank matters: the parser does not trim.
    EXPECT_FALSE(ParseTopScreenSelectAction("save_screen ", &action));
    EXPECT_FALSE(ParseTopScreenSelectAction("save_screen", nullptr));
    TopScreenFreeCameraSmoothing smoothing = TopScreenFreeCameraSmoothing::Off;
    EXPECT_TRUE(ParseTopScreenFreeCameraSmoothing("heavy", &smoothing));
    EXPECT_EQ(static_cast<int>(smoothing), 4);
    EXPECT_FALSE(ParseTopScreenFreeCameraSmoothing("", &smoothing));
    EXPECT_EQ(smoothing, TopScreenFreeCameraSmoothing::Heavy);
}

// Just the member, without braces, so that the helper below can put further members behind it.
constexpr const char* kV2 = R"("schema": "tavro_topscreen_ui_v2")";

// Wraps members into a v2 document. The comma is added only when something follows, since the
// parser refuses a trailing comma; V2 of an empty text gives an object holding the schema alone.
std::string V2(const std::string& members) {
    return std::string("{") + kV2 + (members.empty() ? "" : ", ") + members + "}";
}
// The same for the legacy schema, which has its own set of known fields and a wider hud_scale
// range.
std::string V1(const std::string& members) {
    return std::string(R"({"schema": "tavro_topscreen_ui_v1")") + (members.empty() ? "" : ", ") + members + "}";
}

// Text to message, over every check in its order; an empty message means the text is accepted.
TEST(ParseTopScreenUiConfigText, RefusesWithTheFirstFailingChecksMessage) {
    // Shared tail for the scale cases. 0.55 and 1.25 fall outside the range while 0.62 falls
    // between two steps, and one message serves for both faults.
    const std::string steps = " must be between 0.60 and 1.20 in 0.05 steps";
    // One message covers a wrong count, a repeated row, a row outside 0 to 3 and a row written as
    // 3.0.
    const std::string order = "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3";
    struct Case {
        std::string text;
        // A message ending in a colon and a blank is a prefix; any other non-empty message must
        // match in full.
        std::string message;
    };
    // Integer fields fail in the order type, range, step. 100.0 is refused as not an integer, 180
    // as out of range although it is a multiple of 5, and 77 as off step although it is in range.
    // 151 breaks both rules and gets the range message. The value 18446744073709551615 does not
    // fit a signed 64-bit integer, yet it must still get the range message. The legacy speed 5
    // lies within 0 to 16 but has no matching level, so it has a message of its own.
    const std::vector<Case> cases{
        {"[]", "TopScreen UI config root must be an object"},
        {"{}", "TopScreen UI config schema is missing"},
        {R"({"schema": 2})", "TopScreen UI config schema is missing"},
        {R"({"schema": "tavro_topscreen_ui_v3"})", "TopScreen UI config schema must be tavro_topscreen_ui_v2"},
        {V2(""), ""},
        {V1(""), ""},
        {V2(R"("free_camera_speed": 3)"), "unknown TopScreen UI config field: free_camera_speed"},
        // Named in byte order, not in the order written; the unknown member wins over a bad value.
        {V2(R"("zeta": 1, "alpha": 2, "hud_scale": "x")"), "unknown TopScreen UI config field: alpha"},
        {V2(R"("hud_layout": "Restoration")"), "TopScreen hud_layout must be normal or restoration"},
        {V2(R"("hud_layout": 1)"), "TopScreen hud_layout must be normal or restoration"},
        {V2(R"("hud_scale": 0.6)"), ""},
        {V2(R"("hud_scale": 0.65)"), ""},
        {V2(R"("hud_scale": 1.2)"), ""},
        {V2(R"("hud_scale": 1)"), ""},
        {V2(R"("hud_scale": 0.6000000238418579)"), ""},
        {V2(R"("hud_scale": 0.55)"), "TopScreen hud_scale" + steps},
        {V2(R"("hud_scale": 0.62)"), "TopScreen hud_scale" + steps},
        {V2(R"("hud_scale": 1.25)"), "TopScreen hud_scale" + steps},
        {V2(R"("hud_scale": "1.0")"), "TopScreen hud_scale must be numeric"},
        {V2(R"("hud_margin_x": 17)"), "TopScreen hud_margin_x must be between -3 and 16"},
        {V2(R"("hud_margin_y": 1.0)"), "TopScreen hud_margin_y must be an integer"},
        {V2(R"("magic_bar_y": -1)"), "TopScreen magic_bar_y must be between 0 and 10"},
        {V2(R"("magic_bar_y": 18446744073709551615)"), "TopScreen magic_bar_y must be between 0 and 10"},
        {V2(R"("camera_zoom_percent": 77)"), "TopScreen camera_zoom_percent must use 5 percent steps"},
        {V2(R"("camera_zoom_percent": 180)"), "TopScreen camera_zoom_percent must be between 75 and 170"},
        {V2(R"("camera_zoom_percent": 100.0)"), "TopScreen camera_zoom_percent must be an integer"},
        {V2(R"("camera_fov_percent": 72)"), "TopScreen camera_fov_percent must use 5 percent steps"},
        {V2(R"("dpad_size_percent": 151)"), "TopScreen dpad_size_percent must be between 50 and 150"},
        {V2(R"("button_group_size_percent": 52)"), "TopScreen button_group_size_percent must use 5 percent steps"},
        {V2(R"("dpad_offset_x": -51)"), "TopScreen dpad_offset_x must be between -50 and 80"},
        {V2(R"("dpad_offset_x": -50, "button_group_offset_y": 41)"),
         "TopScreen button_group_offset_y must be between -10 and 40"},
        {V2(R"("select_action": "save")"), "TopScreen select_action is unknown"},
        {V2(R"("free_camera_smoothing": 3)"), "TopScreen free_camera_smoothing is unknown"},
        {V2(R"("c_stick_aim_speed_level": 9)"), "TopScreen c_stick_aim_speed_level must be between 0 and 8"},
        {V2(R"("dpad_child": ["view", "view", "view", "view"])"), ""},
        {V2(R"("dpad_child": ["View", "view", "view", "view"])"), "TopScreen dpad_child contains an unknown action"},
        {V2(R"("dpad_child": [1, "view", "view", "view"])"), "TopScreen dpad_child contains an unknown action"},
        {V2(R"("dpad_child": ["view", "view", "view"])"),
         "TopScreen dpad_child must contain Up, Down, Left and Right actions"},
        {V2(R"("dpad_child": "view")"), "TopScreen dpad_child must contain Up, Down, Left and Right actions"},
        {V2(R"("dpad_adult": ["none", "none", "none", "hover"])"), "TopScreen dpad_adult contains an unknown action"},
        {V2(R"("minimap_visible": 1)"), "TopScreen minimap_visible must be boolean"},
        {V2(R"("rain_3d": "true")"), "TopScreen rain_3d must be boolean"},
        {V2(R"("rain_3d_density_percent": 130)"), "TopScreen rain_3d_density_percent must use 25 percent steps"},
        {V2(R"("rain_3d_density_percent": 325)"), "TopScreen rain_3d_density_percent must be between 25 and 300"},
        {V2(R"("items_shortcut_order": [0, 1, 1, 3])"), order},
        {V2(R"("items_shortcut_order": [0, 1, 2])"), order},
        {V2(R"("items_shortcut_order": [0, 1, 2, 4])"), order},
        {V2(R"("items_shortcut_order": [0, 1, 2, -3])"), order},
        {V2(R"("items_shortcut_order": [0, 1, 2, 3.0])"), order},
        {V2(R"("items_shortcut_order": [3, 2, 1, 0])"), ""},
        // The checks run in their fixed order: the range of hud_scale before a later bad switch.
        {V2(R"("rain_3d": 0, "hud_scale": 2)"), "TopScreen hud_scale" + steps},
        {V1(R"("hud_scale": 1.25, "free_camera_speed": 12)"), ""},
        {V1(R"("hud_scale": 1.3)"), "legacy TopScreen hud_scale must be between 0.60 and 1.25 in 0.05 steps"},
        {V1(R"("free_camera_speed": 5)"), "legacy TopScreen free_camera_speed is not a native value"},
        {V1(R"("free_camera_speed": 17)"), "TopScreen free_camera_speed must be between 0 and 16"},
        {V1(R"("camera_zoom_percent": 100)"), "unknown TopScreen UI config field: camera_zoom_percent"},
        {V2(R"("hud_scale": 0.7,)"), "cannot parse TopScreen UI config: "},
        {V2("") + " {}", "cannot parse TopScreen UI config: "},
        {"/* note */" + V2(""), "cannot parse TopScreen UI config: "},
        {"\xEF\xBB\xBF" + V2(""), ""},
    };
    for (const Case& c : cases) {
        // Names the document text in a failure report, since the rows share the same assertions.
        SCOPED_TRACE(c.text);
        TopScreenUiConfig config;
        config.hud_margin_x = 9;  // untouched on failure, replaced whole on success
        std::string error;
        const bool ok = ParseTopScreenUiConfigText(c.text, &config, &error);
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << error;
            // No accepted row sets this margin, so the default 4 proves that the parser replaced
            // the whole config and did not merge into the old one.
            EXPECT_EQ(config.hud_margin_x, 4);
        } else if (c.message.ends_with(": ")) {
            EXPECT_FALSE(ok);
            // The rest of the message is the JSON parser's own wording, so the test only asks that
            // some detail follows the prefix.
            EXPECT_TRUE(error.starts_with(c.message) && error.size() > c.message.size()) << error;
            EXPECT_EQ(config.hud_margin_x, 9);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.message);
            // The 9 set before the call must survive every refusal, including those found after
            // other fields were already decoded.
            EXPECT_EQ(config.hud_margin_x, 9);
        }
    }
    std::string error;
    // The document is valid here, so the refusal comes from the null output alone.
    EXPECT_FALSE(ParseTopScreenUiConfigText(V2(""), nullptr, &error));
    EXPECT_EQ(error, "TopScreen UI config output is null");
    // Neither output is given, and the call must fail without writing through either pointer.
    EXPECT_FALSE(ParseTopScreenUiConfigText("{}", nullptr, nullptr));
}

TEST(ParseTopScreenUiConfigText, StoresEveryDecodedValue) {
    TopScreenUiConfig config;
    std::string error;
    // Many values sit on a limit that the refusal messages name, such as hud_scale 1.2,
    // hud_margin_x -3, magic_bar_y 10 and camera_zoom_percent 170, so the ranges are shown to
    // include their ends. Most differ from the defaults, so a field that is checked but not stored
    // would be noticed.
    ASSERT_TRUE(ParseTopScreenUiConfigText(
        V2(R"("hud_layout": "restoration", "hud_scale": 1.2, "hud_margin_x": -3, "hud_margin_y": 16,
              "magic_bar_y": 10, "dpad_offset_x": 80, "dpad_offset_y": -10, "dpad_size_percent": 50,
              "button_group_offset_x": -20, "button_group_offset_y": 40, "button_group_size_percent": 150,
              "minimap_visible": false, "render_hud": false, "select_action": "minimap_toggle",
              "camera_zoom_percent": 170, "camera_fov_percent": 70, "dpad_child": ["none", "boomerang", "slingshot", "view"],
              "free_camera_smoothing": "off", "free_camera_speed_level": 6, "c_stick_aim_speed_level": 0,
              "aiming_reticle": false, "rain_3d_density_percent": 25, "items_shortcut_order": [3, 2, 1, 0])"),
        &config, &error))
        << error;
    using A = TopScreenDpadAction;
    EXPECT_EQ(config.hud_layout, TopScreenHudLayout::Restoration);
    EXPECT_EQ(config.hud_scale, 1.2f);
    EXPECT_EQ(config.hud_margin_x, -3);
    EXPECT_EQ(config.hud_margin_y, 16);
    EXPECT_EQ(config.magic_bar_y, 10);
    EXPECT_EQ(config.dpad_offset_x, 80);
    EXPECT_EQ(config.dpad_offset_y, -10);
    EXPECT_EQ(config.dpad_size_percent, 50);
    EXPECT_EQ(config.button_group_offset_x, -20);
    EXPECT_EQ(config.button_group_offset_y, 40);
    EXPECT_EQ(config.button_group_size_percent, 150);
    EXPECT_FALSE(config.minimap_visible || config.render_hud || config.aiming_reticle);
    // This switch is absent from the document, so it keeps its default while its neighbours turn
    // false.
    EXPECT_TRUE(config.render_dpad_icons);
    EXPECT_EQ(config.select_action, TopScreenSelectAction::MinimapToggle);
    EXPECT_EQ(config.camera_zoom_percent, 170);
    EXPECT_EQ(config.camera_fov_percent, 70);
    EXPECT_EQ(config.dpad_child, (std::array<A, 4>{A::None, A::Boomerang, A::Slingshot, A::View}));
    // The two D-pad lists are independent: giving the child list leaves the adult one at its
    // default.
    EXPECT_EQ(config.dpad_adult, TopScreenUiConfig{}.dpad_adult);
    EXPECT_EQ(config.free_camera_smoothing, TopScreenFreeCameraSmoothing::Off);
    EXPECT_EQ(config.free_camera_speed_level, 6);
    EXPECT_EQ(config.c_stick_aim_speed_level, 0);
    EXPECT_EQ(config.rain_3d_density_percent, 25);
    EXPECT_EQ(config.items_shortcut_order, (std::array<std::uint8_t, 4>{3, 2, 1, 0}));

    // The written form of a float scale reads back as that float.
    ASSERT_TRUE(ParseTopScreenUiConfigText(V2(R"("hud_scale": 0.6000000238418579)"), &config, &error));
    // 0.6000000238418579 is 0.6f printed as a double. The step check has to tolerate that small
    // excess over 0.6, and the stored value must be exactly the same float.
    EXPECT_EQ(config.hud_scale, 0.6f);
    ASSERT_TRUE(ParseTopScreenUiConfigText(V2(R"("hud_scale": 0.65)"), &config, &error));
    // 0.65 has no exact binary form, so the stored value must be the float nearest to it and not a
    // neighbour produced by step arithmetic.
    EXPECT_EQ(config.hud_scale, 0.65f);
}

TEST(ParseTopScreenUiConfigText, MapsTheLegacyDocument) {
    TopScreenUiConfig config;
    std::string error;
    ASSERT_TRUE(ParseTopScreenUiConfigText(
        V1(R"("hud_scale": 1.25, "free_camera_speed": 12, "varmo_camera_zoom": true, "minimap_visible": false,
              "free_camera_enabled": true, "free_camera_invert_y": true, "hud_layout": "restoration")"),
        &config, &error))
        << error;
    // Starting from the defaults makes the comparison of whole configs also prove that the legacy
    // document changes no other field.
    TopScreenUiConfig expected;
    // The legacy range reaches 1.25 but the current one ends at 1.20, so the top legacy step is
    // lowered to the nearest allowed scale.
    expected.hud_scale = 1.2f;
    // The legacy speed 12 becomes level 5, as in the table below.
    expected.free_camera_speed_level = 5;
    // The legacy switch for the camera zoom becomes a percentage: true gives 130, and leaving it
    // out gives 100.
    expected.camera_zoom_percent = 130;
    expected.minimap_visible = false;
    expected.free_camera_enabled = true;
    expected.free_camera_invert_y = true;
    expected.hud_layout = TopScreenHudLayout::Restoration;
    EXPECT_EQ(config, expected);
    // Legacy speeds are unevenly spaced, so they are mapped by table and not by a formula: 4
    // becomes level 2, but 8 becomes level 4 and 16 level 6. Speed 6 lands on level 3, the
    // default.
    const std::array<std::pair<int, int>, 7> speeds{{{2, 0}, {3, 1}, {4, 2}, {6, 3}, {8, 4}, {12, 5}, {16, 6}}};
    for (const auto& [speed, level] : speeds) {
        ASSERT_TRUE(
            ParseTopScreenUiConfigText(V1(R"("free_camera_speed": )" + std::to_string(speed)), &config, &error));
        EXPECT_EQ(config.free_camera_speed_level, level);
        // The config still held a zoom of 130 from the document above, so 100 shows that nothing
        // carries over from one parse to the next.
        EXPECT_EQ(config.camera_zoom_percent, 100);
    }
}

TEST(LoadTopScreenUiConfig, ReadsTheFileOrNamesIt) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "topscreen_ui.json";
    TopScreenUiConfig config;
    std::string error;
    EXPECT_FALSE(LoadTopScreenUiConfig(path, &config, &error));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + path.string());
    // A folder gets the same message as a missing file. On Linux a file stream may open a folder
    // and fail only when reading, so a successful open alone does not prove there is a file.
    EXPECT_FALSE(LoadTopScreenUiConfig(dir.Path(), &config, &error));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + dir.Path().string());

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load on the next line reads the file.
    std::ofstream(path, std::ios::binary) << V2(R"("hud_scale": 1.0, "roll_dash": false)");
    ASSERT_TRUE(LoadTopScreenUiConfig(path, &config, &error)) << error;
    EXPECT_EQ(config.hud_scale, 1.0f);
    EXPECT_FALSE(config.roll_dash);

    // The valid roll_dash is true here and the scale is bad, so a parser that stored fields as it
    // went could leave true behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << V2(R"("roll_dash": true, "hud_scale": 0.55)");
    EXPECT_FALSE(LoadTopScreenUiConfig(path, &config, &error));
    // A file that opens but does not validate gives the parser's message unchanged, without the
    // path.
    EXPECT_EQ(error, "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps");
    // Still false from the previous successful load.
    EXPECT_FALSE(config.roll_dash);
}

}  // namespace
}  // namespace TavroNativeGame
