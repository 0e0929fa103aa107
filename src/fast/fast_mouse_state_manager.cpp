/*
 * Adapts the base mouse manager to the Fast3D window: the hiding delay is converted from seconds
 * to frames, and the capture key goes to the window. Both paths look the window up on each call
 * and fall back to the base behaviour when it is absent.
 */
#include "fast/fast_mouse_state_manager.h"

#include <algorithm>
#include <memory>

#include "fast/window/fast3d_window.h"
#include "vorn/Context.h"

namespace Fast {

void FastMouseStateManager::ResetCursorVisibilityTimer() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    // Until the application window is the framework's window, the frame count stays as it is.
    if (const auto window = context ? std::dynamic_pointer_cast<Fast3dWindow>(context->GetWindow()) : nullptr) {
        // A negative target rate becomes 0 before the unsigned cast, which would otherwise give a
        // huge count. At 60 fps the default 3 seconds become 180 frames.
        const auto fps = static_cast<uint32_t>(std::max(window->GetTargetFps(), 0));
        SetCursorVisibilityTimeTicks(mCursorVisibilityTime * fps);
    }
    MouseStateManager::ResetCursorVisibilityTimer();
}

void FastMouseStateManager::ToggleMouseCaptureOverride() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (const auto window = context ? std::dynamic_pointer_cast<Fast3dWindow>(context->GetWindow()) : nullptr) {
        window->ToggleMouseCaptureByKey();
        // Returning here keeps the base toggle from acting on the same key press.
        return;
    }
    MouseStateManager::ToggleMouseCaptureOverride();
}

void FastMouseStateManager::SetCursorVisibilityTime(uint32_t seconds) { mCursorVisibilityTime = seconds; }
uint32_t FastMouseStateManager::GetCursorVisibilityTime() { return mCursorVisibilityTime; }

}  // namespace Fast
