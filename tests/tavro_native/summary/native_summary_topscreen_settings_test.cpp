/*
 * Checks the two summary sections about the top screen: the path of its configuration and the
 * settings in force. The fixture connects the launch options, the configuration record and the
 * dispatch state to the summary inputs by pointer, so a test changes a member and builds the
 * section again. The tests cover the defaults, the rounding of the HUD scale, enumeration values
 * without a name, and a run with a configuration path and action counters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_topscreen_settings.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryTopScreenConfig;
using TavroA32Window::BuildSummaryTopScreenSettings;
using namespace TavroNativeGame;

using summary_test::KeyOrder;

// The inputs only point at the other members, so a change to config, launch or dispatch after
// SetUp is seen by the next build.
class TopScreenSections : public ::testing::Test {
protected:
    void SetUp() override {
        inputs.options = &launch;
        inputs.topScreenConfig = &config;
        inputs.candidateDispatch = &dispatch;
    }
    TavroNativeGameLaunch launch;
    TopScreenUiConfig config;
    TavroA32Window::NativeCandidateDispatchState dispatch;
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
};

TEST_F(TopScreenSections, TheDefaultsGiveEveryKeyAndNoConfigurationPath) {
    const json settings = BuildSummaryTopScreenSettings(inputs);
    // nlohmann's json type sorts object keys by name, so this list is alphabetical whatever order
    // the builder writes in. A new setting belongs at its sorted place.
    EXPECT_EQ(KeyOrder(settings),
              (std::vector<std::string>{
                  "aiming_reticle", "button_group_offset_x", "button_group_offset_y", "button_group_size_percent",
                  "c_stick_aim_invert_x", "c_stick_aim_invert_y", "c_stick_aim_speed_level", "camera_fov_percent",
                  "camera_zoom_percent", "dpad_adult", "dpad_child", "dpad_offset_x", "dpad_offset_y",
                  "dpad_size_percent", "exit_items_to_save_screen", "free_camera_enabled", "free_camera_invert_x",
                  "free_camera_invert_y", "free_camera_smoothing", "free_camera_speed_level", "gameplay_actions",
                  "gameplay_preference_chords_enabled", "guest_save_preferences_used", "hud_layout", "hud_margin_x",
                  "hud_margin_y", "hud_scale", "landing_roll_fix", "magic_bar_y", "minimap_visible",
                  "quick_put_away", "rain_3d", "rain_3d_density_percent", "render_dpad_icons", "render_hud",
                  "render_items_hint", "roll_dash", "select_action", "source"}));
    // nlohmann reads a braced list as an object when its elements are all pairs that begin with a
    // string, and otherwise as an array. That is why gameplay_actions becomes an object and the
    // four action names of a D-pad become an array.
    const json expected = {
        {"aiming_reticle", true},
        {"button_group_offset_x", 0},
        {"button_group_offset_y", 0},
        {"button_group_size_percent", 100},
        {"c_stick_aim_invert_x", false},
        {"c_stick_aim_invert_y", false},
        {"c_stick_aim_speed_level", 3},
        {"camera_fov_percent", 100},
        {"camera_zoom_percent", 100},
        {"dpad_adult", {"view", "velluna", "iron_boots", "hover_boots"}},
        {"dpad_child", {"view", "velluna", "item_zr", "item_zl"}},
        {"dpad_offset_x", 0},
        {"dpad_offset_y", -1},
        {"dpad_size_percent", 100},
        {"exit_items_to_save_screen", true},
        {"free_camera_enabled", false},
        {"free_camera_invert_x", false},
        {"free_camera_invert_y", false},
        {"free_camera_smoothing", "default"},
        {"free_camera_speed_level", 3},
        {"gameplay_actions",
         {{"attempts", 0}, {"direct_item_assignments", 0}, {"direct_item_clears", 0}, {"direct_item_triggers", 0},
          {"eligible", 0}, {"equipment_changes", 0}, {"player_refreshes", 0}}},
        {"gameplay_preference_chords_enabled", false},
        {"guest_save_preferences_used", false},
        {"hud_layout", "normal"},
        {"hud_margin_x", 4},
        {"hud_margin_y", 1},
        {"hud_scale", 0.7},
        {"landing_roll_fix", true},
        {"magic_bar_y", 2},
        {"minimap_visible", true},
        {"quick_put_away", true},
        {"rain_3d", true},
        {"rain_3d_density_percent", 100},
        {"render_dpad_icons", true},
        {"render_hud", true},
        {"render_items_hint", true},
        {"roll_dash", true},
        {"select_action", "save_screen"},
        {"source", "built_in_defaults"},
    };
    EXPECT_EQ(settings, expected);
    // Equality ignores the difference between integer and floating-point numbers, so the two types
    // are checked separately. The offset also has to keep its sign.
    EXPECT_TRUE(settings["dpad_offset_y"].is_number_integer());
    EXPECT_TRUE(settings["hud_scale"].is_number_float());
    // Without a path the section is null, which goes together with the source built_in_defaults
    // above.
    EXPECT_EQ(BuildSummaryTopScreenConfig(inputs), json(nullptr));
    // Without the session's record the built-in defaults stand in.
    inputs.topScreenConfig = nullptr;
    EXPECT_EQ(BuildSummaryTopScreenSettings(inputs), expected);
}

// The scale is stored as a float, and widening 0.7f directly would print 0.699999988. Rounding
// brings back the short number.
TEST_F(TopScreenSections, TheHudScaleIsRoundedToTwoDecimalsHalvesAwayFromZero) {
    struct Case {
        float scale;
        double shown;
    };
    // 0.125 is exact in binary, so it is a true half: 12.5 becomes 13 and then 0.13. 1.005f is
    // stored slightly below 1.005 and has to give 1.0; multiplying it by 100 in float would round
    // up to 100.5 and end as 1.01, so the order of widening and scaling matters.
    const Case cases[] = {{0.7f, 0.7}, {0.125f, 0.13}, {1.0f, 1.0}, {0.5f, 0.5}, {1.005f, 1.0}, {-0.125f, -0.13},
                          {2.3456f, 2.35}};
    for (const Case& c : cases) EXPECT_EQ(TavroA32Window::SummaryHudScale(c.scale), c.shown) << c.scale;
}

// A value without a name must not stop the summary or index past a name table; it is written as
// the word unknown.
TEST_F(TopScreenSections, OutOfRangeEnumerationsAreWrittenUnknown) {
    config.hud_layout = static_cast<TopScreenHudLayout>(2);
    config.select_action = static_cast<TopScreenSelectAction>(2);
    config.free_camera_smoothing = static_cast<TopScreenFreeCameraSmoothing>(5);
    // Only the slot with the bad value changes: its three neighbours keep their names. The adult
    // list below mixes two bad or changed slots with two defaults in the same way.
    config.dpad_child[1] = static_cast<TopScreenDpadAction>(14);
    config.dpad_adult[3] = static_cast<TopScreenDpadAction>(255);
    config.dpad_adult[0] = TopScreenDpadAction::ShieldToggle;
    const json settings = BuildSummaryTopScreenSettings(inputs);
    EXPECT_EQ(settings["hud_layout"], "unknown");
    EXPECT_EQ(settings["select_action"], "unknown");
    EXPECT_EQ(settings["free_camera_smoothing"], "unknown");
    EXPECT_EQ(settings["dpad_child"], (json{"view", "unknown", "item_zr", "item_zl"}));
    EXPECT_EQ(settings["dpad_adult"], (json{"shield_toggle", "velluna", "iron_boots", "unknown"}));
}

TEST_F(TopScreenSections, AConfigurationPathTheLiveOptionsAndTheActionCounters) {
    // A path in the launch options is enough to turn the source into external_json. The settings
    // themselves still come from the config record; no JSON is read in this test.
    launch.topscreenConfig = "configs/topscreen.json";
    config.hud_layout = TopScreenHudLayout::Restoration;
    config.select_action = TopScreenSelectAction::MinimapToggle;
    // The three numbers test the width and sign of the fields: -128 has to stay negative, 255 must
    // not turn into -1, and 400 does not fit in a byte.
    config.hud_margin_x = -128;
    config.magic_bar_y = 255;
    config.rain_3d_density_percent = 400;
    config.minimap_visible = false;
    // The values follow the record's declaration order, in which triggers (6) come before clears
    // (7); the sorted JSON lists them the other way round.
    dispatch.gameplayActionStats = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(BuildSummaryTopScreenConfig(inputs), "configs/topscreen.json");
    const json settings = BuildSummaryTopScreenSettings(inputs);
    EXPECT_EQ(settings["source"], "external_json");
    EXPECT_EQ(settings["hud_layout"], "restoration");
    EXPECT_EQ(settings["select_action"], "minimap_toggle");
    EXPECT_EQ(settings["hud_margin_x"], -128);
    EXPECT_EQ(settings["magic_bar_y"], 255);
    EXPECT_EQ(settings["rain_3d_density_percent"], 400);
    EXPECT_EQ(settings["minimap_visible"], false);
    EXPECT_EQ(settings["gameplay_actions"],
              (json{{"attempts", 1}, {"eligible", 2}, {"equipment_changes", 3}, {"player_refreshes", 4},
                    {"direct_item_assignments", 5}, {"direct_item_triggers", 6}, {"direct_item_clears", 7}}));
}

}  // namespace
