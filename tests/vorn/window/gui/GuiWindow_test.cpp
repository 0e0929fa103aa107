/*
 * Checks how a panel's visibility and its console variable follow each other, and how the GUI host
 * keeps its panels by name. The fixture creates a context with configuration and console variables
 * for each test; tests that count saves also install a test window, because EndOfFrame goes
 * through that window's GUI. A panel changes state through its constructor, Show, Hide or
 * ToggleVisibility, and the pending save is written at the end of the frame, where a folder watch
 * counts it. The host tests build a Gui directly and need no window.
 */
#include "vorn/window/gui/GuiWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/window/gui/Gui.h"
#include "vorn_test_support.h"

namespace {

using vorn_test::FileEvent;

// The drawing and update hooks are empty, so a test sees only visibility, and initCalls tells
// whether the init hook ran.
class InitCountingPanel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override { ++initCalls; }
    void UpdateElement() override {}
    int initCalls = 0;
};

// A panel that only shows something, as a notice does.
class ShowingPanel final : public InitCountingPanel {
public:
    using InitCountingPanel::InitCountingPanel;
    bool TakesInput() const override { return false; }
};

class GuiWindowTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        // A failed assertion in SetUp makes GoogleTest skip the test body, so Variables() is not
        // reached without console variables.
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
    }
    void InstallWindow() {
        window_ = std::make_shared<vorn_test::TestWindow>();
        // ASSERT_TRUE leaves only this helper; the calling test still runs on after a failure.
        ASSERT_TRUE(context_->InitWindow(window_));
    }
    Vorn::ConsoleVariable& Variables() { return *context_->GetConsoleVariables(); }
    // Saves of the configuration file since the last call.
    int Saves(vorn_test::FolderWatch& watch) {
        int saves = 0;
        for (const FileEvent& event : watch.Take()) {
            // A save counts whether the file is renamed into place or created directly; events of
            // other kinds or for other names are skipped.
            if (event.name == "settings.json" && (event.kind == FileEvent::MovedTo || event.kind == FileEvent::Created)) {
                ++saves;
            }
        }
        return saves;
    }
    // Ends a frame as the GUI host does.
    void EndOfFrame() { window_->GetGui()->CheckSaveCvars(); }

    Vorn::Context* context_ = nullptr;
    std::shared_ptr<vorn_test::TestWindow> window_;
};

TEST_F(GuiWindowTest, VariableDecidesTheStartingVisibility) {
    struct Case {
        const char* what;
        // No value means that the variable does not exist, which is a different case from a stored
        // 0.
        std::optional<int32_t> stored;
        bool constructedVisible;
        bool expectedVisible;
        std::optional<int32_t> expectedStored;
    };
    const Case cases[] = {
        {"nothing stored, hidden", std::nullopt, false, false, std::nullopt},
        {"nothing stored, visible", std::nullopt, true, true, 1},
        {"stored 1 opens a hidden panel", 1, false, true, 1},
        {"other value opens and becomes 1", 7, false, true, 1},
        {"stored 0 closes and clears", 0, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one context and a panel can leave its variable behind (the second case
        // ends with 1 stored), so each case starts from a cleared one.
        Variables().ClearVariable(".Panel");
        if (c.stored) Variables().SetInteger(".Panel", *c.stored);
        // The variable has to be set before this line, as the constructor already acts on it. With
        // 7 stored and false passed, the panel opens and 7 becomes 1; with 0 stored and true
        // passed, it stays closed and the variable goes.
        InitCountingPanel panel(".Panel", c.constructedVisible, "Panel");
        EXPECT_EQ(panel.IsVisible(), c.expectedVisible);
        EXPECT_EQ(Variables().Get(".Panel") != nullptr, c.expectedStored.has_value());
        if (c.expectedStored) {
            // The fallback -1 differs from the expected 1, so a missing variable cannot pass for a
            // stored one.
            EXPECT_EQ(Variables().GetInteger(".Panel", -1), *c.expectedStored);
        }
    }
}

TEST_F(GuiWindowTest, EachChangeRequestsOneSaveAndUnchangedNone) {
    InstallWindow();
    // Created after the window is installed, so files written during the set-up are not counted.
    vorn_test::FolderWatch watch(Dir());
    InitCountingPanel panel(".Panel", "Panel");
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 0);

    panel.Show();
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 1);
    EXPECT_EQ(Variables().GetInteger(".Panel", 0), 1);

    panel.Show();
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 0);

    panel.ToggleVisibility();
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 1);
    // Hidden is kept as no variable at all, not as 0.
    EXPECT_EQ(Variables().Get(".Panel"), nullptr);
}

TEST_F(GuiWindowTest, ManyChangesInOneFrameSaveOnce) {
    InstallWindow();
    vorn_test::FolderWatch watch(Dir());
    InitCountingPanel first(".First", "First");
    InitCountingPanel second(".Second", "Second");
    first.Show();
    second.Show();
    // Three changes in one frame, the last undoing the first, still make one save. The second
    // EndOfFrame finds nothing left to write.
    first.Hide();
    EndOfFrame();
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 1);
}

TEST_F(GuiWindowTest, PanelWithoutVariableNeverTouchesVariables) {
    InstallWindow();
    vorn_test::FolderWatch watch(Dir());
    InitCountingPanel panel("", true, "Panel");
    panel.Hide();
    panel.Show();
    EndOfFrame();
    EXPECT_EQ(Saves(watch), 0);
    EXPECT_TRUE(panel.IsVisible());
}

TEST_F(GuiWindowTest, InitRunsInitElementOnce) {
    InitCountingPanel panel("", "Panel");
    panel.Init();
    panel.Init();
    EXPECT_EQ(panel.initCalls, 1);
    EXPECT_TRUE(panel.IsInitialized());
}

TEST_F(GuiWindowTest, HostAddsDefaultsOnceAndRefusesDuplicates) {
    auto own = std::make_shared<InitCountingPanel>("", "SDLAddRemoveDeviceEventHandler");
    // The host is given a panel under the name of one of its defaults: it keeps that panel,
    // initialises it once, and still adds "Stats" itself.
    Vorn::Gui gui({own});
    EXPECT_EQ(gui.GetGuiWindow("SDLAddRemoveDeviceEventHandler"), own);
    EXPECT_EQ(own->initCalls, 1);
    EXPECT_NE(gui.GetGuiWindow("Stats"), nullptr);

    Vorn::Gui defaults;
    const auto handler = defaults.GetGuiWindow("SDLAddRemoveDeviceEventHandler");
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->IsVisible());
    EXPECT_FALSE(defaults.GetAnyGuiWindowVisible());

    vorn_test::LogCapture log;
    // Constructed visible under a taken name. The first holder stays, and zero init calls show
    // that the refusal comes before initialisation.
    auto duplicate = std::make_shared<InitCountingPanel>("", true, "SDLAddRemoveDeviceEventHandler");
    defaults.AddGuiWindow(duplicate);
    EXPECT_EQ(log.Count("ImGui::AddGuiWindow: Attempting to add duplicate window name SDLAddRemoveDeviceEventHandler"), 1u);
    EXPECT_EQ(defaults.GetGuiWindow("SDLAddRemoveDeviceEventHandler"), handler);
    EXPECT_EQ(duplicate->initCalls, 0);

    defaults.RemoveGuiWindow("SDLAddRemoveDeviceEventHandler");
    EXPECT_EQ(defaults.GetGuiWindow("SDLAddRemoveDeviceEventHandler"), nullptr);
}

TEST_F(GuiWindowTest, MenuOrMenuBarVisibility) {
    Vorn::Gui gui;
    EXPECT_FALSE(gui.GetMenuOrMenubarVisible());
    auto menu = std::make_shared<InitCountingPanel>("", true, "Menu");
    gui.SetMenu(menu);
    EXPECT_EQ(menu->initCalls, 1);
    EXPECT_TRUE(gui.GetMenuOrMenubarVisible());
    // The menu does not count as a panel.
    EXPECT_FALSE(gui.GetAnyGuiWindowVisible());
    menu->Hide();
    EXPECT_FALSE(gui.GetMenuOrMenubarVisible());
}

// The game keeps its input while a panel that takes none is shown, alone or beside a hidden one; a shown
// panel that takes input takes it.
TEST_F(GuiWindowTest, OnlyAShownPanelThatTakesInputCountsAsShown) {
    Vorn::Gui gui;
    auto notice = std::make_shared<ShowingPanel>("", true, "Notice");
    auto panel = std::make_shared<InitCountingPanel>("", false, "Panel");
    gui.AddGuiWindow(notice);
    gui.AddGuiWindow(panel);
    ASSERT_TRUE(notice->IsVisible());
    EXPECT_FALSE(gui.GetAnyGuiWindowVisible());
    // Traced: notice shown and panel hidden gives false, both shown gives true, and the panel
    // alone gives true.
    panel->Show();
    EXPECT_TRUE(gui.GetAnyGuiWindowVisible());
    notice->Hide();
    EXPECT_TRUE(gui.GetAnyGuiWindowVisible());
}

}  // namespace
