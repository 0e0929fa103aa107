// The settings sections of later pages; until they are built each says so in one line.
#include <imgui.h>

#include "fast/tavro/settings/window/graphics_settings_window.h"

namespace Fast::Tavro {

namespace {

bool Unavailable(const char* line) {
    ImGui::TextUnformatted(line);
    return false;
}

}  // namespace

bool GraphicsSettingsPanel::DrawShadowSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Shadow settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawReflectionSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Reflection settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawToonSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Toon settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawReflectionMaterialSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Reflection material settings are not available in this build.");
}

}  // namespace Fast::Tavro
