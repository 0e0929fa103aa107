/*
 * Checks which input events a control deck takes, what tables and names it offers, and when it
 * keeps input from the game. Blocking has several sources: blocker ids set by callers, a visible
 * menu together with .ControlNav, and the ImGui window that is hovered, active or opened as a
 * modal popup. The tests change these sources step by step and read the gamepad, keyboard and
 * mouse answers separately. The fixture supplies a context with a test window, its Gui and a title
 * deck; ImGui itself runs only after InitHeadless.
 */
#include "vorn/controller/controldeck/ControlDeck.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace {

// A window with empty drawing hooks, so that a test can install it as the menu and switch its
// visibility with nothing to render.
class Panel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

// A deck with neither tables nor names of its own.
class PlainDeck : public Vorn::ControlDeck {
public:
    // No ports, no default mappings and no button names: the deck has to cope with a null mappings
    // pointer and with a missing port 0.
    PlainDeck() : Vorn::ControlDeck({}, nullptr, {}) {}
    void WriteToPad(void*) override {}
};

class ControlDeckTest : public vorn_test::AppDirectoryTest {
protected:
    // The Gui is fetched from the window once InitWindow has taken it. The deck is held by the
    // fixture alone and is not handed to the context.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        window_ = std::make_shared<vorn_test::TestWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        gui_ = window_->GetGui();
        deck_ = std::make_shared<Quarrow::Legacy::ControlDeck>();
    }
    // ImGui is shut down first, while window and Gui still exist, and only if InitHeadless started
    // it. The fixture's references are then dropped before the base class tears down.
    void TearDown() override {
        if (imguiStarted_) gui_->ShutDownImGui(window_.get());
        deck_.reset();
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    // A headless ImGui: display size set and the atlas built, no back end.
    void InitHeadless() {
        gui_->Init();
        // Set directly after Init, so TearDown shuts ImGui down even if a later step here fails.
        imguiStarted_ = true;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // The pixels are not used. Asking for them builds the font atlas, without which NewFrame
        // asserts.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // One frame with the game window over the whole display and a small panel beside it; when asked,
    // an item of the named window is made active and a modal popup is open.
    void Frame(bool modal = false, const char* activeIn = nullptr) {
        // The panel covers only the corner from (600, 440) to (640, 480), so a pointer at (100,
        // 100) is over the game window alone. Activation has to happen between Begin and End,
        // because the item's id is derived from the current window.
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 480));
        ImGui::Begin("Main Game", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        if (activeIn != nullptr && std::string(activeIn) == "Main Game") ActivateItem();
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(600, 440));
        ImGui::SetNextWindowSize(ImVec2(40, 40));
        ImGui::Begin("Panel");
        if (activeIn != nullptr && std::string(activeIn) == "Panel") ActivateItem();
        ImGui::End();
        if (modal) {
            ImGui::OpenPopup("Question");
            // EndPopup may be called only when BeginPopupModal returned true.
            if (ImGui::BeginPopupModal("Question")) ImGui::EndPopup();
        }
        // The frame is ended without Render, as only the window state matters and nothing is
        // drawn.
        ImGui::EndFrame();
    }
    static void ActivateItem() {
        const ImGuiID id = ImGui::GetID("field");
        ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
        // ImGui clears an active id that no item kept alive during the frame, so the item must be
        // marked as well as activated.
        ImGui::KeepAliveID(id);
    }

    std::shared_ptr<vorn_test::TestWindow> window_;
    std::shared_ptr<Vorn::Gui> gui_;
    std::shared_ptr<Vorn::ControlDeck> deck_;
    bool imguiStarted_ = false;
};

TEST_F(ControlDeckTest, NoEventIsTakenWithoutPortsOrMappings) {
    PlainDeck portless;
    for (Vorn::ControlDeck* deck : {static_cast<Vorn::ControlDeck*>(&portless), deck_.get()}) {
        EXPECT_FALSE(deck->ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, Vorn::KbScancode::W));
        EXPECT_FALSE(deck->ProcessKeyboardEvent(Vorn::KbEventType::AllKeysUp, Vorn::KbScancode::Unknown));
        EXPECT_FALSE(deck->ProcessMouseButtonEvent(true, Vorn::MouseBtn::LEFT));
        EXPECT_FALSE(deck->ProcessMouseButtonEvent(false, Vorn::MouseBtn::FORWARD));
        // Null is expected for the portless deck only. The title deck has a controller on port 0,
        // yet takes no event because no mappings were added.
        EXPECT_EQ(deck->GetControllerByPort(0) == nullptr, deck == &portless);
    }
}

TEST_F(ControlDeckTest, TheDeckOwnsOneOfEachServiceAndTheTitleTables) {
    const auto manager = deck_->GetConnectedPhysicalDeviceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(deck_->GetConnectedPhysicalDeviceManager(), manager);
    ASSERT_NE(deck_->GetGlobalSDLDeviceSettings(), nullptr);
    EXPECT_EQ(deck_->GetGlobalSDLDeviceSettings(), deck_->GetGlobalSDLDeviceSettings());
    ASSERT_NE(deck_->GetControllerDefaultMappings(), nullptr);
    EXPECT_EQ(deck_->GetControllerDefaultMappings()->GetDefaultKeyboardKeyToButtonMappings().size(), 14u);
    EXPECT_EQ(deck_->GetAllButtonNames().size(), 14u);

    // Without tables of its own a deck gets the plain defaults: no button table at all.
    PlainDeck plain;
    ASSERT_NE(plain.GetControllerDefaultMappings(), nullptr);
    EXPECT_TRUE(plain.GetControllerDefaultMappings()->GetDefaultKeyboardKeyToButtonMappings().empty());
    // The axis direction table is filled even in the plain defaults; only the button table is
    // empty.
    EXPECT_EQ(plain.GetControllerDefaultMappings()->GetDefaultSDLAxisDirectionToAxisDirectionMappings().size(), 2u);
    // With no names the mask is printed in decimal: 0x1000 is 4096. The title deck calls the same
    // mask Start.
    EXPECT_EQ(plain.GetButtonNameForBitmask(0x1000), "4096");
}

TEST_F(ControlDeckTest, ButtonNamesAreTheTitlesOrTheDecimalBitmask) {
    const struct {
        uint32_t bitmask;
        const char* name;
    } cases[] = {
        {0x8000, "A"},     {0x4000, "B"},     {0x0020, "L"},      {0x0010, "R"},          {0x2000, "Z"},
        {0x1000, "Start"}, {0x0002, "CLeft"}, {0x0001, "CRight"}, {0x0008, "CUp"},        {0x0004, "CDown"},
        {0x0200, "DLeft"}, {0x0100, "DRight"}, {0x0800, "DUp"},   {0x0400, "DDown"},      {0x0040, "64"},
        {0x0000, "0"},     {0x80000000u, "2147483648"},
    };
    // Masks without a title fall back to decimal, so 0x0040 gives 64 and 0 gives 0. The top bit
    // alone must read 2147483648, which a signed 32-bit conversion would turn negative.
    for (const auto& test : cases) {
        EXPECT_EQ(deck_->GetButtonNameForBitmask(test.bitmask), test.name) << test.bitmask;
    }
}

TEST_F(ControlDeckTest, InputStaysBlockedUntilEveryBlockerIsRemoved) {
    EXPECT_FALSE(deck_->AllGameInputBlocked());
    deck_->BlockGameInput(1);
    deck_->BlockGameInput(2);
    // Blocking id 2 twice needs only one unblock below: blockers are a set of ids, not a count.
    deck_->BlockGameInput(2);
    deck_->UnblockGameInput(1);
    deck_->UnblockGameInput(7);  // never blocked
    EXPECT_TRUE(deck_->AllGameInputBlocked());
    EXPECT_TRUE(deck_->GamepadGameInputBlocked());
    EXPECT_TRUE(deck_->KeyboardGameInputBlocked());
    EXPECT_TRUE(deck_->MouseGameInputBlocked());
    deck_->UnblockGameInput(2);
    EXPECT_FALSE(deck_->AllGameInputBlocked());
    EXPECT_FALSE(deck_->GamepadGameInputBlocked());
    EXPECT_FALSE(deck_->KeyboardGameInputBlocked());
}

TEST_F(ControlDeckTest, GamepadInputFollowsControlNavOnlyWhileTheMenuShows) {
    auto variables = Vorn::Context::GetRawInstance()->GetConsoleVariables();
    const auto menu = std::make_shared<Panel>("", "Menu");
    gui_->SetMenu(menu);
    for (const bool shown : {false, true}) {
        menu->SetVisibility(shown);
        // The value 5 shows that a setting other than 1 counts as on. Of the six combinations only
        // a shown menu with 1 or 5 blocks the gamepad.
        for (const int controlNav : {0, 1, 5}) {
            variables->SetInteger(".ControlNav", controlNav);
            EXPECT_EQ(deck_->GamepadGameInputBlocked(), shown && controlNav != 0)
                << "menu shown " << shown << ", .ControlNav " << controlNav;
        }
    }
}

// A window whose context never made its console variables: the menu shows, nothing to read.
class ControlDeckWithoutVariablesTest : public vorn_test::AppDirectoryTest {};

TEST_F(ControlDeckWithoutVariablesTest, GamepadInputIsNotBlockedByTheMenu) {
    auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    const auto window = std::make_shared<vorn_test::TestWindow>();
    ASSERT_TRUE(context->InitWindow(window));
    // The case depends on this null: the deck must not read .ControlNav through it, and leaves the
    // gamepad unblocked though the menu is visible.
    ASSERT_EQ(context->GetConsoleVariables(), nullptr);
    const auto menu = std::make_shared<Panel>("", "Menu");
    window->GetGui()->SetMenu(menu);
    menu->SetVisibility(true);
    PlainDeck deck;
    EXPECT_FALSE(deck.GamepadGameInputBlocked());
    // A blocker id works without console variables.
    deck.BlockGameInput(1);
    EXPECT_TRUE(deck.GamepadGameInputBlocked());
}

TEST_F(ControlDeckTest, MouseAndKeyboardFollowTheImGuiWindows) {
    InitHeadless();
    ImGuiIO& io = ImGui::GetIO();

    // The pointer off the display: over no window at all.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // ImGui picks the hovered window from windows it already knows, so the first frame creates
    // them and the second settles the hover.
    Frame();
    Frame();
    ASSERT_EQ(GImGui->HoveredWindow, nullptr);
    // With no window hovered the mouse counts as outside the game and is blocked, while the
    // keyboard, which depends on active items and popups, stays free.
    EXPECT_TRUE(deck_->MouseGameInputBlocked());
    EXPECT_FALSE(deck_->KeyboardGameInputBlocked());

    // Over the game window.
    io.MousePos = ImVec2(100, 100);
    Frame();
    Frame();
    ASSERT_NE(GImGui->HoveredWindow, nullptr);
    ASSERT_EQ(GImGui->HoveredWindow->ID, gui_->GetMainGameWindowID());
    EXPECT_FALSE(deck_->MouseGameInputBlocked());
    // A blocker id overrides the hover: the pointer is still over the game window, yet the mouse
    // is blocked.
    deck_->BlockGameInput(3);
    EXPECT_TRUE(deck_->MouseGameInputBlocked());
    deck_->UnblockGameInput(3);

    // An active item takes the keyboard from the game unless it is the game window's own.
    Frame(false, "Panel");
    ASSERT_NE(GImGui->ActiveIdWindow, nullptr);
    EXPECT_TRUE(deck_->KeyboardGameInputBlocked());
    Frame(false, "Main Game");
    ASSERT_NE(GImGui->ActiveIdWindow, nullptr);
    EXPECT_FALSE(deck_->KeyboardGameInputBlocked());
    // Starts the popup step with no active item, so the keyboard block below comes from the popup.
    ImGui::ClearActiveID();

    // An open modal popup takes the keyboard, and the mouse is over it rather than the game.
    Frame(true);
    Frame(true);
    EXPECT_TRUE(deck_->KeyboardGameInputBlocked());
    EXPECT_TRUE(deck_->MouseGameInputBlocked());
}

}  // namespace
