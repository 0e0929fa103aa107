#include "fast/tavro/settings/graphics_settings_panel.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <imgui.h>

namespace Fast::Tavro {

namespace {

struct TabRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs;
};

TabRegistry& Registry() {
    static TabRegistry registry;
    return registry;
}

}  // namespace

GraphicsSettingsPanelTab::~GraphicsSettingsPanelTab() = default;

const char* GraphicsSettingsPanelTab::Group() const { return nullptr; }

void GraphicsSettingsPanelTab::EndPreview() {}

void GraphicsSettingsPanel::Draw() { ImGui::TextUnformatted("the graphics settings window is not available in this build"); }

void InstallGraphicsSettingsPanelTabs(std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs) {
    std::erase(tabs, nullptr);
    TabRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    registry.tabs = std::move(tabs);
}

}  // namespace Fast::Tavro
