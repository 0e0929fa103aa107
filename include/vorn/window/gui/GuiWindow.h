#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "vorn/window/gui/GuiElement.h"

namespace Vorn {

// An ImGui window ("panel"). An optional integer console variable remembers across runs whether
// it is open: 1 while open, absent while closed.
class GuiWindow : public GuiElement {
public:
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize,
              uint32_t windowFlags);
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize);
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name);
    GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize, uint32_t windowFlags);
    GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize);
    GuiWindow(const std::string& consoleVariable, const std::string& name);
    ~GuiWindow() override = default;

    std::string GetName();
    void SetVisibility(bool visible) override;
    void Draw() override;
    void SyncVisibilityConsoleVariable();
    // Whether the panel, while shown, takes the keyboard, mouse and controller from the game. One that
    // only shows something (a notice) does not, so the game keeps its input while it shows.
    virtual bool TakesInput() const { return true; }

protected:
    void BeginGroupPanel(const char* name, const ImVec2& size);
    void EndGroupPanel(float minHeight);

private:
    std::string mName;
    std::string mVisibilityConsoleVariable;
    ImVector<ImRect> mGroupPanelLabelStack;
    ImVec2 mOriginalSize;
    ImGuiWindowFlags mWindowFlags;
};

}  // namespace Vorn
