/*
 * Forwards window, mouse and key queries to the wrapped window, and answers the GUI questions from
 * Dear ImGui's current state. Nothing is cached here, so each answer holds for the moment of the
 * call.
 */
#include <imgui.h>

#include "fast/window/fast3d_window.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace TavroA32Window {

bool Fast3dInputWindow::IsKeyDown(int key) const { return window_.IsKeyDown(key); }
bool Fast3dInputWindow::WasKeyPressed(int key) const { return window_.WasKeyPressed(key); }
bool Fast3dInputWindow::GetMouseState(Vorn::MouseBtn button) { return window_.GetMouseState(button); }
bool Fast3dInputWindow::WasMouseButtonPressed(Vorn::MouseBtn button) const {
    return window_.WasMouseButtonPressed(button);
}
std::uint32_t Fast3dInputWindow::ControllerButtonPresses(std::int32_t instanceId) const {
    return window_.ControllerButtonPresses(instanceId);
}
void Fast3dInputWindow::ClearPresses() { window_.ClearPresses(); }
Vorn::Coords Fast3dInputWindow::GetMousePos() { return window_.GetMousePos(); }
Vorn::Coords Fast3dInputWindow::GetMouseDelta() { return window_.GetMouseDelta(); }
std::uint32_t Fast3dInputWindow::GetWidth() { return window_.GetWidth(); }
std::uint32_t Fast3dInputWindow::GetHeight() { return window_.GetHeight(); }
bool Fast3dInputWindow::IsMouseCaptured() { return window_.IsMouseCaptured(); }
void Fast3dInputWindow::SetMouseCapture(bool capture) { window_.SetMouseCapture(capture); }
bool Fast3dInputWindow::IsMouseCaptureReleased() const { return window_.IsMouseCaptureReleased(); }
void Fast3dInputWindow::FollowGameMouse(bool gameHasMouse, bool controlsCapture) {
    window_.FollowGameMouse(gameHasMouse, controlsCapture);
}
void Fast3dInputWindow::SetCursorVisibility(bool visible) { window_.SetCursorVisibility(visible); }

bool Fast3dInputWindow::GuiWantsKeyboard() const {
    // Before the GUI exists nothing can want the keyboard.
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureKeyboard;
}

// Narrower than GuiWantsKeyboard: it needs an item in use, such as a held button or an edited text
// field, or a request for text input. The context test comes first because ImGui's state cannot be
// read without one.
bool Fast3dInputWindow::GuiTakesKeys() const {
    return ImGui::GetCurrentContext() != nullptr && (ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput);
}

// Ctrl+Tab is ImGui's window switching rather than a move between items, so a held Ctrl answers
// false.
bool Fast3dInputWindow::GuiTabMovesFocus() const {
    return ImGui::GetCurrentContext() != nullptr && !ImGui::GetIO().KeyCtrl &&
           ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow);
}

// Walks from the context to the control deck to the device manager, and gives an empty map when a
// link is missing, so callers see "no controllers" rather than an error. Only port 0 is asked. The
// shared pointers keep the deck and the manager alive until the map is returned.
Quarrow::Input::SdlControllerMap Fast3dInputWindow::ConnectedControllers() const {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (context == nullptr) return {};
    const std::shared_ptr<Vorn::ControlDeck> deck = context->GetControlDeck();
    if (deck == nullptr) return {};
    const std::shared_ptr<Vorn::ConnectedPhysicalDeviceManager> manager = deck->GetConnectedPhysicalDeviceManager();
    if (manager == nullptr) return {};
    return manager->GetConnectedSDLGamepadsForPort(0);
}

}  // namespace TavroA32Window
