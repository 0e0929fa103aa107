#pragma once

#include <cstdint>
#include <functional>

#include "vorn/window/MouseStateManager.h"

namespace Fast {

// Measures the cursor-hiding delay in seconds, turned into frames with the application window's
// target frame rate at every timer reset.
class FastMouseStateManager : public Vorn::MouseStateManager {
public:
    FastMouseStateManager() = default;
    ~FastMouseStateManager() override = default;

    void ResetCursorVisibilityTimer() override;

    void SetCursorVisibilityTime(uint32_t seconds);
    uint32_t GetCursorVisibilityTime();
    // The application window installs its target frame rate here; until it does, the frame count
    // stays as it is (180 at first).
    void SetTargetFpsSource(std::function<uint32_t()> targetFps);

private:
    uint32_t mCursorVisibilityTime = 3;
    std::function<uint32_t()> mTargetFps;
};

}  // namespace Fast
