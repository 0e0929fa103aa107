#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_ui_config_runtime.h"

namespace {

TEST(TopScreenUiConfigRuntime, ThePreviewMovesTheRevisionOnlyForAChange) {
    TavroNativeGame::TopScreenUiConfig initial;
    initial.hud_scale = 0.8f;
    TavroNativeGame::TopScreenUiConfigRuntime runtime("topscreen.json", initial);
    EXPECT_TRUE(runtime.Persistent());
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_EQ(runtime.Snapshot().config, initial);

    runtime.Preview(initial);
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    TavroNativeGame::TopScreenUiConfig changed = initial;
    changed.minimap_visible = false;
    runtime.Preview(changed);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_EQ(runtime.Snapshot().config, changed);
    EXPECT_FALSE(TavroNativeGame::TopScreenUiConfigRuntime({}, initial).Persistent());
}

}  // namespace

namespace {

TEST(TopScreenUiConfigRuntime, ApplyRefusesAndChangesNothing) {
    TavroNativeGame::TopScreenUiConfig changed;
    changed.rain_3d = false;
    for (const char* path : {"", "topscreen.json"}) {
        TavroNativeGame::TopScreenUiConfigRuntime runtime(path, {});
        std::string error;
        EXPECT_FALSE(runtime.Apply(changed, &error));
        EXPECT_EQ(error, *path ? "TopScreen UI configuration is not available in this build"
                               : "no external TopScreen UI config path is selected");
        EXPECT_EQ(runtime.Snapshot().revision, 1u);
        EXPECT_EQ(runtime.Snapshot().config, TavroNativeGame::TopScreenUiConfig{});
        EXPECT_FALSE(std::filesystem::exists("topscreen.json"));
    }
}

}  // namespace
