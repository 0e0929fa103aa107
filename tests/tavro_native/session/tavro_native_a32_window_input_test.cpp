#include "tavro_native/session/tavro_native_a32_window_input.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "sdl_test_controllers.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/session/host_frame_steps.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "tavro_test/temp_dir.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace TavroA32Window {
namespace {

using Quarrow::Input::GamepadButton;
using Quarrow::Input::HostBinding;
using Quarrow::Input::KeyboardKey;
using Quarrow::Input::MotionSource;
using Quarrow::Input::MouseButton;
using TavroNativeGame::NativeA32InputFrame;
using TavroNativeGame::NativeControlConfig;
using TavroNativeGame::NativeControlConfigRuntime;
using TavroNativeGame::NativeControlHostInputState;

// A window whose keys, mouse and capture are fields; capture is refused while released, as the real
// window does.
class FakeInputWindow final : public NativeA32InputWindow {
public:
    std::set<int> keys;
    // Pressed since the last poll, held now or not.
    std::set<int> presses;
    std::set<Vorn::MouseBtn> buttons;
    std::set<Vorn::MouseBtn> buttonPresses;
    std::map<std::int32_t, std::uint32_t> controllerPresses;
    Vorn::Coords position{0, 0};
    Vorn::Coords delta{0, 0};
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool captured = false;
    bool released = false;
    bool captureByKey = false;
    bool guiWantsKeyboard = false;
    bool guiTakesKeys = false;
    bool guiTabMovesFocus = false;
    Quarrow::Input::SdlControllerMap controllers;
    std::vector<bool> cursorVisible;
    std::vector<bool> captureRequests;

    bool IsKeyDown(int key) const override { return keys.contains(key); }
    bool WasKeyPressed(int key) const override { return presses.contains(key); }
    bool GetMouseState(Vorn::MouseBtn button) override { return buttons.contains(button); }
    bool WasMouseButtonPressed(Vorn::MouseBtn button) const override { return buttonPresses.contains(button); }
    std::uint32_t ControllerButtonPresses(std::int32_t id) const override {
        const auto found = controllerPresses.find(id);
        return found == controllerPresses.end() ? 0 : found->second;
    }
    void ClearPresses() override {
        presses.clear();
        buttonPresses.clear();
        controllerPresses.clear();
    }
    Vorn::Coords GetMousePos() override { return position; }
    Vorn::Coords GetMouseDelta() override { return delta; }
    std::uint32_t GetWidth() override { return width; }
    std::uint32_t GetHeight() override { return height; }
    bool IsMouseCaptured() override { return captured; }
    void SetMouseCapture(bool capture) override {
        captureRequests.push_back(capture);
        captured = capture && !released;
    }
    // The key's wish is the window's; here a field.
    void FollowGameMouse(bool gameHasMouse, bool controlsCapture) override {
        SetMouseCapture(gameHasMouse && (controlsCapture || captureByKey));
    }
    bool IsMouseCaptureReleased() const override { return released; }
    void SetCursorVisibility(bool visible) override { cursorVisible.push_back(visible); }
    bool GuiWantsKeyboard() const override { return guiWantsKeyboard; }
    bool GuiTakesKeys() const override { return guiTakesKeys; }
    bool GuiTabMovesFocus() const override { return guiTabMovesFocus; }
    Quarrow::Input::SdlControllerMap ConnectedControllers() const override { return controllers; }
};

constexpr int kKeyA = 30;
constexpr int kKeyEnter = 28;
constexpr int kKeyW = 17;
constexpr std::size_t kActionA = 4;
constexpr std::size_t kActionB = 5;
constexpr std::size_t kActionX = 6;
constexpr std::size_t kActionZl = 10;
constexpr std::size_t kActionForward = 0;

HostBinding Key(int code) { return {static_cast<KeyboardKey>(code), KeyboardKey::None, MouseButton::None, GamepadButton::None}; }
HostBinding Mouse(MouseButton button) { return {KeyboardKey::None, KeyboardKey::None, button, GamepadButton::None}; }
HostBinding Pad(GamepadButton button) { return {KeyboardKey::None, KeyboardKey::None, MouseButton::None, button}; }

NativeControlConfig AllDevices() {
    NativeControlConfig config;
    config.keyboard = true;
    config.mouse = true;
    config.controller = true;
    return config;
}

// One host frame's inputs to the poll.
struct Frame {
    bool touch = false;
    bool interface = false;
    bool topScreen = false;
    bool freeCamera = false;
    bool refresh = true;
    double seconds = 1.0 / 60.0;
};

class InputPollTest : public ::testing::Test {
protected:
    void Configure(const NativeControlConfig& config) { runtime_.emplace("", config); }

    NativeControlHostInputState Poll(const Frame& frame = {}) {
        NativeControlHostInputState host;
        last_ = PollNativeA32Input(window_, frame.touch, frame.interface, frame.topScreen, frame.freeCamera, *runtime_,
                                   aim_, frame.seconds, frame.refresh, state_, features_, &host);
        return host;
    }

    FakeInputWindow window_;
    std::optional<NativeControlConfigRuntime> runtime_{std::in_place, "", AllDevices()};
    TavroNativeGame::NativeAimProfileTransform aim_;
    NativeControlPollingState state_;
    tavro_native_test::ScriptedSdlControllerFeatures features_;
    NativeA32InputFrame last_;
};

TEST_F(InputPollTest, TapBetweenRefreshesReachesExactlyOneRefreshButStartIsNeverLatched) {
    NativeControlConfig config = AllDevices();
    config.bindings[kActionA] = Key(kKeyA);
    config.bindings[kStartAction] = Key(kKeyEnter);
    config.bindings[kActionB] = Key(1);  // Escape
    Configure(config);

    struct Step {
        std::set<int> keys;
        bool refresh;
        bool a;
        bool start;
    };
    const Step steps[] = {
        {{kKeyA, kKeyEnter, 1}, false, true, true},  // between refreshes the action reads as held now
        {{}, false, false, false},
        {{}, true, true, false},   // the tap reaches this refresh; START's is left to its own latch
        {{}, true, false, false},  // and only this one
        {{kKeyA}, true, true, false},
        {{kKeyA}, true, true, false},  // held across refreshes: no extra press
        {{}, false, false, false},
        {{}, true, false, false},
    };
    int index = 0;
    for (const Step& step : steps) {
        window_.keys = step.keys;
        const NativeControlHostInputState host = Poll({.refresh = step.refresh});
        EXPECT_EQ(host.action_held[kActionA], step.a) << "step " << index;
        EXPECT_EQ(host.action_held[kStartAction], step.start) << "step " << index;
        EXPECT_FALSE(host.action_held[kActionB]) << "Escape never holds a binding, step " << index;
        // The mapping hands the held action to the guest as its button.
        EXPECT_EQ(Quarrow::Input::IsButtonHeld(last_, Quarrow::Input::Button::A), step.a) << "step " << index;
        ++index;
    }
    EXPECT_EQ(last_.buttons, 0u);
}

// A key pressed and let go within one host frame is held for no poll: the window's press record
// alone carries it. The title sees it once, with a refresh in that frame or at the next one; START as
// held in that frame (its own latch takes it to the next refresh), with the interface open too.
TEST_F(InputPollTest, AKeyPressedAndLetGoWithinOneHostFrameReachesTheTitleOnce) {
    NativeControlConfig config = AllDevices();
    config.bindings[kActionA] = Key(kKeyA);
    config.bindings[kStartAction] = Key(kKeyEnter);
    Configure(config);

    struct Step {
        int tap;  // a key pressed and let go before this poll; 0 none
        bool refresh;
        bool interface;
        bool a;
        bool start;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"tap in a refresh frame", {{kKeyA, true, false, true, false}, {0, true, false, false, false}}},
        {"tap between refreshes",
         {{kKeyA, false, false, true, false}, {0, false, false, false, false}, {0, true, false, true, false},
          {0, true, false, false, false}}},
        {"start tap", {{kKeyEnter, true, false, false, true}, {0, true, false, false, false}}},
        {"start tap in the interface", {{kKeyEnter, false, true, false, true}, {0, false, true, false, false}}},
        {"tap in the interface is not kept for gameplay",
         {{kKeyA, false, true, false, false}, {0, true, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_ = {};
        int index = 0;
        for (const Step& step : c.steps) {
            window_.keys.clear();
            window_.presses.clear();
            if (step.tap != 0) window_.presses.insert(step.tap);
            const NativeControlHostInputState host = Poll({.interface = step.interface, .refresh = step.refresh});
            EXPECT_EQ(host.action_held[kActionA], step.a) << "step " << index;
            EXPECT_EQ(host.action_held[kStartAction], step.start) << "step " << index;
            EXPECT_TRUE(window_.presses.empty()) << "the poll takes the presses, step " << index;
            ++index;
        }
    }
}

// The capture sees a quick key too: a tap is captured, a quick Escape cancels.
TEST_F(InputPollTest, BindingCaptureTakesAKeyPressedAndLetGoWithinOneHostFrame) {
    using Quarrow::Input::HostBindingCaptureState;
    runtime_->BeginBindingCapture(Quarrow::Input::BindingDevice::Keyboard);
    Poll({.interface = true});
    ASSERT_EQ(runtime_->BindingCaptureStatus().state, HostBindingCaptureState::WaitingForPress);
    window_.presses = {kKeyW};
    Poll({.interface = true});
    EXPECT_EQ(runtime_->BindingCaptureStatus().state, HostBindingCaptureState::Captured);
    EXPECT_EQ(runtime_->BindingCaptureStatus().captured.keyboard_primary, static_cast<KeyboardKey>(kKeyW));

    runtime_->BeginBindingCapture(Quarrow::Input::BindingDevice::Keyboard);
    Poll({.interface = true});
    window_.presses = {1};
    Poll({.interface = true});
    EXPECT_EQ(runtime_->BindingCaptureStatus().state, HostBindingCaptureState::Cancelled);
}

TEST_F(InputPollTest, OpenInterfaceHidesGameplayInputButStartFollowsItsBinding) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    window_.controllers = {{pad.InstanceId(), pad.Controller()}};
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    window_.keys = {kKeyA};
    window_.buttons = {Vorn::MouseBtn::LEFT};

    NativeControlConfig config = AllDevices();
    config.bindings[kActionA] = Key(kKeyA);
    config.bindings[kActionB] = Mouse(MouseButton::Left);
    config.bindings[kActionX] = Pad(GamepadButton::A);
    config.bindings[kStartAction] = Pad(GamepadButton::Start);
    Configure(config);

    struct Case {
        const char* name;
        bool interface;
        bool guiWantsKeyboard;
        bool a, b, x, start;
        bool controllerButtons;
    };
    const Case cases[] = {
        {"gameplay", false, false, true, true, true, true, true},
        {"GUI typing", false, true, false, true, true, true, true},
        {"interface open", true, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.guiWantsKeyboard = c.guiWantsKeyboard;
        const NativeControlHostInputState host = Poll({.interface = c.interface});
        EXPECT_EQ(host.action_held[kActionA], c.a);
        EXPECT_EQ(host.action_held[kActionB], c.b);
        EXPECT_EQ(host.action_held[kActionX], c.x);
        EXPECT_EQ(host.action_held[kStartAction], c.start);
        EXPECT_EQ(host.physical.gamepad_buttons != 0, c.controllerButtons);
        EXPECT_EQ(state_.selectedController, pad.InstanceId());
    }
    // The latches are dropped while the interface is open.
    EXPECT_EQ(state_.controllerPressLatch, 0u);
    for (bool latched : state_.actionPressLatch) EXPECT_FALSE(latched);
}

// A key a settings field takes (BackSpace, bound to START) is the interface's: START does not follow it
// while the field has the keys, nor while the key stays held after the field is left; let go and
// pressed again with the window open and no field, it is START. A move binding held from the field
// into gameplay waits for its release likewise. Tab (START too) in an open window that has the focus
// moves the focus into a field: it is the interface's as well, not in gameplay.
TEST_F(InputPollTest, AKeyTheInterfaceTakesNeverReachesTheGame) {
    constexpr int kBackSpace = 14;
    constexpr int kTab = 15;
    NativeControlConfig config = AllDevices();
    config.bindings[kStartAction] = {static_cast<KeyboardKey>(kBackSpace), static_cast<KeyboardKey>(kTab),
                                     MouseButton::None, GamepadButton::None};
    config.bindings[kActionForward] = Key(kKeyW);
    Configure(config);
    struct Step {
        const char* name;
        std::set<int> keys;
        std::set<int> presses;
        bool field;      // a field has the keys
        bool interface;  // a window is open
        bool start, forward;
        bool focused = false;  // a GUI window has the focus
    };
    const Step steps[] = {
        {"typed into the field", {kBackSpace, kKeyW}, {kBackSpace, kKeyW}, true, true, false, false},
        {"a quick one in the field", {}, {kBackSpace}, true, true, false, false},
        {"still held, the field left", {kBackSpace, kKeyW}, {}, false, true, false, false},
        {"still held, the window closed", {kBackSpace, kKeyW}, {}, false, false, false, false},
        {"let go", {}, {}, false, true, false, false},
        {"pressed again, no field", {kBackSpace}, {kBackSpace}, false, true, true, false},
        {"W pressed again in the game", {kKeyW}, {kKeyW}, false, false, false, true},
        {"Tab in the focused window", {}, {kTab}, false, true, false, false, true},
        {"Tab held on in the focused window", {kTab}, {kTab}, false, true, false, false, true},
        {"Tab still held, the window closed", {kTab}, {}, false, false, false, false, true},
        {"Tab let go", {}, {}, false, false, false, false},
        {"Tab in gameplay", {}, {kTab}, false, false, true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window_.keys = step.keys;
        window_.presses = step.presses;
        window_.guiTakesKeys = step.field;
        window_.guiWantsKeyboard = step.field;
        window_.guiTabMovesFocus = step.focused;
        const NativeControlHostInputState host = Poll({.interface = step.interface});
        EXPECT_EQ(host.action_held[kStartAction], step.start);
        EXPECT_EQ(host.action_held[kActionForward], step.forward);
    }
}

TEST_F(InputPollTest, AControllerDrivesTheGuestThroughTheDefaultBindings) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    window_.controllers = {{pad.InstanceId(), pad.Controller()}};
    Configure(TavroNativeGame::NativeControlDefaults());

    NativeA32InputFrame frame = (Poll(), last_);
    EXPECT_EQ(frame.buttons, 0u);
    EXPECT_EQ(frame.circle_pad_x, 0);

    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    frame = (Poll(), last_);
    EXPECT_EQ(frame.buttons, static_cast<std::uint32_t>(Quarrow::Input::Button::Right));
    EXPECT_EQ(frame.circle_pad_x, 154);
    EXPECT_EQ(frame.circle_pad_y, 0);

    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, true);  // the start action takes the gamepad's back button
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    frame = (Poll(), last_);
    EXPECT_EQ(frame.buttons, static_cast<std::uint32_t>(Quarrow::Input::Button::Start));
    EXPECT_EQ(frame.circle_pad_x, 0);
}

TEST_F(InputPollTest, TriggerDeadZoneSetsTheThreshold) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    window_.controllers = {{pad.InstanceId(), pad.Controller()}};

    struct Case {
        std::uint32_t percent;
        std::int16_t trigger;
        bool held;
    };
    const Case cases[] = {
        {95, 31128, false}, {95, 31129, true}, {200, 31128, false},  // clamped to 95
        {0, 0, false},      {0, 1, true},      {50, 16383, false},   {50, 16384, true},
    };
    for (const Case& c : cases) {
        NativeControlConfig config = AllDevices();
        config.trigger_dead_zone_percent = c.percent;
        config.bindings[kActionZl] = Pad(GamepadButton::LeftTrigger);
        Configure(config);
        pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.trigger);
        const NativeControlHostInputState host = Poll();
        EXPECT_EQ(host.action_held[kActionZl], c.held) << c.percent << "% at " << c.trigger;
        EXPECT_EQ((host.physical.gamepad_buttons & Quarrow::Input::kLeftTriggerBit) != 0, c.held)
            << c.percent << "% at " << c.trigger;
    }
}

TEST_F(InputPollTest, ControllerPressesBetweenRefreshesAreDeliveredOnce) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    window_.controllers = {{pad.InstanceId(), pad.Controller()}};

    pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(Poll({.refresh = false}).physical.gamepad_pressed, 0u);
    pad.SetButton(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(Poll({.refresh = false}).physical.gamepad_pressed, 0u);
    EXPECT_EQ(Poll().physical.gamepad_pressed, 1u << SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(Poll().physical.gamepad_pressed, 0u);

    // A new controller starts without the old one's presses.
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    Poll({.refresh = false});
    EXPECT_NE(state_.controllerPressLatch, 0u);
    tavro_native_test::TestController other;
    ASSERT_TRUE(other.Attached()) << SDL_GetError();
    window_.controllers = {{other.InstanceId(), other.Controller()}};
    const NativeControlHostInputState host = Poll();
    EXPECT_EQ(state_.selectedController, other.InstanceId());
    EXPECT_EQ(host.physical.gamepad_pressed, 0u);

    window_.controllers.clear();
    Poll();
    EXPECT_EQ(state_.selectedController, -1);
}

NativeControlConfig MouseAim() {
    NativeControlConfig config = AllDevices();
    config.aim_source = MotionSource::Mouse;
    config.capture_mouse = true;
    return config;
}

// The player's mouse-capture key captures the mouse although the controls do not ask for capture, and
// the next polls keep it; once the key gives it back, the polls leave it free.
TEST_F(InputPollTest, TheMouseCaptureKeysRequestHoldsWhileTheGameHasTheMouse) {
    NativeControlConfig config = MouseAim();
    config.capture_mouse = false;
    Configure(config);
    Poll();
    EXPECT_FALSE(window_.captured);
    window_.captureByKey = true;
    for (int frame = 0; frame < 3; ++frame) {
        Poll();
        EXPECT_TRUE(window_.captured) << "frame " << frame;
        EXPECT_FALSE(window_.cursorVisible.back());
    }
    // Not while the interface has the mouse.
    Poll({.interface = true});
    EXPECT_FALSE(window_.captured);
    Poll();
    EXPECT_TRUE(window_.captured);
    window_.captureByKey = false;
    Poll();
    EXPECT_FALSE(window_.captured);
}

TEST_F(InputPollTest, TouchInputNeverCapturesTheMouseAndShowsTheCursor) {
    Configure(MouseAim());
    Poll();
    EXPECT_TRUE(window_.captured);
    EXPECT_FALSE(window_.cursorVisible.back());

    for (int frame = 0; frame < 3; ++frame) {
        window_.cursorVisible.clear();
        window_.captureRequests.clear();
        Poll({.touch = true});
        EXPECT_FALSE(window_.captured);
        EXPECT_EQ(window_.captureRequests.front(), false);
        ASSERT_FALSE(window_.cursorVisible.empty());
        EXPECT_TRUE(window_.cursorVisible.back());
    }
    EXPECT_FALSE(state_.mouseActive);
}

// The mouse on the touch screen, its left button held or tapped (pressed and let go within one host
// frame) at the middle of the window: a tap is a touch for one refresh, in its own frame or at the next
// refresh, as a key's is; a held button touches while held.
TEST_F(InputPollTest, ATouchTappedWithinOneHostFrameReachesTheTitleOnce) {
    struct Step {
        bool held;
        bool tap;
        bool refresh;
        bool touched;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"tap in a refresh frame", {{false, true, true, true}, {false, false, true, false}}},
        {"tap between refreshes",
         {{false, true, false, true}, {false, false, false, false}, {false, false, true, true},
          {false, false, true, false}}},
        {"held, then let go", {{true, true, true, true}, {true, false, true, true}, {false, false, true, false}}},
        {"tap while the interface is open is not kept",
         {{false, true, false, false}, {false, false, true, false}}},
    };
    window_.position = {640, 360};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_ = {};
        const bool interface = std::string_view(c.name).find("interface") != std::string_view::npos;
        int index = 0;
        for (const Step& step : c.steps) {
            window_.buttons.clear();
            if (step.held) window_.buttons.insert(Vorn::MouseBtn::LEFT);
            if (step.tap) window_.buttonPresses.insert(Vorn::MouseBtn::LEFT);
            Poll({.touch = true, .interface = interface && index == 0, .refresh = step.refresh});
            EXPECT_EQ(last_.touch_down, step.touched) << "step " << index;
            EXPECT_TRUE(window_.buttonPresses.empty()) << "the poll takes the presses, step " << index;
            ++index;
        }
    }
}

TEST_F(InputPollTest, WhoWantsTheMouse) {
    struct Case {
        const char* name;
        MotionSource aim;
        MotionSource freeCamera;
        bool topScreen;
        bool freeCameraOn;
        bool mouseEnabled;
        bool owned;
    };
    const Case cases[] = {
        {"mouse aim", MotionSource::Mouse, MotionSource::Disabled, false, false, true, true},
        {"automatic aim", MotionSource::Automatic, MotionSource::Disabled, false, false, true, true},
        {"stick aim", MotionSource::RightStick, MotionSource::Mouse, false, true, true, false},
        {"free camera outside the top screen", MotionSource::Disabled, MotionSource::Mouse, false, true, true, false},
        {"free camera switched off", MotionSource::Disabled, MotionSource::Mouse, true, false, true, false},
        {"mouse free camera", MotionSource::Disabled, MotionSource::Mouse, true, true, true, true},
        {"automatic free camera", MotionSource::Disabled, MotionSource::Automatic, true, true, true, true},
        {"mouse disabled", MotionSource::Mouse, MotionSource::Disabled, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeControlConfig config = AllDevices();
        config.mouse = c.mouseEnabled;
        config.aim_source = c.aim;
        config.free_camera_source = c.freeCamera;
        config.capture_mouse = true;
        Configure(config);
        state_ = {};
        Poll({.topScreen = c.topScreen, .freeCamera = c.freeCameraOn});
        EXPECT_EQ(state_.mouseOwnedFrames, c.owned ? 1u : 0u);
        EXPECT_EQ(window_.captured, c.owned);
        EXPECT_EQ(state_.mouseActive, c.owned);
    }
}

TEST_F(InputPollTest, MouseCountersAndMotion) {
    Configure(MouseAim());
    struct Step {
        const char* name;
        bool touch;
        bool interface;
        bool released;
        Vorn::Coords delta;
        bool refresh;
        bool active;
        std::int32_t dx;  // delivered to the guest
        std::uint64_t owned, releasedFrames, host, native, changed, moved;
    };
    const Step steps[] = {
        {"takes the mouse", false, false, false, {5, 0}, true, true, 0, 1, 0, 0, 0, 1, 1},  // change drops motion
        {"gathers", false, false, false, {7, -2}, false, true, 0, 2, 0, 0, 0, 1, 2},
        {"delivers", false, false, false, {3, 0}, true, true, 10, 3, 0, 0, 0, 1, 3},
        {"still", false, false, false, {0, 0}, true, true, 0, 4, 0, 0, 0, 1, 3},
        {"player releases", false, false, true, {9, 9}, true, false, 0, 5, 1, 0, 0, 2, 4},
        {"stays released", false, false, true, {0, 0}, true, false, 0, 6, 2, 0, 0, 2, 4},
        {"interface", false, true, false, {4, 0}, true, false, 0, 6, 2, 1, 0, 2, 5},  // already inactive
        {"touch screen", true, false, false, {0, 0}, true, false, 0, 6, 2, 1, 1, 2, 5},
        {"back to gameplay", false, false, false, {0, 0}, true, true, 0, 7, 2, 1, 1, 3, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window_.released = step.released;
        if (step.released) window_.captured = false;
        window_.delta = step.delta;
        const NativeControlHostInputState host =
            Poll({.touch = step.touch, .interface = step.interface, .refresh = step.refresh});
        EXPECT_EQ(state_.mouseActive, step.active);
        EXPECT_EQ(host.physical.mouse_dx, step.dx);
        EXPECT_EQ(state_.mouseOwnedFrames, step.owned);
        EXPECT_EQ(state_.captureReleasedFrames, step.releasedFrames);
        EXPECT_EQ(state_.interfaceOwnedFrames, step.host);
        EXPECT_EQ(state_.touchEnabledFrames, step.native);
        EXPECT_EQ(state_.captureChangedFrames, step.changed);
        EXPECT_EQ(state_.mouseMovedFrames, step.moved);
    }
}

TEST_F(InputPollTest, HugeMouseMotionIsClampedForTheGuest) {
    Configure(MouseAim());
    Poll();
    window_.delta = {2'000'000'000, -2'000'000'000};
    Poll({.refresh = false});
    Poll({.refresh = false});
    const NativeControlHostInputState host = Poll();
    EXPECT_EQ(host.physical.mouse_dx, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(host.physical.mouse_dy, std::numeric_limits<std::int32_t>::min());
}

TEST_F(InputPollTest, InputPeriodGathersFramesWithoutRefresh) {
    EXPECT_DOUBLE_EQ(Poll({.refresh = false, .seconds = 0.01}).physical.period, 0.01);
    EXPECT_DOUBLE_EQ(Poll({.refresh = false, .seconds = 0.02}).physical.period, 0.02);
    EXPECT_NEAR(Poll({.refresh = true, .seconds = 0.01}).physical.period, 0.04, 1e-12);
    Poll({.refresh = false, .seconds = 0.1});
    // The interface drops the gathered time and consumes its own.
    EXPECT_DOUBLE_EQ(Poll({.interface = true, .refresh = false, .seconds = 0.02}).physical.period, 0.02);
    EXPECT_EQ(state_.inputPeriodAccumulator, 0.0);
}

TEST_F(InputPollTest, BothStickClicksPressStartWhileTheFrontendIsOn) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    window_.controllers = {{pad.InstanceId(), pad.Controller()}};
    pad.SetButton(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);

    EXPECT_FALSE(Poll().action_held[kStartAction]);
    SondrelFrontend::NativeFrontendEnabled = true;
    EXPECT_TRUE(Poll().action_held[kStartAction]);
    EXPECT_TRUE(Poll({.interface = true}).action_held[kStartAction]);
    pad.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);
    EXPECT_FALSE(Poll().action_held[kStartAction]);
    SondrelFrontend::NativeFrontendEnabled = false;
}

TEST_F(InputPollTest, SecondaryKeyAndDisabledKeyboard) {
    NativeControlConfig config = AllDevices();
    config.bindings[kActionForward] = {static_cast<KeyboardKey>(kKeyA), static_cast<KeyboardKey>(kKeyW),
                                       MouseButton::None, GamepadButton::None};
    Configure(config);
    window_.keys = {kKeyW};
    EXPECT_TRUE(Poll().action_held[kActionForward]);
    config.keyboard = false;
    Configure(config);
    EXPECT_FALSE(Poll().action_held[kActionForward]);
}

class GuestInputTest : public ::testing::Test {
protected:
    TavroNativeGame::NativeA32PolledButtonLatch latch_;
    TavroNativeGame::TopScreenStartRoutingState routing_;
};

TEST_F(GuestInputTest, EnabledTimelineReplacesPolledInputButNotTheQuitRequest) {
    const auto timeline = TavroNativeGame::NativeA32InputTimeline::LoadFile(
        tavro_test::FixturesDir() / "session" / "input_timeline_a_and_touch.json");
    NativeA32InputFrame polled;
    polled.buttons = 0x8 | 0x2;  // START and B
    polled.touch_down = true;
    polled.touch_x = 300;
    polled.touch_y = 200;
    polled.close_requested = true;
    latch_.edge_pending = true;

    const NativeA32InputFrame inside = ResolveNativeA32GuestInput(polled, timeline, 2, 90, false, true, false, latch_, routing_);
    EXPECT_EQ(inside.buttons, 0x1u);
    EXPECT_TRUE(inside.touch_down);
    EXPECT_EQ(inside.touch_x, 100);
    EXPECT_EQ(inside.touch_y, 50);
    EXPECT_TRUE(inside.close_requested);
    EXPECT_TRUE(inside.scripted);
    EXPECT_EQ(inside.timeline_segment, 0);
    EXPECT_TRUE(latch_.edge_pending);  // the START latch is not the timeline's

    polled.close_requested = false;
    const NativeA32InputFrame after = ResolveNativeA32GuestInput(polled, timeline, 9, 9, false, true, false, latch_, routing_);
    EXPECT_EQ(after.buttons, 0u);
    EXPECT_FALSE(after.touch_down);
    EXPECT_FALSE(after.close_requested);
}

TEST_F(GuestInputTest, WithoutTimelineAnArmedStartLatchForcesOnePress) {
    const auto timeline = TavroNativeGame::NativeA32InputTimeline::LoadFile({});
    ASSERT_FALSE(timeline.Enabled());
    NativeA32InputFrame polled;
    polled.buttons = 0x1;
    polled.close_requested = true;
    TavroNativeGame::ObserveNativeA32PolledButton(true, latch_);
    TavroNativeGame::ObserveNativeA32PolledButton(false, latch_);

    NativeA32InputFrame result = ResolveNativeA32GuestInput(polled, timeline, 0, 0, false, true, false, latch_, routing_);
    EXPECT_EQ(result.buttons, 0x1u | 0x8u);
    EXPECT_TRUE(result.close_requested);
    EXPECT_EQ(latch_.short_presses_recovered, 1u);
    result = ResolveNativeA32GuestInput(polled, timeline, 1, 1, false, true, false, latch_, routing_);
    EXPECT_EQ(result.buttons, 0x1u);

    polled.buttons = 0x8;  // held START passes as it is
    result = ResolveNativeA32GuestInput(polled, timeline, 2, 2, false, true, false, latch_, routing_);
    EXPECT_EQ(result.buttons, 0x8u);
}

// The poll over the application window itself, with the fresh installation's controls: what the
// player's keys do through the window's key callbacks.
constexpr int kArrowRight = 333;
constexpr int kF10 = 68;
constexpr std::size_t kDpadRight = 17;

constexpr int kEscape = 1;

// The application window with one controller of the test's, which the framework's device manager does
// not list (none: the window's own), and, when set, the GUI's keyboard capture of the test's.
class ControllerWindow final : public NativeA32InputWindow {
public:
    ControllerWindow(NativeA32InputWindow& window, const tavro_native_test::TestController* pad,
                     std::optional<bool> guiWantsKeyboard = std::nullopt)
        : window_(window), pad_(pad), guiWantsKeyboard_(guiWantsKeyboard) {}
    ControllerWindow(NativeA32InputWindow& window, const tavro_native_test::TestController& pad)
        : ControllerWindow(window, &pad) {}
    bool IsKeyDown(int key) const override { return window_.IsKeyDown(key); }
    bool WasKeyPressed(int key) const override { return window_.WasKeyPressed(key); }
    bool GetMouseState(Vorn::MouseBtn button) override { return window_.GetMouseState(button); }
    bool WasMouseButtonPressed(Vorn::MouseBtn button) const override { return window_.WasMouseButtonPressed(button); }
    std::uint32_t ControllerButtonPresses(std::int32_t id) const override { return window_.ControllerButtonPresses(id); }
    void ClearPresses() override { window_.ClearPresses(); }
    Vorn::Coords GetMousePos() override { return window_.GetMousePos(); }
    Vorn::Coords GetMouseDelta() override { return window_.GetMouseDelta(); }
    std::uint32_t GetWidth() override { return window_.GetWidth(); }
    std::uint32_t GetHeight() override { return window_.GetHeight(); }
    bool IsMouseCaptured() override { return window_.IsMouseCaptured(); }
    void SetMouseCapture(bool capture) override { window_.SetMouseCapture(capture); }
    void FollowGameMouse(bool owned, bool capture) override { window_.FollowGameMouse(owned, capture); }
    bool IsMouseCaptureReleased() const override { return window_.IsMouseCaptureReleased(); }
    void SetCursorVisibility(bool visible) override { window_.SetCursorVisibility(visible); }
    bool GuiWantsKeyboard() const override { return guiWantsKeyboard_.value_or(window_.GuiWantsKeyboard()); }
    bool GuiTakesKeys() const override { return window_.GuiTakesKeys(); }
    bool GuiTabMovesFocus() const override { return window_.GuiTabMovesFocus(); }
    Quarrow::Input::SdlControllerMap ConnectedControllers() const override {
        if (pad_ == nullptr) return window_.ConnectedControllers();
        return {{pad_->InstanceId(), pad_->Controller()}};
    }

private:
    NativeA32InputWindow& window_;
    const tavro_native_test::TestController* pad_;
    std::optional<bool> guiWantsKeyboard_;
};

// A settings window stand-in: open, the interface owns the input.
class PanelStub final : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

class WindowInputPoll : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Input Test", "it", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        ASSERT_TRUE(context_->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
        // What the README tells the player to write to give mouse capture its own key.
        context_->GetConfig()->SetInt("Shortcuts.MouseCapture", kF10);
        tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made_);
        gui_ = std::make_shared<Vorn::Gui>();
        gui_->AddGuiWindow(std::make_shared<PanelStub>("", false, "Panel"));
        window_ = std::make_shared<Fast::Fast3dWindow>(gui_);
        ASSERT_TRUE(context_->InitWindow(window_));
        ASSERT_NE(made_.backend, nullptr);
    }

    void TearDown() override {
        window_.reset();
        made_ = {};
        AppDirectoryTest::TearDown();
    }

    // One host frame's poll; an open window owns the input, as the host frame says.
    TavroNativeGame::NativeControlHostInputState Poll(bool refresh = true) {
        TavroNativeGame::NativeControlHostInputState host;
        Fast3dInputWindow input(*window_);
        const bool interface = gui_->GetAnyGuiWindowVisible();
        last_ = PollNativeA32Input(input, false, interface, false, false, controls_, aim_, 1.0 / 60.0, refresh, state_,
                                   Quarrow::Input::SystemSdlControllerFeatures(), &host);
        return host;
    }

    void SetWindowOpen(bool open) {
        if (open) {
            gui_->GetGuiWindow("Panel")->Show();
        } else {
            gui_->GetGuiWindow("Panel")->Hide();
        }
    }

    Vorn::Context* context_ = nullptr;
    tavro_test::ScriptedWindowBackendPair made_;
    std::shared_ptr<Vorn::Gui> gui_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    NativeA32InputFrame last_;
    TavroNativeGame::NativeControlConfigRuntime controls_{"", TavroNativeGame::NativeControlDefaults()};
    TavroNativeGame::NativeAimProfileTransform aim_;
    NativeControlPollingState state_;
};

// Right pressed and let go before the host frame polls: the title sees D-pad right in exactly one
// frame, in a frame with a refresh as between refreshes.
TEST_F(WindowInputPoll, AKeyPressedAndLetGoWithinOneHostFrameIsSeenOnce) {
    for (const bool refreshInTapFrame : {true, false}) {
        SCOPED_TRACE(refreshInTapFrame ? "refresh in the tap's frame" : "refresh a frame later");
        Fast::Fast3dWindow::KeyDown(kArrowRight);
        Fast::Fast3dWindow::KeyUp(kArrowRight);
        ASSERT_FALSE(window_->IsKeyDown(kArrowRight));
        int framesSeen = 0;
        for (int frame = 0; frame < 4; ++frame) {
            const bool refresh = refreshInTapFrame || frame > 0;
            if (Poll(refresh).action_held[kDpadRight] && refresh) ++framesSeen;
        }
        EXPECT_EQ(framesSeen, 1);
    }
}

// The fresh controls do not capture the mouse; the key set in "Shortcuts.MouseCapture" does, the
// polls keep it, and the key gives it back; so does Escape, and a left click in the game takes it
// again, as the README says.
TEST_F(WindowInputPoll, TheConfiguredMouseCaptureKeyCapturesAndReleasesTheMouse) {
    ASSERT_EQ(window_->GetMouseCaptureScancode(), kF10);
    ASSERT_FALSE(TavroNativeGame::NativeControlDefaults().capture_mouse);
    Poll();
    EXPECT_FALSE(made_.backend->captured);

    const auto expectCaptured = [&](bool captured, const char* after) {
        for (int frame = 0; frame < 3; ++frame) {
            Poll();
            EXPECT_EQ(made_.backend->captured, captured) << after << ", frame " << frame;
            EXPECT_EQ(made_.backend->cursorVisible, !captured) << after << ", frame " << frame;
        }
    };
    Fast::Fast3dWindow::KeyDown(kF10);
    Fast::Fast3dWindow::KeyUp(kF10);
    expectCaptured(true, "the key");
    EXPECT_TRUE(state_.mouseActive);

    Fast::Fast3dWindow::KeyDown(kF10);
    Fast::Fast3dWindow::KeyUp(kF10);
    expectCaptured(false, "the key again");

    Fast::Fast3dWindow::KeyDown(kF10);
    Fast::Fast3dWindow::KeyUp(kF10);
    expectCaptured(true, "the key a third time");
    Fast::Fast3dWindow::KeyDown(kEscape);
    Fast::Fast3dWindow::KeyUp(kEscape);
    expectCaptured(false, "Escape");
    Fast::Fast3dWindow::MouseButtonDown(0);
    Fast::Fast3dWindow::MouseButtonUp(0);
    expectCaptured(true, "a left click in the game");
}

// The capture key, Escape and a left click in every order, with "Capture mouse during gameplay" off (a
// fresh installation) and on, the settings window closed and open: the key gives back a capture in
// effect and otherwise asks for one, Escape gives it back, a click in the game takes it again while
// capture is asked for, and a click on an open window is the window's. The window's steps count once
// it is closed again.
TEST_F(WindowInputPoll, TheCaptureKeyEscapeAndAClickDoWhatTheReadmeSaysInEveryOrder) {
    enum Step { Key, Esc, Click };
    struct Case {
        bool captureSetting;
        bool windowOpen;
        std::array<Step, 3> steps;
        std::array<bool, 3> captured;  // after each step; with the window open, once it is closed
    };
    const Case cases[] = {
        {false, false, {Key, Esc, Click}, {true, false, true}},
        {false, false, {Key, Click, Esc}, {true, true, false}},
        {false, false, {Esc, Key, Click}, {false, true, true}},
        {false, false, {Esc, Click, Key}, {false, false, true}},
        {false, false, {Click, Key, Esc}, {false, true, false}},
        {false, false, {Click, Esc, Key}, {false, false, true}},
        {true, false, {Key, Esc, Click}, {false, false, true}},
        {true, false, {Key, Click, Esc}, {false, true, false}},
        {true, false, {Esc, Key, Click}, {false, true, true}},
        {true, false, {Esc, Click, Key}, {false, true, false}},
        {true, false, {Click, Key, Esc}, {true, false, false}},
        {true, false, {Click, Esc, Key}, {true, false, true}},
        {false, true, {Key, Esc, Click}, {true, false, false}},
        {false, true, {Key, Click, Esc}, {true, true, false}},
        {false, true, {Esc, Key, Click}, {false, true, true}},
        {false, true, {Esc, Click, Key}, {false, false, true}},
        {false, true, {Click, Key, Esc}, {false, true, false}},
        {false, true, {Click, Esc, Key}, {false, false, true}},
        {true, true, {Key, Esc, Click}, {false, false, false}},
        {true, true, {Key, Click, Esc}, {false, false, false}},
        {true, true, {Esc, Key, Click}, {false, true, true}},
        {true, true, {Esc, Click, Key}, {false, false, true}},
        {true, true, {Click, Key, Esc}, {true, false, false}},
        {true, true, {Click, Esc, Key}, {true, false, true}},
    };
    constexpr const char* kNames[] = {"key", "Escape", "click"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capture during gameplay " << (c.captureSetting ? "on" : "off") << ", window "
                                        << (c.windowOpen ? "open" : "closed") << ": " << kNames[c.steps[0]] << ", "
                                        << kNames[c.steps[1]] << ", " << kNames[c.steps[2]]);
        // A fresh start of the window's and the poll's capture state.
        TearDown();
        SetUp();
        TavroNativeGame::NativeControlConfig config = TavroNativeGame::NativeControlDefaults();
        config.capture_mouse = c.captureSetting;
        ASSERT_TRUE(controls_.Preview(config, nullptr));
        Poll();
        ASSERT_EQ(made_.backend->captured, c.captureSetting);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(kNames[c.steps[i]]);
            if (c.windowOpen) {
                SetWindowOpen(true);
                Poll();
                EXPECT_FALSE(made_.backend->captured) << "the open window has the mouse";
            }
            switch (c.steps[i]) {
                case Key:
                    Fast::Fast3dWindow::KeyDown(kF10);
                    Fast::Fast3dWindow::KeyUp(kF10);
                    break;
                case Esc:
                    Fast::Fast3dWindow::KeyDown(kEscape);
                    Fast::Fast3dWindow::KeyUp(kEscape);
                    break;
                case Click:
                    Fast::Fast3dWindow::MouseButtonDown(0);
                    Fast::Fast3dWindow::MouseButtonUp(0);
                    break;
            }
            Poll();
            if (c.windowOpen) {
                EXPECT_FALSE(made_.backend->captured) << "the open window has the mouse";
                SetWindowOpen(false);
            }
            Poll();
            Poll();
            EXPECT_EQ(made_.backend->captured, c.captured[i]) << "step " << i;
            EXPECT_EQ(made_.backend->cursorVisible, !c.captured[i]) << "step " << i;
        }
    }
}

// A mouse button and a controller button pressed and let go within one host frame reach the title
// once, as a key does.
TEST_F(WindowInputPoll, MouseAndControllerButtonsTappedWithinAHostFrameAreSeenOnce) {
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    TavroNativeGame::NativeControlConfig config = TavroNativeGame::NativeControlDefaults();
    config.bindings[kActionB] = Mouse(MouseButton::Right);
    config.bindings[kActionX] = Pad(GamepadButton::A);
    ASSERT_TRUE(controls_.Preview(config, nullptr));
    struct Tap {
        const char* name;
        std::size_t action;
        std::function<void()> press;
    };
    const Tap taps[] = {
        {"right mouse button", kActionB,
         [] {
             Fast::Fast3dWindow::MouseButtonDown(2);
             Fast::Fast3dWindow::MouseButtonUp(2);
         }},
        {"controller A", kActionX,
         [&] {
             pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
             pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
         }},
    };
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.name);
        for (const bool refreshInTapFrame : {true, false}) {
            SCOPED_TRACE(refreshInTapFrame ? "refresh in the tap's frame" : "refresh a frame later");
            state_ = {};
            tap.press();
            int seen = 0;
            for (int frame = 0; frame < 4; ++frame) {
                const bool refresh = refreshInTapFrame || frame > 0;
                TavroNativeGame::NativeControlHostInputState host;
                Fast3dInputWindow input(*window_);
                ControllerWindow window(input, pad);
                PollNativeA32Input(window, false, false, false, false, controls_, aim_, 1.0 / 60.0, refresh, state_,
                                   Quarrow::Input::SystemSdlControllerFeatures(), &host);
                if (host.action_held[tap.action] && refresh) ++seen;
            }
            EXPECT_EQ(seen, 1);
        }
    }
}

// A title at its own 30 Hz reads its input once in two refreshes, on either parity: a tap delivered
// for one refresh is seen by it on one parity only. A tap lasts the title's two refreshes, so one tap
// on each parity is seen exactly once, a key's and START's alike.
TEST_F(WindowInputPoll, AOneRefreshTapIsSeenOnceOnEitherParityOfA30HzTitle) {
    constexpr int kTab = 0x0F;
    struct Tap {
        const char* name;
        int key;
        std::uint32_t button;
    };
    const Tap taps[] = {{"Right", kArrowRight, static_cast<std::uint32_t>(Quarrow::Input::Button::Right)},
                        {"START (Tab)", kTab, static_cast<std::uint32_t>(Quarrow::Input::Button::Start)}};
    for (const Tap& tap : taps) {
        for (const int parity : {0, 1}) {
            SCOPED_TRACE(testing::Message() << tap.name << ", tap at a refresh of parity " << parity);
            state_ = {};
            state_.tapRefreshes = 2;  // as set-up makes it for the 30 Hz timing modes
            TavroNativeGame::NativeA32PolledButtonLatch startLatch;
            TavroNativeGame::TopScreenStartRoutingState routing;
            const TavroNativeGame::NativeA32InputTimeline timeline;
            int reads = 0;
            // One refresh a host frame; the title reads at even refreshes.
            for (int refresh = 0; refresh < 8; ++refresh) {
                if (refresh == 2 + parity) {
                    Fast::Fast3dWindow::KeyDown(tap.key);
                    Fast::Fast3dWindow::KeyUp(tap.key);
                }
                Poll();
                TavroNativeGame::ObserveNativeA32PolledButton((last_.buttons & static_cast<std::uint32_t>(Quarrow::Input::Button::Start)) != 0,
                                             startLatch);
                const NativeA32InputFrame guest = ResolveNativeA32GuestInput(
                    last_, timeline, refresh, refresh, false, true, false, startLatch, routing, state_.tapRefreshes);
                if (refresh % 2 == 0 && (guest.buttons & tap.button) != 0) ++reads;
            }
            EXPECT_EQ(reads, 1);
        }
    }
}

// The frontend profile's settings button over the poll, as the host frame runs them. The settings
// window (a stand-in) follows the button's toggle when it draws and owns the input while open; the GUI
// wants the keyboard in each frame after one it was open in, as ImGui's capture, taken as its frame
// starts, still does in the frame after the window closed. One press of START acts once, however the
// window was opened, and a press held across the window's close (by the button or by F1) does nothing
// more until it is let go; a press after that acts again.
TEST_F(WindowInputPoll, OnePressOfTheSettingsButtonOpensOrClosesTheSettingsOnce) {
    constexpr int kBackSpace = 0x0E;
    tavro_native_test::SdlControllerSubsystem sdl;
    ASSERT_TRUE(sdl.Started()) << SDL_GetError();
    tavro_native_test::TestController pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    struct Case {
        const char* name;
        bool padStart;  // the controller's START (its Back button) instead of BackSpace
        bool openedByF1;
        // Before each frame: 'D' START down, 'U' let go, 'F' F1 toggles the window, '.' nothing.
        const char* steps;
        // The window after each frame: 'o' open, '-' closed.
        const char* shown;
    };
    const Case cases[] = {
        {"BackSpace in play opens", false, false, "D..U....", "oooooooo"},
        {"BackSpace closes a window F1 opened, held and let go", false, true, "D....U....D.U", "----------ooo"},
        {"BackSpace closes a window it opened", false, false, "D.U..D....U...", "ooooo---------"},
        {"F1 closes while BackSpace is still held", false, false, "D..F...U...D.U", "ooo--------ooo"},
        {"the controller's START closes a window F1 opened", true, true, "D....U....", "----------"},
        {"F1 closes while the controller's START is still held", true, false, "D..F...U...D.U", "ooo--------ooo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::string_view(c.steps).size(), std::string_view(c.shown).size());
        state_ = {};
        SetWindowOpen(c.openedByF1);
        bool openBefore = c.openedByF1;
        bool settingsButtonHeld = false;
        std::string shown;
        for (const char step : std::string_view(c.steps)) {
            if (step == 'D' || step == 'U') {
                if (c.padStart) {
                    pad.SetButton(SDL_CONTROLLER_BUTTON_BACK, step == 'D');
                } else if (step == 'D') {
                    Fast::Fast3dWindow::KeyDown(kBackSpace);
                } else {
                    Fast::Fast3dWindow::KeyUp(kBackSpace);
                }
            }
            if (step == 'F') SetWindowOpen(!gui_->GetAnyGuiWindowVisible());
            const bool open = gui_->GetAnyGuiWindowVisible();
            Fast3dInputWindow input(*window_);
            ControllerWindow window(input, &pad, openBefore);
            last_ = PollNativeA32Input(window, false, open, false, false, controls_, aim_, 1.0 / 60.0, 1, state_);
            if (TakeSettingsButton(last_, state_.startSeen, true, true, settingsButtonHeld)) SetWindowOpen(!open);
            openBefore = open;
            shown += gui_->GetAnyGuiWindowVisible() ? 'o' : '-';
        }
        EXPECT_EQ(shown, c.shown);
    }
    Fast::Fast3dWindow::AllKeysUp();
    SetWindowOpen(false);
}

}  // namespace
}  // namespace TavroA32Window
