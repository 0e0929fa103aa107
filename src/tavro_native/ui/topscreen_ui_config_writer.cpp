/*
 * Turns a configuration record into JSON text and puts that text on disk. Saving goes through
 * serialising, which builds the document in memory, runs it through the shared decoder and only
 * then produces text. A record the decoder refuses therefore fails before the target file is
 * touched. Failures return false, with the reason in the error string when the caller gave one.
 */
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "tavro_native/scene/scene_environment_number_text.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_ui_config_document.h"

namespace TavroNativeGame {

namespace {

using json = nlohmann::json;

// Lets callers report and return in one statement; with a null error pointer the message is
// dropped.
bool FailWrite(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Keeps the Up, Down, Left, Right order, because the written array identifies a direction by its
// position alone.
json DpadNames(const std::array<TopScreenDpadAction, 4>& mapping) {
    json names = json::array();
    for (TopScreenDpadAction action : mapping) names.push_back(TopScreenDpadActionName(action));
    return names;
}

// The json object sorts its keys, so the order of the entries here does not reach the text:
// aiming_reticle comes out first. A new member needs an entry here and support in the decoder,
// which treats unknown members as errors.
json BuildDocument(const TopScreenUiConfig& c) {
    // Widened so that the written numbers are the signed or unsigned integers they stand for.
    const auto s = [](std::int8_t value) { return static_cast<std::int64_t>(value); };
    const auto u = [](std::uint64_t value) { return value; };
    json order = json::array();
    for (std::uint8_t row : c.items_shortcut_order) order.push_back(u(row));
    // The braces make an object only because each element is a pair starting with a string; one
    // entry of another shape would turn the whole into an array. hud_scale has its own conversion
    // because 0.7f widened plainly to double would be printed as 0.699999988079071.
    return json{
        {"schema", kTopScreenUiConfigSchema},
        {"hud_layout", TopScreenHudLayoutName(c.hud_layout)},
        {"hud_scale", ShortestFloatAsDouble(c.hud_scale)},
        {"hud_margin_x", s(c.hud_margin_x)},
        {"hud_margin_y", s(c.hud_margin_y)},
        {"magic_bar_y", u(c.magic_bar_y)},
        {"dpad_offset_x", s(c.dpad_offset_x)},
        {"dpad_offset_y", s(c.dpad_offset_y)},
        {"dpad_size_percent", u(c.dpad_size_percent)},
        {"button_group_offset_x", s(c.button_group_offset_x)},
        {"button_group_offset_y", s(c.button_group_offset_y)},
        {"button_group_size_percent", u(c.button_group_size_percent)},
        {"minimap_visible", c.minimap_visible},
        {"render_hud", c.render_hud},
        {"render_dpad_icons", c.render_dpad_icons},
        {"render_items_hint", c.render_items_hint},
        {"select_action", TopScreenSelectActionName(c.select_action)},
        {"exit_items_to_save_screen", c.exit_items_to_save_screen},
        {"camera_zoom_percent", u(c.camera_zoom_percent)},
        {"camera_fov_percent", u(c.camera_fov_percent)},
        {"dpad_child", DpadNames(c.dpad_child)},
        {"dpad_adult", DpadNames(c.dpad_adult)},
        {"free_camera_enabled", c.free_camera_enabled},
        {"free_camera_speed_level", u(c.free_camera_speed_level)},
        {"free_camera_smoothing", TopScreenFreeCameraSmoothingName(c.free_camera_smoothing)},
        {"free_camera_invert_x", c.free_camera_invert_x},
        {"free_camera_invert_y", c.free_camera_invert_y},
        {"c_stick_aim_speed_level", u(c.c_stick_aim_speed_level)},
        {"c_stick_aim_invert_x", c.c_stick_aim_invert_x},
        {"c_stick_aim_invert_y", c.c_stick_aim_invert_y},
        {"quick_put_away", c.quick_put_away},
        {"landing_roll_fix", c.landing_roll_fix},
        {"roll_dash", c.roll_dash},
        {"aiming_reticle", c.aiming_reticle},
        {"rain_3d", c.rain_3d},
        {"rain_3d_density_percent", u(c.rain_3d_density_percent)},
        {"items_shortcut_order", std::move(order)},
    };
}


}  // namespace

bool SerializeTopScreenUiConfigText(const TopScreenUiConfig& config, std::string* text, std::string* error) {
    if (!text) return FailWrite(error, "TopScreen UI config text output is null");
    const json document = BuildDocument(config);
    TopScreenUiConfig decoded;
    // The decoded copy is discarded and only the verdict counts. The output is assigned after this
    // check, so a refused record leaves the caller's string unchanged.
    if (!DecodeTopScreenUiConfig(document, &decoded, error)) return false;
    *text = document.dump(2) + "\n";
    return true;
}

bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error) {
    if (path.empty()) return FailWrite(error, "TopScreen UI config path is empty");
    std::string text;
    if (!SerializeTopScreenUiConfigText(config, &text, error)) return false;
    tavro_platform::ReplacementFailure failure;
    // The first step that touches the disk: an empty path or a refused record has already
    // returned.
    if (!tavro_platform::ReplaceFileContents(path, {text}, &failure)) {
        return FailWrite(error, tavro_platform::DescribeReplacementFailure("TopScreen UI config", failure));
    }
    return true;
}

}  // namespace TavroNativeGame
