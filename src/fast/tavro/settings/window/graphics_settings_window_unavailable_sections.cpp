// The settings sections of later pages; until they are built each says so in one line.
#include <imgui.h>

#include "fast/tavro/settings/window/graphics_settings_window.h"

namespace Fast::Tavro {

namespace {

// The false result tells DrawSettingsSections that nothing was edited, so a page made up only of
// such sections returns before Apply and leaves both the settings and the preset as they are.
bool Unavailable(const char* line) {
    ImGui::TextUnformatted(line);
    return false;
}

}  // namespace

// The parameters stay unnamed because nothing reads them, but they must remain: the section is
// called through a Section member pointer, which fixes this signature.
bool GraphicsSettingsPanel::DrawDisplaySettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Display settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawMotionSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Frame rate and camera settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawAntialiasingSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Anti-aliasing settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawLightingSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Lighting settings are not available in this build.");
}

bool GraphicsSettingsPanel::DrawAmbientOcclusionSettings(GraphicsSettings&, const GraphicsCapabilities&) {
    return Unavailable("Ambient occlusion settings are not available in this build.");
}

}  // namespace Fast::Tavro
