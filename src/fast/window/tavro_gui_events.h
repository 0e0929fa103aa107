#pragma once

#include <functional>

#include <imgui.h>

#include "vorn/frontend/Frontend.h"

union SDL_Event;

namespace Fast {

// What the Vulkan GUI's event filter calls outside ImGui.
struct TavroGuiEventHooks {
    // F1, the Back key or Ctrl+comma (not on repeat).
    std::function<void()> ToggleGraphicsWindow;
    // The frontend's touch; while it is active, touch-made mouse buttons are dropped.
    std::function<SondrelFrontend::TouchSample(bool consume)> SampleTouch;
};

// A key press (not a repeat) of F1, the Back key or Ctrl+comma: the settings window's shortcut.
bool TogglesTavroGraphicsWindow(const SDL_Event& event);

// What the OpenGL renderer does not do, said once where the user looks: a "tavro_native_game: "
// line on standard output and a warning in the log.
void ReportOpenGlLimit(const char* text);

// Feeds one SDL event to ImGui as the Vulkan GUI does: F1 and F2 never reach it, mouse events carry
// the given cursor position, the horizontal wheel is inverted; everything else goes through ImGui's
// SDL2 back end, which must be initialised.
void ForwardTavroGuiEvent(const SDL_Event& event, ImVec2 mousePosition, const TavroGuiEventHooks& hooks);

// The interface pixel ratio of a Vulkan window: drawable width over window width within 1..4, and 1
// for a window without width.
float TavroInterfacePixelRatio(int windowWidth, int drawableWidth);

}  // namespace Fast
