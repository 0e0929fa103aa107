#pragma once

// The options of the top-screen interface: HUD arrangement, size and offsets, what SELECT does, the
// camera, the actions of the D-pad directions and the gameplay extras, and the JSON document that
// stores them ("tavro_topscreen_ui_v2"; "tavro_topscreen_ui_v1" is still read). The document is decoded
// strictly: unknown members are errors and the first failing check in a fixed order names itself.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace TavroNativeGame {

inline constexpr const char* kTopScreenUiConfigSchema = "tavro_topscreen_ui_v2";

enum class TopScreenHudLayout : std::uint32_t {
    Normal = 0,
    Restoration = 1,
};

enum class TopScreenSelectAction : std::uint8_t {
    SaveScreen = 0,
    MinimapToggle = 1,
};

// Not ordered by strength.
enum class TopScreenFreeCameraSmoothing : std::uint8_t {
    Off = 0,
    Light = 1,
    Medium = 2,
    Default = 3,
    Heavy = 4,
};

enum class TopScreenDpadAction : std::uint8_t {
    None = 0,
    View = 1,
    Velluna = 2,
    IronBoots = 3,
    HoverBoots = 4,
    ItemZr = 5,
    ItemZl = 6,
    SwordToggle = 7,
    AllBootsToggle = 8,
    MinimapToggle = 9,
    Boomerang = 10,
    Slingshot = 11,
    TunicToggle = 12,
    ShieldToggle = 13,
};

struct TopScreenUiConfig {
    TopScreenHudLayout hud_layout = TopScreenHudLayout::Normal;
    float hud_scale = 0.7f;
    std::int8_t hud_margin_x = 4;
    std::int8_t hud_margin_y = 1;
    std::uint8_t magic_bar_y = 2;
    std::int8_t dpad_offset_x = 0;
    std::int8_t dpad_offset_y = -1;
    std::uint8_t dpad_size_percent = 100;
    std::int8_t button_group_offset_x = 0;
    std::int8_t button_group_offset_y = 0;
    std::uint8_t button_group_size_percent = 100;
    bool minimap_visible = true;
    bool render_hud = true;
    bool render_dpad_icons = true;
    bool render_items_hint = true;
    TopScreenSelectAction select_action = TopScreenSelectAction::SaveScreen;
    bool exit_items_to_save_screen = true;
    std::uint8_t camera_zoom_percent = 100;
    std::uint8_t camera_fov_percent = 100;
    // Up, Down, Left, Right.
    std::array<TopScreenDpadAction, 4> dpad_child{TopScreenDpadAction::View, TopScreenDpadAction::Velluna,
                                                  TopScreenDpadAction::ItemZr, TopScreenDpadAction::ItemZl};
    std::array<TopScreenDpadAction, 4> dpad_adult{TopScreenDpadAction::View, TopScreenDpadAction::Velluna,
                                                  TopScreenDpadAction::IronBoots, TopScreenDpadAction::HoverBoots};
    bool free_camera_enabled = false;
    std::uint8_t free_camera_speed_level = 3;
    TopScreenFreeCameraSmoothing free_camera_smoothing = TopScreenFreeCameraSmoothing::Default;
    bool free_camera_invert_x = false;
    bool free_camera_invert_y = false;
    std::uint8_t c_stick_aim_speed_level = 3;
    bool c_stick_aim_invert_x = false;
    bool c_stick_aim_invert_y = false;
    bool quick_put_away = true;
    bool landing_roll_fix = true;
    bool roll_dash = true;
    bool aiming_reticle = true;
    bool rain_3d = true;
    std::uint16_t rain_3d_density_percent = 100;
    std::array<std::uint8_t, 4> items_shortcut_order{0, 1, 2, 3};

    friend bool operator==(const TopScreenUiConfig&, const TopScreenUiConfig&) = default;
};

// Names as the document holds them; "unknown" out of range.
const char* TopScreenHudLayoutName(TopScreenHudLayout layout);
const char* TopScreenSelectActionName(TopScreenSelectAction action);
const char* TopScreenDpadActionName(TopScreenDpadAction action);
const char* TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing smoothing);

// Exact, case-sensitive names; false with the output untouched for a null output or no name.
bool ParseTopScreenHudLayout(std::string_view text, TopScreenHudLayout* out);
bool ParseTopScreenSelectAction(std::string_view text, TopScreenSelectAction* out);
bool ParseTopScreenFreeCameraSmoothing(std::string_view text, TopScreenFreeCameraSmoothing* out);

// On failure the output record is untouched; on success it is replaced whole.
bool ParseTopScreenUiConfigText(std::string_view text, TopScreenUiConfig* out, std::string* error);
bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error);

// The version-2 document with sorted keys, two-space indent and a final line feed; a record that its
// own decoder would refuse is not written.
bool SerializeTopScreenUiConfigText(const TopScreenUiConfig& config, std::string* text, std::string* error);
// Written to the writer's own "<name>.tmp.<n>" beside the target (beside the file a link names) and
// moved over it; a failure leaves the old file as it was.
bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error);

}  // namespace TavroNativeGame
