#pragma once

#include <cstdint>

#include "vorn/window/MouseStateManager.h"

namespace Fast {

// Measures the cursor-hiding delay in seconds, turned into frames with the application window's
// target frame rate at every timer reset; until the framework window is the application window, the
// frame count stays as it is (180 at first).
class FastMouseStateManager : public Vorn::MouseStateManager {
public:
    FastMouseStateManager() = default;
    ~FastMouseStateManager() override = default;

    void ResetCursorVisibilityTimer() override;
    // The mouse-capture key: the application window's toggle, which keeps the game's capture with the
    // key's wish and Escape's release; a plain toggle until the framework window is the application
    // window.
    void ToggleMouseCaptureOverride() override;

    void SetCursorVisibilityTime(uint32_t seconds);
    uint32_t GetCursorVisibilityTime();

private:
    uint32_t mCursorVisibilityTime = 3;
};

}  // namespace Fast
