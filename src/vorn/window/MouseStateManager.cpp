/*
 * Decides when the window captures the mouse and when an idle cursor disappears. The tick at the
 * start of a frame compares the mouse position with the last one seen: movement shows the cursor
 * and restarts a countdown, stillness runs it down until the cursor is hidden. Capture is decided
 * separately, from the GUI's visibility and two stored flags, and the countdown pauses while the
 * mouse is captured.
 */
#include "vorn/window/MouseStateManager.h"

#include "vorn/Context.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

namespace {
// Shared by every manager: there is one mouse.
Coords gPreviousMousePos{0, 0};
}  // namespace

void MouseStateManager::StartFrame() { CursorVisibilityTimeoutTick(); }

bool MouseStateManager::ShouldAutoCaptureMouse() { return mAutoCaptureMouse; }
void MouseStateManager::SetAutoCaptureMouse(bool capture) { mAutoCaptureMouse = capture; }
bool MouseStateManager::ShouldForceCursorVisibility() { return mForceCursorVisibility; }
void MouseStateManager::SetForceCursorVisibility(bool visible) { mForceCursorVisibility = visible; }

void MouseStateManager::ToggleMouseCaptureOverride() {
    const auto window = Context::GetRawInstance()->GetWindow();
    window->SetMouseCapture(!window->IsMouseCaptured());
}

// The auto-capture flag counts only while no menu, menu bar or GUI window shows and the cursor is
// not forced visible; otherwise the mouse is released and the countdown starts afresh.
void MouseStateManager::UpdateMouseCapture() {
    const auto window = Context::GetRawInstance()->GetWindow();
    const auto gui = window->GetGui();
    const bool gameHasInput =
        !ShouldForceCursorVisibility() && !gui->GetMenuOrMenubarVisible() && !gui->GetAnyGuiWindowVisible();
    if (gameHasInput) {
        window->SetMouseCapture(ShouldAutoCaptureMouse());
        return;
    }
    window->SetMouseCapture(false);
    ResetCursorVisibilityTimer();
}

void MouseStateManager::ResetCursorVisibilityTimer() { mCursorVisibilityCountdown = mCursorVisibilityTicks; }

void MouseStateManager::CursorVisibilityTimeoutTick() {
    const auto window = Context::GetRawInstance()->GetWindow();
    if (ShouldForceCursorVisibility() || window->IsMouseCaptured()) {
        return;
    }
    const Coords pos = window->GetMousePos();
    const bool moved = pos.x != gPreviousMousePos.x || pos.y != gPreviousMousePos.y;
    gPreviousMousePos = pos;
    if (moved) {
        window->SetCursorVisibility(true);
        ResetCursorVisibilityTimer();
        return;
    }
    // The sentinel stops the hide call from repeating on each still frame. With 2 ticks, two still
    // frames count 2 to 1 to 0 and the third hides the cursor.
    if (mCursorVisibilityCountdown == kCursorHidden) {
        return;
    }
    if (mCursorVisibilityCountdown != 0) {
        --mCursorVisibilityCountdown;
        return;
    }
    window->SetCursorVisibility(false);
    mCursorVisibilityCountdown = kCursorHidden;
}

void MouseStateManager::SetCursorVisibilityTimeTicks(uint32_t ticks) { mCursorVisibilityTicks = ticks; }
uint32_t MouseStateManager::GetCursorVisibilityTimeTicks() { return mCursorVisibilityTicks; }

}  // namespace Vorn
