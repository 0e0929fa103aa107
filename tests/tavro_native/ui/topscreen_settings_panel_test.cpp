/*
 * Drives the settings panel through a real ImGui frame loop: a test draws it, finds a label in the
 * captured text, clicks there and draws again. The outcome is then checked in three places that
 * can differ, namely the text on the page, the runtime's snapshot with its revision, and the file
 * on disk. The runtime gets either no path, a path to a saved file, or a path blocked by a folder.
 */
#include "tavro_native/ui/topscreen_settings_panel.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/input/panels/panel_frames.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using panel_test::Frame;

// Vertices in the check-mark colour: the dot of a selected radio button.
int SelectedMarks() {
    // Reads the draw lists of the latest frame, so a test has to draw before calling this. Only
    // vertices of exactly this packed colour count, and the number says whether a dot was drawn,
    // not how many buttons are selected.
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    int count = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        // An inactive window may still hold vertices from an earlier frame.
        if (!window->Active) continue;
        for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) count += vertex.col == mark ? 1 : 0;
    }
    return count;
}

bool StartsWithLine(const Frame& frame, const std::string& prefix) {
    for (const panel_test::TextLine& line : frame.page) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

class TopScreenSettingsPanelTest : public ::testing::Test {
protected:
    // Builds the runtime and its panel on the given path. An empty path means no file at all.
    void Make(fs::path path, float scale) {
        TopScreenUiConfig initial;
        initial.hud_scale = scale;
        // A folder at the path is left as it is, which the failed-save test relies on; saving here
        // would already fail in the setup.
        if (!path.empty() && !fs::is_directory(path)) {
            std::string error;
            ASSERT_TRUE(SaveTopScreenUiConfig(path, initial, &error)) << error;
        }
        runtime_ = std::make_shared<TopScreenUiConfigRuntime>(std::move(path), initial);
        panel_ = CreateTopScreenSettingsPanel(runtime_);
    }
    // The first draw locates the label, and the last one is needed because the click changes the
    // page only after the text in before was captured.
    Frame Press(const std::string& label) {
        const Frame before = gui_.Draw(*panel_);
        const panel_test::TextLine* line = before.Find(label);
        // An ASSERT cannot be used in a function that returns a value, hence the separate null
        // check before the click.
        EXPECT_NE(line, nullptr) << label;
        if (line) gui_.ClickText(*panel_, *line);
        return gui_.Draw(*panel_);
    }
    // Loads from disk again, independently of what the runtime holds in memory.
    TopScreenUiConfig FileConfig() const {
        TopScreenUiConfig config;
        std::string error;
        EXPECT_TRUE(LoadTopScreenUiConfig(File(), &config, &error)) << error;
        return config;
    }
    fs::path File() const { return dir_.Path() / "topscreen.json"; }

    // Members are destroyed in reverse order, so the panel and runtime go before the Gui and the
    // folder they were used with.
    tavro_test::TempDir dir_;
    panel_test::Gui gui_;
    std::shared_ptr<TopScreenUiConfigRuntime> runtime_;
    std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> panel_;
};

TEST_F(TopScreenSettingsPanelTest, WithoutAFileAChoiceIsLiveForTheRunOnly) {
    Make({}, 1.0f);
    EXPECT_STREQ(panel_->Label(), "TopScreen");
    EXPECT_STREQ(panel_->Group(), "Display");
    Frame frame = gui_.Draw(*panel_);
    for (const char* text : {"TopScreen HUD", "HUD size", "Native (100%)", "Optimized (70%)", "TopScreen: session only"}) {
        EXPECT_TRUE(frame.Has(text)) << text;
    }
    EXPECT_FALSE(StartsWithLine(frame, "Configuration file size"));

    frame = Press("Optimized (70%)");
    EXPECT_EQ(runtime_->Snapshot().config.hud_scale, 0.7f);
    // The revision starts at 1, and one applied choice makes it 2.
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
    EXPECT_TRUE(frame.Has("TopScreen: session only"));
    EXPECT_FALSE(StartsWithLine(frame, "TopScreen: saved"));
    // Nothing was written, not even a temporary file.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
    // The selected button again: nothing happens.
    Press("Optimized (70%)");
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
}

TEST_F(TopScreenSettingsPanelTest, ASizeFromTheFileSelectsNeitherButtonUntilOneIsSaved) {
    // 0.85 is neither 1.0 nor 0.7, so no radio button may show its dot and the size appears as
    // text instead.
    Make(File(), 0.85f);
    Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Configuration file size: 0.85x"));
    EXPECT_EQ(SelectedMarks(), 0);
    EXPECT_FALSE(frame.Has("TopScreen: session only"));

    frame = Press("Native (100%)");
    EXPECT_EQ(FileConfig().hud_scale, 1.0f);
    EXPECT_EQ(runtime_->Snapshot().config.hud_scale, 1.0f);
    EXPECT_TRUE(frame.Has("TopScreen: saved"));
    EXPECT_FALSE(StartsWithLine(frame, "Configuration file size"));
    EXPECT_GT(SelectedMarks(), 0);
}

TEST_F(TopScreenSettingsPanelTest, AFileThatCannotBeReplacedKeepsTheSizeLiveAndSaysWhy) {
    // A folder with content where the file should be.
    fs::create_directories(File() / "held");
    Make(File(), 1.0f);
    const Frame frame = Press("Optimized (70%)");
    // The choice is applied to the runtime even though the save fails, and the revision still
    // moves on.
    EXPECT_EQ(runtime_->Snapshot().config.hud_scale, 0.7f);
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
    EXPECT_TRUE(StartsWithLine(frame, "HUD size applied for this session, but could not be saved: could not atomically "
                                      "replace TopScreen UI config " + File().string() + ": Is a directory"))
        << (frame.page.empty() ? "" : frame.page.back().text);
    // The failed save must leave what was at the path intact.
    EXPECT_TRUE(fs::is_directory(File() / "held"));
}

TEST_F(TopScreenSettingsPanelTest, EachButtonExplainsItselfWhileHovered) {
    Make({}, 1.0f);
    const Frame frame = gui_.Draw(*panel_);
    const struct {
        const char* button;
        const char* tooltip;
    } cases[] = {{"Native (100%)", "The game's own HUD size."},
                 {"Optimized (70%)", "The HUD sized for the single wide screen."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const panel_test::TextLine* line = frame.Find(c.button);
        ASSERT_NE(line, nullptr);
        // Three pixels inside the label's corner puts the mouse on the button.
        ImGui::GetIO().MousePos = ImVec2(line->pos.x + 3, line->pos.y + 3);
        gui_.Draw(*panel_);
        // The frame is taken from a second draw, once the new mouse position has been through a
        // whole frame.
        const Frame hovered = gui_.Draw(*panel_);
        EXPECT_TRUE(hovered.PopupHas(c.tooltip));
        for (const auto& other : cases) {
            if (other.tooltip != c.tooltip) {
                EXPECT_FALSE(hovered.PopupHas(other.tooltip));
            }
        }
    }
    // Hovering must not select anything.
    EXPECT_EQ(runtime_->Snapshot().revision, 1u);
}

}  // namespace
}  // namespace TavroNativeGame
