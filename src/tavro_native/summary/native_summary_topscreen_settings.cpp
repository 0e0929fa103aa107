/*
 * Reports the top-screen options for the run summary: the configuration path on its own, and an
 * object with the option values, their source and the gameplay action counters. The path comes
 * from the launch options, the values from the config record and the counters from the candidate
 * dispatch state; each may be missing without affecting the others. One path check serves both the
 * path and the source, so those two can't disagree.
 */
#include "tavro_native/summary/native_summary_topscreen_settings.h"

#include <array>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// Keeps the four slots in array order, so a name's position tells its slot; an action bound to two
// slots is listed twice.
Json DpadJson(const std::array<TavroNativeGame::TopScreenDpadAction, 4>& actions) {
    Json names = Json::array();
    for (TavroNativeGame::TopScreenDpadAction action : actions) {
        names.push_back(TavroNativeGame::TopScreenDpadActionName(action));
    }
    return names;
}

Json GameplayActionsJson(const TavroNativeGame::TopScreenGameplayActionConsumerStats& stats) {
    return {{"attempts", stats.attempts},
            {"direct_item_assignments", stats.direct_item_assignments},
            {"direct_item_clears", stats.direct_item_clears},
            {"direct_item_triggers", stats.direct_item_triggers},
            {"eligible", stats.eligible},
            {"equipment_changes", stats.equipment_changes},
            {"player_refreshes", stats.player_refreshes}};
}

// Null options and an empty path both count as not given. BuildSummaryTopScreenConfig relies on
// the null test here, as it dereferences the options only after this returns true.
bool ConfigPathGiven(const NativeA32WindowSummaryInputs& inputs) {
    return inputs.options != nullptr && !inputs.options->topscreenConfig.empty();
}

}  // namespace

// Removes the tail a float shows when widened: 0.85f is 0.8500000238418579 as a double, times 100
// is about 85.000002, which rounds to 85 and gives 0.85. A tie such as 1.125 becomes 112.5, then
// 113, then 1.13.
double SummaryHudScale(float scale) { return std::round(static_cast<double>(scale) * 100.0) / 100.0; }

Json BuildSummaryTopScreenConfig(const NativeA32WindowSummaryInputs& inputs) {
    return ConfigPathGiven(inputs) ? Json(inputs.options->topscreenConfig.string()) : Json(nullptr);
}

Json BuildSummaryTopScreenSettings(const NativeA32WindowSummaryInputs& inputs) {
    // The fallbacks are named objects, not temporaries: both branches of each choice are then
    // lvalues, so the references bind without a copy and stay valid until the JSON is built.
    const TavroNativeGame::TopScreenUiConfig defaults;
    const TavroNativeGame::TopScreenUiConfig& c = inputs.topScreenConfig != nullptr ? *inputs.topScreenConfig : defaults;
    const TavroNativeGame::TopScreenGameplayActionConsumerStats noStats;
    const TavroNativeGame::TopScreenGameplayActionConsumerStats& stats =
        inputs.candidateDispatch != nullptr ? inputs.candidateDispatch->gameplayActionStats : noStats;
    // Every entry is a pair led by a string, which makes nlohmann build an object from this list.
    // The braced std::int64_t and std::uint64_t conversions fix each number as signed or unsigned
    // and refuse to compile if a field's type no longer fits, such as a signed field put into
    // std::uint64_t. The two preference entries are constant false and read no state. The source
    // depends on whether a path was given, not on the option values.
    return {
        {"aiming_reticle", c.aiming_reticle},
        {"button_group_offset_x", std::int64_t{c.button_group_offset_x}},
        {"button_group_offset_y", std::int64_t{c.button_group_offset_y}},
        {"button_group_size_percent", std::uint64_t{c.button_group_size_percent}},
        {"c_stick_aim_invert_x", c.c_stick_aim_invert_x},
        {"c_stick_aim_invert_y", c.c_stick_aim_invert_y},
        {"c_stick_aim_speed_level", std::uint64_t{c.c_stick_aim_speed_level}},
        {"camera_fov_percent", std::uint64_t{c.camera_fov_percent}},
        {"camera_zoom_percent", std::uint64_t{c.camera_zoom_percent}},
        {"dpad_adult", DpadJson(c.dpad_adult)},
        {"dpad_child", DpadJson(c.dpad_child)},
        {"dpad_offset_x", std::int64_t{c.dpad_offset_x}},
        {"dpad_offset_y", std::int64_t{c.dpad_offset_y}},
        {"dpad_size_percent", std::uint64_t{c.dpad_size_percent}},
        {"exit_items_to_save_screen", c.exit_items_to_save_screen},
        {"free_camera_enabled", c.free_camera_enabled},
        {"free_camera_invert_x", c.free_camera_invert_x},
        {"free_camera_invert_y", c.free_camera_invert_y},
        {"free_camera_smoothing", TavroNativeGame::TopScreenFreeCameraSmoothingName(c.free_camera_smoothing)},
        {"free_camera_speed_level", std::uint64_t{c.free_camera_speed_level}},
        {"gameplay_actions", GameplayActionsJson(stats)},
        {"gameplay_preference_chords_enabled", false},
        {"guest_save_preferences_used", false},
        {"hud_layout", TavroNativeGame::TopScreenHudLayoutName(c.hud_layout)},
        {"hud_margin_x", std::int64_t{c.hud_margin_x}},
        {"hud_margin_y", std::int64_t{c.hud_margin_y}},
        {"hud_scale", SummaryHudScale(c.hud_scale)},
        {"landing_roll_fix", c.landing_roll_fix},
        {"magic_bar_y", std::uint64_t{c.magic_bar_y}},
        {"minimap_visible", c.minimap_visible},
        {"quick_put_away", c.quick_put_away},
        {"rain_3d", c.rain_3d},
        {"rain_3d_density_percent", std::uint64_t{c.rain_3d_density_percent}},
        {"render_dpad_icons", c.render_dpad_icons},
        {"render_hud", c.render_hud},
        {"render_items_hint", c.render_items_hint},
        {"roll_dash", c.roll_dash},
        {"select_action", TavroNativeGame::TopScreenSelectActionName(c.select_action)},
        {"source", ConfigPathGiven(inputs) ? "external_json" : "built_in_defaults"},
    };
}

}  // namespace TavroA32Window
