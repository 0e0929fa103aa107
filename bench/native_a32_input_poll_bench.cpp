// Cost of the host input poll of one host frame: 25 bound actions (two keys, a mouse button and a
// controller button each) tested against the window and one virtual SDL controller, which is also
// described, chosen and sampled, then the title mapping with the automatic aim source (its motion
// composition runs every poll) and the automatic free camera.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include <SDL2/SDL.h>

#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"

namespace {

using Quarrow::Input::GamepadButton;
using Quarrow::Input::KeyboardKey;
using Quarrow::Input::MouseButton;

// Supplies the input poll with fixed window answers, while the controller is a real SDL object
// backed by a virtual joystick. BM_PollNativeA32Input sets the joystick's values, hands the
// controller to the window and then polls in the timed loop. The control runtime and the polling
// state live outside the loop, so what one poll leaves in them is there for the next.
class BenchWindow final : public TavroA32Window::NativeA32InputWindow {
public:
    // With the keys from BoundConfig, 17 and 30 are the first keys of actions 1 and 14 (16 + i).
    std::set<int> keys{17, 30, 57};
    Quarrow::Input::SdlControllerMap controllers;

    bool IsKeyDown(int key) const override { return keys.contains(key); }
    // Held keys only: no press comes and goes between two polls.
    bool WasKeyPressed(int) const override { return false; }
    bool GetMouseState(Vorn::MouseBtn button) override { return button == Vorn::MouseBtn::LEFT; }
    bool WasMouseButtonPressed(Vorn::MouseBtn) const override { return false; }
    std::uint32_t ControllerButtonPresses(std::int32_t) const override { return 0; }
    void ClearPresses() override {}
    Vorn::Coords GetMousePos() override { return {640, 360}; }
    Vorn::Coords GetMouseDelta() override { return {3, -1}; }
    std::uint32_t GetWidth() override { return 1280; }
    std::uint32_t GetHeight() override { return 720; }
    bool IsMouseCaptured() override { return captured_; }
    void SetMouseCapture(bool capture) override { captured_ = capture; }
    // Capture holds only while both flags are true; if either is false it is released, and
    // IsMouseCaptured reports that to the next caller.
    void FollowGameMouse(bool gameHasMouse, bool controlsCapture) override { captured_ = gameHasMouse && controlsCapture; }
    bool IsMouseCaptureReleased() const override { return false; }
    void SetCursorVisibility(bool) override {}
    bool GuiWantsKeyboard() const override { return false; }
    bool GuiTakesKeys() const override { return false; }
    bool GuiTabMovesFocus() const override { return false; }
    Quarrow::Input::SdlControllerMap ConnectedControllers() const override { return controllers; }

private:
    bool captured_ = false;
};

TavroNativeGame::NativeControlConfig BoundConfig() {
    TavroNativeGame::NativeControlConfig config;
    config.keyboard = config.mouse = config.controller = config.capture_mouse = true;
    config.aim_source = Quarrow::Input::MotionSource::Automatic;
    config.free_camera_source = Quarrow::Input::MotionSource::Automatic;
    config.trigger_dead_zone_percent = 20;
    // The remainders keep the values in range and let several actions share an input. Action 24,
    // for example, gets keys 40 and 48, mouse button 4 and controller button 7.
    for (std::size_t i = 0; i < config.bindings.size(); ++i) {
        config.bindings[i] = {static_cast<KeyboardKey>(16 + i), static_cast<KeyboardKey>(44 + i % 10),
                              static_cast<MouseButton>(i % 5), static_cast<GamepadButton>(i % 17)};
    }
    return config;
}

void BM_PollNativeA32Input(benchmark::State& state) {
    // The final 0 keeps a driver already chosen in the environment. This has to precede SDL's
    // start-up to have an effect.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    // A negative device means that attaching failed; the open is then skipped and both failures
    // take the same exit below.
    SDL_GameController* controller = device >= 0 ? SDL_GameControllerOpen(device) : nullptr;
    if (controller == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return;
    }
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(controller), SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(controller), SDL_CONTROLLER_AXIS_LEFTX, 20000);
    SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(controller), SDL_CONTROLLER_AXIS_RIGHTY, -12000);
    // Values set on a virtual joystick take effect only at the next update, so without this call
    // the controller would still read as idle. The left stick then stands at about 0.61 of its
    // range and the right one at about -0.37.
    SDL_GameControllerUpdate();

    BenchWindow window;
    // The map is keyed by instance id, which is not the device index used for opening and
    // detaching. The window only borrows the controller pointer.
    window.controllers = {{SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), controller}};
    TavroNativeGame::NativeControlConfigRuntime runtime("", BoundConfig());
    const TavroNativeGame::NativeAimProfileTransform aim;
    TavroA32Window::NativeControlPollingState polling;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Due on even frames: with a step of 1/120 s per poll, that makes 60 refreshes per second.
        const bool refreshDue = (frame++ % 2) == 0;
        benchmark::DoNotOptimize(TavroA32Window::PollNativeA32Input(window, false, false, false, false, runtime, aim,
                                                                    1.0 / 120.0, refreshDue, polling));
    }
    state.SetItemsProcessed(state.iterations());

    // Undoes the set-up in reverse: the controller is closed before its device is detached, and
    // both happen before the subsystem quits.
    SDL_GameControllerClose(controller);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
BENCHMARK(BM_PollNativeA32Input)->Unit(benchmark::kMicrosecond);

}  // namespace
