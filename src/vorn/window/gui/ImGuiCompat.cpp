#include <algorithm>
#include <array>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "vorn/window/gui/ImGuiCompat.h"

namespace Vorn::ImGuiCompat {

namespace {

constexpr std::size_t kNamedKeyCount = kNamedKeyEnd - kFirstNamedKey;

constexpr std::array<const char*, kNamedKeyCount> kKeyNames = {
    "Tab", "LeftArrow", "RightArrow", "UpArrow", "DownArrow", "PageUp", "PageDown", "Home", "End", "Insert", "Delete",
    "Backspace", "Space", "Enter", "Escape", "LeftCtrl", "LeftShift", "LeftAlt", "LeftSuper", "RightCtrl",
    "RightShift", "RightAlt", "RightSuper", "Menu", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C",
    "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
    "F18", "F19", "F20", "F21", "F22", "F23", "F24", "Apostrophe", "Comma", "Minus", "Period", "Slash", "Semicolon",
    "Equal", "LeftBracket", "Backslash", "RightBracket", "GraveAccent", "CapsLock", "ScrollLock", "NumLock",
    "PrintScreen", "Pause", "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7",
    "Keypad8", "Keypad9", "KeypadDecimal", "KeypadDivide", "KeypadMultiply", "KeypadSubtract", "KeypadAdd",
    "KeypadEnter", "KeypadEqual", "AppBack", "AppForward", "GamepadStart", "GamepadBack", "GamepadFaceLeft",
    "GamepadFaceRight", "GamepadFaceUp", "GamepadFaceDown", "GamepadDpadLeft", "GamepadDpadRight", "GamepadDpadUp",
    "GamepadDpadDown", "GamepadL1", "GamepadR1", "GamepadL2", "GamepadR2", "GamepadL3", "GamepadR3",
    "GamepadLStickLeft", "GamepadLStickRight", "GamepadLStickUp", "GamepadLStickDown", "GamepadRStickLeft",
    "GamepadRStickRight", "GamepadRStickUp", "GamepadRStickDown", "MouseLeft", "MouseRight", "MouseMiddle",
    "MouseX1", "MouseX2", "MouseWheelX", "MouseWheelY", "ModCtrl", "ModShift", "ModAlt", "ModSuper",
};

constexpr int32_t Index(NamedKey key) { return static_cast<int32_t>(key) - kFirstNamedKey; }
constexpr bool IsNamed(NamedKey key) { return Index(key) >= 0 && Index(key) < static_cast<int32_t>(kNamedKeyCount); }

// SDL scancodes of the keyboard keys Tab .. AppForward, in key order.
constexpr std::array<SDL_Scancode, Index(NamedKey::AppForward) + 1> kScancodes = {
    SDL_SCANCODE_TAB, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
    SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_HOME, SDL_SCANCODE_END, SDL_SCANCODE_INSERT,
    SDL_SCANCODE_DELETE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE,
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION,
    SDL_SCANCODE_0, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6,
    SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9,
    SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_F, SDL_SCANCODE_G,
    SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_M, SDL_SCANCODE_N,
    SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_Q, SDL_SCANCODE_R, SDL_SCANCODE_S, SDL_SCANCODE_T, SDL_SCANCODE_U,
    SDL_SCANCODE_V, SDL_SCANCODE_W, SDL_SCANCODE_X, SDL_SCANCODE_Y, SDL_SCANCODE_Z,
    SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5, SDL_SCANCODE_F6,
    SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12,
    SDL_SCANCODE_F13, SDL_SCANCODE_F14, SDL_SCANCODE_F15, SDL_SCANCODE_F16, SDL_SCANCODE_F17, SDL_SCANCODE_F18,
    SDL_SCANCODE_F19, SDL_SCANCODE_F20, SDL_SCANCODE_F21, SDL_SCANCODE_F22, SDL_SCANCODE_F23, SDL_SCANCODE_F24,
    SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_COMMA, SDL_SCANCODE_MINUS, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH,
    SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_EQUALS, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_GRAVE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_SCROLLLOCK,
    SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE,
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_PLUS,
    SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_AC_BACK, SDL_SCANCODE_AC_FORWARD,
};

// A gamepad key: a controller button, or an axis pushed past the dead zone in one direction.
struct GamepadSource {
    int button;  // SDL_CONTROLLER_BUTTON_INVALID for an axis
    SDL_GameControllerAxis axis;
    int direction;
};

constexpr int kFirstGamepadKey = Index(NamedKey::GamepadStart);
constexpr std::size_t kGamepadKeyCount = Index(NamedKey::GamepadRStickDown) - kFirstGamepadKey + 1;
// The stick and trigger travel that counts as a press, of 32767.
constexpr Sint16 kAxisDeadZone = 8000;

constexpr GamepadSource Button(SDL_GameControllerButton button) {
    return {button, SDL_CONTROLLER_AXIS_INVALID, 0};
}
constexpr GamepadSource Axis(SDL_GameControllerAxis axis, int direction) {
    return {SDL_CONTROLLER_BUTTON_INVALID, axis, direction};
}

// Face keys by position: SDL's A is the bottom button, B the right one, X the left, Y the top.
constexpr std::array<GamepadSource, kGamepadKeyCount> kGamepadSources = {
    Button(SDL_CONTROLLER_BUTTON_START), Button(SDL_CONTROLLER_BUTTON_BACK),
    Button(SDL_CONTROLLER_BUTTON_X), Button(SDL_CONTROLLER_BUTTON_B),
    Button(SDL_CONTROLLER_BUTTON_Y), Button(SDL_CONTROLLER_BUTTON_A),
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP), Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
    Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1), Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1),
    Button(SDL_CONTROLLER_BUTTON_LEFTSTICK), Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK),
    Axis(SDL_CONTROLLER_AXIS_LEFTX, -1), Axis(SDL_CONTROLLER_AXIS_LEFTX, 1),
    Axis(SDL_CONTROLLER_AXIS_LEFTY, -1), Axis(SDL_CONTROLLER_AXIS_LEFTY, 1),
    Axis(SDL_CONTROLLER_AXIS_RIGHTX, -1), Axis(SDL_CONTROLLER_AXIS_RIGHTX, 1),
    Axis(SDL_CONTROLLER_AXIS_RIGHTY, -1), Axis(SDL_CONTROLLER_AXIS_RIGHTY, 1),
};

// How long each gamepad key has been down, as ImGui keeps it for keyboard keys: -1 while up.
std::array<float, kGamepadKeyCount> gGamepadDurations = [] {
    std::array<float, kGamepadKeyCount> durations{};
    durations.fill(-1.0f);
    return durations;
}();
SDL_GameController* gController = nullptr;
bool gManualGamepads = false;
std::vector<SDL_GameController*> gManualControllers;

// The first attached game controller, opened on first use and kept until it goes away.
SDL_GameController* Controller() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        // Shutting the subsystem down closed every controller.
        gController = nullptr;
        return nullptr;
    }
    if (gController != nullptr && !SDL_GameControllerGetAttached(gController)) {
        SDL_GameControllerClose(gController);
        gController = nullptr;
    }
    for (int device = 0; gController == nullptr && device < SDL_NumJoysticks(); ++device) {
        if (SDL_IsGameController(device)) {
            gController = SDL_GameControllerOpen(device);
        }
    }
    return gController;
}

bool GamepadKeyDown(SDL_GameController* controller, const GamepadSource& source) {
    if (source.button != SDL_CONTROLLER_BUTTON_INVALID) {
        return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(source.button)) != 0;
    }
    const Sint16 value = SDL_GameControllerGetAxis(controller, source.axis);
    return source.direction > 0 ? value > kAxisDeadZone : value < -kAxisDeadZone;
}

float ScancodeDuration(SDL_Scancode scancode) { return ImGui::GetIO().KeysDownDuration[scancode]; }

// -1 while the key is up, else how long it has been down.
float DownDuration(NamedKey key) {
    if (!IsNamed(key)) {
        return -1.0f;
    }
    const int32_t index = Index(key);
    if (key <= NamedKey::AppForward) {
        return ScancodeDuration(kScancodes[index]);
    }
    if (key <= NamedKey::GamepadRStickDown) {
        return gGamepadDurations[index - kFirstGamepadKey];
    }
    if (key <= NamedKey::MouseX2) {
        return ImGui::GetIO().MouseDownDuration[index - Index(NamedKey::MouseLeft)];
    }
    // A modifier has been down as long as the side held longer.
    switch (key) {
        case NamedKey::ModCtrl:
            return std::max(ScancodeDuration(SDL_SCANCODE_LCTRL), ScancodeDuration(SDL_SCANCODE_RCTRL));
        case NamedKey::ModShift:
            return std::max(ScancodeDuration(SDL_SCANCODE_LSHIFT), ScancodeDuration(SDL_SCANCODE_RSHIFT));
        case NamedKey::ModAlt:
            return std::max(ScancodeDuration(SDL_SCANCODE_LALT), ScancodeDuration(SDL_SCANCODE_RALT));
        case NamedKey::ModSuper:
            return std::max(ScancodeDuration(SDL_SCANCODE_LGUI), ScancodeDuration(SDL_SCANCODE_RGUI));
        default:
            // The wheel is an amount, never a held key.
            return -1.0f;
    }
}

bool AnyManualGamepadKeyDown(const GamepadSource& source) {
    for (SDL_GameController* controller : gManualControllers) {
        if (GamepadKeyDown(controller, source)) return true;
    }
    return false;
}

bool GamepadKeyDownNow(SDL_GameController* controller, const GamepadSource& source) {
    if (gManualGamepads) return AnyManualGamepadKeyDown(source);
    return controller != nullptr && GamepadKeyDown(controller, source);
}

// ImGui 1.86 navigates with io.NavInputs, which its SDL2 back end fills from the first controller;
// manual mode fills them from the handed-over controllers instead, with the back end's mapping.
void UpdateManualNavInputs() {
    ImGuiIO& io = ImGui::GetIO();
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) == 0) return;
    if (gManualControllers.empty()) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    const auto button = [&](ImGuiNavInput input, SDL_GameControllerButton source) {
        if (AnyManualGamepadKeyDown(Button(source))) io.NavInputs[input] = 1.0f;
    };
    button(ImGuiNavInput_Activate, SDL_CONTROLLER_BUTTON_A);
    button(ImGuiNavInput_Cancel, SDL_CONTROLLER_BUTTON_B);
    button(ImGuiNavInput_Menu, SDL_CONTROLLER_BUTTON_X);
    button(ImGuiNavInput_Input, SDL_CONTROLLER_BUTTON_Y);
    button(ImGuiNavInput_DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    button(ImGuiNavInput_DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    button(ImGuiNavInput_DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP);
    button(ImGuiNavInput_DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    button(ImGuiNavInput_FocusPrev, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_FocusNext, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    button(ImGuiNavInput_TweakSlow, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_TweakFast, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    const auto stick = [&](ImGuiNavInput input, SDL_GameControllerAxis axis, int direction) {
        for (SDL_GameController* controller : gManualControllers) {
            const float travel = static_cast<float>(direction * SDL_GameControllerGetAxis(controller, axis) - kAxisDeadZone) /
                                 static_cast<float>(32767 - kAxisDeadZone);
            io.NavInputs[input] = std::max(io.NavInputs[input], std::min(travel, 1.0f));
        }
    };
    stick(ImGuiNavInput_LStickLeft, SDL_CONTROLLER_AXIS_LEFTX, -1);
    stick(ImGuiNavInput_LStickRight, SDL_CONTROLLER_AXIS_LEFTX, 1);
    stick(ImGuiNavInput_LStickUp, SDL_CONTROLLER_AXIS_LEFTY, -1);
    stick(ImGuiNavInput_LStickDown, SDL_CONTROLLER_AXIS_LEFTY, 1);
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

void SampleGamepad() {
    SDL_GameController* controller = gManualGamepads ? nullptr : Controller();
    const float dt = ImGui::GetIO().DeltaTime;
    for (std::size_t i = 0; i < kGamepadKeyCount; ++i) {
        float& duration = gGamepadDurations[i];
        if (GamepadKeyDownNow(controller, kGamepadSources[i])) {
            duration = duration < 0.0f ? 0.0f : duration + dt;
        } else {
            duration = -1.0f;
        }
    }
}

// Per mouse button: pressed since the last frame began, and a release held back for a frame.
std::array<bool, 5> gPressedSinceFrame{};
std::array<bool, 5> gReleaseNextFrame{};

void ApplyHeldBackReleases() {
    ImGuiIO& io = ImGui::GetIO();
    for (std::size_t button = 0; button < gPressedSinceFrame.size(); ++button) {
        // A release that came with its press waits one frame, so the press is seen.
        if (gReleaseNextFrame[button] && !gPressedSinceFrame[button]) {
            io.MouseDown[button] = false;
            gReleaseNextFrame[button] = false;
        }
        gPressedSinceFrame[button] = false;
    }
}

}  // namespace

const char* GetKeyName(NamedKey key) { return IsNamed(key) ? kKeyNames[Index(key)] : "Unknown"; }

bool IsKeyDown(NamedKey key) { return DownDuration(key) >= 0.0f; }

bool IsKeyPressed(NamedKey key, bool repeat) {
    const float t = DownDuration(key);
    if (t == 0.0f) {
        return true;
    }
    const ImGuiIO& io = ImGui::GetIO();
    return repeat && t > io.KeyRepeatDelay &&
           ImGui::CalcTypematicRepeatAmount(t - io.DeltaTime, t, io.KeyRepeatDelay, io.KeyRepeatRate) > 0;
}

void NewFrame() {
    SampleGamepad();
    if (gManualGamepads) UpdateManualNavInputs();
    ApplyHeldBackReleases();
}

void SetManualGamepads(const std::vector<SDL_GameController*>& controllers) {
    gManualGamepads = true;
    gManualControllers = controllers;
}

void Shutdown() {
    if (gController != nullptr && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        SDL_GameControllerClose(gController);
    }
    gController = nullptr;
    gManualGamepads = false;
    gManualControllers.clear();
    gGamepadDurations.fill(-1.0f);
    gPressedSinceFrame.fill(false);
    gReleaseNextFrame.fill(false);
}

void AddMousePosEvent(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }

void AddMouseButtonEvent(int button, bool down) {
    if (button < 0 || button >= static_cast<int>(gPressedSinceFrame.size())) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    if (down) {
        io.MouseDown[button] = true;
        gPressedSinceFrame[button] = true;
        gReleaseNextFrame[button] = false;
    } else if (gPressedSinceFrame[button]) {
        gReleaseNextFrame[button] = true;
    } else {
        io.MouseDown[button] = false;
    }
}

void AddMouseWheelEvent(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheelH += x;
    io.MouseWheel += y;
}

}  // namespace Vorn::ImGuiCompat
