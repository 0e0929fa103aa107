/*
 * Runs one SDL2 window for the renderer: creates it with an OpenGL context or ready for Vulkan,
 * feeds its events to the GUI and the registered callbacks, and paces and swaps OpenGL frames.
 * Init must come first, since most calls pass the window straight to SDL; HandleEvents then drains
 * the queue, and SwapBuffersBegin ends each frame. Closing only clears the running flag that
 * IsRunning reports, and the window lives until Destroy. Settings come from the framework's
 * console variables and configuration, read when they are needed, with defaults while the
 * framework is absent.
 */
#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "fast/backends/gfx_sdl2/window_placement.h"
#include "fast/window/fast3d_gui.h"
#include "platform/end_request.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/window/FileDropMgr.h"

namespace Fast {
namespace {

constexpr const char* kWindowedFullscreenVariable = ".SdlWindowedFullscreen";
constexpr const char* kVsyncVariable = ".VsyncEnabled";
// Used for both axes when the window's display is unknown, and as the default for a position the
// configuration does not hold.
constexpr int32_t kOffDisplayPosition = 100;
constexpr std::size_t kTitleCapacity = 512;

// Gives the default while there is no context or it has no variables yet, so callers need no check
// of their own.
int32_t ConsoleInteger(const char* name, int32_t defaultValue) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto variables = context ? context->GetConsoleVariables() : nullptr;
    return variables ? variables->GetInteger(name, defaultValue) : defaultValue;
}

int32_t ConfigInteger(const char* key, int32_t defaultValue) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto config = context ? context->GetConfig() : nullptr;
    return config ? config->GetInt(key, defaultValue) : defaultValue;
}

// The renderer's GUI host, when the framework window has one.
std::shared_ptr<Fast3dGui> RendererGui() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const auto window = context ? context->GetWindow() : nullptr;
    // The cast gives null for a GUI of another type, which callers treat the same as having no
    // GUI.
    return window ? std::dynamic_pointer_cast<Fast3dGui>(window->GetGui()) : nullptr;
}

// Every event goes to the renderer's GUI host first; without one, the events are handled here alone.
void DispatchToGui(SDL_Event& event) {
    if (const auto gui = RendererGui()) {
        gui->HandleWindowEvents({&event});
        return;
    }
    // This path runs for every event, so the error is logged once per process instead of flooding
    // the log.
    static bool warned = false;
    if (!warned) {
        warned = true;
        SPDLOG_ERROR("gfx_sdl2: Gui is not a Fast3dGui; cannot dispatch window event");
    }
}

void HandOverDroppedFile(char* path) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (const auto manager = context ? context->GetFileDropMgr() : nullptr) manager->SetDroppedFile(path);
}

}  // namespace

GfxWindowBackendSDL2::GfxWindowBackendSDL2() : GfxWindowBackendSDL2(SystemFramePacingClock()) {}

GfxWindowBackendSDL2::GfxWindowBackendSDL2(FramePacingClock pacingClock) : mPacingClock(pacingClock) {}

void GfxWindowBackendSDL2::Init(const char* gameName, const char* apiName, bool startFullScreen, uint32_t width,
                                uint32_t height, int32_t posX, int32_t posY) {
    // One window per backend: a second window would orphan the first and its context.
    if (mWindow != nullptr) throw std::runtime_error("SDL window backend is already initialized");
    // A null name is replaced first, because strcmp and the error text below would read through
    // the pointer.
    gameName = gameName ? gameName : "";
    apiName = apiName ? apiName : "";
    mWidth = width;
    mHeight = height;
    // The comparison is exact and case-sensitive: "vulkan" would take the OpenGL path. Every later
    // branch on the API uses this flag.
    mUsesVulkan = std::strcmp(apiName, "Vulkan") == 0;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("SDL video initialization failed: ") + SDL_GetError());
    }
    SPDLOG_INFO("SDL video driver: {}", SDL_GetCurrentVideoDriver());

    const SDL_Point position = PlaceWindowOnVisibleDisplay({posX, posY}, width, height);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // SDL applies these attributes when it creates an OpenGL window and its context, so they must
    // be set before SDL_CreateWindow.
    if (!mUsesVulkan) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    }

    char title[kTitleCapacity];
    // A long name is cut to 511 characters and the terminator, so the buffer cannot overflow.
    std::snprintf(title, sizeof(title), "%s (%s)", gameName, apiName);
    // SDL needs the Vulkan flag before a Vulkan surface can be made for the window.
    const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (mUsesVulkan ? SDL_WINDOW_VULKAN : SDL_WINDOW_OPENGL);
    mWindow = SDL_CreateWindow(title, position.x, position.y, static_cast<int>(width), static_cast<int>(height),
                               flags);
    if (mWindow == nullptr) {
        throw std::runtime_error(std::string("SDL window creation failed for ") + apiName + ": " + SDL_GetError());
    }
    // A negative index means SDL finds no display for the window, so it is moved to (100, 100),
    // near the primary display's corner.
    if (SDL_GetWindowDisplayIndex(mWindow) < 0) {
        SDL_SetWindowPosition(mWindow, kOffDisplayPosition, kOffDisplayPosition);
    }

    int drawableWidth = 0;
    int drawableHeight = 0;
    if (mUsesVulkan) {
        // The size asked for is in window units, while rendering needs pixels. On a high-DPI
        // display with scale 2, a 640 x 480 window has 1280 x 960 pixels, and those replace the
        // requested size.
        SDL_GetWindowSizeInPixels(mWindow, &drawableWidth, &drawableHeight);
        mWidth = static_cast<uint32_t>(drawableWidth);
        mHeight = static_cast<uint32_t>(drawableHeight);
        // Starting in fullscreen is not a switch by the user, so the fullscreen-changed callback
        // stays silent.
        if (startFullScreen) SetFullscreenImpl(true, false);
    } else {
        SDL_GL_GetDrawableSize(mWindow, &drawableWidth, &drawableHeight);
        mWidth = static_cast<uint32_t>(drawableWidth);
        mHeight = static_cast<uint32_t>(drawableHeight);
        // The switch comes before the context, so the context is made for the final window.
        if (startFullScreen) SetFullscreenImpl(true, false);
        mGlContext = SDL_GL_CreateContext(mWindow);
        if (mGlContext == nullptr) {
            throw std::runtime_error(std::string("SDL OpenGL context creation failed: ") + SDL_GetError());
        }
        // The swap interval belongs to the current context, so the context has to be made current
        // before the next call.
        SDL_GL_MakeCurrent(mWindow, mGlContext);
        SDL_GL_SetSwapInterval(mVsync ? 1 : 0);
    }

    // Until this runs the table holds zeros, and every scancode would translate to key code 0.
    mKeyCodes = BuildSdlKeyCodeTable();

    // The GUI host starts last, with the finished window.
    if (const auto gui = RendererGui()) {
        // Both APIs pass the window through the Opengl handles. For Vulkan the context in them is
        // null, and Kind tells the host which case it has.
        GuiWindowInitData initData;
        initData.Handles.Opengl.Window = mWindow;
        initData.Handles.Opengl.Context = mGlContext;
        initData.Kind = mUsesVulkan ? kGuiKindVulkan : kGuiKindOpenGL;
        gui->Init(initData);
    } else {
        SPDLOG_ERROR("gfx_sdl2: Gui is not a Fast3dGui; the window has no GUI");
    }
}

// Only asks the main loop to end; the window and the context stay valid for the rest of the frame.
void GfxWindowBackendSDL2::Close() { mRunning = false; }

void GfxWindowBackendSDL2::SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int),
                                                void (*onAllKeysUp)()) {
    mOnKeyDown = onKeyDown;
    mOnKeyUp = onKeyUp;
    mOnAllKeysUp = onAllKeysUp;
}

void GfxWindowBackendSDL2::SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) {
    mOnMouseButtonDown = onMouseButtonDown;
    mOnMouseButtonUp = onMouseButtonUp;
}

void GfxWindowBackendSDL2::SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) {
    mOnFullscreenChanged = onFullscreenChanged;
}

void GfxWindowBackendSDL2::SetFullscreen(bool fullscreen) { SetFullscreenImpl(fullscreen, true); }

void GfxWindowBackendSDL2::GetActiveWindowRefreshRate(uint32_t* rate) {
    // Zeroed first, so that a failed query leaves a refresh rate of 0 and the result falls back to
    // 60, as it does when SDL does not know the rate.
    SDL_DisplayMode mode{};
    SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(mWindow), &mode);
    *rate = mode.refresh_rate > 0 ? static_cast<uint32_t>(mode.refresh_rate) : 60;
}

void GfxWindowBackendSDL2::SetCursorVisibility(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void GfxWindowBackendSDL2::SetMousePos(int32_t x, int32_t y) { SDL_WarpMouseInWindow(mWindow, x, y); }

void GfxWindowBackendSDL2::GetMousePos(int32_t* x, int32_t* y) { SDL_GetMouseState(x, y); }

void GfxWindowBackendSDL2::GetMouseDelta(int32_t* dx, int32_t* dy) { SDL_GetRelativeMouseState(dx, dy); }

void GfxWindowBackendSDL2::GetMouseWheel(float* x, float* y) {
    *x = mWheelX;
    *y = mWheelY;
    mWheelX = 0;
    mWheelY = 0;
}

bool GfxWindowBackendSDL2::GetMouseState(uint32_t button) {
    // Shifting a 32-bit value by 32 or more is undefined, so such buttons read as not pressed.
    // Button 0 is bit 0, SDL's left button, which is the same numbering the button callbacks use.
    if (button >= 32) return false;
    return (SDL_GetMouseState(nullptr, nullptr) & (1u << button)) != 0;
}

void GfxWindowBackendSDL2::SetMouseCapture(bool capture) {
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
    if (capture) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(mWindow, &width, &height);
        // The rectangle is worked out from the window size at the moment of capture, in window
        // units: for 640 x 480 it is {319, 239, 2, 2}.
        mMouseConfinement = {width / 2 - 1, height / 2 - 1, 2, 2};
    }
    // A null rectangle lifts the confinement when capture ends.
    SDL_SetWindowMouseRect(mWindow, capture ? &mMouseConfinement : nullptr);
}

bool GfxWindowBackendSDL2::IsMouseCaptured() { return SDL_GetRelativeMouseMode() == SDL_TRUE; }

void GfxWindowBackendSDL2::GetDimensions(uint32_t* width, uint32_t* height, int32_t* posX, int32_t* posY) {
    int w = 0;
    int h = 0;
    if (mUsesVulkan) {
        SDL_GetWindowSizeInPixels(mWindow, &w, &h);
    } else {
        SDL_GL_GetDrawableSize(mWindow, &w, &h);
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    // The position is in screen coordinates, unlike the pixel size above, so the two must not be
    // mixed on a scaled display.
    SDL_GetWindowPosition(mWindow, posX, posY);
}

void GfxWindowBackendSDL2::SetDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) {
    mWidth = width;
    mHeight = height;
    // Without a window only the stored size changes, and the position is dropped.
    if (mWindow == nullptr) return;
    SDL_SetWindowPosition(mWindow, posX, posY);
    SDL_SetWindowSize(mWindow, static_cast<int>(width), static_cast<int>(height));
}

Vorn::Rect GfxWindowBackendSDL2::GetPrimaryMonitorRect() {
    int display = 0;
    if (mWindow != nullptr) {
        display = SDL_GetWindowDisplayIndex(mWindow);
        if (display < 0) {
            SPDLOG_WARN("Can't detect on which monitor we are. Probably out of display area? ({})", SDL_GetError());
            // Display 0 stands in for an unknown one, so that a window outside the display area
            // still gets a usable rectangle.
            display = 0;
        }
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        SPDLOG_ERROR("Failed to get SDL Desktop Display Mode: ({})", SDL_GetError());
        return {0, 0, 0, 0};
    }
    return {0, 0, mode.w, mode.h};
}

void GfxWindowBackendSDL2::HandleEvents() {
    // SDL_PeepEvents only reads what is already queued; without this call no new input would
    // arrive.
    SDL_PumpEvents();
    // Noted by the program's own handler, from before the window was there.
    if (tavro_platform::EndRequested()) mRunning = false;
    // Controller added and removed (between these two ranges) stay queued for the controller framework.
    const auto drain = [this](Uint32 first, Uint32 last) {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, first, last) > 0) HandleSingleEvent(event);
    };
    // The ranges are drained one after the other, so drop events, which lie in the second, are
    // handled after the keyboard, mouse and window events of the same call, even if they were
    // queued earlier.
    drain(SDL_FIRSTEVENT, SDL_CONTROLLERBUTTONUP);
    drain(SDL_CONTROLLERDEVICEREMAPPED, SDL_LASTEVENT);
}

void GfxWindowBackendSDL2::RequestFocus() {
    if (mWindow == nullptr) return;
    SDL_RaiseWindow(mWindow);
    SDL_SetWindowInputFocus(mWindow);
}

bool GfxWindowBackendSDL2::IsFrameReady() { return true; }

void GfxWindowBackendSDL2::SwapBuffersBegin() {
    // The variable is read on each call, but SDL is told only when the value differs from the last
    // one applied. A missing variable counts as on.
    const bool sync = ConsoleInteger(kVsyncVariable, 1) != 0;
    if (sync != mVsync) {
        mVsync = sync;
        if (!mUsesVulkan) SDL_GL_SetSwapInterval(sync ? 1 : 0);
    }
    // The Vulkan rendering API presents by itself.
    if (mUsesVulkan) return;
    // The wait comes before the swap, so the finished image is shown at its due time rather than
    // early.
    if (mTargetFps > 0) SyncFramerateWithTime();
    SDL_GL_SwapWindow(mWindow);
}

void GfxWindowBackendSDL2::SwapBuffersEnd() {}

double GfxWindowBackendSDL2::GetTime() { return 0.0; }

int32_t GfxWindowBackendSDL2::GetTargetFps() { return mTargetFps; }

void GfxWindowBackendSDL2::SetTargetFps(int32_t fps) { mTargetFps = fps; }

void GfxWindowBackendSDL2::SetMaxFrameLatency(int32_t) {}

const char* GfxWindowBackendSDL2::GetKeyName(int32_t key) {
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(UntranslateScancode(key)));
}

bool GfxWindowBackendSDL2::CanDisableVsync() { return true; }

bool GfxWindowBackendSDL2::IsRunning() { return mRunning; }

void GfxWindowBackendSDL2::Destroy() {
    // The context goes before the window it was made for. Clearing both pointers afterwards lets a
    // second call skip the deletions and keeps the null checks in the other methods meaningful.
    if (mGlContext != nullptr) SDL_GL_DeleteContext(mGlContext);
    if (mWindow != nullptr) SDL_DestroyWindow(mWindow);
    mGlContext = nullptr;
    mWindow = nullptr;
    SDL_Quit();
}

bool GfxWindowBackendSDL2::IsFullscreen() { return mFullscreen; }

void GfxWindowBackendSDL2::SetFullscreenImpl(bool on, bool notify) {
    // A request for the present state changes nothing at all: the callback is not called and a
    // chosen exclusive mode is kept for the next real switch.
    if (on == mFullscreen) return;

    const int display = SDL_GetWindowDisplayIndex(mWindow);
    if (display < 0) {
        SPDLOG_WARN("Can't detect on which monitor we are. Probably out of display area?");
        SPDLOG_WARN("{}", SDL_GetError());
    }
    const bool windowed = ConsoleInteger(kWindowedFullscreenVariable, 0) != 0;

    // Sets the desktop mode for borderless fullscreen, and for exclusive fullscreen when no mode
    // was picked. After a successful SetExclusiveFullscreenDisplayMode(1920, 1080), an exclusive
    // switch skips this block, which would otherwise overwrite the mode just selected.
    if (on && (windowed || !mExclusiveModeChosen)) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
            SDL_SetWindowDisplayMode(mWindow, &desktop);
        } else {
            SPDLOG_ERROR("{}", SDL_GetError());
        }
    }
    // Flags of 0 bring the window back from either kind of fullscreen.
    const Uint32 flags = !on ? 0 : windowed ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    if (SDL_SetWindowFullscreen(mWindow, flags) == 0) {
        mFullscreen = on;
    } else {
        SPDLOG_ERROR("Failed to switch from or to fullscreen mode.");
        SPDLOG_ERROR("{}", SDL_GetError());
    }
    // A chosen mode counts for one switch only, even one that SDL refused or one back to a window.
    // Without a new choice, the next exclusive switch takes the desktop mode.
    mExclusiveModeChosen = false;

    // Going back to a window takes size and position from the configuration, not from what the
    // window had before the switch. With the display unknown the saved position is ignored and the
    // window goes to (100, 100).
    if (!on) {
        mWidth = static_cast<uint32_t>(ConfigInteger("Window.Width", 640));
        mHeight = static_cast<uint32_t>(ConfigInteger("Window.Height", 480));
        const int32_t x = display < 0 ? kOffDisplayPosition : ConfigInteger("Window.PositionX", kOffDisplayPosition);
        const int32_t y = display < 0 ? kOffDisplayPosition : ConfigInteger("Window.PositionY", kOffDisplayPosition);
        SDL_SetWindowPosition(mWindow, x, y);
        SDL_SetWindowSize(mWindow, static_cast<int>(mWidth), static_cast<int>(mHeight));
    }
    // The state the switch left, so that a switch SDL refused is never saved as done.
    if (notify && mOnFullscreenChanged != nullptr) mOnFullscreenChanged(mFullscreen);
}

bool GfxWindowBackendSDL2::IsWindowedFullscreen() const {
    if (mWindow == nullptr) return false;
    // The desktop flag contains the exclusive fullscreen bit, so the whole mask must match; a test
    // for any common bit would also be true in exclusive fullscreen.
    return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void GfxWindowBackendSDL2::SetWindowedFullscreen(bool windowed) {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (const auto variables = context ? context->GetConsoleVariables() : nullptr) {
        // Only stores the setting. SetFullscreenImpl reads it at the next switch, so a window
        // already in fullscreen stays as it is.
        variables->SetInteger(kWindowedFullscreenVariable, windowed ? 1 : 0);
    }
}

bool GfxWindowBackendSDL2::SetExclusiveFullscreenDisplayMode(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || mWindow == nullptr) return false;
    int display = SDL_GetWindowDisplayIndex(mWindow);
    if (display < 0) display = 0;
    // A format and refresh rate of 0 let SDL fall back to the desktop's values, so only the size
    // is asked for.
    const SDL_DisplayMode wanted{0, static_cast<int>(width), static_cast<int>(height), 0, nullptr};
    SDL_DisplayMode closest;
    // SDL returns null when every mode of the display is smaller than the size wanted. Otherwise
    // the result may be larger than requested, and it is this mode that gets set.
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr) {
        SPDLOG_ERROR("No SDL exclusive fullscreen mode matches {}x{}: {}", width, height, SDL_GetError());
        return false;
    }
    if (SDL_SetWindowDisplayMode(mWindow, &closest) != 0) {
        SPDLOG_ERROR("Failed to select SDL exclusive fullscreen mode {}x{}: {}", closest.w, closest.h,
                     SDL_GetError());
        return false;
    }
    // Set only after SDL accepted the mode; it keeps SetFullscreenImpl from putting the desktop
    // mode in its place.
    mExclusiveModeChosen = true;
    return true;
}

SDL_Window* GfxWindowBackendSDL2::GetNativeWindow() const { return mWindow; }

bool GfxWindowBackendSDL2::UsesVulkan() const { return mUsesVulkan; }

int GfxWindowBackendSDL2::TranslateScancode(int sdlScancode) const {
    if (sdlScancode < 0 || sdlScancode >= kSdlScancodeCount) return 0;
    return mKeyCodes[static_cast<std::size_t>(sdlScancode)];
}

int GfxWindowBackendSDL2::UntranslateScancode(int key) const {
    // Searches the table from the start, so a shared code gives its lowest scancode. Scancode 0 is
    // both the entry for 0x7F and the answer for an unknown code.
    for (int scancode = 0; scancode < kSdlScancodeCount; ++scancode) {
        if (mKeyCodes[static_cast<std::size_t>(scancode)] == key) return scancode;
    }
    return 0;
}

void GfxWindowBackendSDL2::OnKeydown(int sdlScancode) const {
    // A scancode without a key code is still reported, as 0, and the callback's result is not
    // used.
    if (mOnKeyDown != nullptr) mOnKeyDown(TranslateScancode(sdlScancode));
}

void GfxWindowBackendSDL2::OnKeyup(int sdlScancode) const {
    if (mOnKeyUp != nullptr) mOnKeyUp(TranslateScancode(sdlScancode));
}

void GfxWindowBackendSDL2::OnMouseButtonDown(int button) const {
    if (mOnMouseButtonDown != nullptr && button >= 0 && button <= 4) mOnMouseButtonDown(button);
}

void GfxWindowBackendSDL2::OnMouseButtonUp(int button) const {
    if (mOnMouseButtonUp != nullptr) mOnMouseButtonUp(button);
}

void GfxWindowBackendSDL2::HandleSingleEvent(SDL_Event& event) {
    // The GUI sees the event before the switch, because the drop cases below free the text the
    // event points to. It does not consume anything: the event is handled here as well.
    DispatchToGui(event);
    switch (event.type) {
        case SDL_QUIT:
            mRunning = false;
            break;
        case SDL_WINDOWEVENT:
            // The window ID is compared so that closing another SDL window of the process does not
            // end the run.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE && mWindow != nullptr &&
                event.window.windowID == SDL_GetWindowID(mWindow)) {
                mRunning = false;
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && mWindow != nullptr) {
                int width = 0;
                int height = 0;
                // This event follows resizes by the user and by SDL calls alike, so a size stored
                // by SetDimensions is replaced by the pixel size once SDL reports the change.
                SDL_GL_GetDrawableSize(mWindow, &width, &height);
                mWidth = static_cast<uint32_t>(width);
                mHeight = static_cast<uint32_t>(height);
            }
            break;
        case SDL_KEYDOWN:
            OnKeydown(event.key.keysym.scancode);
            break;
        case SDL_KEYUP:
            OnKeyup(event.key.keysym.scancode);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL counts buttons from 1 and the callbacks from 0: left arrives as 1 and becomes 0,
            // and the second extra button, 5, becomes 4.
            OnMouseButtonDown(event.button.button - 1);
            break;
        case SDL_MOUSEBUTTONUP:
            OnMouseButtonUp(event.button.button - 1);
            break;
        case SDL_MOUSEWHEEL:
            // Overwrites instead of adding up: of two wheel events drained in one call, only the
            // later one is seen by GetMouseWheel.
            mWheelX = static_cast<float>(event.wheel.x);
            mWheelY = static_cast<float>(event.wheel.y);
            break;
        case SDL_DROPFILE:
            HandOverDroppedFile(event.drop.file);
            // The event owns its text; the manager keeps a copy.
            SDL_free(event.drop.file);
            break;
        case SDL_DROPTEXT:
            // Dropped text is not used, but SDL hands its ownership to the receiver, so it still
            // has to be freed.
            SDL_free(event.drop.file);
            break;
        default:
            break;
    }
}

void GfxWindowBackendSDL2::SyncFramerateWithTime() {
    // PaceFrame divides by the rate, so 0 must not reach it. SwapBuffersBegin checks too, but this
    // method can also be called directly.
    if (mTargetFps <= 0) return;
    mPacingAnchor = PaceFrame(mPacingAnchor, mTargetFps, mPacingClock);
}

}  // namespace Fast
