/*
 * Draws the settings window through a test GUI and checks its pages by the text lines of a frame
 * and by the values that clicks, drags and typing leave behind. A test asks for a page through the
 * global RequestedSettingsPage, which the next drawn frame uses up, then finds a line by its text
 * and aims the pointer at its position. Changes show at once in globals such as MenuSize and
 * OutputVolume and reach the Config later, so several tests look at both before and after an edit
 * ends. Those globals outlive a test, so the fixture resets them first. An input event needs a
 * frame drawn after it before its effect can be checked, which makes the order of events and
 * frames part of each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_categories.h"
#include "tavro_test/temp_dir.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

// A panel tab that shows one line.
class LineTab final : public GraphicsSettingsPanelTab {
public:
    LineTab(const char* label, std::string line) : label_(label), line_(std::move(line)) {}
    const char* Label() const override { return label_; }
    // Unformatted, so a percent sign in the line is shown and not read as a format.
    void Draw() override { ImGui::TextUnformatted(line_.c_str()); }

private:
    // Not owned: the string must outlive the tab, as the literals passed by the tests do.
    const char* label_;
    std::string line_;
};

// Members are built in the order they are declared: the panel takes a reference to the runtime
// inside run, so run must come before it and is destroyed after it.
class SettingsWindowPages : public ::testing::Test {
protected:
    void SetUp() override {
        SondrelFrontend::MenuSize = 1.0f;
        Sondrel::OutputVolume.store(1.0f);
        Sondrel::OutputMuted.store(false);
        SondrelFrontend::DialogueFontChoicesAvailable.store(false);
        SondrelFrontend::ActiveDialogueFontWeight = "bold";
        InstallGraphicsSettingsPanelTabs({});
        // Draws page 0 once, so each test begins on a known page with no request pending.
        Open(0);
    }
    // The installed tabs and the page request are shared by the whole process; leaving them set
    // would change the first frame of a later test. -1 means that no page is asked for.
    void TearDown() override {
        InstallGraphicsSettingsPanelTabs({});
        SondrelFrontend::RequestedSettingsPage = -1;
    }

    // The returned frame already shows the requested page, or the old page if the request was
    // refused.
    window_test::Frame Open(int page) {
        SondrelFrontend::RequestedSettingsPage = page;
        return Frame();
    }
    window_test::Frame Frame() { return gui.Draw(draw); }

    window_test::Run run;
    std::shared_ptr<Vorn::Config> config = std::make_shared<Vorn::Config>("None");
    // The callback reads the config member each time it is called, so a test may swap in a config
    // backed by a file after the panel has been built.
    GraphicsSettingsPanel panel{*run.runtime, [this] { return config; }};
    Gui gui;
    std::function<void()> draw = [this] { panel.Draw(); };
};

// Begins on page 8 so that a refused request can be seen: its text is still there after 2, 10, 11
// and -7. The cases run in one sequence, so the refused ones must come before 4, which leaves page
// 8.
TEST_F(SettingsWindowPages, OnlyRequestsOfPagesWithAPlaceInTheListAreTaken) {
    EXPECT_TRUE(Open(8).Has("Manage save states."));
    struct Case {
        int request;
        const char* description;
    };
    // Touch and Saves have no page here, 11 does not exist: the page stays; every request is used up.
    for (const Case c : {Case{2, "Manage save states."}, Case{10, "Manage save states."},
                         Case{11, "Manage save states."}, Case{-7, "Manage save states."},
                         Case{4, "Sound and volume."}, Case{9, "Additional rendering options."},
                         Case{0, "Make Velluna Sondrel comfortable on your screen."}}) {
        const window_test::Frame frame = Open(c.request);
        EXPECT_TRUE(frame.Has(c.description)) << c.request << "\n" << frame.Dump();
        // A refused request has to be cleared too, or it would still be pending in later frames.
        EXPECT_EQ(SondrelFrontend::RequestedSettingsPage, -1);
    }
}

TEST_F(SettingsWindowPages, TheListShowsNineCategoriesAndAClickOpensOne) {
    const window_test::Frame frame = Frame();
    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        int buttons = 0;
        for (const window_test::TextLine& line : frame.lines) {
            // Only lines from the navigation window count, so the same title drawn elsewhere in
            // the frame does not add to the number. A category that is not listed must give 0.
            if (line.text == category.Title && line.window.find("##Navigation") != std::string::npos) ++buttons;
        }
        EXPECT_EQ(buttons, category.Listed ? 1 : 0) << category.Title;
    }
    const window_test::TextLine audio = frame.Get("Audio");
    // The click goes three pixels in from the reported position, so that it lands on the entry and
    // not on its edge.
    const window_test::Frame opened = gui.Click(draw, ImVec2(audio.pos.x + 3, audio.pos.y + 3));
    EXPECT_TRUE(opened.Has("Sound and volume.")) << opened.Dump();
}

// The click raises a focus request that is carried out while drawing, so one more frame is drawn
// before the checks. By then the request is cleared, Zone has gone from 0 to 1, and ImGui's own
// NavWindow agrees with the page window recorded in the navigation state.
TEST_F(SettingsWindowPages, WithControllerNavigationAClickedCategoryHandsFocusToThePage) {
    SondrelFrontend::SettingsNavigation& nav = SondrelFrontend::SettingsNav;
    nav.Active = true;
    nav.Zone = 0;
    // Held by value, because the frame it is read from is a temporary that ends with this
    // statement.
    const window_test::TextLine hud = Frame().Get("HUD");
    gui.Click(draw, ImVec2(hud.pos.x + 3, hud.pos.y + 3));
    Frame();
    EXPECT_FALSE(nav.FocusPageRequest);
    EXPECT_EQ(nav.Zone, 1);
    ASSERT_NE(nav.PageWindow, nullptr);
    EXPECT_NE(std::string(nav.PageWindow->Name).find("##SettingsPage"), std::string::npos);
    EXPECT_NE(nav.SelectedCategoryItem, 0u);
    EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, nav.PageWindow);
    // The navigation state is global and its PageWindow points into the current ImGui context, so
    // it goes back to its defaults before another test draws.
    nav = SondrelFrontend::SettingsNavigation{};
}

TEST_F(SettingsWindowPages, AboutShowsTheNameAndTheProjectVersion) {
    const window_test::Frame about = Open(7);
    EXPECT_TRUE(about.Has("About Velluna Sondrel and its contributors.")) << about.Dump();
    EXPECT_TRUE(about.Has(std::string("Version ") + TAVRO_PROJECT_VERSION)) << about.Dump();
    // With an empty version the check above would accept a bare "Version ", so the string itself
    // must hold something.
    EXPECT_STRNE(TAVRO_PROJECT_VERSION, "");
}

// Read as a format, "%s%n" would fetch arguments nobody passed. The part from "##" on is an ImGui
// id suffix and stays hidden, so "Menu##second" is shown as "Menu".
TEST_F(SettingsWindowPages, SeparatorTextShowsItsLabelAsItIs) {
    const window_test::Frame frame = gui.Draw([] {
        Vorn::ImGuiCompat::SeparatorText("%s%n");
        Vorn::ImGuiCompat::SeparatorText("Menu##second");
        ImGui::TextUnformatted("after");
    });
    const window_test::TextLine& first = frame.Get("%s%n");
    const window_test::TextLine& second = frame.Get("Menu");
    EXPECT_FALSE(frame.Has("Menu##second"));
    // A line of its own each, the label a little in from the left.
    EXPECT_GT(second.pos.y, first.pos.y);
    EXPECT_GT(frame.Get("after").pos.y, second.pos.y);
    // "after" is plain text at the left edge, which makes its x the base for measuring the label's
    // indent.
    EXPECT_GT(first.pos.x, frame.Get("after").pos.x + 10);
}

// Labels must match exactly: the tab "Save states " with a trailing space stays off page 8. One
// page may take several tabs, as page 5 does with "HUD" and "TopScreen".
TEST_F(SettingsWindowPages, TabsAreDrawnWhereTheirLabelIsAskedFor) {
    auto saves = std::make_shared<LineTab>("Save states", "slot list");
    auto other = std::make_shared<LineTab>("Save states ", "near miss");
    auto hud = std::make_shared<LineTab>("HUD", "hud controls");
    auto topScreen = std::make_shared<LineTab>("TopScreen", "top-screen HUD size");
    InstallGraphicsSettingsPanelTabs({saves, other, hud, topScreen});
    const window_test::Frame states = Open(8);
    EXPECT_TRUE(states.Has("slot list"));
    EXPECT_FALSE(states.Has("near miss"));
    EXPECT_FALSE(states.Has("hud controls"));
    const window_test::Frame hudPage = Open(5);
    EXPECT_TRUE(hudPage.Has("hud controls"));
    // The top-screen profile's HUD size is chosen where the HUD is.
    EXPECT_TRUE(hudPage.Has("top-screen HUD size")) << hudPage.Dump();
}

// The movement rows come with one interface only; under any other the page says where they are.
TEST_F(SettingsWindowPages, TheQualityOfLifePageSaysWhereItsRowsAreWhenItsInterfaceHasNone) {
    const std::string elsewhere = "Jorv's movement settings";
    const window_test::Frame bare = Open(6);
    EXPECT_TRUE(bare.Has("Jorv movement")) << bare.Dump();
    EXPECT_TRUE(bare.HasPrefix(elsewhere)) << bare.Dump();
    InstallGraphicsSettingsPanelTabs({std::make_shared<LineTab>("Quality of life", "movement rows")});
    const window_test::Frame rows = Open(6);
    EXPECT_TRUE(rows.Has("movement rows")) << rows.Dump();
    EXPECT_FALSE(rows.HasPrefix(elsewhere)) << rows.Dump();
}

// The game control options come with the same interface; under any other their header, opened, says
// where they are rather than holding nothing.
TEST_F(SettingsWindowPages, TheGameControlOptionsHeaderSaysWhereItsRowsAreWhenItsInterfaceHasNone) {
    const std::string elsewhere = "The game control options";
    // Returns the page with the header open. The header can still be open from an earlier call,
    // and a click would then close it, so the page is returned as it is when either kind of
    // content is already visible.
    const auto opened = [this, &elsewhere] {
        const window_test::Frame page = Open(1);
        const window_test::TextLine* header = page.Find("Game control options");
        EXPECT_NE(header, nullptr) << page.Dump();
        // An ASSERT macro cannot be used in a lambda that returns a value, so the missing header
        // is reported above and the null pointer is kept from the click here.
        if (header == nullptr) return page;
        if (page.HasPrefix(elsewhere) || page.Has("targeting rows")) return page;
        gui.Click([this] { panel.Draw(); }, ImVec2(header->pos.x + 3, header->pos.y + 3));
        return gui.Draw([this] { panel.Draw(); });
    };
    const window_test::Frame bare = opened();
    EXPECT_TRUE(bare.HasPrefix(elsewhere)) << bare.Dump();
    InstallGraphicsSettingsPanelTabs({std::make_shared<LineTab>("Halvoric controls", "targeting rows")});
    const window_test::Frame rows = opened();
    EXPECT_TRUE(rows.Has("targeting rows")) << rows.Dump();
    EXPECT_FALSE(rows.HasPrefix(elsewhere)) << rows.Dump();
}

// F2 is the picture switch in this window's renderer, so a capture key left on it never acts; the page
// says so until the key is moved, also while the window is open.
TEST_F(SettingsWindowPages, TheControlsPageNamesTheClashOfTheMouseCaptureKeyWithThePictureSwitch) {
    struct Case {
        std::optional<int> key;
        bool named;
    };
    // The case without a key must come first, since the config keeps a key once it is set. It
    // expects the same warning as 60: an unset key counts as F2. Going from 60 to 87 shows that
    // the warning disappears again.
    for (const Case c : {Case{std::nullopt, true}, Case{68, false}, Case{60, true}, Case{87, false}}) {
        if (c.key) config->SetInt("Shortcuts.MouseCapture", *c.key);
        Open(1);
        const window_test::Frame frame = Frame();
        EXPECT_EQ(frame.HasPrefix("The mouse-capture key is F2, which switches between the enhanced"), c.named)
            << (c.key ? *c.key : -1) << "\n" << frame.Dump();
        EXPECT_EQ(frame.Has("Window keys"), c.named);
    }
}

TEST_F(SettingsWindowPages, MenuSizeIsStoredWhenTheSliderIsLetGoOrReset) {
    const window_test::TextLine slider = Frame().Get("1.00x");
    const ImVec2 at(slider.pos.x + 3, slider.pos.y + 3);
    // The pointer arrives a frame before the button goes down, so the slider is already hovered
    // when the press comes.
    Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
    Frame();
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    Frame();
    // 400 pixels to the right is past the end of the slider, so the value stops at its upper limit
    // of 1.25.
    Vorn::ImGuiCompat::AddMousePosEvent(at.x + 400, at.y);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(SondrelFrontend::MenuSize, 1.25f);
    // Getting the fallback of -1 back means the key is absent: nothing is stored while the button
    // is held.
    EXPECT_FLOAT_EQ(config->GetFloat("Interface.Scale", -1.0f), -1.0f);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(config->GetFloat("Interface.Scale", 0.0f), 1.25f);

    // With the key gone, the 1.0 read below can only have been written by the reset; otherwise the
    // fallback of 0 would come back.
    config->Erase("Interface.Scale");
    gui.ClickText(draw, "Reset menu size");
    EXPECT_FLOAT_EQ(SondrelFrontend::MenuSize, 1.0f);
    EXPECT_FLOAT_EQ(config->GetFloat("Interface.Scale", 0.0f), 1.0f);
}

// A failed save belongs to the file, not to the page: once a Retry on one page saves the file, it holds
// every page's change and no page says it could not be saved.
TEST_F(SettingsWindowPages, ARetryThatSavesTheFileClearsTheFailureOfEveryPage) {
    const tavro_test::TempDir folder;
    const std::filesystem::path file = folder.Path() / "tavro_native_game.json";
    // A directory at the file's path makes the save fail, because a file cannot replace a
    // directory. It is empty, so the plain remove further down can take it away and let the retry
    // succeed.
    std::filesystem::create_directory(file);
    config = std::make_shared<Vorn::Config>(file.string());
    Open(0);
    gui.ClickText(draw, "Reset menu size");
    EXPECT_TRUE(Frame().HasPrefix("Menu size applied, but could not be saved: could not atomically replace "
                                  "configuration file " + file.string() + ": Is a directory"));
    Open(4);
    gui.ClickText(draw, "Mute audio");
    EXPECT_TRUE(Frame().HasPrefix("Mute audio applied, but could not be saved: could not atomically replace "
                                  "configuration file " + file.string() + ": Is a directory"));

    std::filesystem::remove(file);
    gui.ClickText(draw, "Retry saving");
    // Page 4 is where Retry was clicked; page 0 had its own earlier failure and must have dropped
    // it as well.
    for (const int page : {4, 0}) {
        const window_test::Frame frame = Open(page);
        EXPECT_FALSE(frame.Has("Retry saving")) << page << "\n" << frame.Dump();
    }
    // A second Config reads the file afresh. Both values are in it because the shared config still
    // held the changes of both pages when the retry wrote it.
    Vorn::Config saved(file.string());
    EXPECT_FLOAT_EQ(saved.GetFloat("Interface.Scale", 0.0f), 1.0f);
    EXPECT_TRUE(saved.GetBool("Audio.Muted", false));
}

// The graphics settings save the same file between two frames of the page: when that save fails just
// after the page's own change was saved, the page does not say its change could not be saved.
TEST_F(SettingsWindowPages, AChangeSavedBeforeAnotherWritersFailedSaveIsNotSaidUnsaved) {
    const tavro_test::TempDir folder;
    const std::filesystem::path file = folder.Path() / "tavro_native_game.json";
    config = std::make_shared<Vorn::Config>(file.string());
    bool failed = false;
    // Plays the other writer once. The path becomes a regular file only when the page's own save
    // has succeeded; that file is then swapped for a directory so the next Save fails. The flag
    // keeps later frames from doing this again.
    const std::function<void()> drawThenFail = [&] {
        panel.Draw();
        if (failed || !std::filesystem::is_regular_file(file)) return;
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
        failed = !config->Save();
    };
    gui.ClickText(drawThenFail, "Reset menu size");
    // Proves that the page's save and the failed one both took place; without them the last check
    // would pass for nothing.
    ASSERT_TRUE(failed);
    const window_test::Frame frame = gui.Draw(drawThenFail);
    EXPECT_FALSE(frame.HasPrefix("Menu size applied, but could not be saved")) << frame.Dump();
}

// Ctrl+click turns a slider into a text field; "1e99" there reads as infinity.
void TypeIntoSlider(Gui& gui, const std::function<void()>& draw, const std::string& shown, const std::string& typed) {
    const window_test::TextLine slider = gui.Draw(draw).Get(shown);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    Vorn::ImGuiCompat::AddMousePosEvent(slider.pos.x + 3, slider.pos.y + 3);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    gui.Draw(draw);
    // Ctrl has to be up before the typing starts, since ImGui's text field ignores characters
    // while it is held.
    io.KeyCtrl = false;
    gui.Draw(draw);
    gui.Type(draw, typed);
    io.KeysDown[Gui::kEnterKey] = true;
    gui.Draw(draw);
    io.KeysDown[Gui::kEnterKey] = false;
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    gui.Draw(draw);
}

// A value typed into a slider is in effect at once; the file gets it however the edit ends: closed
// with the window (F1, Resume) or left for another page, as well as with Return.
TEST_F(SettingsWindowPages, AValueTypedAndNotEnteredIsSavedWhenTheWindowClosesOrThePageChanges) {
    const tavro_test::TempDir folder;
    const std::filesystem::path file = folder.Path() / "tavro_native_game.json";
    config = std::make_shared<Vorn::Config>(file.string());
    struct Case {
        const char* name;
        int page;
        const char* shown;
        const char* typed;
        bool closeWindow;  // else another page is opened
    };
    const Case cases[] = {
        {"menu size, window closed", 0, "1.00x", "1.25", true},
        {"volume, window closed", 4, "100%", "40", true},
        {"menu size, other page", 0, "1.00x", "1.25", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case finds its slider by the default text, "1.00x" or "100%", so what an earlier
        // case typed must be undone first. Removing the file, which is no error when there is
        // none, makes sure that a file found later comes from this edit.
        SondrelFrontend::MenuSize = 1.0f;
        Sondrel::OutputVolume.store(1.0f);
        std::filesystem::remove(file);
        Open(c.page);
        gui.EditSlider(draw, Frame().Get(c.shown));
        gui.Type(draw, c.typed);
        Frame();
        const bool menuSize = c.page == 0;
        // Page 0 edits the menu size, where "1.25" gives 1.25; the other case edits the volume in
        // percent, where "40" gives 0.4.
        ASSERT_FLOAT_EQ(menuSize ? SondrelFrontend::MenuSize : Sondrel::OutputVolume.load(), menuSize ? 1.25f : 0.4f)
            << "in effect while typed";
        EXPECT_FALSE(std::filesystem::exists(file));
        if (c.closeWindow) {
            // What the settings window does each frame it is not shown.
            gui.Draw([this] { panel.Closed(); });
        } else {
            Open(4);
        }
        // Read from disk and not from the live config, which could hold the value without having
        // saved it.
        Vorn::Config saved(file.string());
        if (menuSize) {
            EXPECT_FLOAT_EQ(saved.GetFloat("Interface.Scale", 0.0f), 1.25f);
        } else {
            EXPECT_FLOAT_EQ(saved.GetFloat("Audio.Volume", 0.0f), 0.4f);
        }
    }
}

// Infinite input ends at the nearest limit: "1e99" gives the largest menu size, 1.25, and "-1e99"
// gives volume 0. The fallback values differ from the expected ones, so a value that was never
// stored would fail.
TEST_F(SettingsWindowPages, TypedSliderValuesAreKeptFiniteAndInRange) {
    TypeIntoSlider(gui, draw, "1.00x", "1e99");
    EXPECT_FLOAT_EQ(SondrelFrontend::MenuSize, 1.25f);
    EXPECT_FLOAT_EQ(config->GetFloat("Interface.Scale", 0.0f), 1.25f);

    Open(4);
    TypeIntoSlider(gui, draw, "100%", "-1e99");
    EXPECT_FLOAT_EQ(Sondrel::OutputVolume.load(), 0.0f);
    EXPECT_FLOAT_EQ(config->GetFloat("Audio.Volume", 1.0f), 0.0f);
}

TEST_F(SettingsWindowPages, VolumeFollowsTheSliderAndIsStoredOnRelease) {
    Open(4);
    const window_test::TextLine slider = Frame().Get("100%");
    const ImVec2 at(slider.pos.x + 3, slider.pos.y + 3);
    Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
    Frame();
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    Frame();
    Frame();
    // The press alone moves the slider, from 1.0 to somewhere below the middle. The exact value
    // depends on the layout, so it is kept here and compared with the stored one later.
    const float dragged = Sondrel::OutputVolume.load();
    EXPECT_GT(dragged, 0.0f);
    EXPECT_LT(dragged, 0.5f);
    EXPECT_FLOAT_EQ(config->GetFloat("Audio.Volume", -1.0f), -1.0f);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    // The pointer leaves right after the release; the stored volume must still be the dragged one
    // and not follow it to the far left.
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(config->GetFloat("Audio.Volume", -1.0f), dragged);

    gui.ClickText(draw, "Mute audio");
    EXPECT_TRUE(Sondrel::OutputMuted.load());
    EXPECT_TRUE(config->GetBool("Audio.Muted", false));
    EXPECT_TRUE(Frame().HasPrefix("Controls all game sound."));
}

// The hint depends on three things: whether choices are available, which weight is chosen, and
// which weight is active. Choosing "regular" while "bold" is active asks for a restart.
TEST_F(SettingsWindowPages, TheDialogueFontComboSaysWhatAChoiceDoes) {
    window_test::Frame hud = Open(5);
    EXPECT_TRUE(hud.Has("Update game setup to enable both dialogue fonts.")) << hud.Dump();
    // Disabled: a click opens nothing.
    hud = gui.ClickText(draw, "Bold");
    EXPECT_FALSE(hud.Has("Regular"));

    SondrelFrontend::DialogueFontChoicesAvailable.store(true);
    EXPECT_TRUE(Frame().Has("Regular and Bold use the same sharp dialogue rendering."));
    const window_test::Frame open = gui.ClickText(draw, "Bold");
    const window_test::TextLine regular = open.Get("Regular");
    hud = gui.Click(draw, ImVec2(regular.pos.x + 3, regular.pos.y + 3));
    EXPECT_EQ(config->GetString("Interface.DialogueFontWeight", ""), "regular");
    EXPECT_TRUE(hud.HasPrefix("Restart the app to apply your dialogue font.")) << hud.Dump();
    EXPECT_TRUE(hud.Has("Regular"));

    // Stands in for the restart: once the active weight equals the stored choice, the usual hint
    // returns.
    SondrelFrontend::ActiveDialogueFontWeight = "regular";
    EXPECT_TRUE(Frame().Has("Regular and Bold use the same sharp dialogue rendering."));
}

}  // namespace
}  // namespace Fast::Tavro
