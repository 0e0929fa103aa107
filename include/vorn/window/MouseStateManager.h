#pragma once

#include <cstdint>

namespace Vorn {

// Hides the cursor after the mouse has been still for a while and decides whether the window
// captures the mouse while the game has the input. Acts on the context's window.
class MouseStateManager {
public:
    MouseStateManager() = default;
    virtual ~MouseStateManager() = default;

    virtual void StartFrame();
    virtual bool ShouldAutoCaptureMouse();
    virtual void SetAutoCaptureMouse(bool capture);
    virtual bool ShouldForceCursorVisibility();
    virtual void SetForceCursorVisibility(bool visible);
    virtual void ToggleMouseCaptureOverride();
    virtual void UpdateMouseCapture();
    virtual void ResetCursorVisibilityTimer();

    void CursorVisibilityTimeoutTick();
    void SetCursorVisibilityTimeTicks(uint32_t ticks);
    uint32_t GetCursorVisibilityTimeTicks();

private:
    static constexpr uint32_t kCursorHidden = 0xFFFFFFFF;

    bool mAutoCaptureMouse = false;
    bool mForceCursorVisibility = false;
    uint32_t mCursorVisibilityTicks = 180;
    uint32_t mCursorVisibilityCountdown = 180;
};

}  // namespace Vorn
