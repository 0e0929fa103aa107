/*
 * Reads and writes the graphics settings through the running context's configuration. Each call
 * looks the configuration up afresh and holds a shared pointer to it until it returns, so nothing
 * is cached between calls. LoadRoot hands out the whole document, while each store call replaces
 * one named block.
 */
#include "fast/window/graphics_settings_persistence.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "vorn/Context.h"
#include "vorn/config/Config.h"

namespace Fast {

namespace {

std::shared_ptr<Vorn::Config> FrameworkConfig() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context ? context->GetConfig() : nullptr;
}

}  // namespace

bool TavroGraphicsSettingsPersistence::LoadRoot(nlohmann::json& root) {
    const auto config = FrameworkConfig();
    // The caller's root is left untouched on failure.
    if (!config) return false;
    root = config->GetNestedJson();
    return true;
}

bool TavroGraphicsSettingsPersistence::StoreGraphics(const nlohmann::json& block) {
    const auto config = FrameworkConfig();
    return config && config->SetBlock("Graphics", block);
}

bool TavroGraphicsSettingsPersistence::StoreGraphicsPresets(const nlohmann::json& block) {
    const auto config = FrameworkConfig();
    return config && config->SetBlock("GraphicsPresets", block);
}

bool TavroGraphicsSettingsPersistence::StoreGraphicsBackup(const std::string& key, const nlohmann::json& block) {
    const auto config = FrameworkConfig();
    return config && config->SetBlock(key, block);
}

std::string TavroGraphicsSettingsPersistence::Location() const {
    const auto config = FrameworkConfig();
    // With no configuration there is no path to give, so the base port answers instead.
    return config ? config->GetPath() : GraphicsSettingsPersistencePort::Location();
}

}  // namespace Fast
