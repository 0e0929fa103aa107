#include "vorn/window/gui/Gui.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"
#include "vorn/window/gui/GuiMenuBar.h"
#include "vorn/window/gui/GuiWindow.h"

namespace Vorn {

Gui::Gui() : Gui(std::vector<std::shared_ptr<GuiWindow>>{}) {}

Gui::Gui(std::vector<std::shared_ptr<GuiWindow>> guiWindows) {
    for (auto& guiWindow : guiWindows) {
        AddGuiWindow(std::move(guiWindow));
    }
    if (!GetGuiWindow("SDLAddRemoveDeviceEventHandler")) {
        AddGuiWindow(std::make_shared<SDLAddRemoveDeviceEventHandler>("gOpenWindows.SDLAddRemoveDeviceEventHandler",
                                                                      "SDLAddRemoveDeviceEventHandler"));
    }
}

Gui::~Gui() = default;

bool Gui::SupportsViewports() { return false; }
void Gui::DrawFloatingWindows() {}
void Gui::DrawMenu() {}
void Gui::DrawGame() {}
void Gui::CalculateGameViewport() {}
void Gui::ImGuiBackendNewFrame() {}
void Gui::ImGuiWMNewFrame() {}
void Gui::ImGuiWMInit() {}
void Gui::ImGuiWMShutdown() {}
void Gui::ImGuiBackendInit() {}
void Gui::ImGuiBackendShutdown() {}
void Gui::ImGuiRenderDrawData(ImDrawData*) {}

void Gui::ShutDownImGui(Window*) {
    ImGuiWMShutdown();
    ImGuiBackendShutdown();
    // Nothing to destroy before Init made a context.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::DestroyContext();
    }
    mImGuiIo = nullptr;
}

bool Gui::GetMenuOrMenubarVisible() {
    if (mMenuBar) {
        return mMenuBar->IsVisible();
    }
    return mMenu && mMenu->IsVisible();
}

bool Gui::GetAnyGuiWindowVisible() {
    for (const auto& [name, guiWindow] : mGuiWindows) {
        if (guiWindow && guiWindow->IsVisible()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<GuiMenuBar> Gui::GetMenuBar() { return mMenuBar; }
std::shared_ptr<GuiWindow> Gui::GetMenu() { return mMenu; }

void Gui::AddGuiWindow(std::shared_ptr<GuiWindow> guiWindow) {
    const std::string name = guiWindow->GetName();
    if (mGuiWindows.contains(name)) {
        SPDLOG_ERROR("ImGui::AddGuiWindow: Attempting to add duplicate window name {}", name);
        return;
    }
    mGuiWindows[name] = guiWindow;
    guiWindow->Init();
}

std::shared_ptr<GuiWindow> Gui::GetGuiWindow(const std::string& name) {
    const auto found = mGuiWindows.find(name);
    return found == mGuiWindows.end() ? nullptr : found->second;
}

void Gui::RemoveGuiWindow(std::shared_ptr<GuiWindow> guiWindow) { RemoveGuiWindow(guiWindow->GetName()); }
void Gui::RemoveGuiWindow(const std::string& name) { mGuiWindows.erase(name); }
void Gui::RemoveAllGuiWindows() { mGuiWindows.clear(); }

void Gui::SetMenuBar(std::shared_ptr<GuiMenuBar> menuBar) {
    mMenuBar = std::move(menuBar);
    if (mMenuBar) {
        mMenuBar->Init();
    }
}

void Gui::SetMenu(std::shared_ptr<GuiWindow> menu) {
    mMenu = std::move(menu);
    if (mMenu) {
        mMenu->Init();
    }
}

void Gui::SaveConsoleVariablesNextFrame() { mNeedsConsoleVariableSave = true; }

void Gui::CheckSaveCvars() {
    if (!mNeedsConsoleVariableSave) {
        return;
    }
    Context::GetRawInstance()->GetConsoleVariables()->Save();
    mNeedsConsoleVariableSave = false;
}

}  // namespace Vorn
