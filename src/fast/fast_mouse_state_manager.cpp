#include "fast/fast_mouse_state_manager.h"

#include <utility>

namespace Fast {

void FastMouseStateManager::ResetCursorVisibilityTimer() {
    if (mTargetFps) {
        SetCursorVisibilityTimeTicks(mCursorVisibilityTime * mTargetFps());
    }
    MouseStateManager::ResetCursorVisibilityTimer();
}

void FastMouseStateManager::SetCursorVisibilityTime(uint32_t seconds) { mCursorVisibilityTime = seconds; }
uint32_t FastMouseStateManager::GetCursorVisibilityTime() { return mCursorVisibilityTime; }

void FastMouseStateManager::SetTargetFpsSource(std::function<uint32_t()> targetFps) {
    mTargetFps = std::move(targetFps);
}

}  // namespace Fast
