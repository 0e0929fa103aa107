#pragma once

#include <cstdint>

#include "vorn/window/Window.h"

namespace Fast {

// The operating system's window as the renderer core reaches it: opening it with an OpenGL context
// or for Vulkan, its events, fullscreen, the mouse, key names, the paced swap and the running state.
// Key codes are PC scan code set 1 make codes, 0x100 added for the extended keys; mouse buttons are
// 0 left, 1 middle, 2 right, 3 and 4 the side buttons.
class GfxWindowBackend {
public:
    virtual ~GfxWindowBackend() = default;

    // Throws std::runtime_error when the window or its graphics context cannot be made.
    virtual void Init(const char* gameName, const char* apiName, bool startFullScreen, uint32_t width,
                      uint32_t height, int32_t posX, int32_t posY) = 0;
    virtual void Close() = 0;
    virtual void SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int), void (*onAllKeysUp)()) = 0;
    virtual void SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) = 0;
    virtual void SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) = 0;
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void GetActiveWindowRefreshRate(uint32_t* rate) = 0;
    virtual void SetCursorVisibility(bool visible) = 0;
    virtual void SetMousePos(int32_t x, int32_t y) = 0;
    virtual void GetMousePos(int32_t* x, int32_t* y) = 0;
    virtual void GetMouseDelta(int32_t* dx, int32_t* dy) = 0;
    virtual void GetMouseWheel(float* x, float* y) = 0;
    virtual bool GetMouseState(uint32_t button) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    virtual bool IsMouseCaptured() = 0;
    virtual void GetDimensions(uint32_t* width, uint32_t* height, int32_t* posX, int32_t* posY) = 0;
    virtual void SetDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) = 0;
    virtual Vorn::Rect GetPrimaryMonitorRect() = 0;
    virtual void HandleEvents() = 0;
    virtual void RequestFocus() = 0;
    virtual bool IsFrameReady() = 0;
    virtual void SwapBuffersBegin() = 0;
    virtual void SwapBuffersEnd() = 0;
    virtual double GetTime() = 0;
    virtual int32_t GetTargetFps() = 0;
    virtual void SetTargetFps(int32_t fps) = 0;
    virtual void SetMaxFrameLatency(int32_t latency) = 0;
    virtual const char* GetKeyName(int32_t key) = 0;
    virtual bool CanDisableVsync() = 0;
    virtual bool IsRunning() = 0;
    virtual void Destroy() = 0;
    virtual bool IsFullscreen() = 0;
};

}  // namespace Fast
