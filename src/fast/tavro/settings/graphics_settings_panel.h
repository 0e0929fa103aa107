#pragma once

#include <memory>
#include <vector>

namespace Fast::Tavro {

// A page another part of the program contributes to the settings window.
class GraphicsSettingsPanelTab {
public:
    virtual ~GraphicsSettingsPanelTab();

    virtual const char* Label() const = 0;
    // Null: no group.
    virtual const char* Group() const;
    virtual void Draw() = 0;
    // Ends any live preview the tab shows.
    virtual void EndPreview();
};

// The settings window's contents. This build has no settings window: the page says so in one line.
class GraphicsSettingsPanel {
public:
    // Draws into the current ImGui window.
    void Draw();
};

// Replaces the installed tabs with the non-null ones, in order. They are kept alive for the window
// that draws them, which this build does not have.
void InstallGraphicsSettingsPanelTabs(std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs);

}  // namespace Fast::Tavro
