#include "vorn/window/Window.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

Window::Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager)
    : mGui(std::move(gui)), mMouseStateManager(std::move(mouseStateManager)),
      mAvailableWindowBackends(std::make_shared<std::vector<int32_t>>()),
      mConfig(Context::GetRawInstance()->GetConfig()) {}

Window::Window(std::shared_ptr<Gui> gui) : Window(std::move(gui), std::make_shared<MouseStateManager>()) {}

Window::Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows)
    : Window(std::make_shared<Gui>(std::move(guiWindows))) {}

Window::Window() : Window(std::vector<std::shared_ptr<GuiWindow>>{}) {}

Window::~Window() {
    mGui->ShutDownImGui(this);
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
std::shared_ptr<Config> Window::GetConfig() { return mConfig; }

bool Window::ShouldAutoCaptureMouse() { return mMouseStateManager->ShouldAutoCaptureMouse(); }
void Window::SetAutoCaptureMouse(bool capture) { mMouseStateManager->SetAutoCaptureMouse(capture); }
bool Window::ShouldForceCursorVisibility() { return mMouseStateManager->ShouldForceCursorVisibility(); }
void Window::SetForceCursorVisibility(bool visible) { mMouseStateManager->SetForceCursorVisibility(visible); }

void Window::ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }

float Window::GetCurrentAspectRatio() {
    return static_cast<float>(GetWidth()) / static_cast<float>(GetHeight());
}

void Window::SaveWindowToConfig() {
    const bool fullscreen = IsFullscreen();
    mConfig->SetBool("Window.Fullscreen.Enabled", fullscreen);
    if (fullscreen) {
        mConfig->SetInt("Window.Fullscreen.Width", static_cast<int32_t>(GetWidth()));
        mConfig->SetInt("Window.Fullscreen.Height", static_cast<int32_t>(GetHeight()));
    } else {
        mConfig->SetInt("Window.Width", static_cast<int32_t>(GetWidth()));
        mConfig->SetInt("Window.Height", static_cast<int32_t>(GetHeight()));
        mConfig->SetInt("Window.PositionX", GetPosX());
        mConfig->SetInt("Window.PositionY", GetPosY());
    }
}

void Window::AddAvailableWindowBackend(int32_t id) { mAvailableWindowBackends->push_back(id); }

bool Window::IsAvailableWindowBackend(int32_t id) {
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
    mConfig->SetInt("Window.Backend.Id", id);
    mConfig->SetString("Window.Backend.Name", GetWindowBackendName());
    return mConfig->Save();
}

int32_t Window::GetSavedWindowBackend() {
    const int32_t saved = mConfig->GetInt("Window.Backend.Id", -1);
    if (IsAvailableWindowBackend(saved)) {
        return saved;
    }
    SPDLOG_TRACE("Could not find available WindowBackend matching id from config file ({}). Returning default "
                 "WindowBackend.",
                 saved);
    return mAvailableWindowBackends->empty() ? -1 : mAvailableWindowBackends->front();
}

}  // namespace Vorn
