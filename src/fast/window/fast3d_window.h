#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/interpreter/display_list.h"
#include "fast/rendering/gfx_rendering_types.h"
#include "vorn/window/Window.h"

namespace Fast {

class FastMouseStateManager;
class GfxRenderingAPI;
class GfxWindowBackend;
class Interpreter;
struct GfxDebugger;

// The application window: owns the rendering API, the window backend and the frame driver, and turns
// the backend's input into the window's shortcuts, the held-key set and the control deck's events.
// Main thread only. The callbacks reach the window through the framework context.
class Fast3dWindow : public Vorn::Window {
public:
    Fast3dWindow();
    explicit Fast3dWindow(std::vector<std::shared_ptr<Vorn::GuiWindow>> guiWindows);
    explicit Fast3dWindow(std::shared_ptr<Vorn::Gui> gui);
    Fast3dWindow(std::shared_ptr<Vorn::Gui> gui, std::shared_ptr<FastMouseStateManager> mouseStateManager);
    ~Fast3dWindow() override;

    // Throws std::runtime_error when the selected backend pair cannot be made, and lets the window
    // backend's own start-up errors through.
    void Init() override;
    void Close() override;
    void RunGuiOnly() override;
    void StartFrame() override;
    void EndFrame() override;
    bool IsFrameReady() override;
    void HandleEvents() override;
    // While the capture is released the cursor always shows.
    void SetCursorVisibility(bool visible) override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    float GetAspectRatio() override;
    int32_t GetPosX() override;
    int32_t GetPosY() override;
    void SetMousePos(Vorn::Coords pos) override;
    Vorn::Coords GetMousePos() override;
    Vorn::Coords GetMouseDelta() override;
    Vorn::CoordsF GetMouseWheel() override;
    // The left button reads up while the click that took the mouse back is still held.
    bool GetMouseState(Vorn::MouseBtn button) override;
    // Refused while the player has released the mouse with Escape, until a left click in the game.
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() override;
    uint32_t GetCurrentRefreshRate() override;
    bool SupportsWindowedFullscreen() override;
    bool CanDisableVerticalSync() override;
    void SetResolutionMultiplier(float multiplier) override;
    void SetMsaaLevel(uint32_t level) override;
    // With the Vulkan backend the graphics settings own the display mode: windowed or borderless.
    void SetFullscreen(bool fullscreen) override;
    bool IsFullscreen() override;
    bool IsRunning() override;
    std::string GetKeyName(int32_t scancode) override;
    // The GUI texture of the finished game picture; 0 when it went straight to the window.
    uintptr_t GetGfxFrameBuffer() override;
    void SetCurrentDimensions(uint32_t width, uint32_t height) override;
    void SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) override;
    void SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height) override;
    void SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height, int32_t posX,
                              int32_t posY) override;
    Vorn::Rect GetPrimaryMonitorRect() override;
    std::string GetWindowBackendName() override;

    // Makes backend 4 available; once per process is enough.
    void EnableTavroVulkanBackend();
    // Chooses the backend id and makes its pair; Init calls it.
    void InitWindowManager();
    GfxRenderingAPI* GetCurrentRenderingAPI();
    std::weak_ptr<Interpreter> GetInterpreterWeak() const;
    std::shared_ptr<GfxDebugger> GetGfxDebugger() const;
    bool IsKeyDown(int key) const;
    // Pressed (not a repeat) since the last ClearKeyPresses, held now or not.
    bool WasKeyPressed(int key) const;
    void ClearKeyPresses();
    bool IsMouseCaptureReleased() const;
    // The mouse-capture key asked for the capture and has not given it back (nor has Escape).
    bool IsMouseCaptureRequestedByKey() const { return mCaptureByKey; }
    // The mouse-capture key: releases a captured mouse, else captures it.
    void ToggleMouseCaptureByKey();
    // What Escape does, as a call.
    void ReleaseMouseCapture();
    void SetTextureFilter(FilteringMode filter);
    int GetTargetFps();
    void SetTargetFps(int fps);
    void SetMaximumFrameLatency(int latency);
    void GetPixelDepthPrepare(float x, float y);
    uint16_t GetPixelDepth(float x, float y);
    void EnableSRGBMode();
    void SetRendererUCode(UcodeHandlers ucode);
    // One display-list frame, when the context's window is ready for one; nothing otherwise.
    void DrawAndRunGraphicsCommands(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtxReplacements);
    void RequestFocus();

    // The backend's input callbacks. The results say whether the event was consumed.
    static bool KeyDown(int key);
    static bool KeyUp(int key);
    static void AllKeysUp();
    static bool MouseButtonDown(int button);
    static bool MouseButtonUp(int button);
    static void OnFullscreenChanged(bool fullscreen);

private:
    struct Geometry {
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t posX = 0;
        int32_t posY = 0;
    };
    // The window's size and position as the backend reports them now.
    Geometry WindowGeometry();
    // The size and place the configuration asks for.
    Geometry ConfiguredGeometry();

    // Escape: give the mouse back to the player and drop the motion gathered with it.
    void ReleaseCapture();

    // The keys held now, shared by every window.
    static std::unordered_set<int> sPressedKeys;
    static std::unordered_set<int> sKeyPresses;

    // Deleted before the window backend, which the Vulkan API refers to.
    std::unique_ptr<GfxRenderingAPI> mRenderingApi;
    std::unique_ptr<GfxWindowBackend> mWindowBackend;
    std::shared_ptr<Interpreter> mInterpreter;
    std::shared_ptr<GfxDebugger> mGfxDebugger;
    bool mTavroVulkanEnabled = false;
    bool mCaptureWanted = false;
    bool mCaptureReleased = false;
    bool mCaptureByKey = false;
    bool mSwallowLeftRelease = false;
};

}  // namespace Fast
