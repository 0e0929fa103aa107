#pragma once

#include <memory>
#include <vector>

namespace Fast::Tavro {

// A page another part of the program contributes to the settings window.
class GraphicsSettingsPanelTab {
public:
    virtual ~GraphicsSettingsPanelTab();

    virtual const char* Label() const = 0;
    // Null: no group. "Lighting" places the tab beside the shadow settings.
    virtual const char* Group() const;
    virtual void Draw() = 0;
    // Ends any live preview the tab shows.
    virtual void EndPreview();
};

// Replaces the installed tabs with the non-null ones, in order.
void InstallGraphicsSettingsPanelTabs(std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs);
// Replaces the installed tabs with this one alone; null leaves none.
void InstallGraphicsSettingsPanelTab(std::shared_ptr<GraphicsSettingsPanelTab> tab);
// A copy of the installed tabs: drawing works on it without the registry's lock, so a tab may install
// tabs while it is drawn.
std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> GraphicsSettingsPanelTabs();

// What the renderer core's settings window draws inside its frame. The contents use subsystems built
// after the renderer core, so they are made by a factory the session installs at set-up; a test of
// the frame alone installs none and gets the frame without contents.
class GraphicsSettingsWindowContents {
public:
    virtual ~GraphicsSettingsWindowContents();
    // Draws into the current ImGui window, main thread.
    virtual void Draw() = 0;
    // Every frame the window is not shown: what is in effect but not yet saved is saved.
    virtual void Closed();
};

using GraphicsSettingsWindowContentsFactory = std::unique_ptr<GraphicsSettingsWindowContents> (*)();

// Main thread, before the settings window first draws; null uninstalls.
void InstallGraphicsSettingsWindowContents(GraphicsSettingsWindowContentsFactory factory);
// Null when no factory is installed.
std::unique_ptr<GraphicsSettingsWindowContents> CreateGraphicsSettingsWindowContents();

}  // namespace Fast::Tavro
