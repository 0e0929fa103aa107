/*
 * Holds the process-wide slot through which a persistence port is handed over: Install replaces
 * the shared pointer and Installed copies it, both under the slot's own mutex.
 */
#include "fast/tavro/settings/graphics_settings_persistence_port.h"

#include <utility>

namespace Fast::Tavro {

GraphicsSettingsPersistencePort::~GraphicsSettingsPersistencePort() = default;

std::string GraphicsSettingsPersistencePort::Location() const { return "the configuration file"; }

GraphicsSettingsPersistencePortSlot& GraphicsSettingsPersistencePortSlot::Process() {
    static GraphicsSettingsPersistencePortSlot slot;
    return slot;
}

void GraphicsSettingsPersistencePortSlot::Install(std::shared_ptr<GraphicsSettingsPersistencePort> port) {
    const std::lock_guard lock(mutex_);
    port_ = std::move(port);
}

std::shared_ptr<GraphicsSettingsPersistencePort> GraphicsSettingsPersistencePortSlot::Installed() const {
    const std::lock_guard lock(mutex_);
    // The copy shares ownership, so a caller's port stays alive even if another is installed
    // meanwhile.
    return port_;
}

void InstallGraphicsSettingsPersistencePort(std::shared_ptr<GraphicsSettingsPersistencePort> port) {
    GraphicsSettingsPersistencePortSlot::Process().Install(std::move(port));
}

}  // namespace Fast::Tavro
