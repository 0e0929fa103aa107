/*
 * Connects the settings window to two callbacks: a factory that builds a new panel over the shared
 * runtime on each call, and a preview-end hook that hands the grass scene an empty highlight mask.
 */
#include <memory>
#include <optional>

#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"

namespace Fast::Tavro {

void InstallGraphicsSettingsWindow() {
    InstallGraphicsSettingsWindowContents([]() -> std::unique_ptr<GraphicsSettingsWindowContents> {
        return std::make_unique<GraphicsSettingsPanel>(GraphicsSettingsRuntime::Instance());
    });
    InstallGraphicsSettingsPreviewEndHook([] { GrassSceneBridge::Instance().HighlightMask(std::nullopt); });
}

}  // namespace Fast::Tavro
