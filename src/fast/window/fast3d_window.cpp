/*
 * Ties one window backend and one rendering API to an interpreter and a GUI, and forwards most
 * window calls to whichever of them answers. Construction creates the interpreter, but the backend
 * and API exist only after a successful Init, so the plain forwarding calls must wait for that.
 * Size and position come from the configuration at start and are saved back when changed. Key
 * state lives in static containers and controller presses in a mutex-guarded map; recorded presses
 * pile up until ClearPresses.
 */
#include "fast/window/fast3d_window.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <utility>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "fast/fast_mouse_state_manager.h"
#include "fast/gfx_window_backend.h"
#include "fast/interpreter/gfx_debugger.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/window_backend_pairs.h"
#include "fast/window/window_shortcuts.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"

namespace Fast {

namespace {

constexpr uint32_t kCursorVisibilitySeconds = 3;

// The window base stores sizes as signed numbers; one below 1 is no size and gives the default.
uint32_t ConfigSize(Vorn::Config& config, const char* key, int32_t defaultValue) {
    // A saved width of -1 comes back as the default, say 640; cast directly it would have become
    // 4294967295.
    const int32_t size = config.GetInt(key, defaultValue);
    return static_cast<uint32_t>(size > 0 ? size : defaultValue);
}

// Any 32-bit position is one; anything else the file holds there is replaced by the default and noted.
int32_t ConfigPosition(Vorn::Config& config, const char* key) {
    // Unlike a size, a position may be negative, for example on a monitor to the left of the
    // primary one, so there is no range check here.
    constexpr int32_t kDefaultPosition = 100;
    if (const std::optional<int32_t> position = config.GetExactInt(key)) return *position;
    // Only an entry that exists but cannot be used is noted. A missing one, as on a first start,
    // takes the default silently.
    if (config.Holds(key)) config.NoteReplaced(key, std::to_string(kDefaultPosition));
    return kDefaultPosition;
}

}  // namespace

// Keys held at the moment. The set is static, so it is shared by all instances, and the destructor
// empties it.
std::unordered_set<int> Fast3dWindow::sPressedKeys = [] {
    std::unordered_set<int> keys;
    keys.max_load_factor(1.0f);
    return keys;
}();

// Keys that were held when SpendHeldKeys ran. While a key is in here, IsKeyDown reports it as up
// even though it is still in sPressedKeys.
std::unordered_set<int> Fast3dWindow::sSpentKeys;
// Presses since the last ClearPresses. The same key appears once for each recorded press, which is
// what KeyPressCount counts.
std::vector<WindowKeyPress> Fast3dWindow::sKeyPressOrder;

namespace {

// SDL may queue controller events off the main thread.
std::mutex gControllerPressesMutex;
// Controller instance id to a mask of pressed buttons, bit n for button n. Bits are only added
// until the map is cleared, so a button tapped and released between two reads is still seen.
std::unordered_map<int32_t, uint32_t> gControllerPresses;

}  // namespace

Fast3dWindow::Fast3dWindow() : Fast3dWindow(std::vector<std::shared_ptr<Vorn::GuiWindow>>{}) {}

Fast3dWindow::Fast3dWindow(std::vector<std::shared_ptr<Vorn::GuiWindow>> guiWindows)
    : Fast3dWindow(std::shared_ptr<Vorn::Gui>(std::make_shared<Fast3dGui>(std::move(guiWindows)))) {}

// A caller that brings only a GUI gets a mouse state manager with the default cursor time; the
// overload below takes one ready-made.
Fast3dWindow::Fast3dWindow(std::shared_ptr<Vorn::Gui> gui)
    : Fast3dWindow(std::move(gui), [] {
          auto manager = std::make_shared<FastMouseStateManager>();
          manager->SetCursorVisibilityTime(kCursorVisibilitySeconds);
          return manager;
      }()) {}

// The interpreter exists from here on, so GetInterpreterWeak can be used before Init, but it is
// given its backend and rendering API only there. The Vulkan backend is left out of the available
// list until EnableTavroVulkanBackend adds it.
Fast3dWindow::Fast3dWindow(std::shared_ptr<Vorn::Gui> gui, std::shared_ptr<FastMouseStateManager> mouseStateManager)
    : Vorn::Window(std::move(gui), std::move(mouseStateManager)), mInterpreter(std::make_shared<Interpreter>()) {
    GfxSetInstance(mInterpreter);
    AddAvailableWindowBackend(kWindowBackendDirectX11);
    AddAvailableWindowBackend(kWindowBackendOpenGL);
}

Fast3dWindow::~Fast3dWindow() {
    SPDLOG_DEBUG("destruct fast3dwindow");
    // The watch goes before the press map is cleared, so no later event can fill it again. SDL
    // matches a watch by callback and user data, so both must be the same as in Init.
    if (mControllerWatch) SDL_DelEventWatch(RecordControllerPress, nullptr);
    sPressedKeys.clear();
    sSpentKeys.clear();
    sKeyPressOrder.clear();
    {
        std::lock_guard lock(gControllerPressesMutex);
        gControllerPresses.clear();
    }
    // ImGui's back ends release their window and OpenGL objects while both still exist; the base
    // destructor's own shutdown then finds nothing left to do.
    // A window whose start failed, or a tool's, may have no GUI.
    if (const std::shared_ptr<Vorn::Gui> gui = GetGui()) gui->ShutDownImGui(this);
    // The interpreter was given raw pointers to the rendering API and the window backend, so it is
    // torn down while both objects still exist.
    mInterpreter->Destroy();
    mRenderingApi.reset();
    mWindowBackend.reset();
    mGfxDebugger.reset();
    mInterpreter.reset();
}

// The fullscreen flag selects which pair of size keys is read; the position keys are the same for
// both modes. The configuration must exist, because it is dereferenced unchecked.
Fast3dWindow::Geometry Fast3dWindow::ConfiguredGeometry() {
    Vorn::Config& config = *GetConfig();
    const bool fullscreen = config.GetBool("Window.Fullscreen.Enabled", false);
    Geometry geometry;
    geometry.posX = ConfigPosition(config, "Window.PositionX");
    geometry.posY = ConfigPosition(config, "Window.PositionY");
    geometry.width = fullscreen ? ConfigSize(config, "Window.Fullscreen.Width", kDefaultFullscreenWidth)
                                : ConfigSize(config, "Window.Width", 640);
    geometry.height = fullscreen ? ConfigSize(config, "Window.Fullscreen.Height", kDefaultFullscreenHeight)
                                 : ConfigSize(config, "Window.Height", 480);
    return geometry;
}

void Fast3dWindow::Init() {
    const std::shared_ptr<Vorn::Config> config = GetConfig();
    // Has to come before ConfiguredGeometry, which dereferences the configuration.
    if (config == nullptr) {
        throw std::runtime_error("failed to initialize Fast3dWindow: the framework configuration is not available");
    }
    const bool fullscreen = config->GetBool("Window.Fullscreen.Enabled", false);
    const Geometry configured = ConfiguredGeometry();
    const int32_t posX = configured.posX;
    const int32_t posY = configured.posY;
    const uint32_t width = configured.width;
    const uint32_t height = configured.height;
    SetFullscreenScancode(config->GetInt("Shortcuts.Fullscreen", kDefaultFullscreenScancode));
    SetMouseCaptureScancode(config->GetInt("Shortcuts.MouseCapture", kDefaultMouseCaptureScancode));

    InitWindowManager();
    // InitWindowManager reports failure only by leaving these pointers null; this turns it into an
    // exception before anything uses them.
    if (mRenderingApi == nullptr || mWindowBackend == nullptr) {
        throw std::runtime_error("selected Fast3D window or rendering backend is unavailable in this build");
    }

    mGfxDebugger = std::make_shared<GfxDebugger>();
    mInterpreter->SetGfxDebugger(mGfxDebugger);
    // The position travels as unsigned: -100 is passed as 4294967196, and converting it back to a
    // signed 32-bit value gives -100 again.
    mInterpreter->Init(mWindowBackend.get(), mRenderingApi.get(), Vorn::Context::GetRawInstance()->GetName().c_str(),
                       fullscreen, width, height, static_cast<uint32_t>(posX), static_cast<uint32_t>(posY));

    mWindowBackend->SetFullscreenChangedCallback(OnFullscreenChanged);
    mWindowBackend->SetKeyboardCallbacks(KeyDown, KeyUp, AllKeysUp);
    mWindowBackend->SetMouseCallbacks(MouseButtonDown, MouseButtonUp);
    SDL_AddEventWatch(RecordControllerPress, nullptr);
    // Tells the destructor that there is a watch to remove. If Init throws earlier, the flag stays
    // false and the removal is skipped.
    mControllerWatch = true;

    // Without console variables the filter falls back to 0, the same value as for an unset
    // variable.
    const auto variables = Vorn::Context::GetRawInstance()->GetConsoleVariables();
    const int32_t filter = variables ? variables->GetInteger(".TextureFilter", 0) : 0;
    GetCurrentRenderingAPI()->SetTextureFilter(static_cast<FilteringMode>(filter));
}

void Fast3dWindow::InitWindowManager() {
    int32_t id = GetSavedWindowBackend();
    // A saved backend that can never be created is replaced by Vulkan if the host enabled it,
    // otherwise by OpenGL, and the replacement is noted.
    if (!CanEverCreateWindowBackend(id)) {
        id = mTavroVulkanEnabled ? kWindowBackendTavroVulkan : kWindowBackendOpenGL;
        NoteSavedWindowBackendReplaced(id);
    }
    SetWindowBackend(id);

    // A saved Vulkan choice can pass the check above although this run did not enable it.
    // Returning here leaves both pointers null, so Init throws.
    if (id == kWindowBackendTavroVulkan && !mTavroVulkanEnabled) {
        SPDLOG_ERROR("TAVRO Vulkan backend was selected without native-host opt-in");
        return;
    }
    WindowBackendPair pair = MakeWindowBackendPair(id);
    // The pair is stored whole or not at all, so the members never hold a rendering API without
    // its window backend.
    if (pair.RenderingApi == nullptr || pair.WindowBackend == nullptr) {
        SPDLOG_ERROR("Could not load the correct rendering backend");
        return;
    }
    mRenderingApi = std::move(pair.RenderingApi);
    mWindowBackend = std::move(pair.WindowBackend);
}

// Call before Init: the backend is chosen there, and enabling Vulkan later does not change a
// choice already made.
void Fast3dWindow::EnableTavroVulkanBackend() {
    // Keeps a repeated call from adding the backend to the available list twice.
    if (mTavroVulkanEnabled) return;
    mTavroVulkanEnabled = true;
    AddAvailableWindowBackend(kWindowBackendTavroVulkan);
}

void Fast3dWindow::Close() { mWindowBackend->Close(); }

void Fast3dWindow::DrawAndRunGraphicsCommands(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtxReplacements) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Window> window = context != nullptr ? context->GetWindow() : nullptr;
    // The window asked is the context's, not necessarily this object. When it is not ready the
    // commands are dropped, with neither the GUI nor the interpreter started, so no start is left
    // without its end.
    if (window == nullptr || !window->IsFrameReady()) return;
    if (const auto mouse = GetMouseStateManager()) mouse->StartFrame();
    // The GUI's StartDraw precedes the interpreter's frame and its EndDraw precedes EndFrame, so
    // the GUI is finished before the interpreter closes the frame. Keep this nesting.
    if (const auto gui = GetGui()) gui->StartDraw();
    mInterpreter->StartFrame();
    mInterpreter->Run(commands, mtxReplacements);
    if (const auto gui = GetGui()) gui->EndDraw();
    mInterpreter->EndFrame();
}
void Fast3dWindow::RunGuiOnly() { mInterpreter->RunGuiOnly(); }
void Fast3dWindow::StartFrame() { mInterpreter->StartFrame(); }
void Fast3dWindow::EndFrame() { mInterpreter->EndFrame(); }
bool Fast3dWindow::IsFrameReady() { return mWindowBackend->IsFrameReady(); }
void Fast3dWindow::HandleEvents() { mWindowBackend->HandleEvents(); }

void Fast3dWindow::SetCursorVisibility(bool visible) {
    // While capture is released the cursor stays visible, even when the caller asks to hide it.
    mWindowBackend->SetCursorVisibility(visible || mCaptureReleased);
}

Fast3dWindow::Geometry Fast3dWindow::WindowGeometry() {
    // A window whose Init failed is still saved at teardown: it keeps what it was configured with.
    if (mWindowBackend == nullptr) return ConfiguredGeometry();
    Geometry geometry;
    mWindowBackend->GetDimensions(&geometry.width, &geometry.height, &geometry.posX, &geometry.posY);
    return geometry;
}

uint32_t Fast3dWindow::GetWidth() { return WindowGeometry().width; }

uint32_t Fast3dWindow::GetHeight() { return WindowGeometry().height; }

// Taken from the interpreter's current dimensions, so it need not equal GetWidth divided by
// GetHeight.
float Fast3dWindow::GetAspectRatio() { return mInterpreter->mCurDimensions.aspect_ratio; }

int32_t Fast3dWindow::GetPosX() { return WindowGeometry().posX; }

int32_t Fast3dWindow::GetPosY() { return WindowGeometry().posY; }

void Fast3dWindow::SetMousePos(Vorn::Coords pos) { mWindowBackend->SetMousePos(pos.x, pos.y); }

Vorn::Coords Fast3dWindow::GetMousePos() {
    Vorn::Coords pos{0, 0};
    mWindowBackend->GetMousePos(&pos.x, &pos.y);
    return pos;
}

Vorn::Coords Fast3dWindow::GetMouseDelta() {
    Vorn::Coords delta{0, 0};
    mWindowBackend->GetMouseDelta(&delta.x, &delta.y);
    return delta;
}

Vorn::CoordsF Fast3dWindow::GetMouseWheel() {
    Vorn::CoordsF wheel{0.0f, 0.0f};
    mWindowBackend->GetMouseWheel(&wheel.x, &wheel.y);
    return wheel;
}

bool Fast3dWindow::GetMouseState(Vorn::MouseBtn button) {
    // While the flag is set, the left button reads as up whatever the backend says; the other
    // buttons are unaffected.
    if (button == Vorn::MouseBtn::LEFT && mSwallowLeftRelease) return false;
    return mWindowBackend->GetMouseState(static_cast<uint32_t>(button));
}

void Fast3dWindow::FollowGameMouse(bool gameHasMouse, bool controlsCapture) {
    // Both values are stored before ApplyGameCapture runs, so it never works with one new and one
    // old value.
    mGameHasMouse = gameHasMouse;
    mControlsCapture = controlsCapture;
    ApplyGameCapture();
}

void Fast3dWindow::SetMouseCapture(bool capture) {
    // The wish is kept apart from the actual state. With capture released, a request for true is
    // remembered here, but the effective value is false and the backend lets go of the mouse or
    // stays without it.
    mCaptureWanted = capture;
    const bool effective = capture && !mCaptureReleased;
    // The backend is called only on a real change, so repeating the same request costs nothing
    // more than the query.
    if (effective != IsMouseCaptured()) mWindowBackend->SetMouseCapture(effective);
}

bool Fast3dWindow::IsMouseCaptured() { return mWindowBackend->IsMouseCaptured(); }

uint32_t Fast3dWindow::GetCurrentRefreshRate() {
    uint32_t rate = 0;
    mWindowBackend->GetActiveWindowRefreshRate(&rate);
    return rate;
}

bool Fast3dWindow::SupportsWindowedFullscreen() { return GetWindowBackend() == kWindowBackendOpenGL; }
bool Fast3dWindow::CanDisableVerticalSync() { return mWindowBackend->CanDisableVsync(); }
void Fast3dWindow::SetResolutionMultiplier(float multiplier) { mInterpreter->SetResolutionMultiplier(multiplier); }
void Fast3dWindow::SetMsaaLevel(uint32_t level) { mInterpreter->SetMsaaLevel(level); }

void Fast3dWindow::SetFullscreen(bool fullscreen) {
    if (GetWindowBackend() != kWindowBackendTavroVulkan) {
        // Saved before the switch, while the backend still has the geometry of the mode being
        // left.
        SaveWindowToConfig();
        mWindowBackend->SetFullscreen(fullscreen);
        return;
    }
    // Exclusive fullscreen is only ever chosen in the graphics settings themselves.
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    // One field of the snapshot is changed and the whole set is applied, so the other settings go
    // back as they were read.
    Tavro::GraphicsSettings settings = runtime.Snapshot();
    settings.Window.Mode = fullscreen ? Tavro::GraphicsWindowMode::Borderless : Tavro::GraphicsWindowMode::Windowed;
    const Tavro::GraphicsSettingsValidation validation = runtime.Apply(settings, true);
    for (const Tavro::GraphicsSettingsIssue& issue : validation.Issues) {
        // The caller gets no result from a refused toggle; the log is the only place it shows.
        // Corrected issues are warnings, uncorrected ones errors.
        if (issue.Corrected) {
            SPDLOG_WARN("fullscreen toggle: {}: {}", issue.Path, issue.Message);
        } else {
            SPDLOG_ERROR("fullscreen toggle refused: {}: {}", issue.Path, issue.Message);
        }
    }
}

bool Fast3dWindow::IsFullscreen() {
    // Before a backend exists the configured mode is the answer, matching how WindowGeometry falls
    // back to the configured size.
    if (mWindowBackend == nullptr) return GetConfig()->GetBool("Window.Fullscreen.Enabled", false);
    return mWindowBackend->IsFullscreen();
}
bool Fast3dWindow::IsRunning() { return mWindowBackend->IsRunning(); }

std::string Fast3dWindow::GetKeyName(int32_t scancode) {
    const char* name = mWindowBackend->GetKeyName(scancode);
    // Building a std::string from a null pointer is undefined, so a key without a name becomes an
    // empty string.
    return name != nullptr ? name : "";
}

uintptr_t Fast3dWindow::GetGfxFrameBuffer() { return reinterpret_cast<uintptr_t>(mInterpreter->mGameFramebufferTexture); }

// Changes the size only, by passing the present position back in.
void Fast3dWindow::SetCurrentDimensions(uint32_t width, uint32_t height) {
    SetCurrentDimensions(width, height, GetPosX(), GetPosY());
}

void Fast3dWindow::SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) {
    mWindowBackend->SetDimensions(width, height, posX, posY);
    SaveWindowToConfig();
}

void Fast3dWindow::SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height) {
    SetCurrentDimensions(fullscreen, width, height, GetPosX(), GetPosY());
}

void Fast3dWindow::SetCurrentDimensions(bool fullscreen, uint32_t width, uint32_t height, int32_t posX,
                                        int32_t posY) {
    const std::shared_ptr<Vorn::Config> config = GetConfig();
    // The size goes to the keys of the requested mode, so the other mode's size is not overwritten
    // by this step. The position is written only for windowed mode.
    if (fullscreen) {
        config->SetUInt("Window.Fullscreen.Width", width);
        config->SetUInt("Window.Fullscreen.Height", height);
    } else {
        config->SetUInt("Window.Width", width);
        config->SetUInt("Window.Height", height);
        config->SetInt("Window.PositionX", posX);
        config->SetInt("Window.PositionY", posY);
    }
    // The mode is switched before the dimensions are set, so they apply to the new mode rather
    // than the one being left.
    mWindowBackend->SetFullscreen(fullscreen);
    mWindowBackend->SetDimensions(width, height, posX, posY);
    SaveWindowToConfig();
}

Vorn::Rect Fast3dWindow::GetPrimaryMonitorRect() { return mWindowBackend->GetPrimaryMonitorRect(); }

std::string Fast3dWindow::GetWindowBackendName() {
    switch (GetWindowBackend()) {
        case kWindowBackendDirectX11:
            return "DirectX 11";
        case kWindowBackendOpenGL:
            return "OpenGL";
        case kWindowBackendMetal:
            return "Metal";
        case kWindowBackendTavroVulkan:
            return "Vulkan (TAVRO)";
        default:
            return "";
    }
}

GfxRenderingAPI* Fast3dWindow::GetCurrentRenderingAPI() {
    return mInterpreter ? mInterpreter->GetCurrentRenderingAPI() : mRenderingApi.get();
}

// Handed out weakly, so a holder can find out that the interpreter is gone after the window is
// destroyed.
std::weak_ptr<Interpreter> Fast3dWindow::GetInterpreterWeak() const { return mInterpreter; }
std::shared_ptr<GfxDebugger> Fast3dWindow::GetGfxDebugger() const { return mGfxDebugger; }
bool Fast3dWindow::IsKeyDown(int key) const { return sPressedKeys.contains(key) && !sSpentKeys.contains(key); }

unsigned Fast3dWindow::KeyPressCount(int key) const {
    // A key tapped twice between two clears gives 2, even if it is already up again and IsKeyDown
    // reports false.
    return static_cast<unsigned>(std::count_if(sKeyPressOrder.begin(), sKeyPressOrder.end(),
                                               [key](const WindowKeyPress& press) { return press.key == key; }));
}

bool Fast3dWindow::WasMouseButtonPressed(Vorn::MouseBtn button) const {
    const auto index = static_cast<unsigned>(button);
    // The bound keeps the shift valid. A negative button value turns into a huge unsigned index
    // and is rejected by the same test.
    return index < 8 && (mMousePresses & (1u << index)) != 0;
}

uint32_t Fast3dWindow::ControllerButtonPresses(int32_t instanceId) const {
    std::lock_guard lock(gControllerPressesMutex);
    const auto found = gControllerPresses.find(instanceId);
    // Returns a copy of the mask made under the lock: buttons 0 and 3 give 9. A controller with no
    // recorded press gives 0.
    return found == gControllerPresses.end() ? 0 : found->second;
}

// Forgets recorded presses but not held keys, so IsKeyDown is unaffected. Whoever needs the
// presses must read them before this runs.
void Fast3dWindow::ClearPresses() {
    sKeyPressOrder.clear();
    mMousePresses = 0;
    // Only the controller map is shared with the event watch, so the lock starts here and does not
    // cover the key and mouse records.
    std::lock_guard lock(gControllerPressesMutex);
    gControllerPresses.clear();
}

void Fast3dWindow::SpendHeldKeys() {
    // The keys stay in sPressedKeys as well; being in both sets is what makes IsKeyDown report
    // them as up. Keys already spent are simply kept.
    sSpentKeys.insert(sPressedKeys.begin(), sPressedKeys.end());
}

bool Fast3dWindow::ShortcutModifierSpent() {
    // Both Ctrl keys and both GUI keys, as set-1 codes.
    for (const int key : {0x1D, 0x11D, 0x5B, 0x5C, 0x15B, 0x15C}) {
        // One spent modifier is enough. A modifier that is held but not spent does not count.
        if (sSpentKeys.contains(key)) return true;
    }
    return false;
}

int Fast3dWindow::RecordControllerPress(void*, SDL_Event* event) {
    // The watch sees every kind of SDL event, and the button field is meaningful only for
    // controller button events, so the type is tested first. The limit of 32 keeps the shift
    // within the mask.
    if (event->type == SDL_CONTROLLERBUTTONDOWN && event->cbutton.button < 32) {
        std::lock_guard lock(gControllerPressesMutex);
        // The first press from a controller creates its entry with a mask of 0; button 3 then sets
        // the bit worth 8.
        gControllerPresses[event->cbutton.which] |= 1u << event->cbutton.button;
    }
    // SDL ignores the result of an event watch, so the event still reaches the queue.
    return 0;
}
bool Fast3dWindow::IsMouseCaptureReleased() const { return mCaptureReleased; }
void Fast3dWindow::ReleaseMouseCapture() { ReleaseCapture(); }
void Fast3dWindow::SetTextureFilter(FilteringMode filter) { GetCurrentRenderingAPI()->SetTextureFilter(filter); }
int Fast3dWindow::GetTargetFps() { return mInterpreter->GetTargetFps(); }
void Fast3dWindow::SetTargetFps(int fps) { mInterpreter->SetTargetFps(fps); }
void Fast3dWindow::SetMaximumFrameLatency(int latency) { mInterpreter->SetMaxFrameLatency(latency); }
void Fast3dWindow::GetPixelDepthPrepare(float x, float y) { mInterpreter->GetPixelDepthPrepare(x, y); }
uint16_t Fast3dWindow::GetPixelDepth(float x, float y) { return mInterpreter->GetPixelDepth(x, y); }
void Fast3dWindow::EnableSRGBMode() { GetCurrentRenderingAPI()->SetSrgbMode(); }
void Fast3dWindow::SetRendererUCode(UcodeHandlers ucode) { gfx_set_target_ucode(ucode); }
void Fast3dWindow::RequestFocus() { mWindowBackend->RequestFocus(); }

}  // namespace Fast
