#include "tavro_native/ui/topscreen_ui_config.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

TEST(TopScreenUiConfig, Defaults) {
    const TopScreenUiConfig config;
    EXPECT_EQ(config.hud_layout, TopScreenHudLayout::Normal);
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
    EXPECT_EQ(config.dpad_child, (std::array<A, 4>{A::View, A::Velluna, A::ItemZr, A::ItemZl}));
    EXPECT_EQ(config.dpad_adult, (std::array<A, 4>{A::View, A::Velluna, A::IronBoots, A::HoverBoots}));
    EXPECT_EQ(static_cast<int>(A::ItemZr), 5);
    EXPECT_EQ(static_cast<int>(A::HoverBoots), 4);
    EXPECT_FALSE(config.free_camera_enabled);
    EXPECT_EQ(config.free_camera_speed_level, 3);
    EXPECT_EQ(config.free_camera_smoothing, TopScreenFreeCameraSmoothing::Default);
    EXPECT_EQ(static_cast<int>(config.free_camera_smoothing), 3);
    EXPECT_FALSE(config.free_camera_invert_x || config.free_camera_invert_y);
    EXPECT_EQ(config.c_stick_aim_speed_level, 3);
    EXPECT_FALSE(config.c_stick_aim_invert_x || config.c_stick_aim_invert_y);
    EXPECT_TRUE(config.quick_put_away && config.landing_roll_fix && config.roll_dash && config.aiming_reticle &&
                config.rain_3d);
    EXPECT_EQ(config.rain_3d_density_percent, 100);
    EXPECT_EQ(config.items_shortcut_order, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
}

TEST(LoadTopScreenUiConfig, RefusesAndLeavesTheRecord) {
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    std::string error;
    EXPECT_FALSE(LoadTopScreenUiConfig("topscreen_ui.json", &config, &error));
    EXPECT_EQ(error, "TopScreen UI configuration is not available in this build");
    EXPECT_EQ(config.hud_scale, 1.0f);
    EXPECT_FALSE(LoadTopScreenUiConfig("topscreen_ui.json", &config, nullptr));
}

}  // namespace
}  // namespace TavroNativeGame
