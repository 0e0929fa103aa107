#pragma once

// The host input poll of one host frame (keyboard, mouse and the selected game controller mapped
// through the control configuration into a 3DS input frame), the guest input of one refresh (polled
// or scripted, START taps and routing) and whether the mouse drives the touch screen.

#include <array>
#include <cstdint>

#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/input/native_a32_polled_button_latch.h"
#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/native_control_mapping.h"
#include "tavro_native/input/top_screen_start_routing.h"
#include "tavro_native/session/records/native_control_polling_state.h"
#include "tavro_native/session/tavro_native_a32_window_input_controller.h"
#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/window/Window.h"

namespace Fast {
class Fast3dWindow;
}  // namespace Fast

namespace TavroNativeGame {
class NativeA32InputTimeline;
class NativeA32Memory;
class NativeControlConfigRuntime;
class TavroNativeUiLifecycleBridge;
}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::size_t kStartAction = 13;

// What the poll reads and sets of the window, the GUI and the framework's controllers.
class NativeA32InputWindow {
public:
    virtual ~NativeA32InputWindow() = default;
    // A set-1 scan code, 0x100 added for extended keys.
    virtual bool IsKeyDown(int key) const = 0;
    // Pressed since the last ClearPresses, even when let go again; the poll clears them.
    virtual bool WasKeyPressed(int key) const = 0;
    virtual bool GetMouseState(Vorn::MouseBtn button) = 0;
    virtual bool WasMouseButtonPressed(Vorn::MouseBtn button) const = 0;
    // The SDL buttons of that controller pressed since the last ClearPresses.
    virtual std::uint32_t ControllerButtonPresses(std::int32_t instanceId) const = 0;
    virtual void ClearPresses() = 0;
    virtual Vorn::Coords GetMousePos() = 0;
    virtual Vorn::Coords GetMouseDelta() = 0;
    virtual std::uint32_t GetWidth() = 0;
    virtual std::uint32_t GetHeight() = 0;
    virtual bool IsMouseCaptured() = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    // Whether the game has the mouse this frame and whether the controls capture it then; the window
    // adds the player's capture key and Escape.
    virtual void FollowGameMouse(bool gameHasMouse, bool controlsCapture) = 0;
    // The player gave the mouse back (Escape) and has not clicked into the game since.
    virtual bool IsMouseCaptureReleased() const = 0;
    virtual void SetCursorVisibility(bool visible) = 0;
    virtual bool GuiWantsKeyboard() const = 0;
    // An item of the interface has the keys now (a text field's typing, a widget in use).
    virtual bool GuiTakesKeys() const = 0;
    // Tab (without Ctrl) moves the focus of a focused GUI window into its first field.
    virtual bool GuiTabMovesFocus() const = 0;
    // Port 0's controllers; none without a framework context, control deck or device manager.
    virtual Quarrow::Input::SdlControllerMap ConnectedControllers() const = 0;
};

// The application window, the GUI library's keyboard capture and the framework's device manager.
class Fast3dInputWindow final : public NativeA32InputWindow {
public:
    explicit Fast3dInputWindow(Fast::Fast3dWindow& window) : window_(window) {}

    bool IsKeyDown(int key) const override;
    bool WasKeyPressed(int key) const override;
    bool GetMouseState(Vorn::MouseBtn button) override;
    bool WasMouseButtonPressed(Vorn::MouseBtn button) const override;
    std::uint32_t ControllerButtonPresses(std::int32_t instanceId) const override;
    void ClearPresses() override;
    Vorn::Coords GetMousePos() override;
    Vorn::Coords GetMouseDelta() override;
    std::uint32_t GetWidth() override;
    std::uint32_t GetHeight() override;
    bool IsMouseCaptured() override;
    void SetMouseCapture(bool capture) override;
    void FollowGameMouse(bool gameHasMouse, bool controlsCapture) override;
    bool IsMouseCaptureReleased() const override;
    void SetCursorVisibility(bool visible) override;
    bool GuiWantsKeyboard() const override;
    bool GuiTakesKeys() const override;
    bool GuiTabMovesFocus() const override;
    Quarrow::Input::SdlControllerMap ConnectedControllers() const override;

private:
    Fast::Fast3dWindow& window_;
};

// `refreshesDue`: the guest refreshes this host frame runs (0: none). A press is delivered held for at
// least the state's `tapRefreshes` refreshes. A key the interface takes (a field's typing, navigation)
// never reaches the game, nor while it stays held; START still follows its binding while a window is
// open and no field has the keyboard.
TavroNativeGame::NativeA32InputFrame PollNativeA32Input(Fast::Fast3dWindow& window, bool touchInputEnabled,
                                                        bool interfaceOwnsInput, bool topScreenUiEnabled,
                                                        bool freeCameraEnabled,
                                                        TavroNativeGame::NativeControlConfigRuntime& controls,
                                                        const TavroNativeGame::NativeAimProfileTransform& aimTransform,
                                                        double frameSeconds, std::uint32_t refreshesDue,
                                                        NativeControlPollingState& state);

// The same over any window. `hostInput`, when given, receives the host input state handed to the
// mapping.
TavroNativeGame::NativeA32InputFrame PollNativeA32Input(
    NativeA32InputWindow& window, bool touchInputEnabled, bool interfaceOwnsInput, bool topScreenUiEnabled,
    bool freeCameraEnabled, TavroNativeGame::NativeControlConfigRuntime& controls,
    const TavroNativeGame::NativeAimProfileTransform& aimTransform, double frameSeconds, std::uint32_t refreshesDue,
    NativeControlPollingState& state,
    const Quarrow::Input::SdlControllerFeatures& features = Quarrow::Input::SystemSdlControllerFeatures(),
    TavroNativeGame::NativeControlHostInputState* hostInput = nullptr);

// The frame the guest sees this refresh: an enabled timeline replaces the polled input (the polled
// quit request stays); otherwise an armed START latch forces a press for `tapRefreshes` refreshes. Then
// START routing.
TavroNativeGame::NativeA32InputFrame ResolveNativeA32GuestInput(
    const TavroNativeGame::NativeA32InputFrame& polled, const TavroNativeGame::NativeA32InputTimeline& timeline,
    std::uint32_t refreshIndex, std::uint32_t timelineFrame, bool touchInputEnabled, bool gameplayEntry,
    bool topScreenUiEnabled, TavroNativeGame::NativeA32PolledButtonLatch& startLatch,
    TavroNativeGame::TopScreenStartRoutingState& startRouting, std::uint32_t tapRefreshes = 1);

// Whether the mouse drives the touch screen this frame.
bool ResolveNativeA32TouchInputEnabled(TavroNativeGame::NativeA32Memory& memory,
                                       const TavroNativeGame::TavroNativeUiLifecycleBridge& bridge,
                                       bool topScreenUiEnabled);

}  // namespace TavroA32Window
