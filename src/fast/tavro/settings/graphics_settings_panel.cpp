/*
 * Keeps two process-wide registrations for the settings window: a mutex-guarded list of tabs,
 * replaced as a whole and handed out as a copy, and an atomic factory pointer from which the
 * window's contents are created on request.
 */
#include "fast/tavro/settings/graphics_settings_panel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace Fast::Tavro {

namespace {

struct TabRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs;
};

TabRegistry& Registry() {
    // Built on first use, so an install during static initialisation of another source file finds
    // it ready.
    static TabRegistry registry;
    return registry;
}

std::atomic<GraphicsSettingsWindowContentsFactory> gContentsFactory{nullptr};

}  // namespace

GraphicsSettingsPanelTab::~GraphicsSettingsPanelTab() = default;

const char* GraphicsSettingsPanelTab::Group() const { return nullptr; }

void GraphicsSettingsPanelTab::EndPreview() {}

GraphicsSettingsWindowContents::~GraphicsSettingsWindowContents() = default;

void GraphicsSettingsWindowContents::Closed() {}

void InstallGraphicsSettingsPanelTabs(std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs) {
    // Readers can rely on this: no installed tab is null.
    std::erase(tabs, nullptr);
    TabRegistry& registry = Registry();
    // The old tabs are released after the lock: a tab's destructor may install tabs itself.
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> old;
    // Must stay declared after `old`: locals are destroyed in reverse order, so the mutex is
    // unlocked before the old tabs go.
    const std::lock_guard lock(registry.mutex);
    old.swap(registry.tabs);
    registry.tabs = std::move(tabs);
}

void InstallGraphicsSettingsPanelTab(std::shared_ptr<GraphicsSettingsPanelTab> tab) {
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs;
    // A null tab leaves the list empty, which clears the registry.
    if (tab) tabs.push_back(std::move(tab));
    InstallGraphicsSettingsPanelTabs(std::move(tabs));
}

std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> GraphicsSettingsPanelTabs() {
    TabRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    return registry.tabs;
}

void InstallGraphicsSettingsWindowContents(GraphicsSettingsWindowContentsFactory factory) {
    gContentsFactory.store(factory);
}

std::unique_ptr<GraphicsSettingsWindowContents> CreateGraphicsSettingsWindowContents() {
    // Loaded once, so the null test and the call see the same pointer even if another thread
    // uninstalls it in between.
    const GraphicsSettingsWindowContentsFactory factory = gContentsFactory.load();
    return factory != nullptr ? factory() : nullptr;
}

}  // namespace Fast::Tavro
