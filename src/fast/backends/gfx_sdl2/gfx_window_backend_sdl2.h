#pragma once

#include <cstdint>

#include <SDL_events.h>
#include <SDL_rect.h>
#include <SDL_video.h>

#include "fast/backends/gfx_sdl2/frame_pacing.h"
#include "fast/backends/gfx_sdl2/sdl2_key_codes.h"
#include "fast/gfx_window_backend.h"

namespace Fast {

// The window backend on SDL2: one window with an OpenGL context, or prepared for a Vulkan surface.
// Exactly one exists per process; main thread only. Destroy shuts SDL down for the whole process.
class GfxWindowBackendSDL2 final : public GfxWindowBackend {
public:
    GfxWindowBackendSDL2();
    // Paces OpenGL frames on the given clock instead of the system's.
    explicit GfxWindowBackendSDL2(FramePacingClock pacingClock);

    // apiName "Vulkan" prepares the window for a Vulkan surface; anything else makes an OpenGL context.
    void Init(const char* gameName, const char* apiName, bool startFullScreen, uint32_t width, uint32_t height,
              int32_t posX, int32_t posY) override;
    void Close() override;
    void SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int), void (*onAllKeysUp)()) override;
    void SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) override;
    // Called after each switch requested through SetFullscreen, with the state the switch left.
    void SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) override;
    void SetFullscreen(bool fullscreen) override;
    void GetActiveWindowRefreshRate(uint32_t* rate) override;
    void SetCursorVisibility(bool visible) override;
    void SetMousePos(int32_t x, int32_t y) override;
    void GetMousePos(int32_t* x, int32_t* y) override;
    // The motion since the last call.
    void GetMouseDelta(int32_t* dx, int32_t* dy) override;
    // The last wheel event's amounts, then 0 until the next one.
    void GetMouseWheel(float* x, float* y) override;
    bool GetMouseState(uint32_t button) override;
    // Relative mouse mode, confined to a 2 x 2 rectangle at the window centre.
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() override;
    // The drawable size in pixels and the window position.
    void GetDimensions(uint32_t* width, uint32_t* height, int32_t* posX, int32_t* posY) override;
    void SetDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) override;
    // The desktop size of the window's display at (0, 0); all 0 when SDL cannot tell.
    Vorn::Rect GetPrimaryMonitorRect() override;
    // Drains every queued event except controller added and removed, which stay for the controller
    // framework.
    void HandleEvents() override;
    void RequestFocus() override;
    bool IsFrameReady() override;
    // Applies ".VsyncEnabled"; on OpenGL paces to the target frame rate and swaps.
    void SwapBuffersBegin() override;
    void SwapBuffersEnd() override;
    double GetTime() override;
    int32_t GetTargetFps() override;
    // 0 (or less) turns pacing off.
    void SetTargetFps(int32_t fps) override;
    void SetMaxFrameLatency(int32_t latency) override;
    // SDL's name of the key with the code; empty for a code without a key.
    const char* GetKeyName(int32_t key) override;
    bool CanDisableVsync() override;
    bool IsRunning() override;
    void Destroy() override;
    bool IsFullscreen() override;

    // Switches unless already in that state; `notify` calls the fullscreen-changed callback.
    void SetFullscreenImpl(bool on, bool notify);
    // Whether the window is in desktop (borderless) fullscreen.
    bool IsWindowedFullscreen() const;
    // Desktop instead of exclusive fullscreen from the next switch on (".SdlWindowedFullscreen").
    void SetWindowedFullscreen(bool windowed);
    // Chooses the display mode closest to the size for the next exclusive switch; false when none.
    bool SetExclusiveFullscreenDisplayMode(uint32_t width, uint32_t height);
    SDL_Window* GetNativeWindow() const;
    bool UsesVulkan() const;
    // Key code of an SDL scancode; 0 outside the table.
    int TranslateScancode(int sdlScancode) const;
    // The lowest SDL scancode with the key code, else 0.
    int UntranslateScancode(int key) const;
    void OnKeydown(int sdlScancode) const;
    void OnKeyup(int sdlScancode) const;
    // Buttons 0 to 4 only.
    void OnMouseButtonDown(int button) const;
    void OnMouseButtonUp(int button) const;
    void HandleSingleEvent(SDL_Event& event);
    // Waits until the next frame of the target rate is due.
    void SyncFramerateWithTime();

private:
    void (*mOnFullscreenChanged)(bool) = nullptr;
    bool (*mOnKeyDown)(int) = nullptr;
    bool (*mOnKeyUp)(int) = nullptr;
    bool (*mOnMouseButtonDown)(int) = nullptr;
    bool (*mOnMouseButtonUp)(int) = nullptr;
    int32_t mTargetFps = 60;
    bool mFullscreen = false;
    bool mRunning = true;
    bool mVsync = true;
    SDL_Window* mWindow = nullptr;
    SDL_Rect mMouseConfinement{};
    SDL_GLContext mGlContext = nullptr;
    bool mUsesVulkan = false;
    SdlKeyCodeTable mKeyCodes{};
    float mWheelX = 0;
    float mWheelY = 0;
    uint32_t mWidth = 640;
    uint32_t mHeight = 480;
    bool mExclusiveModeChosen = false;
    // Stored with the other callbacks; no event of this backend calls it.
    void (*mOnAllKeysUp)() = nullptr;
    FramePacingClock mPacingClock;
    // The due time of the last paced frame (100-ns units); 0 lets the first frame go at once.
    uint64_t mPacingAnchor = 0;
};

}  // namespace Fast
