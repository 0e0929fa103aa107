// The settings navigation in a headless ImGui context, with a virtual game controller handed to the
// GUI in manual gamepad mode.

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "VirtualGamepad.h"
#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace {

using SondrelFrontend::SettingsNav;

// Drives the global SettingsNav through hand-built ImGui frames without a window or renderer. Each
// test reads both the requests that SettingsNav raises and the focus that ImGui ends up with.
class SettingsNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        SondrelFrontend::InstallFrontend();
        // The navigation state is global, so it is reset here to keep one test's zone and requests
        // out of the next.
        SettingsNav = SondrelFrontend::SettingsNavigation{};
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Stops ImGui from loading or saving a settings file, which could carry window state
        // between runs.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        // What keyboard navigation needs mapped, as the SDL2 back end maps it.
        io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
        io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
        io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
        io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
        io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
        io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // ImGui needs a built font atlas before its first frame, and there is no renderer here to
        // ask for it. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ASSERT_TRUE(pad_.Attached()) << SDL_GetError();
        controller_ = SDL_GameControllerOpen(pad_.Device());
        ASSERT_NE(controller_, nullptr) << SDL_GetError();
        Vorn::ImGuiCompat::SetManualGamepads({controller_});
    }

    void TearDown() override {
        // The GUI layer was handed this controller as a raw pointer, so it shuts down before the
        // controller is closed.
        Vorn::ImGuiCompat::Shutdown();
        if (controller_ != nullptr) SDL_GameControllerClose(controller_);
        ImGui::DestroyContext();
        SondrelFrontend::InstallFrontendHooks({});
    }

    // One frame of a settings window: a category list (with a preset combo) and a page.
    void Frame(bool begin = true) {
        // Controller input has to be in place before ImGui::NewFrame, which works out navigation
        // from it.
        Vorn::ImGuiCompat::NewFrame();
        ImGui::NewFrame();
        if (begin) SettingsNav.Begin(true);
        // CategoriesDrawn takes the focus-categories request within the frame.
        afterBegin_ = {SettingsNav.CloseRequest, SettingsNav.FocusCategoriesRequest, SettingsNav.FocusPageRequest};
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::BeginChild("##categories", ImVec2(300.0f, 0.0f));
        categories_ = ImGui::GetCurrentWindow();
        // The id depends on the current window, so it is taken inside the child and matches the
        // "Display" button drawn next.
        SettingsNav.SelectedCategoryItem = ImGui::GetID("Display");
        ImGui::Button("Display");
        ImGui::Button("Audio");
        const ImGuiID comboId = ImGui::GetID("Preset");
        if (openCombo_) {
            // Builds the same id that BeginCombo derives for its popup, so the combo opens without
            // a simulated click. The flag is cleared so that later frames do not open it again.
            ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, comboId));
            openCombo_ = false;
        }
        if (ImGui::BeginCombo("Preset", "Enhanced")) {
            ImGui::Selectable("Authentic");
            ImGui::Selectable("Enhanced");
            ImGui::EndCombo();
        }
        // Called after the items and before EndChild, while the category list is still the current
        // window.
        SettingsNav.CategoriesDrawn(0.0f);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##page");
        SettingsNav.PageWindow = ImGui::GetCurrentWindow();
        page_ = ImGui::GetCurrentWindow();
        ImGui::Button("Window mode");
        ImGui::EndChild();
        ImGui::End();
        // A frame with begin set to false leaves out both Begin and End, which is how the tests
        // imitate the settings not being shown.
        if (begin) SettingsNav.End();
        ImGui::Render();
    }

    // Frames with the button held, then released.
    void Press(SDL_GameControllerButton button) {
        pad_.SetButton(button, true);
        Frame();
        // Kept apart because the release frame below overwrites afterBegin_; without the copy a
        // request raised on the press would be lost to the test.
        requestsAtPress_ = afterBegin_;
        pad_.SetButton(button, false);
        Frame();
    }

    // With this flag ImGui ignores the name and looks at popups of all levels, so the question can
    // be asked between frames, when no window is being built.
    bool AnyPopupOpen() const { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup); }

    vorn_test::VirtualGamepad pad_;
    SDL_GameController* controller_ = nullptr;
    ImGuiWindow* categories_ = nullptr;
    ImGuiWindow* page_ = nullptr;
    bool openCombo_ = false;
    struct Requests {
        bool close = false;
        bool categories = false;
        bool page = false;
    } requestsAtPress_, afterBegin_;
};

TEST_F(SettingsNavigationTest, AnInterruptedNavigationFocusesTheSelectedCategory) {
    // The first frame already counts as a return after an interruption, since no navigation came
    // before it. Focus therefore lands on "Display" with the highlight visible, and the request
    // has been used up by the end of the frame.
    Frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    EXPECT_EQ(SettingsNav.CategoriesWindow, categories_);
    EXPECT_EQ(g.NavWindow, categories_);
    EXPECT_EQ(g.NavId, SettingsNav.SelectedCategoryItem);
    EXPECT_FALSE(g.NavDisableHighlight);
    EXPECT_EQ(SettingsNav.Zone, 0);
    EXPECT_FALSE(SettingsNav.FocusCategoriesRequest);

    // Move into the page, skip a frame of navigation, and come back.
    ImGui::FocusWindow(page_);
    // Zone 0 stands for the category list and 1 for the page. The zone follows ImGui's focus, so
    // it takes a frame to notice the move.
    Frame();
    EXPECT_EQ(SettingsNav.Zone, 1);
    Frame(false);
    Frame();
    EXPECT_EQ(g.NavWindow, categories_);
    EXPECT_EQ(SettingsNav.Zone, 0);
}

TEST_F(SettingsNavigationTest, TheBackButtonClosesAComboFirstAndThenTheSettings) {
    Frame();
    openCombo_ = true;
    // The first frame opens the popup and the second runs with it already open, before the button
    // is pressed.
    Frame();
    Frame();
    ASSERT_TRUE(AnyPopupOpen());

    // ImGui uses this press to close the combo, so SettingsNav must raise neither request, or a
    // single press would close the combo and leave the settings too.
    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(AnyPopupOpen()) << "the combo closed";
    EXPECT_FALSE(requestsAtPress_.close);
    EXPECT_FALSE(requestsAtPress_.categories);
    EXPECT_FALSE(SettingsNav.CloseRequested());

    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(requestsAtPress_.close) << "again on the category list";
}

TEST_F(SettingsNavigationTest, ThePageGoesBackToTheCategoriesAndTheDpadMovesBetweenThem) {
    Frame();
    Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_TRUE(requestsAtPress_.page);
    EXPECT_FALSE(requestsAtPress_.close);

    // The focus is set directly, so the steps below do not depend on where the D-pad press above
    // left it.
    ImGui::FocusWindow(page_);
    Frame();
    ASSERT_EQ(SettingsNav.Zone, 1);
    // From the page the back button leads to the categories rather than out of the settings. By
    // the end of the release frame the focus has really moved.
    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(requestsAtPress_.categories);
    EXPECT_FALSE(requestsAtPress_.close);
    EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, categories_);
    EXPECT_EQ(SettingsNav.Zone, 0);

    ImGui::FocusWindow(page_);
    Frame();
    Press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_TRUE(requestsAtPress_.categories);
}

TEST_F(SettingsNavigationTest, UntilInstalledNothingIsRequested) {
    // SetUp installed the frontend, so the hooks are removed again here. Frame still calls Begin
    // and End, but SettingsNav has to stay inactive and ignore the button.
    SondrelFrontend::InstallFrontendHooks({});
    Frame();
    Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(requestsAtPress_.close);
    EXPECT_FALSE(SettingsNav.Active);
}

}  // namespace
