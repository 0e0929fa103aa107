#include "fast/window/graphics_settings_persistence.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "fast/window/tavro_gui_events.h"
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

bool TavroGraphicsSettingsPersistence::StoreGraphicsBackup(const nlohmann::json& block) {
    const auto config = FrameworkConfig();
    return config && config->SetBlock("GraphicsBackup", block);
}

std::string TavroGraphicsSettingsPersistence::Location() const {
    const auto config = FrameworkConfig();
    return config ? config->GetPath() : GraphicsSettingsPersistencePort::Location();
}

void ReportUnreadGraphicsBlock() {
    const auto config = FrameworkConfig();
    if (!config || !config->Contains("Graphics")) return;
    ReportOpenGlLimit(
        "the OpenGL renderer does not read the \"Graphics\" block of tavro_native_game.json: none of its settings "
        "apply; set them for a run with the TAVRO_GRAPHICS_* variables or --graphics-settings-schedule, or run with "
        "--renderer vulkan");
}

}  // namespace Fast
