/*
 * Runs the GUI host through whole frames without a drawing back end and reads the outcome from
 * Dear ImGui's own windows, fonts and flags. GuiTest creates the context and a test window and
 * takes the host from that window; InitHeadless then has to run before the first Frame, which
 * draws the menu and panels, the game window and the overlay in the host's order. Input is written
 * between frames, as mouse events, entries of ImGui's key array or buttons of a virtual
 * controller, and shows its effect in the frames that follow. The hotkey fixture adds the
 * controller and a press-and-release helper.
 */
#include "vorn/window/gui/Gui.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "VirtualGamepad.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/GameOverlay.h"
#include "vorn/window/gui/GuiMenuBar.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn_test_support.h"

namespace {

using vorn_test::FileEvent;

// Counts its updates, so a test can see that the host updates a panel even while it is hidden.
class UpdateCountingPanel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override { ++updates; }
    int updates = 0;
};

// A button with a tooltip, and below it a button the tooltip covers; counts the presses of the second.
class TooltipPanel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {
        ImGui::Button("With tooltip");
        // GetItemRectMin and IsItemHovered speak of the last item submitted, so both have to come
        // before the tooltip adds its own.
        tipped = Inside(ImGui::GetItemRectMin());
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            // Large enough to reach over the second button, which sits 40 units further down and
            // 80 to the right.
            ImGui::Dummy(ImVec2(300, 300));
            ImGui::EndTooltip();
        }
        ImGui::Dummy(ImVec2(0, 40));
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 80);
        // Button returns true only in the frame in which the click completes, so one click adds
        // one.
        presses += ImGui::Button("Covered") ? 1 : 0;
        covered = Inside(ImGui::GetItemRectMin());
    }
    void InitElement() override {}
    void UpdateElement() override {}
    // Moves a few units in from the corner, so that the pointer lies within the button and not on
    // its edge.
    static ImVec2 Inside(ImVec2 corner) { return ImVec2(corner.x + 4, corner.y + 4); }
    ImVec2 tipped, covered;
    int presses = 0;
};

// With Draw empty no bar appears on screen; the tests need only its visibility, which the host
// toggles.
class MenuBar : public Vorn::GuiMenuBar {
public:
    void Draw() override {}
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

// A headless GUI: display size set and the atlas built, no back end.
class GuiTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        window_ = std::make_shared<vorn_test::TestWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        gui_ = window_->GetGui();
    }
    void TearDown() override {
        // The pixel ratio is a global that outlives the test; without the reset a ratio of 2 would
        // carry over into the next one.
        SondrelFrontend::InterfacePixelRatio = 1.0f;
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    void InitHeadless(float pixelRatio = 1.0f) {
        // Set before Init, because the fonts are loaded there at a size that depends on the ratio.
        SondrelFrontend::InterfacePixelRatio = pixelRatio;
        gui_->Init();
        // GetIO needs a current ImGui context, so it is called only after Init.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        // ImGui asserts a positive time step once frames follow each other, and no back end is
        // there to supply one.
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the atlas, without which NewFrame asserts. The returned
        // values are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // One host frame as the renderer's GUI host draws it: the game window with the overlay inside.
    void Frame() {
        gui_->StartDraw();
        ImGui::Begin("Main Game", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        gui_->GetGameOverlay()->Draw();
        ImGui::End();
        gui_->EndDraw();
    }
    int Saves(vorn_test::FolderWatch& watch) {
        int saves = 0;
        // Take empties the watch, so each call counts only what came after the one before.
        for (const FileEvent& event : watch.Take()) {
            if (event.name == "settings.json" && (event.kind == FileEvent::MovedTo || event.kind == FileEvent::Created)) {
                ++saves;
            }
        }
        return saves;
    }

    std::shared_ptr<vorn_test::TestWindow> window_;
    std::shared_ptr<Vorn::Gui> gui_;
};

TEST_F(GuiTest, FontsScaleWithThePixelRatio) {
    for (const float ratio : {1.0f, 2.0f}) {
        SCOPED_TRACE(ratio);
        InitHeadless(ratio);
        const ImGuiIO& io = ImGui::GetIO();
        // The size on screen is the same for both ratios: 64 * 20/64 = 20 at ratio 1, and 128 *
        // 20/128 = 20 at ratio 2. Only the sharpness of the atlas changes.
        EXPECT_FLOAT_EQ(io.FontGlobalScale, 20.0f / (64.0f * ratio));
        // Stops here on a mismatch, since the lines below index both fonts. A merged face adds no
        // entry of its own.
        ASSERT_EQ(io.Fonts->Fonts.Size, 2);
        EXPECT_FLOAT_EQ(io.Fonts->Fonts[0]->FontSize, 64.0f * ratio);
        EXPECT_EQ(SondrelFrontend::InterfaceBoldFont, io.Fonts->Fonts[1]);
        // The icon face is merged into the regular one.
        EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(0xF000), nullptr);
        EXPECT_STREQ(io.IniFilename, Vorn::Context::GetPathRelativeToAppDirectory("imgui.ini").c_str());
        // Ends this round's ImGui context, so that the next ratio starts with a new atlas.
        gui_->ShutDownImGui(window_.get());
        EXPECT_EQ(SondrelFrontend::InterfaceBoldFont, nullptr) << "no face of a destroyed atlas is left behind";
    }
}

TEST_F(GuiTest, MainGameWindowIdIsZeroUntilItExistsThenStable) {
    // The id is cached for the whole process: an earlier test may have filled it. Look in a new one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitHeadless();
            const bool zeroBefore = gui_->GetMainGameWindowID() == 0;
            Frame();
            const ImGuiID id = gui_->GetMainGameWindowID();
            Frame();
            const bool stable = id != 0 && gui_->GetMainGameWindowID() == id &&
                                id == ImGui::FindWindowByName("Main Game")->ID;
            std::fprintf(stderr, "zero before %d, stable %d\n", zeroBefore, stable);
            std::_Exit(zeroBefore && stable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "zero before 1, stable 1");
    // The block above ran in the child only, so this process still has to set up its own GUI.
    InitHeadless();
    Frame();
    EXPECT_FALSE(gui_->IsMouseOverActivePopup());
}

TEST_F(GuiTest, StatsPanelDrawsOnlyWhileShown) {
    InitHeadless();
    Frame();
    // ImGui keeps a window once it has been created, so its absence proves something only before
    // the first Show.
    EXPECT_EQ(ImGui::FindWindowByName("Stats"), nullptr);
    gui_->GetGuiWindow("Stats")->Show();
    Frame();
    EXPECT_NE(ImGui::FindWindowByName("Stats"), nullptr);
    EXPECT_EQ(Vorn::Context::GetRawInstance()->GetConsoleVariables()->GetInteger(".Stats", 0), 1);
}

TEST_F(GuiTest, PanelsIgnoreTheMouseWhileCaptured) {
    auto panel = std::make_shared<UpdateCountingPanel>("", true, "Panel");
    gui_->AddGuiWindow(panel);
    InitHeadless();
    // Creates the windows, as the lookups below are dereferenced without a null check.
    Frame();
    window_->captured = true;
    // Each window's first Begin of a frame resets its flags: look before the panels are drawn.
    gui_->StartFrame();
    // While the mouse is captured, the panel and the host window lose mouse input and the game
    // window keeps it.
    EXPECT_NE(ImGui::FindWindowByName("Panel")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    EXPECT_NE(ImGui::FindWindowByName("Main - Deck")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    EXPECT_EQ(ImGui::FindWindowByName("Main Game")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    // Finishes the frame opened above step by step, because Frame() would open another.
    gui_->DrawMenu();
    ImGui::Begin("Main Game");
    ImGui::End();
    gui_->EndDraw();
    window_->captured = false;
    gui_->StartFrame();
    EXPECT_EQ(ImGui::FindWindowByName("Panel")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    // The overlay never takes the mouse; the shield leaves its own flag alone.
    EXPECT_NE(ImGui::FindWindowByName("GameOverlay")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    gui_->EndFrame();
}

// A click whose move, press and release reach one frame together (a quick click after the pointer
// rested on an item) lands on what is under the pointer, not on the tooltip the last frame showed.
TEST_F(GuiTest, AQuickClickUnderTheLastFramesTooltipIsTaken) {
    auto panel = std::make_shared<TooltipPanel>("", true, "Panel");
    gui_->AddGuiWindow(panel);
    InitHeadless();
    Frame();
    Vorn::ImGuiCompat::AddMousePosEvent(panel->tipped.x, panel->tipped.y);
    // The tooltip takes its size a frame after it first shows.
    for (int i = 0; i < 3; ++i) Frame();
    // This is the name ImGui gives its first tooltip window. The window object outlives the
    // tooltip, so Active is checked as well.
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tooltip != nullptr && tooltip->Active);
    // Without this overlap the click would reach the button in any case and the test would prove
    // nothing.
    ASSERT_TRUE(tooltip->Rect().Contains(panel->covered)) << "the tooltip does not cover the second button";
    Vorn::ImGuiCompat::AddMousePosEvent(panel->covered.x, panel->covered.y);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    // Press and release may take effect in successive frames, so several are run. A count of 1
    // rules out both a lost and a doubled click.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(panel->presses, 1);
}

TEST_F(GuiTest, HiddenPanelsUpdateAndChangesSaveOncePerFrame) {
    auto first = std::make_shared<UpdateCountingPanel>(".First", "First");
    auto second = std::make_shared<UpdateCountingPanel>(".Second", "Second");
    gui_->AddGuiWindow(first);
    gui_->AddGuiWindow(second);
    InitHeadless();
    vorn_test::FolderWatch watch(Dir());
    Frame();
    // Both panels are still hidden at this point, and one frame has given one update.
    EXPECT_EQ(first->updates, 1);
    first->Show();
    second->Show();
    second->Hide();
    Frame();
    Frame();
    // Three changes before one frame make one save, and the frame after it adds none.
    EXPECT_EQ(Saves(watch), 1);
}

TEST_F(GuiTest, MainGameCoversTheHostWindowEveryFrame) {
    gui_->AddGuiWindow(std::make_shared<UpdateCountingPanel>("", true, "Panel"));
    InitHeadless();
    Frame();
    // The pointer stays good for the later frames, since ImGui keeps its window objects as long as
    // the context lives.
    const ImGuiWindow* game = ImGui::FindWindowByName("Main Game");
    ASSERT_NE(game, nullptr);
    // Placed already when it first appears.
    EXPECT_EQ(game->Pos.x, 0.0f);
    EXPECT_EQ(game->Pos.y, 0.0f);
    EXPECT_EQ(game->Size.x, 640.0f);
    EXPECT_EQ(game->Size.y, 480.0f);
    window_->width = 800;
    window_->height = 600;
    // No back end passes the new window size on to ImGui, so both are changed by hand.
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    Frame();
    Frame();
    EXPECT_EQ(game->Size.x, 800.0f);
    EXPECT_EQ(game->Size.y, 600.0f);
    // Drawn right above the host window, below the panels drawn before it.
    const ImVector<ImGuiWindow*>& order = ImGui::GetCurrentContext()->Windows;
    // ImGui sorts this list from back to front: index 0 is the rearmost window, and index 1 lies
    // directly above it.
    EXPECT_EQ(order[1], game);
    EXPECT_EQ(order[0], ImGui::FindWindowByName("Main - Deck"));
}

TEST_F(GuiTest, TitleBarCloseButtonHidesThePanelAndSavesOnce) {
    auto panel = std::make_shared<UpdateCountingPanel>(".Panel", true, "Panel", ImVec2(300, 200));
    gui_->AddGuiWindow(panel);
    InitHeadless();
    Frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("Panel");
    ASSERT_NE(window, nullptr);
    // Read after a frame has been drawn, because only then does the window have its place and
    // size.
    const ImRect titleBar = window->TitleBarRect();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetCurrentContext()->FontSize;
    // Centre of the close button, a square of one font size set in from the right and top by the
    // frame padding. With a font size of 20 the centre lies 10 units beyond the padding.
    const ImVec2 closeButton(titleBar.Max.x - style.FramePadding.x - fontSize * 0.5f,
                             titleBar.Min.y + style.FramePadding.y + fontSize * 0.5f);
    vorn_test::FolderWatch watch(Dir());
    Vorn::ImGuiCompat::AddMousePosEvent(closeButton.x, closeButton.y);
    // The pointer gets a frame of its own, so the button is already hovered when the press comes.
    Frame();
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    Frame();
    // The press alone changes nothing; the panel closes when the mouse button is released.
    EXPECT_TRUE(panel->IsVisible());
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    Frame();
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(Vorn::Context::GetRawInstance()->GetConsoleVariables()->Get(".Panel"), nullptr);
    Frame();
    EXPECT_EQ(Saves(watch), 1);
}

// Menu hotkeys: F1 and Escape, and GamepadBack while ".ControlNav" is set.
class GuiHotkeyTest : public GuiTest {
protected:
    enum class Press { F1, Escape, Back };

    void PressAndFrame(Press press) {
        ImGuiIO& io = ImGui::GetIO();
        // For Back the scancode falls to Escape but is never set down; clearing it afterwards has
        // no effect.
        const SDL_Scancode scancode = press == Press::F1 ? SDL_SCANCODE_F1 : SDL_SCANCODE_ESCAPE;
        if (press == Press::Back) {
            pad_.SetButton(SDL_CONTROLLER_BUTTON_BACK, true);
        } else {
            io.KeysDown[scancode] = true;
        }
        Frame();
        // Both kinds of input are released, whichever was pressed. The frame after that lets the
        // release be seen, so the next case starts with a new press.
        pad_.SetButton(SDL_CONTROLLER_BUTTON_BACK, false);
        io.KeysDown[scancode] = false;
        Frame();
    }
    void TearDown() override {
        // Lets go of the controller the layer holds while the virtual one still exists; pad_ is
        // destroyed only after TearDown.
        Vorn::ImGuiCompat::Shutdown();
        GuiTest::TearDown();
    }

    vorn_test::VirtualGamepad pad_;
};

TEST_F(GuiHotkeyTest, MenuHotkeysToggleMenuOrMenuBarAndReevaluateTheCapture) {
    struct Case {
        const char* what;
        bool hasMenu;
        bool hasMenuBar;
        Press press;
        int controlNav;
        bool menuToggled;
        bool menuBarToggled;
        // False only where the key does not count as a hotkey, so that capture and navigation stay
        // as the test forced them.
        bool reevaluated;
    };
    // With both present, Escape and Back toggle the menu and F1 the menu bar. Back falls back to
    // the bar when there is no menu, while F1 with only a menu and Escape with only a bar toggle
    // nothing. Capture is re-evaluated even then.
    const std::vector<Case> cases = {
        {"F1 alone", false, false, Press::F1, 0, false, false, true},
        {"Escape alone", false, false, Press::Escape, 1, false, false, true},
        {"Back alone with navigation", false, false, Press::Back, 1, false, false, true},
        {"Back without navigation", true, true, Press::Back, 0, false, false, false},
        {"Escape with both", true, true, Press::Escape, 1, true, false, true},
        {"F1 with both", true, true, Press::F1, 1, false, true, true},
        {"Back with both", true, true, Press::Back, 1, true, false, true},
        {"Back with the menu bar", false, true, Press::Back, 1, false, true, true},
        {"F1 with the menu", true, false, Press::F1, 1, false, false, true},
        {"Escape with the menu bar", false, true, Press::Escape, 1, false, false, true},
    };
    ASSERT_TRUE(pad_.Attached()) << SDL_GetError();
    InitHeadless();
    auto variables = Vorn::Context::GetRawInstance()->GetConsoleVariables();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto menu = test.hasMenu ? std::make_shared<UpdateCountingPanel>("", "Menu") : nullptr;
        auto menuBar = test.hasMenuBar ? std::make_shared<MenuBar>() : nullptr;
        // Set in each case, null included, so that nothing from the case before stays installed.
        gui_->SetMenu(menu);
        gui_->SetMenuBar(menuBar);
        variables->SetInteger(".ControlNav", test.controlNav);
        Frame();
        // Capture and gamepad navigation are both forced on after the settling frame, so a
        // re-evaluation shows as a change.
        window_->captured = true;
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;

        PressAndFrame(test.press);

        if (menu) {
            EXPECT_EQ(menu->IsVisible(), test.menuToggled);
        }
        if (menuBar) {
            EXPECT_EQ(menuBar->IsVisible(), test.menuBarToggled);
        }
        // Capture handed back to the game's rule (no auto capture) and navigation re-evaluated.
        EXPECT_EQ(window_->captured, !test.reevaluated);
        // Traced: "Escape with both" shows the menu with navigation set, so it stays on; "F1 with
        // the menu" shows nothing, so it goes off; "Back without navigation" leaves the forced
        // flag on.
        EXPECT_EQ(gui_->GamepadNavigationEnabled(),
                  !test.reevaluated || (test.controlNav != 0 && gui_->GetMenuOrMenubarVisible()));
    }
}

}  // namespace
