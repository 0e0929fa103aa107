/*
 * Keeps the shared state of a window: its GUI, its mouse manager, key scancodes and the list of
 * usable backends. Mouse settings are passed on to the mouse manager, while size, position and the
 * chosen backend are written to the configuration. The configuration is fetched from the context
 * on demand, and the methods that save or load settings throw when there is none. A backend id has
 * to be added to the available list before a saved choice of it is accepted.
 */
#include "vorn/window/Window.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {
namespace {

constexpr const char* kBackendIdKey = "Window.Backend.Id";
constexpr const char* kBackendNameKey = "Window.Backend.Name";

}  // namespace

// The other constructors end up in this one. Without a context the configuration starts out null,
// and GetConfig looks for it again later.
Window::Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager)
    : mGui(std::move(gui)), mMouseStateManager(std::move(mouseStateManager)),
      mAvailableWindowBackends(std::make_shared<std::vector<int32_t>>()),
      mConfig(Context::GetRawInstance() != nullptr ? Context::GetRawInstance()->GetConfig() : nullptr) {}

Window::Window(std::shared_ptr<Gui> gui) : Window(std::move(gui), std::make_shared<MouseStateManager>()) {}

Window::Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows)
    : Window(std::make_shared<Gui>(std::move(guiWindows))) {}

Window::Window() : Window(std::vector<std::shared_ptr<GuiWindow>>{}) {}

Window::~Window() {
    // The GUI is shut down while this window's members still exist, since they are destroyed after
    // the destructor body.
    if (mGui != nullptr) mGui->ShutDownImGui(this);
    SPDLOG_DEBUG("destruct window");
}

std::string Window::GetWindowBackendName() { return {}; }

std::shared_ptr<Gui> Window::GetGui() { return mGui; }
std::shared_ptr<MouseStateManager> Window::GetMouseStateManager() { return mMouseStateManager; }
std::shared_ptr<std::vector<int32_t>> Window::GetAvailableWindowBackends() { return mAvailableWindowBackends; }
int32_t Window::GetWindowBackend() { return mWindowBackend; }
int32_t Window::GetLastScancode() { return mLastScancode; }
void Window::SetLastScancode(int32_t scanCode) { mLastScancode = scanCode; }
int32_t Window::GetFullscreenScancode() { return mFullscreenScancode; }
void Window::SetFullscreenScancode(int32_t scanCode) { mFullscreenScancode = scanCode; }
int32_t Window::GetMouseCaptureScancode() { return mMouseCaptureScancode; }
void Window::SetMouseCaptureScancode(int32_t scanCode) { mMouseCaptureScancode = scanCode; }
// A window built before the context has its configuration takes it once it exists.
std::shared_ptr<Config> Window::GetConfig() {
    // Looked up until one is found and then kept, so later calls return the same configuration.
    if (mConfig == nullptr && Context::GetRawInstance() != nullptr) {
        mConfig = Context::GetRawInstance()->GetConfig();
    }
    return mConfig;
}

Config& Window::RequireConfig() {
    const std::shared_ptr<Config> config = GetConfig();
    if (config == nullptr) {
        throw std::runtime_error("the window has no framework configuration");
    }
    return *config;
}

bool Window::ShouldAutoCaptureMouse() { return mMouseStateManager->ShouldAutoCaptureMouse(); }
void Window::SetAutoCaptureMouse(bool capture) { mMouseStateManager->SetAutoCaptureMouse(capture); }
bool Window::ShouldForceCursorVisibility() { return mMouseStateManager->ShouldForceCursorVisibility(); }
void Window::SetForceCursorVisibility(bool visible) { mMouseStateManager->SetForceCursorVisibility(visible); }

void Window::ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }

float Window::GetCurrentAspectRatio() {
    return static_cast<float>(GetWidth()) / static_cast<float>(GetHeight());
}

// Fullscreen size and windowed geometry use separate keys, so saving in fullscreen leaves the
// windowed size and position as they were. The values are set here without a call to Save.
void Window::SaveWindowToConfig() {
    Config& config = RequireConfig();
    const bool fullscreen = IsFullscreen();
    config.SetBool("Window.Fullscreen.Enabled", fullscreen);
    if (fullscreen) {
        config.SetInt("Window.Fullscreen.Width", static_cast<int32_t>(GetWidth()));
        config.SetInt("Window.Fullscreen.Height", static_cast<int32_t>(GetHeight()));
    } else {
        config.SetInt("Window.Width", static_cast<int32_t>(GetWidth()));
        config.SetInt("Window.Height", static_cast<int32_t>(GetHeight()));
        config.SetInt("Window.PositionX", GetPosX());
        config.SetInt("Window.PositionY", GetPosY());
    }
}

void Window::AddAvailableWindowBackend(int32_t id) { mAvailableWindowBackends->push_back(id); }

bool Window::IsAvailableWindowBackend(int32_t id) {
    // Negative ids stand for no backend, so they are refused before the list is searched.
    if (id < 0) {
        return false;
    }
    for (const int32_t available : *mAvailableWindowBackends) {
        if (available == id) {
            return true;
        }
    }
    return false;
}

bool Window::SetWindowBackend(int32_t id) {
    mWindowBackend = id;
    // The id is already stored in the member at this point, so it stays set even if RequireConfig
    // throws.
    Config& config = RequireConfig();
    config.SetInt(kBackendIdKey, id);
    const std::string name = GetWindowBackendName();
    // The name follows the id; only something that is no name at all was the file's own mistake.
    if (!name.empty() && config.Holds(kBackendNameKey) && config.GetString(kBackendNameKey, "").empty()) {
        config.NoteReplaced(kBackendNameKey, "\"" + name + "\"");
    }
    config.SetString(kBackendNameKey, name);
    return config.Save();
}

int32_t Window::GetSavedWindowBackend() {
    // When GetExactInt yields no value the id becomes -1, which is not available and leads to the
    // fallback: the first backend added, or -1 when the list is empty.
    const int32_t saved = RequireConfig().GetExactInt(kBackendIdKey).value_or(-1);
    if (IsAvailableWindowBackend(saved)) {
        return saved;
    }
    SPDLOG_TRACE("Could not find available WindowBackend matching id from config file ({}). Returning default "
                 "WindowBackend.",
                 saved);
    const int32_t fallback = mAvailableWindowBackends->empty() ? -1 : mAvailableWindowBackends->front();
    NoteSavedWindowBackendReplaced(fallback);
    return fallback;
}

void Window::NoteSavedWindowBackendReplaced(int32_t used) {
    Config& config = RequireConfig();
    // -1 is the file's way of choosing none.
    if (config.Holds(kBackendIdKey) && config.GetExactInt(kBackendIdKey) != -1) {
        config.NoteReplaced(kBackendIdKey, std::to_string(used));
    }
}

}  // namespace Vorn
