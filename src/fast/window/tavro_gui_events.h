#pragma once

#include <deque>
#include <functional>
#include <set>

#include <SDL.h>
#include <imgui.h>

#include "vorn/frontend/Frontend.h"

namespace Fast {

// ImGui 1.86 reads each key's state once per frame, so a key pressed and let go between two frames
// never happens for it (a quick Return in a field is lost). Each key changes at most once per frame:
// a second change waits, in order, for the next frame.
class TavroGuiKeyChanges {
public:
    using Deliver = std::function<void(const SDL_Event&)>;
    explicit TavroGuiKeyChanges(Deliver deliver) : deliver_(std::move(deliver)) {}

    // A key event on its way to ImGui: false when it waits for a later frame.
    bool Admit(const SDL_Event& event);
    // At the start of each GUI frame, just before ImGui's: what waited goes on, one change a key.
    void BeginFrame();

private:
    Deliver deliver_;
    std::set<SDL_Scancode> changed_;  // since ImGui last read the keys
    std::deque<SDL_Event> waiting_;
};

// What the Vulkan GUI's event filter calls outside ImGui.
struct TavroGuiEventHooks {
    // F1, the Back key or Ctrl+comma (not on repeat).
    std::function<void()> ToggleGraphicsWindow;
    // The frontend's touch; while it is active, touch-made mouse buttons are dropped.
    std::function<SondrelFrontend::TouchSample(bool consume)> SampleTouch;
    // Holds back the key changes ImGui would miss; none: every key event goes straight on.
    TavroGuiKeyChanges* KeyChanges = nullptr;
    // While a binding capture waits for its key, the window's keys are the capture's.
    bool WindowKeysHeld = false;
    // A Ctrl or GUI key held since a binding capture took a key: no modifier until let go.
    bool ModifierSpent = false;
};

// A key press (not a repeat) of F1, the Back key or Ctrl+comma: the settings window's shortcut. A
// spent modifier makes no Ctrl+comma.
bool TogglesTavroGraphicsWindow(const SDL_Event& event, bool modifierSpent = false);

// Hands a key event to ImGui's SDL2 back end, with the modifiers the event itself carries: the back end
// reads SDL's modifiers as they are when it runs, after every event of the frame (a quick Ctrl+A would
// have no Ctrl).
void ProcessTavroGuiKeyEvent(const SDL_Event& event);

// What the OpenGL renderer does not do, said once where the user looks: a "tavro_native_game: "
// line on standard output and a warning in the log.
void ReportOpenGlLimit(const char* text);

// Feeds one SDL event to ImGui as the Vulkan GUI does: F1 and F2 never reach it (nor does the settings
// shortcut act while the window's keys are held for a binding capture, or with a spent modifier), key
// events carry their own modifiers, mouse events carry
// the given cursor position, the horizontal wheel is inverted; everything else goes through ImGui's
// SDL2 back end, which must be initialised.
void ForwardTavroGuiEvent(const SDL_Event& event, ImVec2 mousePosition, const TavroGuiEventHooks& hooks);

// The interface pixel ratio of a Vulkan window: drawable width over window width within 1..4, and 1
// for a window without width.
float TavroInterfacePixelRatio(int windowWidth, int drawableWidth);

}  // namespace Fast
