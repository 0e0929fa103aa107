/*
 * Carries SDL events to ImGui and picks out the settings shortcut on the way. A key event is first
 * tested as a shortcut, then may be held back by the key change queue, and finally goes to the
 * back end with its own modifiers. Held events skip the first step when they are released, so a
 * shortcut fires once, when its event arrives.
 */
#include "fast/window/tavro_gui_events.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <spdlog/spdlog.h>

#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast {

namespace {

// Ctrl or GUI on either side.
constexpr Uint16 kShortcutModifiers = 0x0CC0;

}  // namespace

namespace {

// A repeat leaves the key's state as it was, so it does not count as a change. The type is tested
// first because the key fields are valid only for key events.
bool IsRepeat(const SDL_Event& event) { return event.type == SDL_KEYDOWN && event.key.repeat != 0; }

}  // namespace

bool TavroGuiKeyChanges::Admit(const SDL_Event& event) {
    const SDL_Scancode scancode = event.key.keysym.scancode;
    const bool waits = std::any_of(waiting_.begin(), waiting_.end(), [scancode](const SDL_Event& queued) {
        return queued.key.keysym.scancode == scancode;
    });
    // Once one event of a key waits, later ones of that key must wait too, repeats included, or
    // they would overtake it.
    if (!waits && (IsRepeat(event) || !changed_.contains(scancode))) {
        if (!IsRepeat(event)) changed_.insert(scancode);
        return true;
    }
    waiting_.push_back(event);
    return false;
}

// Return pressed and released before frame 1: the press went on at once and marked the key, so the
// release stays queued through this call and is delivered by the call of frame 2. Order is kept
// per key, not between keys. The deliver callback must not call Admit, which could grow the queue
// while it is being walked.
void TavroGuiKeyChanges::BeginFrame() {
    std::set<SDL_Scancode> kept;
    std::deque<SDL_Event> still;
    for (const SDL_Event& event : waiting_) {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (kept.contains(scancode) || (!IsRepeat(event) && changed_.contains(scancode))) {
            kept.insert(scancode);
            still.push_back(event);
            continue;
        }
        deliver_(event);
        if (!IsRepeat(event)) changed_.insert(scancode);
    }
    waiting_ = std::move(still);
    // ImGui reads them now.
    changed_.clear();
}

bool TogglesTavroGraphicsWindow(const SDL_Event& event, bool modifierSpent) {
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return false;
    const SDL_Scancode scancode = event.key.keysym.scancode;
    // F1 and Back work with any modifiers; a spent modifier blocks only the comma.
    return scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_AC_BACK ||
           (scancode == SDL_SCANCODE_COMMA && !modifierSpent && (event.key.keysym.mod & kShortcutModifiers) != 0);
}

void ProcessTavroGuiKeyEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    // Set after the back end has run, since its own modifier values would otherwise replace these.
    ImGuiIO& io = ImGui::GetIO();
    const Uint16 mod = event.key.keysym.mod;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

void ReportOpenGlLimit(const char* text) {
    std::printf("tavro_native_game: %s\n", text);
    // Flushed so that the line appears at once even when output is buffered, as into a pipe.
    std::fflush(stdout);
    SPDLOG_WARN("{}", text);
}

void ForwardTavroGuiEvent(const SDL_Event& event, ImVec2 mousePosition, const TavroGuiEventHooks& hooks) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (TogglesTavroGraphicsWindow(event, hooks.ModifierSpent) && hooks.ToggleGraphicsWindow &&
                !hooks.WindowKeysHeld) {
                hooks.ToggleGraphicsWindow();
            }
            const SDL_Scancode scancode = event.key.keysym.scancode;
            // Dropped on press and release alike, even when the toggle was withheld. Back and
            // comma go on to ImGui after toggling.
            if (scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_F2) return;
            if (hooks.KeyChanges != nullptr && !hooks.KeyChanges->Admit(event)) return;
            ProcessTavroGuiKeyEvent(event);
            return;
        }
        case SDL_MOUSEMOTION:
            Vorn::ImGuiCompat::AddMousePosEvent(mousePosition.x, mousePosition.y);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID && hooks.SampleTouch && hooks.SampleTouch(false).Active) return;
            // Keeps the table index below within its five entries: SDL's middle button, 2, reads
            // index 1 and gives ImGui's 2.
            if (event.button.button < 1 || event.button.button > 5) return;
            // SDL numbers left, middle, right, then the side buttons; ImGui left, right, middle.
            static constexpr std::array<int, 5> kImGuiButton{0, 2, 1, 3, 4};
            // The position goes first, so that the click lands where the cursor is now.
            Vorn::ImGuiCompat::AddMousePosEvent(mousePosition.x, mousePosition.y);
            Vorn::ImGuiCompat::AddMouseButtonEvent(kImGuiButton[event.button.button - 1],
                                                   event.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_MOUSEWHEEL:
            Vorn::ImGuiCompat::AddMouseWheelEvent(-event.wheel.preciseX, event.wheel.preciseY);
            return;
        default:
            ImGui_ImplSDL2_ProcessEvent(&event);
            return;
    }
}

float TavroInterfacePixelRatio(int windowWidth, int drawableWidth) {
    if (windowWidth <= 0) return 1.0f;
    // A drawable 2880 wide in a 1440 window gives 2; one narrower than its window still gives 1.
    return std::clamp(static_cast<float>(drawableWidth) / static_cast<float>(windowWidth), 1.0f, 4.0f);
}

}  // namespace Fast
