#pragma once

#include <cstdint>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>

// The input calls of ImGui's later API that the framework uses, on top of the installed 1.86:
// the named keys (numbered 512 up to 666 as there) read from 1.86's key state, the gamepad read
// from SDL's game controller (1.86 has no gamepad keys), and the mouse-event calls.
namespace Vorn::ImGuiCompat {

enum class NamedKey : int32_t {
    None = 0,
    Tab = 512,
    LeftArrow, RightArrow, UpArrow, DownArrow, PageUp, PageDown, Home, End, Insert, Delete, Backspace, Space,
    Enter, Escape,
    LeftCtrl, LeftShift, LeftAlt, LeftSuper, RightCtrl, RightShift, RightAlt, RightSuper, Menu,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Apostrophe, Comma, Minus, Period, Slash, Semicolon, Equal, LeftBracket, Backslash, RightBracket, GraveAccent,
    CapsLock, ScrollLock, NumLock, PrintScreen, Pause,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter, KeypadEqual,
    AppBack, AppForward,
    GamepadStart, GamepadBack,
    GamepadFaceLeft, GamepadFaceRight, GamepadFaceUp, GamepadFaceDown,
    GamepadDpadLeft, GamepadDpadRight, GamepadDpadUp, GamepadDpadDown,
    GamepadL1, GamepadR1, GamepadL2, GamepadR2, GamepadL3, GamepadR3,
    GamepadLStickLeft, GamepadLStickRight, GamepadLStickUp, GamepadLStickDown,
    GamepadRStickLeft, GamepadRStickRight, GamepadRStickUp, GamepadRStickDown,
    MouseLeft, MouseRight, MouseMiddle, MouseX1, MouseX2, MouseWheelX, MouseWheelY,
    ModCtrl, ModShift, ModAlt, ModSuper,
    // One past the last named key.
    End_,
};

constexpr int32_t kFirstNamedKey = static_cast<int32_t>(NamedKey::Tab);
constexpr int32_t kNamedKeyEnd = static_cast<int32_t>(NamedKey::End_);

// ImGui's name of the key ("Tab", "GamepadBack", "ModCtrl"); "Unknown" outside the named keys.
const char* GetKeyName(NamedKey key);

// Keyboard keys read 1.86's key array, indexed by SDL scancode as the SDL back end fills it; the
// modifier keys are down while either side is; the mouse keys read the mouse buttons.
bool IsKeyDown(NamedKey key);
// True on the frame the key went down and, with repeat, at ImGui's key-repeat rate while held.
bool IsKeyPressed(NamedKey key, bool repeat = true);

// Samples the gamepad keys and lets the mouse events of the last frame take effect; call once per
// frame right before ImGui::NewFrame.
void NewFrame();
// Releases the game controller the gamepad keys read; call before SDL is shut down.
void Shutdown();

// Manual gamepad mode: from now on the gamepad keys and ImGui's gamepad navigation read exactly these
// controllers (a button is down while any of them holds it; an empty list means no gamepad). The
// caller keeps the controllers open; Shutdown leaves manual mode.
void SetManualGamepads(const std::vector<SDL_GameController*>& controllers);

// The mouse events of ImGui's later API. A button pressed and released between two frames is
// still seen pressed for one frame.
void AddMousePosEvent(float x, float y);
void AddMouseButtonEvent(int button, bool down);
void AddMouseWheelEvent(float x, float y);

// A horizontal separator with a text in it, as the later API draws it: the label (taken as it is,
// never as a format; "##" hides the rest) a little in from the left, a bar on each side of it.
void SeparatorText(const char* label);

}  // namespace Vorn::ImGuiCompat
