#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/settings/graphics_settings_persistence_port.h"

namespace Fast {

// The graphics settings' store in the framework configuration. Every operation answers false without
// a framework context or configuration.
class TavroGraphicsSettingsPersistence final : public Tavro::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json& root) override;
    // Replace the block and save the file.
    bool StoreGraphics(const nlohmann::json& block) override;
    bool StoreGraphicsPresets(const nlohmann::json& block) override;
    bool StoreGraphicsBackup(const std::string& key, const nlohmann::json& block) override;
    std::string Location() const override;
};

}  // namespace Fast
