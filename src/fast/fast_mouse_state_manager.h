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

    void SetCursorVisibilityTime(uint32_t seconds);
    uint32_t GetCursorVisibilityTime();

private:
    uint32_t mCursorVisibilityTime = 3;
};

}  // namespace Fast
