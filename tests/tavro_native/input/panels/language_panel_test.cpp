/*
 * Drives the language page by drawing frames and clicking on the texts found in them, then
 * compares what the page shows with what GameLanguageSettings holds. Each test calls Make first,
 * since it creates the settings and the panel on a file in a temporary folder; Choose then
 * performs a whole pick from the list.
 */
#include "tavro_native/input/panels/language_panel.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "panel_frames.h"
#include "tavro_native/input/panels/native_settings_panels.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using panel_test::Frame;
using panel_test::Gui;

const std::vector<GameLanguage> kOffered = {{"en", "English", 1}, {"de", "Deutsch", 3}, {"fr", "Francais", 2}};

// The result points into the frame's own list, so it is good only until that frame is assigned
// again; null when no popup line has exactly this text.
const panel_test::TextLine* FindPopup(const Frame& frame, const std::string& text) {
    for (const panel_test::TextLine& line : frame.popups) {
        if (line.text == text) return &line;
    }
    return nullptr;
}

class LanguagePanelTest : public ::testing::Test {
protected:
    fs::path Path() const { return dir_.Path() / "game_language.json"; }
    void Make() {
        settings_ = std::make_shared<GameLanguageSettings>(Path(), kOffered);
        panel_ = CreateGameLanguagePanel(settings_);
    }
    // Opens the list and picks the language shown so.
    Frame Choose(const std::string& current, const std::string& label) {
        // Three draws are needed: one to find the closed list by its current text, one in which
        // the opened list has its items, and one to show the page after the pick. The current text
        // must be on the page, as its line is used unchecked.
        Frame frame = gui_.Draw(*panel_);
        gui_.ClickText(*panel_, *frame.Find(current));
        frame = gui_.Draw(*panel_);
        const panel_test::TextLine* item = FindPopup(frame, label);
        EXPECT_NE(item, nullptr) << label;
        if (item) gui_.ClickText(*panel_, *item);
        return gui_.Draw(*panel_);
    }

    tavro_test::TempDir dir_;
    Gui gui_;
    std::shared_ptr<GameLanguageSettings> settings_;
    std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> panel_;
};

TEST_F(LanguagePanelTest, RestartRequiredOnlyWhileTheChoiceDiffersFromTheRun) {
    Make();
    EXPECT_STREQ(panel_->Label(), "Language");
    EXPECT_STREQ(panel_->Group(), "Game");
    Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("English"));
    EXPECT_TRUE(frame.Has("Language changes apply on the next full game start, not when loading a save state."));
    EXPECT_FALSE(frame.Has("Restart required."));

    frame = Choose("English", "Deutsch");
    EXPECT_EQ(settings_->Selected(), "de");
    EXPECT_TRUE(frame.Has("Deutsch"));
    EXPECT_TRUE(frame.Has("Restart required."));

    // Going back to the language of the run withdraws the notice: it follows the comparison, not
    // the fact that something was changed.
    frame = Choose("Deutsch", "English");
    EXPECT_EQ(settings_->Selected(), "en");
    EXPECT_FALSE(frame.Has("Restart required."));
}

TEST_F(LanguagePanelTest, AnUnwritableLanguageFileShowsTheError) {
    Make();
    // A folder with content where the file was: it cannot be replaced.
    fs::remove(Path());
    fs::create_directories(Path() / "x");
    Frame frame = Choose("English", "Francais");
    // The failed save leaves the old selection in force, which is also why no restart is asked for
    // below.
    EXPECT_EQ(settings_->Selected(), "en");
    ASSERT_FALSE(settings_->LastError().empty());
    EXPECT_TRUE(frame.Has("Could not save language: " + settings_->LastError())) << settings_->LastError();
    EXPECT_FALSE(frame.Has("Restart required."));
}

}  // namespace
}  // namespace TavroNativeGame
