#include "tavro_native/session/tavro_native_a32_window_input.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <limits>

#include "tavro_native/input/native_a32_input_ownership.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/quarrow_host_binding_capture.h"
#include "tavro_native/input/quarrow_host_button_source.h"
#include "tavro_native/input/quarrow_input_period.h"
#include "tavro_native/input/quarrow_touch.h"
#include "vorn/frontend/Frontend.h"

namespace TavroA32Window {
namespace {

using Quarrow::Input::GamepadButton;
using Quarrow::Input::KeyboardKey;
using Quarrow::Input::MotionSource;
using Quarrow::Input::MouseButton;
using TavroNativeGame::NativeA32InputFrame;
using TavroNativeGame::NativeControlConfig;

constexpr int kEscapeKey = 1;
constexpr int kTabKey = 0x0F;
constexpr int kMaxSdlButton = 14;

using InterfaceKeys = std::bitset<512>;

// What a source reports: held now, pressed since the last poll (let go again or not), or either.
enum class Reading { Held, Pressed, HeldOrPressed };

// The window and one controller as the bindings see them.
class VrnHostButtonSource final : public Quarrow::Input::HostButtonSource {
public:
    VrnHostButtonSource(NativeA32InputWindow& window, bool keyboardBlocked, bool mouseBlocked,
                        SDL_GameController* controller, std::int16_t triggerThreshold,
                        Reading reading = Reading::Held, const InterfaceKeys* interfaceKeys = nullptr,
                        std::uint32_t controllerPresses = 0)
        : window_(window),
          keyboardBlocked_(keyboardBlocked),
          mouseBlocked_(mouseBlocked),
          controller_(controller),
          triggerThreshold_(triggerThreshold),
          reading_(reading),
          interfaceKeys_(interfaceKeys),
          controllerPresses_(controllerPresses) {}

    // Codes 0 (none) and 1 (Escape, the capture release) are never held through a binding, nor is a
    // key the interface has.
    bool IsKeyboardKeyHeld(KeyboardKey key) const override {
        const auto code = static_cast<std::uint32_t>(key);
        if (code <= static_cast<std::uint32_t>(kEscapeKey) || keyboardBlocked_) return false;
        if (interfaceKeys_ != nullptr && code < interfaceKeys_->size() && interfaceKeys_->test(code)) return false;
        const int scancode = static_cast<int>(code);
        return Read(window_.IsKeyDown(scancode), window_.WasKeyPressed(scancode));
    }

    bool IsMouseButtonHeld(MouseButton button) const override {
        if (button == MouseButton::None || mouseBlocked_) return false;
        if (static_cast<std::uint8_t>(button) > static_cast<std::uint8_t>(MouseButton::Forward)) return false;
        const auto vorn = static_cast<Vorn::MouseBtn>(button);
        return Read(window_.GetMouseState(vorn), window_.WasMouseButtonPressed(vorn));
    }

    bool IsGamepadButtonHeld(GamepadButton button) const override {
        if (controller_ == nullptr || SDL_GameControllerGetAttached(controller_) != SDL_TRUE) return false;
        const auto index = static_cast<std::uint8_t>(button);
        if (index <= kMaxSdlButton) {
            return Read(SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(index)) != 0,
                        (controllerPresses_ & (1u << index)) != 0);
        }
        if (reading_ == Reading::Pressed) return false;
        if (button == GamepadButton::LeftTrigger) {
            return SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > triggerThreshold_;
        }
        if (button == GamepadButton::RightTrigger) {
            return SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > triggerThreshold_;
        }
        return false;
    }

private:
    bool Read(bool held, bool pressed) const {
        switch (reading_) {
            case Reading::Held:
                return held;
            case Reading::Pressed:
                return pressed;
            case Reading::HeldOrPressed:
                return held || pressed;
        }
        return false;
    }

    NativeA32InputWindow& window_;
    bool keyboardBlocked_;
    bool mouseBlocked_;
    SDL_GameController* controller_;
    std::int16_t triggerThreshold_;
    Reading reading_;
    const InterfaceKeys* interfaceKeys_;
    std::uint32_t controllerPresses_;
};

// A key the interface takes, pressed or held, stays the interface's until it is let go (or let go and
// pressed again within a frame); only bound keys matter to the game.
void FollowInterfaceKeys(const NativeControlConfig& config, NativeA32InputWindow& window, bool interfaceOwnsInput,
                         InterfaceKeys& keys) {
    // Every key while a field types or a widget is in use; Tab too while an open window has the focus,
    // where it moves the focus into a field.
    const bool allKeys = window.GuiTakesKeys();
    const bool tab = interfaceOwnsInput && window.GuiTabMovesFocus();
    for (const Quarrow::Input::HostBinding& binding : config.bindings) {
        for (const KeyboardKey key : {binding.keyboard_primary, binding.keyboard_secondary}) {
            const auto code = static_cast<std::uint32_t>(key);
            if (code <= static_cast<std::uint32_t>(kEscapeKey) || code >= keys.size()) continue;
            const int scancode = static_cast<int>(code);
            if (allKeys || (tab && scancode == kTabKey)) {
                if (window.IsKeyDown(scancode) || window.WasKeyPressed(scancode)) keys.set(code);
            } else if (keys.test(code) && (!window.IsKeyDown(scancode) || window.WasKeyPressed(scancode))) {
                keys.reset(code);
            }
        }
    }
}

// Whether a press is delivered at this host frame's refreshes: a new one for `tapRefreshes` refreshes.
bool DeliverPress(bool& latch, std::uint32_t& refreshesLeft, std::uint32_t refreshesDue, std::uint32_t tapRefreshes) {
    if (latch) {
        refreshesLeft = std::max<std::uint32_t>(tapRefreshes, 1);
        latch = false;
    }
    const bool delivered = refreshesLeft != 0;
    refreshesLeft -= std::min(refreshesLeft, refreshesDue);
    return delivered;
}

// A control as the title reads it this host frame: held, or pressed since the last poll; at a refresh,
// held or a press latched since the last one (however short it was) for the title's read period.
bool FollowPress(bool held, bool tapped, bool& wasHeld, bool& latch, std::uint32_t& refreshesLeft,
                 std::uint32_t refreshesDue, std::uint32_t tapRefreshes) {
    if ((held && !wasHeld) || tapped) latch = true;
    wasHeld = held;
    if (refreshesDue == 0) return held || tapped;
    const bool pressed = DeliverPress(latch, refreshesLeft, refreshesDue, tapRefreshes);
    return held || pressed;
}

std::int16_t TriggerThreshold(const NativeControlConfig& config) {
    const std::int64_t percent = std::clamp<std::int64_t>(config.trigger_dead_zone_percent, 0, 95);
    return static_cast<std::int16_t>(percent * 32767 / 100);
}

bool DrivesView(MotionSource source) { return source == MotionSource::Mouse || source == MotionSource::Automatic; }

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

const Quarrow::Input::DeviceDescriptor* SelectedDevice(const Quarrow::Input::SdlControllerSelection& selection) {
    const auto found = std::find_if(selection.devices.begin(), selection.devices.end(),
                                    [](const Quarrow::Input::DeviceDescriptor& device) { return device.selected; });
    return found == selection.devices.end() ? nullptr : &*found;
}

}  // namespace

NativeA32InputFrame PollNativeA32Input(NativeA32InputWindow& window, bool touchInputEnabled, bool interfaceOwnsInput,
                                       bool topScreenUiEnabled, bool freeCameraEnabled,
                                       TavroNativeGame::NativeControlConfigRuntime& controls,
                                       const TavroNativeGame::NativeAimProfileTransform& aimTransform,
                                       double frameSeconds, std::uint32_t refreshesDue,
                                       NativeControlPollingState& state,
                                       const Quarrow::Input::SdlControllerFeatures& features,
                                       TavroNativeGame::NativeControlHostInputState* hostInput) {
    NativeControlConfig config = controls.Snapshot().config;
    TavroNativeGame::NativeControlHostInputState host;
    const bool refreshDue = refreshesDue != 0;

    if (interfaceOwnsInput) state.inputPeriodAccumulator = 0.0;
    host.physical.period =
        Quarrow::Input::ConsumeInputPeriod(frameSeconds, refreshDue || interfaceOwnsInput, state.inputPeriodAccumulator);

    const bool keyboardBlocked = interfaceOwnsInput || window.GuiWantsKeyboard();

    Quarrow::Input::SdlControllerSelection selection = Quarrow::Input::ResolveSdlController(
        window.ConnectedControllers(), config.controller_guid, config.controller_serial, state.selectedController,
        features);
    if (selection.instance_id != state.selectedController) {
        state.cStickFilter = {};
        state.virtualMotion.ResetController();
        state.previousControllerButtons = 0;
        state.controllerPressLatch = 0;
        state.selectedController = selection.instance_id;
    }
    SDL_GameController* const controller = selection.controller;

    config = TavroNativeGame::ControlsForDevice(config, SelectedDevice(selection));
    controls.ObserveDevices(std::move(selection.devices));

    const std::int16_t threshold = TriggerThreshold(config);
    FollowInterfaceKeys(config, window, interfaceOwnsInput, state.interfaceKeys);
    const std::uint32_t controllerPresses =
        controller != nullptr ? window.ControllerButtonPresses(selection.instance_id) : 0;

    const VrnHostButtonSource unblockedSeen(window, false, false, controller, threshold, Reading::HeldOrPressed,
                                            nullptr, controllerPresses);
    if (interfaceOwnsInput) {
        controls.ObserveBindingCapture(unblockedSeen, window.IsKeyDown(kEscapeKey) || window.WasKeyPressed(kEscapeKey));
    } else {
        const Quarrow::Input::HostBindingCaptureState capture = controls.BindingCaptureStatus().state;
        if (capture != Quarrow::Input::HostBindingCaptureState::Idle &&
            capture != Quarrow::Input::HostBindingCaptureState::Cancelled) {
            controls.CancelBindingCapture();
        }
    }

    SDL_GameController* const gameplayController = interfaceOwnsInput ? nullptr : controller;
    const VrnHostButtonSource gameplay(window, keyboardBlocked, interfaceOwnsInput, gameplayController, threshold,
                                       Reading::Held, &state.interfaceKeys);
    const VrnHostButtonSource gameplayPressed(window, keyboardBlocked, interfaceOwnsInput, gameplayController, threshold,
                                              Reading::Pressed, &state.interfaceKeys, controllerPresses);
    const Quarrow::Input::HostDeviceEnablement enables{config.keyboard, config.mouse, config.controller};

    // A press that starts and ends between two guest refreshes still reaches the next refreshes; so
    // does a press let go within one host frame, which this frame sees as held. Each lasts the title's
    // read period, so a title reading every second refresh sees it on either parity. START has its own
    // latch at refresh time.
    for (std::size_t i = 0; i < TavroNativeGame::kNativeControlActionCount; ++i) {
        if (interfaceOwnsInput) {
            state.actionPressLatch[i] = false;
            state.actionPressRefreshes[i] = 0;
        }
        const bool held = Quarrow::Input::IsHostBindingHeld(config.bindings[i], enables, gameplay);
        const bool tapped = Quarrow::Input::IsHostBindingHeld(config.bindings[i], enables, gameplayPressed);
        if (i == kStartAction) {
            state.actionHeld[i] = held;
            host.action_held[i] = held || tapped;
            continue;
        }
        host.action_held[i] = FollowPress(held, tapped, state.actionHeld[i], state.actionPressLatch[i],
                                          state.actionPressRefreshes[i], refreshesDue, state.tapRefreshes);
    }
    // START as the player holds it, from every device but the keys the interface takes and, while a
    // window is shown, the mouse, which is the window's. The GUI's keyboard capture does not hide it: that
    // outlasts a closed window by a frame, and a key still held then would read as let go and pressed
    // again. START stays usable so while a window is shown.
    const VrnHostButtonSource start(window, false, interfaceOwnsInput, controller, threshold, Reading::HeldOrPressed,
                                    &state.interfaceKeys, controllerPresses);
    state.startSeen = Quarrow::Input::IsHostBindingHeld(config.bindings[kStartAction], enables, start);
    if (interfaceOwnsInput) host.action_held[kStartAction] = state.startSeen;

    const std::int32_t touchpad =
        config.controller_touchpad_enabled ? static_cast<std::int32_t>(config.controller_touchpad_index) : -1;
    Quarrow::Input::SampleSdlController(config.controller ? controller : nullptr, host.physical, !interfaceOwnsInput,
                                        touchpad, threshold, features);
    controls.ObserveMotion(host.physical.motion);

    const std::uint32_t buttons = host.physical.gamepad_buttons;
    // A button let go within the frame reads up now; SDL's events kept its press.
    const std::uint32_t tapped = config.controller && !interfaceOwnsInput ? controllerPresses & 0x1FFFFFu : 0;
    state.controllerPressLatch |= (buttons & ~state.previousControllerButtons) | tapped;
    state.previousControllerButtons = buttons;
    if (refreshDue) {
        host.physical.gamepad_pressed = state.controllerPressLatch;
        state.controllerPressLatch = 0;
    }
    if (interfaceOwnsInput) {
        state.controllerPressLatch = 0;
        state.cStickFilter = {};
        host.physical.motion = Quarrow::Input::MotionObservation{};
    }

    const bool wantsMouse = DrivesView(config.aim_source) ||
                            (topScreenUiEnabled && freeCameraEnabled && DrivesView(config.free_camera_source));
    const bool owned = TavroNativeGame::ResolveNativeGameplayMouseOwnership(touchInputEnabled, interfaceOwnsInput,
                                                                            config.mouse, wantsMouse);

    const bool wasCaptured = window.IsMouseCaptured();
    window.FollowGameMouse(owned, config.capture_mouse);
    window.SetCursorVisibility(!window.IsMouseCaptured());
    const bool released = window.IsMouseCaptureReleased();
    const bool active = owned && !released;
    const bool changed = active != state.mouseActive || window.IsMouseCaptured() != wasCaptured;
    state.mouseOwnedFrames += owned ? 1 : 0;
    state.captureReleasedFrames += released ? 1 : 0;
    state.interfaceOwnedFrames += interfaceOwnsInput ? 1 : 0;
    state.touchEnabledFrames += touchInputEnabled ? 1 : 0;
    state.captureChangedFrames += changed ? 1 : 0;
    state.mouseActive = active;

    const Vorn::Coords delta = window.GetMouseDelta();
    if (delta.x != 0 || delta.y != 0) ++state.mouseMovedFrames;
    if (changed || !active) {
        state.mouseAccumX = 0;
        state.mouseAccumY = 0;
    } else {
        state.mouseAccumX += delta.x;
        state.mouseAccumY += delta.y;
        if (refreshDue) {
            host.physical.mouse_dx = ClampToInt32(state.mouseAccumX);
            host.physical.mouse_dy = ClampToInt32(state.mouseAccumY);
            state.mouseAccumX = 0;
            state.mouseAccumY = 0;
        }
    }

    // Both stick clicks open the frontend's menu, even while the interface hides the controller.
    if (SondrelFrontend::NativeFrontendEnabled && controller != nullptr &&
        SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_LEFTSTICK) != 0 &&
        SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK) != 0) {
        host.action_held[kStartAction] = true;
        state.startSeen = true;
    }

    NativeA32InputFrame frame = TavroNativeGame::MapNativeControlInput(config, host, aimTransform, &state.cStickFilter,
                                                                       refreshDue, &state.virtualMotion);

    if (touchInputEnabled && !interfaceOwnsInput) {
        if (window.IsMouseCaptured()) window.SetMouseCapture(false);
        window.SetCursorVisibility(true);
        const Vorn::Coords pointer = window.GetMousePos();
        const auto presentation = topScreenUiEnabled ? TavroNativeGame::NativeA32TouchPresentation::TopScreen
                                                     : TavroNativeGame::NativeA32TouchPresentation::LowerScreen;
        // A tap lasts as a key's press does: let go within the host frame, or between refreshes, it still
        // reaches the title for its read period.
        const bool down = FollowPress(window.GetMouseState(Vorn::MouseBtn::LEFT),
                                      window.WasMouseButtonPressed(Vorn::MouseBtn::LEFT), state.touchHeld,
                                      state.touchPressLatch, state.touchPressRefreshes, refreshesDue, state.tapRefreshes);
        Quarrow::Input::TouchResult touch = TavroNativeGame::MapHostPointerToNativeA32Touch(
            pointer.x, pointer.y, window.GetWidth(), window.GetHeight(), down, presentation);
        if (!(touch.valid && touch.down) && host.physical.touchpad.down) {
            touch = Quarrow::Input::MapNormalizedTouch(host.physical.touchpad);
        }
        frame.touch_x = touch.x;
        frame.touch_y = touch.y;
        frame.touch_down = touch.valid && touch.down;
    } else {
        state.touchHeld = false;
        state.touchPressLatch = false;
        state.touchPressRefreshes = 0;
    }

    TavroNativeGame::ApplyNativeControlShortcutTouch(host, frame);
    window.ClearPresses();
    if (hostInput != nullptr) *hostInput = host;
    return frame;
}

NativeA32InputFrame PollNativeA32Input(Fast::Fast3dWindow& window, bool touchInputEnabled, bool interfaceOwnsInput,
                                       bool topScreenUiEnabled, bool freeCameraEnabled,
                                       TavroNativeGame::NativeControlConfigRuntime& controls,
                                       const TavroNativeGame::NativeAimProfileTransform& aimTransform,
                                       double frameSeconds, std::uint32_t refreshesDue,
                                       NativeControlPollingState& state) {
    Fast3dInputWindow input(window);
    return PollNativeA32Input(input, touchInputEnabled, interfaceOwnsInput, topScreenUiEnabled, freeCameraEnabled,
                              controls, aimTransform, frameSeconds, refreshesDue, state);
}

}  // namespace TavroA32Window
