/*
 * Connects the framework's GUI to the SDL window and to the renderer in use. Init stores the
 * window data whose kind decides which back end most later methods talk to, and the renderer back
 * end's init takes a weak pointer to the interpreter. That pointer is locked anew for each use, so
 * without an interpreter the renderer calls do nothing. During a frame the class feeds input to
 * ImGui, sizes the game viewport, draws menu and picture, and passes the draw data on directly or
 * through the routing callbacks. GUI textures are kept by name with their renderer ids.
 */
#include "fast/window/fast3d_gui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <SDL.h>
#include <SDL_vulkan.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <spdlog/spdlog.h>

#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/imgui_host_renderer.h"
#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/game_resolution.h"
#include "fast/texture/Texture.h"
#include "fast/window/graphics_settings_persistence.h"
#include "fast/window/gui_texture_conversion.h"
#include "fast/window/opengl_settings_notices.h"
#include "fast/window/tavro_gui_events.h"
#include "fast/window/tavro_settings_windows.h"
#include "fast/window/window_key_hold.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/type/GuiTexture.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/GameOverlay.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast {

namespace {

// Init registers the settings window under this name and ToggleTavroGraphicsWindow finds it by the
// same name.
constexpr const char* kGraphicsWindowName = "TAVRO Graphics";
constexpr ImGuiConfigFlags kNavigationFlags = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;

// Gives the default when there is no context or it has no console variables yet, so callers need
// no check of their own.
int32_t ConsoleInteger(const char* name, int32_t defaultValue) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto variables = context ? context->GetConsoleVariables() : nullptr;
    return variables ? variables->GetInteger(name, defaultValue) : defaultValue;
}

float ConsoleFloat(const char* name, float defaultValue) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto variables = context ? context->GetConsoleVariables() : nullptr;
    return variables ? variables->GetFloat(name, defaultValue) : defaultValue;
}

bool AdvancedResolutionEnabled() { return ConsoleInteger(".AdvancedResolution.Enabled", 0) != 0; }

AdvancedResolutionSettings ReadAdvancedResolutionSettings() {
    return {ConsoleFloat(".AdvancedResolution.AspectRatioX", 16.0f),
            ConsoleFloat(".AdvancedResolution.AspectRatioY", 9.0f),
            ConsoleInteger(".AdvancedResolution.VerticalPixelCount", 480),
            ConsoleInteger(".AdvancedResolution.VerticalResolutionToggle", 0) != 0};
}

// Converting a float outside the target range to an integer is undefined, so the value is clamped
// first: 40000 becomes 32767. NaN would pass through the clamp and is handled before it.
int16_t ToWindowOffset(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::clamp(value, static_cast<float>(std::numeric_limits<int16_t>::min()),
                                           static_cast<float>(std::numeric_limits<int16_t>::max())));
}

// The cursor in the window's logical coordinates.
ImVec2 TavroMousePosition() {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

std::shared_ptr<Vorn::Window> FrameworkWindow() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context ? context->GetWindow() : nullptr;
}

RenderSize CurrentSize(const Interpreter& interpreter) {
    return {interpreter.mCurDimensions.width, interpreter.mCurDimensions.height};
}

void SetCurrentSize(Interpreter& interpreter, RenderSize size) {
    interpreter.mCurDimensions.width = size.Width;
    interpreter.mCurDimensions.height = size.Height;
}

}  // namespace

Fast3dGui::Fast3dGui() : Fast3dGui(std::vector<std::shared_ptr<Vorn::GuiWindow>>{}) {}

Fast3dGui::Fast3dGui(std::vector<std::shared_ptr<Vorn::GuiWindow>> guiWindows)
    : Vorn::Gui(std::move(guiWindows)),
      mKeyChanges(std::make_unique<TavroGuiKeyChanges>(ProcessTavroGuiKeyEvent)) {
    mGuiTextures.max_load_factor(1.0f);
}

// Clearing the table only forgets the names and ids; nothing is deleted on the renderer here.
Fast3dGui::~Fast3dGui() {
    mGuiTextures.clear();
    mRendererRouting = {};
    mInterpreter.reset();
}

// The caller must hold the returned pointer for as long as it uses the interpreter, since the
// member does not keep it alive.
std::shared_ptr<Interpreter> Fast3dGui::LockInterpreter() const { return mInterpreter.lock(); }

// The lock ends with this function, so the raw pointer is for immediate use only. Work that may
// run later takes LockImGuiHost instead, which carries the interpreter along.
GfxRenderingAPI* Fast3dGui::RenderingApi() const {
    const auto interpreter = LockInterpreter();
    return interpreter ? interpreter->GetCurrentRenderingAPI() : nullptr;
}

// The Vulkan path reads its window from the Opengl handles too, so that member must be filled for
// both kinds.
SDL_Window* Fast3dGui::NativeWindow() const { return mInitData.Handles.Opengl.Window; }

void Fast3dGui::Init(GuiWindowInitData initData) {
    // Stored before anything else because NativeWindow and all tests of the kind read it.
    mInitData = initData;
    // Stays null unless the kind is Vulkan, so under OpenGL the notice window below is handed no
    // settings window.
    std::shared_ptr<TavroGraphicsSettingsWindow> settingsWindow;
    if (mInitData.Kind == kGuiKindVulkan) {
        int width = 0;
        int height = 0;
        int drawableWidth = 0;
        int drawableHeight = 0;
        // SDL gives the window size in logical units and the drawable size in pixels. The two
        // differ on high-density displays, and the interface ratio is worked out from both widths.
        SDL_GetWindowSize(NativeWindow(), &width, &height);
        SDL_Vulkan_GetDrawableSize(NativeWindow(), &drawableWidth, &drawableHeight);
        SondrelFrontend::InterfacePixelRatio = TavroInterfacePixelRatio(width, drawableWidth);
        Tavro::InstallGraphicsSettingsPersistencePort(std::make_shared<TavroGraphicsSettingsPersistence>());

        // Hidden at every start, so its visibility is not recorded: opening it writes no file.
        settingsWindow =
            std::make_shared<TavroGraphicsSettingsWindow>("", false, kGraphicsWindowName, ImVec2(560, 760));
        settingsWindow->SetVisibility(false);
        AddGuiWindow(settingsWindow);
        AddGuiWindow(std::make_shared<TavroDisplayConfirmationWindow>("", false, "Display confirmation"));
    } else if (mInitData.Kind == kGuiKindOpenGL) {
        ReportOpenGlSettingsAtStartup();
    }
    // Both renderers draw the GUI, so both show what the host says (a refused load, a failed save).
    if (mInitData.Kind == kGuiKindVulkan || mInitData.Kind == kGuiKindOpenGL) {
        auto notices = std::make_shared<TavroHostNoticeWindow>("", false, "Host notice");
        notices->LeaveNoticesTo(settingsWindow);
        AddGuiWindow(notices);
    }
    Vorn::Gui::Init();
}

bool Fast3dGui::SupportsViewports() { return mInitData.Kind != kGuiKindVulkan; }

// ImGui 1.86 has no platform windows, so nothing floats outside the main window.
void Fast3dGui::DrawFloatingWindows() {}

void Fast3dGui::ImGuiWMInit() {
    switch (mInitData.Kind) {
        case kGuiKindVulkan:
            // ImGui 1.86 has no gamepad mode: the framework's compatibility layer reads the gamepad.
            ImGui_ImplSDL2_InitForVulkan(NativeWindow());
            break;
        case kGuiKindOpenGL:
            // Lets touches arrive as mouse events as well. The Vulkan path hands SampleTouch to
            // its event forwarding instead.
            SDL_SetHint("SDL_TOUCH_MOUSE_EVENTS", "1");
            if (ConsoleInteger("gAllowBackgroundInputs", 1) != 0) {
                SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
            }
            ImGui_ImplSDL2_InitForOpenGL(NativeWindow(), mInitData.Handles.Opengl.Context);
            break;
        default:
            break;
    }
}

void Fast3dGui::ImGuiWMShutdown() {
    // The context is tested first because GetIO needs one. The platform data is set by the SDL2
    // back end's init, so a shutdown without an init, or a second one, skips the call.
    const bool initialised = ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().BackendPlatformUserData != nullptr;
    if (initialised && (mInitData.Kind == kGuiKindOpenGL || mInitData.Kind == kGuiKindVulkan)) {
        ImGui_ImplSDL2_Shutdown();
    }
}

void Fast3dGui::ImGuiBackendInit() {
    // Has to come before the Vulkan branch below, since LockImGuiHost finds the renderer through
    // this pointer. It is weak, so the GUI does not prolong the interpreter's life.
    if (const auto window = std::dynamic_pointer_cast<Fast3dWindow>(FrameworkWindow())) {
        mInterpreter = window->GetInterpreterWeak();
    } else {
        SPDLOG_ERROR("the framework window is not a Fast3dWindow; the GUI has no renderer");
    }
    // The string becomes the version line of the shaders ImGui compiles, so they need a context
    // that accepts GLSL 1.20.
    if (mInitData.Kind == kGuiKindOpenGL) ImGui_ImplOpenGL3_Init("#version 120");
    // The result does not matter: the Vulkan API retries on every new frame.
    if (mInitData.Kind == kGuiKindVulkan) {
        if (const auto host = LockImGuiHost()) host.renderer->InitImGuiBackend();
    }
}

void Fast3dGui::ImGuiBackendShutdown() {
    // Same guard as for the platform back end, but on the renderer's own data, because the two are
    // initialised separately.
    const bool initialised = ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().BackendRendererUserData != nullptr;
    if (initialised && mInitData.Kind == kGuiKindOpenGL) ImGui_ImplOpenGL3_Shutdown();
    // After a new init, the first routed frame must create the GL objects again.
    mOpenGlDeviceObjectsMade = false;
    if (mInitData.Kind == kGuiKindVulkan) {
        if (const auto host = LockImGuiHost()) host.renderer->ShutdownImGuiBackend();
    }
}

void Fast3dGui::ImGuiBackendNewFrame() {
    if (mInitData.Kind == kGuiKindOpenGL) {
        // The first new frame makes the GL objects; with routing it runs where the context is
        // current, later ones have nothing to do on GL.
        if (!mRendererRouting.NewFrame) {
            ImGui_ImplOpenGL3_NewFrame();
        } else if (!mOpenGlDeviceObjectsMade) {
            mRendererRouting.NewFrame([] { ImGui_ImplOpenGL3_NewFrame(); });
            // Set as soon as the task has been handed over, so it is passed on once per
            // initialisation rather than once per frame.
            mOpenGlDeviceObjectsMade = true;
        }
    }
    if (mInitData.Kind != kGuiKindVulkan) return;
    const ImGuiHost host = LockImGuiHost();
    if (!host) return;
    // Without a routing callback the renderer is called on every frame. With one, a task is handed
    // over only until the back end reports ready; after that nothing is sent from here.
    if (!mRendererRouting.NewFrame) {
        host.renderer->NewImGuiFrame();
    } else if (!host.renderer->ImGuiBackendReady()) {
        // The task keeps the interpreter, and with it the API, alive until it has run.
        mRendererRouting.NewFrame([host] { host.renderer->NewImGuiFrame(); });
    }
}

void Fast3dGui::ImGuiWMNewFrame() {
    if (mInitData.Kind != kGuiKindOpenGL && mInitData.Kind != kGuiKindSdlRenderer && mInitData.Kind != kGuiKindVulkan) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    if (SondrelFrontend::NativeFrontendEnabled) {
        // Turned on again at each new frame; DrawMenu turns it off later in the frame when no
        // window is visible.
        io.ConfigFlags |= kNavigationFlags;
        SondrelFrontend::UpdateMenuGamepads();
    }
    // The other kinds take their mouse state from the SDL2 back end as it is and are finished
    // here; what follows is for Vulkan only.
    if (mInitData.Kind != kGuiKindVulkan) {
        ImGui_ImplSDL2_NewFrame();
        return;
    }
    mKeyChanges->BeginFrame();
    // ImGui 1.86's SDL2 back end polls the buttons; on this path they come from the filtered events.
    bool buttons[5];
    // Saves the five buttons across the back end's new frame, which overwrites them with the
    // polled state.
    std::copy(std::begin(io.MouseDown), std::begin(io.MouseDown) + 5, buttons);
    ImGui_ImplSDL2_NewFrame();
    std::copy(buttons, buttons + 5, std::begin(io.MouseDown));
    // Comes after the back end's new frame so that the position read here is the last one
    // reported.
    SyncTavroVulkanMousePosition();
}

void Fast3dGui::SyncTavroVulkanMousePosition() {
    if (mInitData.Kind != kGuiKindVulkan) return;
    // SDL reports the cursor relative to the window that has mouse focus, so the position is used
    // only while this window has mouse or keyboard focus.
    if (SDL_GetMouseFocus() == NativeWindow() || SDL_GetKeyboardFocus() == NativeWindow()) {
        const ImVec2 position = TavroMousePosition();
        Vorn::ImGuiCompat::AddMousePosEvent(position.x, position.y);
    }
}

void Fast3dGui::HandleWindowEvents(WindowEvent event) {
    if (event.Sdl == nullptr) return;
    switch (mInitData.Kind) {
        case kGuiKindOpenGL:
            // The flag is tested first, so the notice appears once however often the shortcut is
            // pressed. The event still goes on to ImGui.
            if (!mGraphicsWindowLimitReported && TogglesTavroGraphicsWindow(*event.Sdl)) {
                mGraphicsWindowLimitReported = true;
                ReportOpenGlLimit(kOpenGlSettingsWindowNotice);
            }
            ImGui_ImplSDL2_ProcessEvent(event.Sdl);
            break;
        case kGuiKindSdlRenderer:
            ImGui_ImplSDL2_ProcessEvent(event.Sdl);
            break;
        case kGuiKindVulkan:
            // Events are not given to the SDL2 back end directly on this path. They pass through
            // the forwarding step together with the cursor position, the key tracker and the state
            // of held keys, so the game's shortcuts and the GUI can be told apart.
            ForwardTavroGuiEvent(*event.Sdl, TavroMousePosition(),
                                 {[this] { ToggleTavroGraphicsWindow(); }, SondrelFrontend::SampleTouch,
                                  mKeyChanges.get(), WindowKeysHeld(), Fast3dWindow::ShortcutModifierSpent()});
            break;
        default:
            break;
    }
}

void Fast3dGui::ToggleTavroGraphicsWindow() {
    if (mInitData.Kind != kGuiKindVulkan) return;
    // A lookup that finds no window leaves everything as it is.
    if (const auto window = GetGuiWindow(kGraphicsWindowName)) window->ToggleVisibility();
}

// An empty NewFrame callback makes ImGuiBackendNewFrame call the back end directly, so passing a
// default routing restores direct calls there.
void Fast3dGui::SetRendererRouting(RendererRouting routing) { mRendererRouting = std::move(routing); }

// The base class draws its windows first, so the visibility tests below see any window it opened
// or closed in this frame.
void Fast3dGui::DrawMenu() {
    Vorn::Gui::DrawMenu();
    if (SondrelFrontend::NativeFrontendEnabled) {
        ImGuiIO& io = ImGui::GetIO();
        if (GetAnyGuiWindowVisible() || SondrelFrontend::StartupVisible) {
            io.ConfigFlags |= kNavigationFlags;
        } else {
            // With nothing open, navigation must not react to keys and buttons meant for the game.
            io.ConfigFlags &= ~kNavigationFlags;
            // Clearing the flags alone would leave a window switch that was already under way,
            // with its target, timer and highlight. These fields live in ImGui's internal context,
            // so an ImGui update may require changes here.
            ImGuiContext& g = *ImGui::GetCurrentContext();
            g.NavWindowingTarget = nullptr;
            g.NavWindowingTargetAnim = nullptr;
            g.NavWindowingTimer = 0.0f;
            g.NavWindowingHighlightAlpha = 0.0f;
            g.NavWindowingToggleLayer = false;
        }
        SondrelFrontend::DrawStartup(*this, GetAnyGuiWindowVisible());
    }
    if (!GetAnyGuiWindowVisible()) SondrelFrontend::DrawTabHints();
    if (mInitData.Kind == kGuiKindVulkan) UpdateInterfaceCursor();
}

void Fast3dGui::UpdateInterfaceCursor() {
    const bool needed =
        GetAnyGuiWindowVisible() || (SondrelFrontend::NativeFrontendEnabled && SondrelFrontend::StartupVisible);
    // Acts only when the need changes. Repeating it every frame would keep releasing the mouse
    // capture and restarting the cursor timer.
    if (needed == mInterfaceCursorForced) return;
    mInterfaceCursorForced = needed;
    const auto window = FrameworkWindow();
    if (!window) return;
    const auto mouse = window->GetMouseStateManager();
    mouse->SetForceCursorVisibility(needed);
    // Opening a window frees the mouse and shows the cursor at once. Closing the last one leaves
    // it to the mouse manager to decide about capture again.
    if (needed) {
        window->SetMouseCapture(false);
        window->SetCursorVisibility(true);
        mouse->ResetCursorVisibilityTimer();
    } else {
        mouse->UpdateMouseCapture();
    }
}

// Opens the window that both CalculateGameViewport and DrawGame use; under one name ImGui appends
// to the same window, so both see the same area. Every call must be matched by ImGui::End. Zero
// padding lets the content region reach the window's edges, so the picture can fill it.
void Fast3dGui::BeginMainGame() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground;
    // Keeps the game window from taking focus or navigation away from the frontend's menus when it
    // appears or is clicked.
    if (SondrelFrontend::NativeFrontendEnabled) {
        flags |= ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                 ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    }
    ImGui::Begin("Main Game", nullptr, flags);
    // The window has taken its padding and border at Begin, so the styles are removed here and do
    // not reach anything drawn inside. The count of 3 must match the PushStyleVar calls above.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

// Derives the render size in steps, each starting from the size the previous one left: the area
// times the internal multiplier, then the advanced settings if enabled, then the low-resolution
// mode. Reordering the steps changes the result.
void Fast3dGui::CalculateGameViewport() {
    BeginMainGame();
    const auto interpreter = LockInterpreter();
    if (interpreter) {
        const ImVec2 area = ImGui::GetContentRegionAvail();
        SetCurrentSize(*interpreter, ScaledRenderSize(area.x, area.y, interpreter->mCurDimensions.internal_mul));
        const ImVec2 position = ImGui::GetWindowPos();
        // The viewport is stored relative to this host window: a game window at x = 108 in a host
        // at x = 100 gets the offset 8. If the host is not found, the position is used unchanged.
        const ImGuiWindow* host = ImGui::FindWindowByName("Main - Deck");
        const ImVec2 hostPosition = host ? host->Pos : ImVec2(0.0f, 0.0f);
        const RenderSize viewport = AreaViewport(area.x, area.y);
        interpreter->mGameWindowViewport = {ToWindowOffset(position.x - hostPosition.x),
                                            ToWindowOffset(position.y - hostPosition.y), viewport.Width,
                                            viewport.Height};
        // Must stay between Begin and End, because it measures the content region of the current
        // window again.
        if (AdvancedResolutionEnabled()) ApplyResolutionChanges();
        SetCurrentSize(*interpreter, LowResolutionRenderSize(ConsoleInteger(".LowResMode", 0),
                                                             CurrentSize(*interpreter), area.x, area.y));
    }
    // Outside the condition because Begin needs its End even when there is no interpreter.
    ImGui::End();
}

// Replaces the current size with one computed from it and the advanced settings. Outside an open
// window the measured area would belong to something else.
void Fast3dGui::ApplyResolutionChanges() {
    const auto interpreter = LockInterpreter();
    if (!interpreter) return;
    const ImVec2 area = ImGui::GetContentRegionAvail();
    SetCurrentSize(*interpreter,
                   AdvancedRenderSize(CurrentSize(*interpreter), area.x, area.y, ReadAdvancedResolutionSettings()));
}

// Uses the viewport that CalculateGameViewport stored, so that has to run first for the factor to
// fit the current window. Without an interpreter the factor is 1, meaning no enlargement.
int16_t Fast3dGui::GetIntegerScaleFactor() {
    const auto interpreter = LockInterpreter();
    if (!interpreter) return 1;
    const IntegerScaleSettings settings{
        ConsoleInteger(".AdvancedResolution.IntegerScale.FitAutomatically", 0) != 0,
        ConsoleInteger(".AdvancedResolution.IntegerScale.ExceedBoundsBy", 0),
        ConsoleInteger(".AdvancedResolution.IntegerScale.Factor", 1),
        ConsoleInteger(".AdvancedResolution.IntegerScale.NeverExceedBounds", 1) != 0,
    };
    const RenderSize viewport{interpreter->mGameWindowViewport.width, interpreter->mGameWindowViewport.height};
    return IntegerScaleFactor(CurrentSize(*interpreter), viewport, settings);
}

void Fast3dGui::DrawGame() {
    // Returns before the window is opened, so there is no End to match.
    if (SondrelFrontend::NativeFrontendEnabled && SondrelFrontend::StartupVisible) return;
    BeginMainGame();
    // Drawn without needing an interpreter; only the picture below depends on one.
    GetGameOverlay()->Draw();
    const auto interpreter = LockInterpreter();
    const auto window = FrameworkWindow();
    if (interpreter && window) {
        const ImVec2 area = ImGui::GetContentRegionAvail();
        const PictureSettings settings{
            ConsoleInteger(".LowResMode", 0),
            AdvancedResolutionEnabled(),
            ConsoleInteger(".AdvancedResolution.PixelPerfectMode", 0) != 0,
            ConsoleInteger(".AdvancedResolution.IgnoreAspectCorrection", 0) != 0,
        };
        // The integer factor matters only with both advanced resolution and pixel-perfect mode on;
        // otherwise 1 is passed and the console settings for scaling are not read.
        const int16_t factor = settings.Advanced && settings.PixelPerfect ? GetIntegerScaleFactor() : 1;
        const PicturePlacement placement = PlaceGamePicture(area.x, area.y, CurrentSize(*interpreter), settings, factor);
        const uintptr_t picture = window->GetGfxFrameBuffer();
        // A handle of 0 means there is no frame buffer to show, and the placement can also rule
        // the picture out. The window is closed normally in either case.
        if (picture != 0 && placement.Visible) {
            ImGui::SetCursorPos(ImVec2(placement.X, placement.Y));
            ImGui::Image(reinterpret_cast<ImTextureID>(picture), ImVec2(placement.Width, placement.Height),
                         ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
        }
    }
    ImGui::End();
}

// Hands the draw data to the back end of the current kind, with the routing callback deciding how
// the given function gets to run. The SDL renderer kind draws nothing here.
void Fast3dGui::ImGuiRenderDrawData(ImDrawData* drawData) {
    if (mInitData.Kind == kGuiKindOpenGL) {
        RouteImGuiDrawData(mRendererRouting.DrawData, drawData, [](ImDrawData* data) { ImGui_ImplOpenGL3_RenderDrawData(data); });
    }
    if (mInitData.Kind != kGuiKindVulkan) return;
    const ImGuiHost host = LockImGuiHost();
    if (!host) return;
    // The function captures the host by value, so the interpreter and its renderer outlive the
    // call even if it runs later.
    RouteImGuiDrawData(mRendererRouting.DrawData, drawData,
                       [host](ImDrawData* data) { host.renderer->RenderImGuiDrawData(data); });
}

// Returns both pointers or neither: callers need only one test before using the renderer, and a
// held interpreter always comes with a usable renderer.
Fast3dGui::ImGuiHost Fast3dGui::LockImGuiHost() const {
    ImGuiHost host;
    host.interpreter = LockInterpreter();
    if (host.interpreter != nullptr) {
        // The cast gives null for a missing API as well as for one that cannot host ImGui, so both
        // cases end the same way.
        host.renderer = dynamic_cast<ImGuiHostRenderer*>(host.interpreter->GetCurrentRenderingAPI());
    }
    if (host.renderer == nullptr) host.interpreter.reset();
    return host;
}

bool Fast3dGui::HasTextureByName(const std::string& name) { return mGuiTextures.contains(name); }

// Goes from name to id to the renderer's own handle. Null means either an unknown name or no
// rendering API.
void* Fast3dGui::GetTextureByName(const std::string& name) {
    const auto found = mGuiTextures.find(name);
    if (found == mGuiTextures.end()) return nullptr;
    return GetTextureById(static_cast<int>(found->second.RendererTextureId));
}

void* Fast3dGui::GetTextureById(int id) {
    GfxRenderingAPI* api = RenderingApi();
    return api ? api->GetTextureById(id) : nullptr;
}

// An unknown name gives a size of zero, so a caller that divides by the size has to check first.
ImVec2 Fast3dGui::GetTextureSize(const std::string& name) {
    const auto found = mGuiTextures.find(name);
    if (found == mGuiTextures.end()) return {0.0f, 0.0f};
    return {static_cast<float>(found->second.Width), static_cast<float>(found->second.Height)};
}

// Uploads tightly packed RGBA8 pixels and files the new texture under the name. The buffer must
// hold width * height * 4 bytes, which the callers check beforehand.
void Fast3dGui::UploadAndRegister(const std::string& name, const uint8_t* rgba8, int32_t width, int32_t height) {
    GfxRenderingAPI* api = RenderingApi();
    if (api == nullptr) {
        SPDLOG_ERROR("GUI texture {} not loaded: no rendering API", name);
        return;
    }
    const uint32_t id = api->NewTexture();
    api->SelectTexture(0, id);
    api->SetSamplerParameters(0, false, 0, 0);
    api->UploadTexture(rgba8, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // The old texture would otherwise stay on the renderer for the rest of the run.
    const auto previous = mGuiTextures.find(name);
    // The old texture goes only after the new one is uploaded. The id comparison keeps the new
    // texture from being deleted should the API hand out the same id.
    if (previous != mGuiTextures.end() && previous->second.RendererTextureId != id) {
        api->DeleteTexture(previous->second.RendererTextureId);
    }
    mGuiTextures[name] = {id, width, height};
}

void Fast3dGui::LoadTextureFromResource(const std::string& name, std::shared_ptr<Vorn::GuiTexture> texture) {
    if (!texture) return;
    // Signs are tested before the casts, since a negative size would turn into a huge unsigned
    // one. The product is taken in 64 bits: 65536 x 65536 x 4 would wrap to 0 in 32 bits and let a
    // short image pass. A 256 x 128 image needs 131072 bytes.
    if (texture->ImageData == nullptr || texture->Width <= 0 || texture->Height <= 0 ||
        texture->DataSize < uint64_t{static_cast<uint32_t>(texture->Width)} * static_cast<uint32_t>(texture->Height) * 4) {
        SPDLOG_ERROR("GUI texture {} not loaded: its image is shorter than its size", name);
        return;
    }
    UploadAndRegister(name, texture->ImageData, texture->Width, texture->Height);
    texture->RendererTextureId = mGuiTextures[name].RendererTextureId;
}

void Fast3dGui::LoadTextureFromRawImage(const std::string& name, const std::string& path) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto resources = context ? context->GetResourceManager() : nullptr;
    // The cast also fails for a resource of another type, so the one error below covers a missing
    // file and a wrong kind of file.
    const auto texture = resources ? std::dynamic_pointer_cast<Vorn::GuiTexture>(resources->LoadResource(path)) : nullptr;
    if (!texture) {
        SPDLOG_ERROR("GUI texture {} not loaded: no image at {}", name, path);
        return;
    }
    LoadTextureFromResource(name, texture);
}

// Looks for a renderer texture rather than a ready image, so the pixels go through a conversion
// before the upload.
void Fast3dGui::LoadGuiTexture(const std::string& name, const std::string& path, const ImVec4& tint) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto resources = context ? context->GetResourceManager() : nullptr;
    const auto texture = resources ? std::dynamic_pointer_cast<Texture>(resources->LoadResource(path)) : nullptr;
    if (!texture) {
        SPDLOG_ERROR("GUI texture {} not loaded: no texture at {}", name, path);
        return;
    }
    LoadGuiTexture(name, *texture, tint);
}

void Fast3dGui::LoadGuiTexture(const std::string& name, const Texture& texture, const ImVec4& tint) {
    // The tint goes into the conversion and is not stored, so showing another tint means loading
    // the texture again.
    const GuiTextureConversion converted = ConvertToGuiTexture(texture, {tint.x, tint.y, tint.z, tint.w});
    // The two failures return before the upload, so a texture already loaded under this name stays
    // in place.
    switch (converted.Status) {
        case GuiTextureConversionStatus::UnsupportedType:
            SPDLOG_WARN("ImGui::ResourceLoad: Attempting to load unsupported image type");
            return;
        case GuiTextureConversionStatus::ShortData:
            SPDLOG_ERROR("GUI texture {} not loaded: its data is shorter than its size", name);
            return;
        case GuiTextureConversionStatus::Converted:
            break;
    }
    UploadAndRegister(name, converted.Rgba8.data(), texture.Width, texture.Height);
}

void Fast3dGui::UnloadTexture(const std::string& name) {
    const auto found = mGuiTextures.find(name);
    if (found == mGuiTextures.end()) return;
    // The id is needed for the deletion, so the entry is erased afterwards. Without a rendering
    // API the name is still removed.
    if (GfxRenderingAPI* api = RenderingApi()) api->DeleteTexture(found->second.RendererTextureId);
    mGuiTextures.erase(found);
}

}  // namespace Fast
