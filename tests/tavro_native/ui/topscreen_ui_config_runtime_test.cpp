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
