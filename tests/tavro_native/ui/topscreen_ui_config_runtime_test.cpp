/*
 * Checks the holder of the live UI configuration, which pairs a config with a revision number that
 * starts at 1. Preview changes the live config in memory, while Apply validates, saves to the file
 * and then adopts what it saved. The revision rises when the live config really differs, and a
 * refused or failed Apply leaves both config and revision alone.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::TopScreenUiConfig;
using TavroNativeGame::TopScreenUiConfigRuntime;

// Binary mode keeps the bytes exact for comparing file contents. A file that cannot be opened
// reads as empty text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed load is recorded as a test failure but does not stop the caller, which then compares
// whatever config is returned.
TopScreenUiConfig FromFile(const fs::path& path) {
    TopScreenUiConfig config;
    std::string error;
    EXPECT_TRUE(TavroNativeGame::LoadTopScreenUiConfig(path, &config, &error)) << error;
    return config;
}

TEST(TopScreenUiConfigRuntime, ThePreviewMovesTheRevisionOnlyForAChange) {
    TopScreenUiConfig initial;
    initial.hud_scale = 0.8f;
    TopScreenUiConfigRuntime runtime("topscreen.json", initial);
    EXPECT_TRUE(runtime.Persistent());
    EXPECT_EQ(runtime.Path(), fs::path("topscreen.json"));
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_EQ(runtime.Snapshot().config, initial);

    // Previewing an equal config is not a change, so code watching the revision has nothing to
    // redo.
    runtime.Preview(initial);
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    TopScreenUiConfig changed = initial;
    changed.minimap_visible = false;
    runtime.Preview(changed);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_EQ(runtime.Snapshot().config, changed);
    runtime.Preview(changed);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_FALSE(TopScreenUiConfigRuntime({}, initial).Persistent());
    // The relative path was handed to the runtime, yet Preview wrote nothing there. A file of that
    // name in the working directory would make this check fail.
    EXPECT_FALSE(fs::exists("topscreen.json"));
}

TEST(TopScreenUiConfigRuntime, ApplyWithoutAFileIsRefusedAndChangesNothing) {
    TopScreenUiConfigRuntime runtime({}, {});
    TopScreenUiConfig valid;
    valid.rain_3d = false;
    std::string error;
    EXPECT_FALSE(runtime.Apply(valid, &error));
    EXPECT_EQ(error, "no external TopScreen UI config path is selected");
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_EQ(runtime.Snapshot().config, TopScreenUiConfig{});
    // The error output is optional, and a refusal without it must not crash.
    EXPECT_FALSE(runtime.Apply(valid, nullptr));
}

TEST(TopScreenUiConfigRuntime, ApplySavesFirstAndAdoptsOnlyWhatWasSaved) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "topscreen.json";
    TopScreenUiConfig initial;
    initial.hud_scale = 0.85f;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::SaveTopScreenUiConfig(path, initial, &error)) << error;
    const std::string stored = ReadText(path);
    TopScreenUiConfigRuntime runtime(path, initial);

    TopScreenUiConfig outOfRange = initial;
    // 130 lies between 25 and 300 but is not a multiple of 25, so validation refuses it before the
    // stored file is touched.
    outOfRange.rain_3d_density_percent = 130;
    EXPECT_FALSE(runtime.Apply(outOfRange, &error));
    EXPECT_EQ(error, "TopScreen rain_3d_density_percent must use 25 percent steps");
    EXPECT_EQ(ReadText(path), stored);
    EXPECT_EQ(runtime.Snapshot().config, initial);
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    // The live configuration again: the file is written anew, the revision stays.
    fs::remove(path);
    ASSERT_TRUE(runtime.Apply(initial, &error)) << error;
    EXPECT_EQ(FromFile(path), initial);
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    TopScreenUiConfig changed = initial;
    changed.hud_scale = 1.0f;
    ASSERT_TRUE(runtime.Apply(changed, &error)) << error;
    EXPECT_EQ(FromFile(path), changed);
    EXPECT_EQ(runtime.Snapshot().config, changed);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    // The temporary used for the save must be gone once it has replaced the target.
    EXPECT_TRUE(tavro_test::TemporariesBeside(dir.Path() / "topscreen.json").empty());
}

TEST(TopScreenUiConfigRuntime, AFailedReplaceKeepsTheLiveConfiguration) {
    tavro_test::TempDir dir;
    // A folder with content where the file should be: it cannot be replaced.
    const fs::path path = dir.Path() / "topscreen.json";
    // The failure comes at the final replace, after validation has passed, so this covers the last
    // point where Apply can still go wrong.
    fs::create_directories(path / "held");
    TopScreenUiConfigRuntime runtime(path, {});
    TopScreenUiConfig changed;
    changed.hud_scale = 1.0f;
    std::string error;
    EXPECT_FALSE(runtime.Apply(changed, &error));
    // The tail is the system's own error text as POSIX platforms word it.
    EXPECT_EQ(error, "could not atomically replace TopScreen UI config " + path.string() + ": Is a directory");
    EXPECT_EQ(runtime.Snapshot().config, TopScreenUiConfig{});
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_TRUE(tavro_test::TemporariesBeside(dir.Path() / "topscreen.json").empty());
}

}  // namespace
