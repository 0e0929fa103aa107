#include "fast/window/fast3d_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/window/window_backend_pairs.h"
#include "fast/window/window_key_hold.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace {

constexpr int kEscape = 0x01;
constexpr int kF2 = 0x3C;
constexpr int kF11 = 87;
constexpr int kKeyA = 0x1E;

class PanelStub final : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

class Fast3dWindowTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        // A case table reruns the fixture in the same folder.
        std::filesystem::remove("settings.json");
        context_ = Vorn::Context::CreateUninitializedInstance("Window Test", "wt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        ASSERT_TRUE(context_->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made_);
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendTavroVulkan, &made_, "Vulkan");
        gui_ = std::make_shared<Vorn::Gui>();
        window_ = std::make_shared<Fast::Fast3dWindow>(gui_);
    }

    void TearDown() override {
        window_.reset();
        made_ = {};
        AppDirectoryTest::TearDown();
    }

    // Initialises the window with the saved backend id (none when 0).
    void Start(int32_t savedId, bool vulkan) {
        if (savedId != 0) context_->GetConfig()->SetInt("Window.Backend.Id", savedId);
        if (vulkan) window_->EnableTavroVulkanBackend();
        ASSERT_TRUE(context_->InitWindow(window_));
        ASSERT_NE(made_.backend, nullptr);
    }

    Vorn::Context* context_ = nullptr;
    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Vorn::Gui> gui_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
};

// A window built before the framework's set-up gets its default panels with their own visibility,
// refuses Init with a message while there is no configuration, and takes the configuration made later.
class Fast3dWindowBeforeConfigurationTest : public vorn_test::AppDirectoryTest {};

TEST_F(Fast3dWindowBeforeConfigurationTest, IsBuiltAndTakesTheConfigurationMadeLater) {
    std::filesystem::remove("settings.json");
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Window Test", "wt", "settings.json");
    auto window = std::make_shared<Fast::Fast3dWindow>();
    ASSERT_NE(window->GetGui()->GetGuiWindow("Console"), nullptr);
    EXPECT_FALSE(window->GetGui()->GetGuiWindow("Console")->IsVisible());
    try {
        window->Init();
        ADD_FAILURE() << "Init without a configuration did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed to initialize Fast3dWindow: the framework configuration is not available");
    }

    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    ASSERT_TRUE(context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
    tavro_test::ScriptedWindowBackendPair made;
    tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made);
    ASSERT_TRUE(context->InitWindow(window));
    EXPECT_EQ(context->GetConfig()->GetInt("Window.Backend.Id", 0), Fast::kWindowBackendOpenGL);
    window.reset();
}

TEST_F(Fast3dWindowBeforeConfigurationTest, AWindowWithoutAGuiIsTornDownCleanly) {
    auto window = std::make_shared<Fast::Fast3dWindow>(std::shared_ptr<Vorn::Gui>{});
    EXPECT_EQ(window->GetGui(), nullptr);
    window.reset();
}

TEST_F(Fast3dWindowTest, AnIdThatCanNeverBeCreatedFallsBackToWhatCan) {
    struct Case {
        int32_t saved;
        bool vulkan;
        int32_t chosen;
    };
    for (const Case& c : {Case{0, false, 2}, Case{1, false, 2}, Case{3, false, 2}, Case{0, true, 4},
                          Case{1, true, 4}, Case{2, true, 2}, Case{4, true, 4}, Case{4, false, 2}}) {
        SCOPED_TRACE(testing::Message() << "saved " << c.saved << (c.vulkan ? " with" : " without") << " Vulkan");
        TearDown();
        SetUp();
        Start(c.saved, c.vulkan);
        EXPECT_EQ(window_->GetWindowBackend(), c.chosen);
        EXPECT_EQ(context_->GetConfig()->GetInt("Window.Backend.Id", 0), c.chosen);
        EXPECT_EQ(made_.api->name, c.chosen == 4 ? "Vulkan" : "OpenGL");
    }
}

TEST_F(Fast3dWindowTest, InitFailsWhenTheChosenPairCannotBeMade) {
    Fast::RegisterWindowBackendPair(Fast::kWindowBackendOpenGL, nullptr);
    try {
        context_->InitWindow(window_);
        FAIL() << "Init did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "selected Fast3D window or rendering backend is unavailable in this build");
    }
    // The failed window stays installed; teardown saves it with the size it was configured with.
    context_->GetConfig()->SetInt("Window.Width", 900);
    window_.reset();
    Vorn::Context::DestroyInstance();
    context_ = nullptr;
    Vorn::Config saved("settings.json");
    EXPECT_EQ(saved.GetInt("Window.Width"), 900);
    EXPECT_EQ(saved.GetInt("Window.Height"), 480);
    EXPECT_FALSE(saved.GetBool("Window.Fullscreen.Enabled", true));
}

// A position, backend id or name the file holds that the window cannot take is replaced and noted
// with what the start used, for the start to say.
TEST_F(Fast3dWindowTest, AWindowValueTheFileHoldsButTheStartCannotTakeIsNotedWithItsReplacement) {
    struct Case {
        const char* window;  // the "Window" block as the player wrote it
        const char* init;
        std::vector<std::string> noted;
    };
    const std::string x = "Window.PositionX: invalid value replaced by 100";
    const std::string y = "Window.PositionY: invalid value replaced by 100";
    const std::string id = "Window.Backend.Id: invalid value replaced by 2";
    const char* const kDefaultInit = "Init(Window Test, OpenGL, false, 640, 480, 100, 100)";
    const std::vector<Case> cases{
        {R"({"PositionX": 99999999999, "PositionY": "top"})", kDefaultInit, {x, y}},
        {R"({"PositionX": 1.5, "PositionY": null})", kDefaultInit, {x, y}},
        {R"({"PositionX": {"At": 3}, "PositionY": [7]})", kDefaultInit, {x, y}},
        {R"({"PositionX": 0, "PositionY": 2147483647})", "Init(Window Test, OpenGL, false, 640, 480, 0, 2147483647)",
         {}},
        {R"({"Backend": {"Id": 77}})", kDefaultInit, {id}},
        {R"({"Backend": {"Id": 1}})", kDefaultInit, {id}},
        {R"({"Backend": {"Id": "gl"}})", kDefaultInit, {id}},
        {R"({"Backend": {"Id": 4294967298}})", kDefaultInit, {id}},
        {R"({"Backend": {"Id": -1}})", kDefaultInit, {}},
        {R"({"Backend": {"Id": 2, "Name": 5}})", kDefaultInit,
         {"Window.Backend.Name: invalid value replaced by \"OpenGL\""}},
        {R"j({"Backend": {"Id": 2, "Name": "Vulkan (TAVRO)"}})j", kDefaultInit, {}},
        {R"({"Width": 640})", kDefaultInit, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        TearDown();
        SetUp();
        const std::shared_ptr<Vorn::Config> config = context_->GetConfig();
        vorn_test::WriteFile(config->GetPath(), std::string(R"({"Window": )") + c.window + "}");
        config->Reload();
        Start(0, false);
        EXPECT_EQ(made_.backend->CallTexts().front(), c.init);
        std::vector<std::string> noted;
        for (const Vorn::ConfigReplacedValue& replaced : config->TakeReplaced()) {
            noted.push_back(replaced.Key + ": " + replaced.Message);
        }
        EXPECT_EQ(noted, c.noted);
    }
}

TEST_F(Fast3dWindowTest, InitReadsTheWindowKeysAndInstallsTheCallbacksLast) {
    auto config = context_->GetConfig();
    config->SetBool("Window.Fullscreen.Enabled", true);
    config->SetUInt("Window.Fullscreen.Width", 2560);
    config->SetUInt("Window.Fullscreen.Height", 1440);
    config->SetInt("Window.PositionX", 7);
    Start(0, false);
    const auto calls = made_.backend->CallTexts();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "Init(Window Test, OpenGL, true, 2560, 1440, 7, 100)");
    EXPECT_EQ(calls[calls.size() - 3], "SetFullscreenChangedCallback()");
    EXPECT_EQ(calls[calls.size() - 2], "SetKeyboardCallbacks()");
    EXPECT_EQ(calls.back(), "SetMouseCallbacks()");
    EXPECT_EQ(window_->GetFullscreenScancode(), kF11);
    EXPECT_EQ(window_->GetMouseCaptureScancode(), kF2);
    EXPECT_EQ(window_->GetWindowBackendName(), "OpenGL");
}

TEST_F(Fast3dWindowTest, EscapeReleasesTheMouseUntilALeftClickInTheGame) {
    Start(0, false);
    window_->SetMouseCapture(true);
    ASSERT_TRUE(window_->IsMouseCaptured());

    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kEscape));
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_TRUE(made_.backend->cursorVisible);
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    EXPECT_TRUE(Fast::Fast3dWindow::KeyUp(kEscape));

    // Refused, and the cursor stays visible whatever the session asks.
    window_->SetMouseCapture(true);
    EXPECT_FALSE(window_->IsMouseCaptured());
    window_->SetCursorVisibility(false);
    EXPECT_TRUE(made_.backend->cursorVisible);

    // The click that takes the mouse back, and its release, are the window's own.
    made_.backend->buttons[0] = true;
    EXPECT_TRUE(Fast::Fast3dWindow::MouseButtonDown(0));
    EXPECT_FALSE(window_->IsMouseCaptureReleased());
    EXPECT_FALSE(window_->GetMouseState(Vorn::MouseBtn::LEFT));
    EXPECT_TRUE(Fast::Fast3dWindow::MouseButtonUp(0));
    EXPECT_TRUE(window_->GetMouseState(Vorn::MouseBtn::LEFT));
    made_.backend->buttons[0] = false;

    window_->SetMouseCapture(true);
    EXPECT_TRUE(window_->IsMouseCaptured());
    // The next click is the game's again.
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonDown(0));
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonUp(0));
}

TEST_F(Fast3dWindowTest, AClickThatCannotTakeTheMouseBackGoesToTheDeck) {
    gui_->AddGuiWindow(std::make_shared<PanelStub>("", false, "Panel"));
    Start(0, false);
    window_->SetMouseCapture(true);
    Fast::Fast3dWindow::KeyDown(kEscape);

    // Escape still held.
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonDown(0));
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    Fast::Fast3dWindow::KeyUp(kEscape);
    // Another button.
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonDown(2));
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    // A panel open.
    gui_->GetGuiWindow("Panel")->Show();
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonDown(0));
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    gui_->GetGuiWindow("Panel")->Hide();
    // The session no longer wants the mouse.
    window_->SetMouseCapture(false);
    EXPECT_FALSE(Fast::Fast3dWindow::MouseButtonDown(0));
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
}

TEST_F(Fast3dWindowTest, KeysAreHeldUntilReleasedAndShortcutsActOnRelease) {
    Start(0, false);
    EXPECT_FALSE(Fast::Fast3dWindow::KeyDown(kKeyA));
    EXPECT_TRUE(window_->IsKeyDown(kKeyA));
    EXPECT_EQ(window_->GetLastScancode(), kKeyA);
    EXPECT_FALSE(Fast::Fast3dWindow::KeyUp(kKeyA));
    EXPECT_FALSE(window_->IsKeyDown(kKeyA));
    EXPECT_EQ(window_->GetLastScancode(), -1);

    // F11 held does nothing; its release switches.
    Fast::Fast3dWindow::KeyDown(kF11);
    Fast::Fast3dWindow::KeyDown(kF11);
    EXPECT_FALSE(made_.backend->fullscreen);
    Fast::Fast3dWindow::KeyUp(kF11);
    EXPECT_TRUE(made_.backend->fullscreen);

    // With OpenGL, F2 is the mouse-capture shortcut, toggled on release, and reaches the deck; the
    // session's poll has said that the game has the mouse.
    window_->FollowGameMouse(true, false);
    EXPECT_FALSE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_EQ(window_->GetLastScancode(), kF2);
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_FALSE(Fast::Fast3dWindow::KeyUp(kF2));
    EXPECT_TRUE(made_.backend->captured);
    Fast::Fast3dWindow::KeyDown(kF2);

    Fast::Fast3dWindow::KeyDown(kKeyA);
    Fast::Fast3dWindow::AllKeysUp();
    EXPECT_FALSE(window_->IsKeyDown(kKeyA));
    EXPECT_FALSE(window_->IsKeyDown(kF2));
}

// While a binding capture waits, every key is the capture's: none of the window's own keys acts, and
// each press is kept for the capture to judge. The keys still read as held.
TEST_F(Fast3dWindowTest, HeldWindowKeysDoNothingAndArePassedOnToTheCapture) {
    constexpr int kF10 = 68;
    context_->GetConfig()->SetInt("Shortcuts.MouseCapture", kF10);
    Start(4, true);
    auto& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    const bool native = runtime.NativePresentationOverrideActive();
    window_->FollowGameMouse(true, false);
    Fast::HoldWindowKeys(true);
    for (const int key : {kF11, kF2, kF10}) {
        Fast::Fast3dWindow::KeyDown(key);
        EXPECT_TRUE(window_->IsKeyDown(key)) << key;
        Fast::Fast3dWindow::KeyUp(key);
    }
    EXPECT_FALSE(made_.backend->fullscreen);
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), native);
    EXPECT_EQ(Fast::TakeKeysPressedWhileHeld(), (std::vector<int>{kF11, kF2, kF10}));
    Fast::HoldWindowKeys(false);

    // Once the capture is over they act again.
    Fast::Fast3dWindow::KeyDown(kF10);
    Fast::Fast3dWindow::KeyUp(kF10);
    EXPECT_TRUE(made_.backend->captured);
    EXPECT_TRUE(Fast::TakeKeysPressedWhileHeld().empty());
}

// A key still held when a binding capture ends (F11 held while the capture took a key, the Ctrl of
// Ctrl+comma taken as the binding) was the capture's: it does nothing, for the window or the game,
// until it is let go; pressed again, it acts.
TEST_F(Fast3dWindowTest, AKeyHeldWhenTheCaptureEndsDoesNothingUntilPressedAgain) {
    constexpr int kLeftCtrl = 0x1D;
    Start(0, false);
    Fast::HoldWindowKeys(true);
    Fast::Fast3dWindow::KeyDown(kF11);
    Fast::Fast3dWindow::KeyDown(kLeftCtrl);
    Fast::HoldWindowKeys(false);

    EXPECT_FALSE(window_->IsKeyDown(kLeftCtrl));
    EXPECT_TRUE(Fast::Fast3dWindow::ShortcutModifierSpent());
    Fast::Fast3dWindow::KeyUp(kF11);
    EXPECT_FALSE(made_.backend->fullscreen) << "F11 held through the capture switched when let go";
    Fast::Fast3dWindow::KeyUp(kLeftCtrl);
    EXPECT_FALSE(Fast::Fast3dWindow::ShortcutModifierSpent());

    Fast::Fast3dWindow::KeyDown(kLeftCtrl);
    EXPECT_TRUE(window_->IsKeyDown(kLeftCtrl));
    Fast::Fast3dWindow::KeyUp(kLeftCtrl);
    Fast::Fast3dWindow::KeyDown(kF11);
    Fast::Fast3dWindow::KeyUp(kF11);
    EXPECT_TRUE(made_.backend->fullscreen);
}

// Every press is kept until the poll has seen it, let go within the frame or not: keys by count (a
// burst of F5 within one frame is as many presses), mouse buttons and SDL controller buttons.
TEST_F(Fast3dWindowTest, PressesLetGoWithinAFrameAreKeptUntilThePollClearsThem) {
    constexpr int kF5 = 0x3F;
    Start(0, false);
    for (int press = 0; press < 3; ++press) {
        Fast::Fast3dWindow::KeyDown(kF5);
        Fast::Fast3dWindow::KeyDown(kF5);  // a repeat is no press
        Fast::Fast3dWindow::KeyUp(kF5);
    }
    Fast::Fast3dWindow::MouseButtonDown(2);
    Fast::Fast3dWindow::MouseButtonUp(2);
    EXPECT_FALSE(window_->IsKeyDown(kF5));
    EXPECT_EQ(window_->KeyPressCount(kF5), 3u);
    // In order, each with the Shift held as it went down: a chord let go before the poll keeps it.
    constexpr int kF8 = 0x42, kRightShift = 0x36;
    Fast::Fast3dWindow::KeyDown(kRightShift);
    Fast::Fast3dWindow::KeyDown(kF8);
    Fast::Fast3dWindow::KeyUp(kF8);
    Fast::Fast3dWindow::KeyUp(kRightShift);
    EXPECT_EQ(window_->KeyPresses(), (std::vector<Fast::WindowKeyPress>{
                                         {kF5, false}, {kF5, false}, {kF5, false}, {kRightShift, true}, {kF8, true}}));
    EXPECT_TRUE(window_->WasMouseButtonPressed(Vorn::MouseBtn::RIGHT));
    EXPECT_FALSE(window_->WasMouseButtonPressed(Vorn::MouseBtn::LEFT));
    window_->ClearPresses();
    EXPECT_EQ(window_->KeyPressCount(kF5), 0u);
    EXPECT_TRUE(window_->KeyPresses().empty());
    EXPECT_FALSE(window_->WasMouseButtonPressed(Vorn::MouseBtn::RIGHT));
}

// Over an open GUI window the mouse-capture key only asks: the input poll captures once the game has
// the mouse, and the window keeps the cursor meanwhile.
TEST_F(Fast3dWindowTest, TheMouseCaptureKeyOverAnOpenWindowLeavesTheCaptureToThePoll) {
    gui_->AddGuiWindow(std::make_shared<PanelStub>("", true, "Panel"));
    Start(0, false);
    Fast::Fast3dWindow::KeyDown(kF2);
    Fast::Fast3dWindow::KeyUp(kF2);
    EXPECT_TRUE(window_->IsMouseCaptureRequestedByKey());
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_TRUE(made_.backend->cursorVisible);
}

TEST_F(Fast3dWindowTest, F2WithVulkanTogglesThePresentationOncePerPressAndNeverReachesTheDeck) {
    Start(4, true);
    auto& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    const bool before = runtime.NativePresentationOverrideActive();
    window_->SetLastScancode(-1);
    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), !before);
    EXPECT_TRUE(Fast::Fast3dWindow::KeyUp(kF2));
    EXPECT_EQ(window_->GetLastScancode(), -1);
    // F2 is also the default mouse-capture shortcut, which it never reaches here.
    EXPECT_FALSE(made_.backend->captured);
    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), before);
    Fast::Fast3dWindow::KeyUp(kF2);
}

// A "Scene lights" tab with a live preview.
class PreviewTab final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    const char* Label() const override { return "Scene lights"; }
    const char* Group() const override { return "Lighting"; }
    void Draw() override { previewing = true; }
    void EndPreview() override { previewing = false; }
    bool previewing = true;
};

TEST_F(Fast3dWindowTest, F2SwitchesToTheNativePresentationAndEndsAnOpenPreview) {
    Start(4, true);
    auto& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    const auto tab = std::make_shared<PreviewTab>();
    Fast::Tavro::InstallGraphicsSettingsPanelTab(tab);
    const bool before = runtime.NativePresentationOverrideActive();
    const std::uint64_t revision = runtime.SnapshotWithRevision().Revision;
    EXPECT_TRUE(Fast::Fast3dWindow::KeyDown(kF2));
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), !before);
    EXPECT_EQ(runtime.SnapshotWithRevision().Revision, revision + 1);
    EXPECT_FALSE(tab->previewing);
    Fast::Fast3dWindow::KeyUp(kF2);
    Fast::Tavro::InstallGraphicsSettingsPanelTabs({});
    Fast::Fast3dWindow::KeyDown(kF2);
    Fast::Fast3dWindow::KeyUp(kF2);
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), before);
}

TEST_F(Fast3dWindowTest, FullscreenWithVulkanGoesThroughTheGraphicsSettings) {
    Start(4, true);
    auto& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    made_.backend->ClearCalls();
    Fast::Fast3dWindow::KeyDown(kF11);
    Fast::Fast3dWindow::KeyUp(kF11);
    EXPECT_EQ(runtime.Snapshot().Window.Mode, Fast::Tavro::GraphicsWindowMode::Borderless);
    window_->SetFullscreen(false);
    EXPECT_EQ(runtime.Snapshot().Window.Mode, Fast::Tavro::GraphicsWindowMode::Windowed);
    for (const std::string& call : made_.backend->CallTexts()) EXPECT_NE(call.rfind("SetFullscreen(", 0), 0u) << call;
    EXPECT_FALSE(window_->SupportsWindowedFullscreen());
    EXPECT_EQ(window_->GetWindowBackendName(), "Vulkan (TAVRO)");
}

TEST_F(Fast3dWindowTest, FullscreenDimensionsWriteOnlyTheFullscreenKeys) {
    Start(0, false);
    auto config = context_->GetConfig();
    config->SetUInt("Window.Width", 800);
    config->SetInt("Window.PositionX", 33);
    made_.backend->ClearCalls();
    window_->SetCurrentDimensions(true, 2560, 1440);
    EXPECT_EQ(config->GetInt("Window.Fullscreen.Width", 0), 2560);
    EXPECT_EQ(config->GetInt("Window.Fullscreen.Height", 0), 1440);
    EXPECT_EQ(config->GetUInt("Window.Width", 0), 800u);
    EXPECT_EQ(config->GetInt("Window.PositionX", 0), 33);
    const auto calls = made_.backend->CallTexts();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetFullscreen(true)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetDimensions(2560, 1440, 0, 0)"), calls.end());
    // The backend's report of the switch lands in the configuration.
    Fast::Fast3dWindow::OnFullscreenChanged(true);
    EXPECT_TRUE(config->GetBool("Window.Fullscreen.Enabled", false));
}

TEST_F(Fast3dWindowTest, BackendNamesAndTheVulkanOptIn) {
    window_->EnableTavroVulkanBackend();
    window_->EnableTavroVulkanBackend();
    const auto available = *window_->GetAvailableWindowBackends();
    EXPECT_EQ(std::count(available.begin(), available.end(), 4), 1);
    EXPECT_EQ(window_->GetWindowBackendName(), "");
}

TEST_F(Fast3dWindowTest, ADisplayListFrameDoesNothingWhileTheWindowIsNotFrameReady) {
    Start(0, false);
    std::vector<Fast::F3DGfx> list = {{0x21ull << 24, 6}, {0xDFull << 24, 0}};
    made_.backend->frameReady = false;
    made_.api->ClearCalls();
    made_.backend->ClearCalls();
    window_->DrawAndRunGraphicsCommands(list.data(), {});
    EXPECT_TRUE(made_.api->Calls().empty());
    EXPECT_EQ(made_.backend->CallTexts(), (std::vector<std::string>{"IsFrameReady()"}));
}

}  // namespace
