#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

class Config;
class Gui;
class GuiWindow;
class MouseStateManager;

struct Coords {
    int32_t x;
    int32_t y;
};

struct CoordsF {
    float x;
    float y;
};

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The application window as the framework sees it. The derived window supplies the platform;
// this base keeps the GUI host, the mouse state, the window backends and the "Window.*" keys.
class Window {
public:
    // The context and its configuration must exist before any window is built.
    Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager);
    explicit Window(std::shared_ptr<Gui> gui);
    explicit Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows);
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void Init() = 0;
    virtual void Close() = 0;
    virtual void RunGuiOnly() = 0;
    virtual void StartFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsFrameReady() = 0;
    virtual void HandleEvents() = 0;
    virtual void SetCursorVisibility(bool visible) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual float GetAspectRatio() = 0;
    virtual int32_t GetPosX() = 0;
    virtual int32_t GetPosY() = 0;
    virtual void SetMousePos(Coords pos) = 0;
    virtual Coords GetMousePos() = 0;
    virtual Coords GetMouseDelta() = 0;
    virtual CoordsF GetMouseWheel() = 0;
    virtual bool GetMouseState(MouseBtn button) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    virtual bool IsMouseCaptured() = 0;
    virtual uint32_t GetCurrentRefreshRate() = 0;
    virtual bool SupportsWindowedFullscreen() = 0;
    virtual bool CanDisableVerticalSync() = 0;
    virtual void SetResolutionMultiplier(float multiplier) = 0;
    virtual void SetMsaaLevel(uint32_t level) = 0;
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual bool IsFullscreen() = 0;
    virtual bool IsRunning() = 0;
    virtual std::string GetKeyName(int32_t scancode) = 0;
    virtual uintptr_t GetGfxFrameBuffer() = 0;
    virtual void SetCurrentDimensions(uint32_t width, uint32_t height) = 0;
    virtual void SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) = 0;
    virtual void SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height) = 0;
    virtual void SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height, int32_t posX,
                                      int32_t posY) = 0;
    virtual Rect GetPrimaryMonitorRect() = 0;
    virtual std::string GetWindowBackendName();

    std::shared_ptr<Gui> GetGui();
    std::shared_ptr<MouseStateManager> GetMouseStateManager();
    std::shared_ptr<std::vector<int32_t>> GetAvailableWindowBackends();
    int32_t GetWindowBackend();
    int32_t GetLastScancode();
    void SetLastScancode(int32_t scanCode);
    int32_t GetFullscreenScancode();
    void SetFullscreenScancode(int32_t scanCode);
    int32_t GetMouseCaptureScancode();
    void SetMouseCaptureScancode(int32_t scanCode);

    bool ShouldAutoCaptureMouse();
    void SetAutoCaptureMouse(bool capture);
    bool ShouldForceCursorVisibility();
    void SetForceCursorVisibility(bool visible);

    void ToggleFullscreen();
    float GetCurrentAspectRatio();
    // Writes the fullscreen flag and the size of the current mode; the other mode's keys stay.
    // Does not save the file. Virtual so the context's teardown reaches it without linking the window.
    virtual void SaveWindowToConfig();
    void AddAvailableWindowBackend(int32_t id);
    bool IsAvailableWindowBackend(int32_t id);
    // Records the backend and saves the file; false when the save failed (the backend changes anyway).
    bool SetWindowBackend(int32_t id);
    // The saved backend when it is available, else the first available one, else -1.
    int32_t GetSavedWindowBackend();

protected:
    std::shared_ptr<Config> GetConfig();
    // An id the file set that the start replaces by `used` is noted for the start to say.
    void NoteSavedWindowBackendReplaced(int32_t used);

private:
    // The configuration, or std::runtime_error when the context has none.
    Config& RequireConfig();

    std::shared_ptr<Gui> mGui;
    int32_t mLastScancode = -1;
    int32_t mWindowBackend = -1;
    std::shared_ptr<MouseStateManager> mMouseStateManager;
    std::shared_ptr<std::vector<int32_t>> mAvailableWindowBackends;
    std::shared_ptr<Config> mConfig;
    int32_t mFullscreenScancode = 0;
    int32_t mMouseCaptureScancode = 0;
};

}  // namespace Vorn
