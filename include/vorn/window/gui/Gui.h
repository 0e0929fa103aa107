#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

namespace Vorn {

class GameOverlay;
class GuiMenuBar;
class GuiWindow;
class Window;

// Owns the process's ImGui state and the registry of panels by name. The renderer's GUI host
// derives from it and supplies the back ends through the virtual hooks.
class Gui {
public:
    Gui();
    explicit Gui(std::vector<std::shared_ptr<GuiWindow>> guiWindows);
    virtual ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    virtual bool SupportsViewports();
    virtual void DrawFloatingWindows();
    virtual void DrawMenu();
    virtual void DrawGame();
    virtual void CalculateGameViewport();
    virtual void ImGuiBackendNewFrame();
    virtual void ImGuiWMNewFrame();
    virtual void ImGuiWMInit();
    virtual void ImGuiWMShutdown();
    virtual void ImGuiBackendInit();
    virtual void ImGuiBackendShutdown();
    virtual void ImGuiRenderDrawData(ImDrawData* data);

    // Creates the ImGui context with the interface fonts, the layout file and the navigation flags.
    // Call once, after the interface pixel ratio is set.
    void Init();
    void ShutDownImGui(Window* window);

    void StartDraw();
    void EndDraw();
    void StartFrame();
    void EndFrame();
    // Panels ignore the mouse while the game has captured it.
    void HandleMouseCapture();

    bool GetMenuOrMenubarVisible();
    // Whether a panel that takes input is shown: the menu, menu bar and panels that take no input
    // (GuiWindow::TakesInput) do not count.
    bool GetAnyGuiWindowVisible();
    // 0 until a frame has created "Main Game"; then the same id for the rest of the process.
    ImGuiID GetMainGameWindowID();
    bool IsMouseOverAnyGuiItem();
    // Whether the mouse is over the top-most open popup.
    bool IsMouseOverActivePopup();
    bool GamepadNavigationEnabled();
    void BlockGamepadNavigation();
    void UnblockGamepadNavigation();
    std::shared_ptr<GameOverlay> GetGameOverlay();
    std::shared_ptr<GuiMenuBar> GetMenuBar();
    std::shared_ptr<GuiWindow> GetMenu();

    void AddGuiWindow(std::shared_ptr<GuiWindow> guiWindow);
    std::shared_ptr<GuiWindow> GetGuiWindow(const std::string& name);
    void RemoveGuiWindow(std::shared_ptr<GuiWindow> guiWindow);
    void RemoveGuiWindow(const std::string& name);
    void RemoveAllGuiWindows();
    void SetMenuBar(std::shared_ptr<GuiMenuBar> menuBar);
    void SetMenu(std::shared_ptr<GuiWindow> menu);

    // Panels whose visibility changed ask for this; the save happens once, at the end of the frame.
    void SaveConsoleVariablesNextFrame();
    void CheckSaveCvars();

private:
    // Gamepad navigation is on only while ".ControlNav" is set and the menu or menu bar shows.
    bool GamepadNavigationWanted();
    void UpdateGamepadNavigation();
    void HandleMenuHotkeys();
    // Ctrl+R dispatches "reset" into the console.
    void HandleResetHotkey();
    // Without docking, the game window is kept over the dock host's content area.
    void PlaceMainGameWindow();

    ImVec2 mDockHostPosition{0, 0};
    ImGuiIO* mImGuiIo = nullptr;
    std::map<std::string, std::shared_ptr<GuiWindow>> mGuiWindows;
    bool mNeedsConsoleVariableSave = false;
    std::string mImGuiIniPath;
    std::string mImGuiLogPath;
    std::shared_ptr<GameOverlay> mGameOverlay;
    std::shared_ptr<GuiMenuBar> mMenuBar;
    std::shared_ptr<GuiWindow> mMenu;
};

}  // namespace Vorn
