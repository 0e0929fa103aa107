#include "fast/tavro/settings/graphics_settings_document.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

[[noreturn]] void DocumentUnavailable() {
    throw std::runtime_error("the graphics settings document is not available in this build");
}

}  // namespace

nlohmann::json SerializeGraphicsSettings(const GraphicsSettings&) { DocumentUnavailable(); }

GraphicsSettingsLoadResult DeserializeGraphicsSettings(const nlohmann::json&, GraphicsSettings) {
    DocumentUnavailable();
}

GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const nlohmann::json&, GraphicsSettings) {
    DocumentUnavailable();
}

// The Enhanced preset is a settings document of its own, so no preset can be built without it.
GraphicsSettings GraphicsSettingsService::Preset(GraphicsPreset) { DocumentUnavailable(); }

}  // namespace Fast::Tavro
