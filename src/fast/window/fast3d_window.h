#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/interpreter/display_list.h"
#include "fast/rendering/gfx_rendering_types.h"
#include "fast/window/window_key_press.h"
#include "vorn/window/Window.h"

union SDL_Event;

namespace Fast {

class FastMouseStateManager;
class GfxRenderingAPI;
class GfxWindowBackend;
class Interpreter;
struct GfxDebugger;

// The application window: owns the rendering API, the window backend and the frame driver, and turns
// the backend's input into the window's shortcuts, the held-key set and the control deck's events.
// Main thread only. The callbacks reach the window through the framework context.
// The full-screen size a start in full screen takes where the configuration holds none.
inline constexpr uint32_t kDefaultFullscreenWidth = 1920;
inline constexpr uint32_t kDefaultFullscreenHeight = 1080;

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
    // Held, and not spent (see SpendHeldKeys).
    bool IsKeyDown(int key) const;
    // Presses (not repeats) since the last ClearPresses, held now or not.
    unsigned KeyPressCount(int key) const;
    bool WasKeyPressed(int key) const { return KeyPressCount(key) != 0; }
    // Every press (not repeat) since the last ClearPresses, in the order they were made.
    const std::vector<WindowKeyPress>& KeyPresses() const { return sKeyPressOrder; }
    // Pressed since the last ClearPresses, and not the click that took the mouse back.
    bool WasMouseButtonPressed(Vorn::MouseBtn button) const;
    // The SDL buttons of that controller (by joystick instance id) pressed since the last ClearPresses.
    uint32_t ControllerButtonPresses(int32_t instanceId) const;
    // The input poll has seen the presses.
    void ClearPresses();
    // Every key held now does nothing more, for the window or the game, until it is let go: a key
    // held when a binding capture ends belonged to the capture.
    static void SpendHeldKeys();
    // A Ctrl or GUI key is spent: it makes no shortcut.
    static bool ShortcutModifierSpent();
    bool IsMouseCaptureReleased() const;
    // The player's wish for the game's mouse, set by the mouse-capture key: true while it asks for the
    // capture (whatever the controls' "capture mouse" says).
    bool IsMouseCaptureRequestedByKey() const { return mCaptureByKey; }
    // What the game asks of the mouse this frame: whether it has the mouse, and whether the controls
    // capture it then. The capture follows these, the key's wish and Escape's release.
    void FollowGameMouse(bool gameHasMouse, bool controlsCapture);
    // The mouse-capture key: gives back the game's capture when it is in effect (for the game, also
    // while a window is open over it), else asks for it.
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
    // The game's capture is asked for (by the controls or the key) and not given back.
    bool GameCaptureInEffect() const;
    // The one place the game's capture is applied.
    void ApplyGameCapture();
    // SDL's controller button presses, seen as SDL queues them, so that one let go within a frame counts.
    static int RecordControllerPress(void* userdata, SDL_Event* event);

    // The keys held now, shared by every window.
    static std::unordered_set<int> sPressedKeys;
    // Held keys that do nothing until let go.
    static std::unordered_set<int> sSpentKeys;
    // Kept until the input poll has seen them.
    static std::vector<WindowKeyPress> sKeyPressOrder;

    // Deleted before the window backend, which the Vulkan API refers to.
    std::unique_ptr<GfxRenderingAPI> mRenderingApi;
    std::unique_ptr<GfxWindowBackend> mWindowBackend;
    std::shared_ptr<Interpreter> mInterpreter;
    std::shared_ptr<GfxDebugger> mGfxDebugger;
    bool mTavroVulkanEnabled = false;
    bool mCaptureWanted = false;
    bool mCaptureReleased = false;
    bool mCaptureByKey = false;
    bool mGameHasMouse = false;
    bool mControlsCapture = false;
    bool mSwallowLeftRelease = false;
    uint8_t mMousePresses = 0;  // bit per Vorn::MouseBtn
    bool mControllerWatch = false;
};

}  // namespace Fast
