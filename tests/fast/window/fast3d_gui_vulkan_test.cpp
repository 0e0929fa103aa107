// The GUI host on the Vulkan path (kind 4), in this build without the Vulkan rendering API: its
// event filter, its panels and its settings store. Runs on the private X server.

#include <gtest/gtest.h>

#include <filesystem>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/interpreter/interpreter.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/graphics_settings_persistence.h"
#include "fast/window/tavro_gui_events.h"
#include "fast/window/window_key_hold.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 start-up leaves allocations of the system's D-Bus library behind on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = 0, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event ButtonEvent(Uint32 type, Uint8 button, Uint32 which = 0) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.which = which;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

class Fast3dGuiVulkanTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdlWindow_ = SDL_CreateWindow("GUI test", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_SHOWN);
        ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
        context_ = Vorn::Context::CreateUninitializedInstance("GUI Test", "gt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendTavroVulkan, &made_, "Vulkan");
        gui_ = std::make_shared<Fast::Fast3dGui>();
        window_ = std::make_shared<Fast::Fast3dWindow>(gui_);
        window_->EnableTavroVulkanBackend();
        ASSERT_TRUE(context_->InitWindow(window_));
        made_.backend->width = kWindowWidth;
        made_.backend->height = kWindowHeight;

        // What the SDL2 backend does once the window is open.
        Fast::GuiWindowInitData initData;
        initData.Handles.Vulkan.Window = sdlWindow_;
        initData.Kind = Fast::kGuiKindVulkan;
        gui_->Init(initData);
        // The Vulkan rendering API builds the font atlas; this build has none.
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }

    void TearDown() override {
        gui_.reset();
        window_.reset();
        Fast::Tavro::InstallGraphicsSettingsPersistencePort(nullptr);
        AppDirectoryTest::TearDown();
        if (sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
        SDL_Quit();
    }

    void Frame() {
        gui_->StartDraw();
        gui_->EndDraw();
    }

    bool GraphicsWindowVisible() { return gui_->GetGuiWindow("TAVRO Graphics")->IsVisible(); }

    void Send(SDL_Event event) { gui_->HandleWindowEvents({&event}); }

    SDL_Window* sdlWindow_ = nullptr;
    Vorn::Context* context_ = nullptr;
    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Fast::Fast3dGui> gui_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
};

TEST(TavroInterfacePixelRatioTest, DrawableOverWindowWidthWithinOneToFour) {
    EXPECT_FLOAT_EQ(Fast::TavroInterfacePixelRatio(640, 1280), 2.0f);
    EXPECT_FLOAT_EQ(Fast::TavroInterfacePixelRatio(640, 3200), 4.0f);
    EXPECT_FLOAT_EQ(Fast::TavroInterfacePixelRatio(640, 320), 1.0f);
    EXPECT_FLOAT_EQ(Fast::TavroInterfacePixelRatio(0, 1280), 1.0f);
    EXPECT_FLOAT_EQ(Fast::TavroInterfacePixelRatio(-5, 1280), 1.0f);
}

TEST_F(Fast3dGuiVulkanTest, RegistersTheSettingsPanelsAndNoFloatingWindows) {
    EXPECT_FALSE(gui_->SupportsViewports());
    for (const char* name : {"TAVRO Graphics", "Display confirmation", "Host notice"}) {
        ASSERT_NE(gui_->GetGuiWindow(name), nullptr) << name;
        EXPECT_FALSE(gui_->GetGuiWindow(name)->IsVisible()) << name;
    }
    EXPECT_FLOAT_EQ(SondrelFrontend::InterfacePixelRatio, 1.0f);
    EXPECT_NE(dynamic_cast<Fast::TavroGraphicsSettingsPersistence*>(
                  Fast::Tavro::GraphicsSettingsPersistencePortSlot::Process().Installed().get()),
              nullptr);
}

TEST_F(Fast3dGuiVulkanTest, F1BackAndControlCommaToggleTheGraphicsWindowOncePerPress) {
    struct Case {
        const char* name;
        SDL_Event event;
        bool toggles;
    };
    const Case cases[] = {
        {"F1", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1), true},
        {"F1 repeated", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1, 0, 1), false},
        {"F1 released", KeyEvent(SDL_KEYUP, SDL_SCANCODE_F1), false},
        {"Back", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK), true},
        {"Ctrl+comma", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_LCTRL), true},
        {"right GUI+comma", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_RGUI), true},
        {"comma alone", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA), false},
        {"Shift+comma", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_LSHIFT), false},
        {"F2", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F2), false},
    };
    for (const Case& c : cases) {
        const bool before = GraphicsWindowVisible();
        Send(c.event);
        EXPECT_EQ(GraphicsWindowVisible(), before != c.toggles) << c.name;
    }
}

// While a binding capture waits for a key, F1 is the capture's: the settings window stays.
TEST_F(Fast3dGuiVulkanTest, TheSettingsKeyWaitsWhileTheWindowKeysAreHeld) {
    Fast::HoldWindowKeys(true);
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1));
    EXPECT_FALSE(GraphicsWindowVisible());
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_LCTRL));
    EXPECT_FALSE(GraphicsWindowVisible());
    Fast::HoldWindowKeys(false);
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1));
    EXPECT_TRUE(GraphicsWindowVisible());
}

// Ctrl + comma bound as Ctrl by "Assign input": the comma then, with Ctrl still held from the capture,
// is no settings shortcut; Ctrl let go and held again makes one.
TEST_F(Fast3dGuiVulkanTest, ACtrlHeldWhenTheCaptureEndsMakesNoSettingsShortcut) {
    constexpr int kLeftCtrl = 0x1D;
    Fast::HoldWindowKeys(true);
    Fast::Fast3dWindow::KeyDown(kLeftCtrl);
    Fast::HoldWindowKeys(false);
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_LCTRL));
    EXPECT_FALSE(GraphicsWindowVisible());
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_COMMA, KMOD_LCTRL));
    Fast::Fast3dWindow::KeyUp(kLeftCtrl);
    Fast::Fast3dWindow::KeyDown(kLeftCtrl);
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_COMMA, KMOD_LCTRL));
    EXPECT_TRUE(GraphicsWindowVisible());
    Fast::Fast3dWindow::KeyUp(kLeftCtrl);
}

// Ctrl + A pressed and let go between two frames: SDL's modifiers are up again by the time the events
// reach ImGui, which sees the Ctrl each event carries, so the frame reads Ctrl + A once.
TEST_F(Fast3dGuiVulkanTest, AZeroLengthCtrlAIsOneCtrlAForTheInterface) {
    int selected = 0;
    const auto frame = [&] {
        gui_->StartDraw();
        if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false)) ++selected;
        gui_->EndDraw();
    };
    frame();
    ASSERT_EQ(SDL_GetModState() & KMOD_CTRL, 0);
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LCTRL));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_NONE));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

TEST_F(Fast3dGuiVulkanTest, F1AndF2NeverReachImGui) {
    const ImGuiIO& io = ImGui::GetIO();
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F2));
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F3));
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_F1]);
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_F2]);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_F3]);
}

// A key pressed and let go between two frames (a quick tap, a macro pad, streamed input) is one
// press for ImGui, as a field reads Return: once, and the key is up again after it.
TEST_F(Fast3dGuiVulkanTest, AKeyPressedAndLetGoBetweenTwoFramesIsOnePressForTheInterface) {
    int pressed = 0;
    const auto frame = [&] {
        gui_->StartDraw();
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++pressed;
        gui_->EndDraw();
    };
    frame();
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);

    // A release in a later frame than its press goes straight on; taps in two frames are two presses,
    // each a frame after the last one's release.
    Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    frame();
    Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN));
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);
    for (int i = 0; i < 2; ++i) {
        Send(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
        Send(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN));
        frame();
    }
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(pressed, 4);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);
}

TEST_F(Fast3dGuiVulkanTest, MouseEventsAreMappedAndTheHorizontalWheelInverted) {
    ImGuiIO& io = ImGui::GetIO();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseX = 1.0f;
    wheel.wheel.preciseY = 2.0f;
    Send(wheel);
    EXPECT_FLOAT_EQ(io.MouseWheelH, -1.0f);
    EXPECT_FLOAT_EQ(io.MouseWheel, 2.0f);

    // SDL's right button is ImGui's 1, its middle ImGui's 2; button 6 does not exist for ImGui.
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    EXPECT_TRUE(io.MouseDown[1]);
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE));
    EXPECT_TRUE(io.MouseDown[2]);
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, 6));
    // Touch-made buttons reach ImGui while the frontend holds no touch.
    Send(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(io.MouseDown[0]);
}

TEST_F(Fast3dGuiVulkanTest, TouchButtonsAreDroppedWhileTheFrontendTouchIsActive) {
    ImGuiIO& io = ImGui::GetIO();
    bool touchActive = true;
    int samples = 0;
    const Fast::TavroGuiEventHooks hooks{nullptr, [&](bool consume) {
                                             EXPECT_FALSE(consume);
                                             ++samples;
                                             SondrelFrontend::TouchSample sample;
                                             sample.Active = touchActive;
                                             return sample;
                                         }};
    Fast::ForwardTavroGuiEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), {5, 5}, hooks);
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(samples, 1);
    // A real mouse is never asked about.
    Fast::ForwardTavroGuiEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), {5, 5}, hooks);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_EQ(samples, 1);
    touchActive = false;
    Fast::ForwardTavroGuiEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), {7, 8}, hooks);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FLOAT_EQ(io.MousePos.x, 7.0f);
    EXPECT_FLOAT_EQ(io.MousePos.y, 8.0f);
}

TEST_F(Fast3dGuiVulkanTest, SettingsRequestsOpenAndToggleTheWindowAndFreeTheCursor) {
    window_->SetMouseCapture(true);
    Frame();
    ASSERT_FALSE(GraphicsWindowVisible());
    Fast::Tavro::RequestUnifiedSettings();
    Frame();
    EXPECT_TRUE(GraphicsWindowVisible());
    Frame();
    // The cursor is the interface's while the window is open.
    EXPECT_TRUE(window_->GetMouseStateManager()->ShouldForceCursorVisibility());
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_TRUE(made_.backend->cursorVisible);
    Fast::Tavro::RequestUnifiedSettingsToggle();
    Frame();
    EXPECT_FALSE(GraphicsWindowVisible());
    Frame();
    EXPECT_FALSE(window_->GetMouseStateManager()->ShouldForceCursorVisibility());
    EXPECT_FALSE(Fast::Tavro::TakeUnifiedSettingsRequest());
    EXPECT_FALSE(Fast::Tavro::TakeUnifiedSettingsToggleRequest());
}

// Contents that count the frames they are told the window is closed.
int gClosedFrames = 0;
class CountingContents final : public Fast::Tavro::GraphicsSettingsWindowContents {
public:
    void Draw() override {}
    void Closed() override { ++gClosedFrames; }
};

// What a page holds unsaved is saved once the window closes, whichever way it closes.
TEST_F(Fast3dGuiVulkanTest, TheSettingsWindowTellsItsContentsWhenItIsClosed) {
    gClosedFrames = 0;
    Fast::Tavro::InstallGraphicsSettingsWindowContents(
        [] { return std::unique_ptr<Fast::Tavro::GraphicsSettingsWindowContents>(new CountingContents); });
    Fast::Tavro::RequestUnifiedSettings();
    Frame();
    Frame();
    EXPECT_EQ(gClosedFrames, 0);
    Fast::Tavro::RequestUnifiedSettingsToggle();
    Frame();
    EXPECT_GE(gClosedFrames, 1);
    Fast::Tavro::InstallGraphicsSettingsWindowContents(nullptr);
}

// Opening and closing the settings window writes no file: on a configuration that cannot be saved (a
// loop of links here, a full disk for a player) the window opens with nothing failed.
TEST_F(Fast3dGuiVulkanTest, OpeningTheSettingsWindowWritesNoFile) {
    Frame();
    std::filesystem::remove(Dir() / "settings.json");
    std::filesystem::create_symlink("other.json", Dir() / "settings.json");
    std::filesystem::create_symlink("settings.json", Dir() / "other.json");
    Fast::Tavro::RequestUnifiedSettings();
    Frame();
    Frame();
    ASSERT_TRUE(GraphicsWindowVisible());
    Fast::Tavro::RequestUnifiedSettingsToggle();
    Frame();
    Frame();
    EXPECT_FALSE(GraphicsWindowVisible());
    EXPECT_EQ(context_->GetConfig()->LastSaveError(), "");
}

TEST_F(Fast3dGuiVulkanTest, EachFrameSizesTheGamePictureFromTheGameArea) {
    const auto interpreter = window_->GetInterpreterWeak().lock();
    auto variables = context_->GetConsoleVariables();
    Frame();
    EXPECT_EQ(interpreter->mCurDimensions.width, static_cast<uint32_t>(kWindowWidth));
    EXPECT_EQ(interpreter->mCurDimensions.height, static_cast<uint32_t>(kWindowHeight));
    EXPECT_EQ(interpreter->mGameWindowViewport.width, static_cast<uint32_t>(kWindowWidth));
    EXPECT_EQ(interpreter->mGameWindowViewport.x, 0);

    variables->SetInteger(".AdvancedResolution.Enabled", 1);
    variables->SetInteger(".AdvancedResolution.VerticalResolutionToggle", 1);
    variables->SetFloat(".AdvancedResolution.AspectRatioX", 4.0f);
    variables->SetFloat(".AdvancedResolution.AspectRatioY", 3.0f);
    Frame();
    EXPECT_EQ(interpreter->mCurDimensions.width, 640u);
    EXPECT_EQ(interpreter->mCurDimensions.height, 480u);

    variables->SetInteger(".LowResMode", 1);
    Frame();
    EXPECT_EQ(interpreter->mCurDimensions.width, 320u);
    EXPECT_EQ(interpreter->mCurDimensions.height, 240u);
}

// Through the real port: a stored block the reader corrects is rewritten, and the block as it was
// stored is kept beside it under "GraphicsBackup".
TEST_F(Fast3dGuiVulkanTest, TheRuntimeRewritesACorrectedBlockAndKeepsTheOriginal) {
    Fast::Tavro::GraphicsSettings custom;
    custom.Preset = Fast::Tavro::GraphicsPreset::Custom;
    nlohmann::json block = Fast::Tavro::SerializeGraphicsSettings(custom);
    block["AA"]["Mode"] = "NoSuchMode";
    ASSERT_TRUE(context_->GetConfig()->SetBlock("Graphics", block));
    Fast::Tavro::GraphicsSettingsPersistencePortSlot slot;
    slot.Install(std::make_shared<Fast::TavroGraphicsSettingsPersistence>());
    const Fast::Tavro::GraphicsSettingsRuntime runtime([](const char*) { return std::optional<std::string>(); },
                                                       [] { return std::uint64_t{0}; }, slot);
    EXPECT_EQ(runtime.SaveState(), Fast::Tavro::GraphicsSettingsSaveState::Saved);
    const std::string read = vorn_test::RunPython(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print(d['Graphics']['AA']['Mode'], d['GraphicsBackup']['AA']['Mode'], d['Window']['Backend']['Id'])\n",
        {(Dir() / "settings.json").string()});
    EXPECT_EQ(read, "Off NoSuchMode 4\n");
}

TEST_F(Fast3dGuiVulkanTest, ThePersistencePortWritesTheBlocksIntoTheConfigurationFile) {
    Fast::TavroGraphicsSettingsPersistence port;
    ASSERT_TRUE(port.StoreGraphics({{"Window", {{"Mode", 1}}}}));
    ASSERT_TRUE(port.StoreGraphicsPresets({{"Mine", {{"AA", "TAA"}}}}));
    ASSERT_TRUE(port.StoreGraphicsBackup("GraphicsBackup", "as read"));
    ASSERT_TRUE(port.StoreGraphicsBackup("GraphicsAsWritten", "as written"));
    const std::string read = vorn_test::RunPython(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print(d['Graphics']['Window']['Mode'], d['GraphicsPresets']['Mine']['AA'], d['Window']['Backend']['Id'],\n"
        "      d['GraphicsBackup'], d['GraphicsAsWritten'])\n",
        {(Dir() / "settings.json").string()});
    EXPECT_EQ(read, "1 TAA 4 as read as written\n");
    nlohmann::json root;
    ASSERT_TRUE(port.LoadRoot(root));
    EXPECT_EQ(root["Graphics"]["Window"]["Mode"], 1);

    // Without a context nothing is stored.
    gui_.reset();
    window_.reset();
    Vorn::Context::DestroyInstance();
    EXPECT_FALSE(port.StoreGraphics({{"Window", {{"Mode", 0}}}}));
    EXPECT_FALSE(port.StoreGraphicsBackup("GraphicsBackup", {{"Window", {{"Mode", 0}}}}));
    EXPECT_FALSE(port.LoadRoot(root));
}

}  // namespace
