/*
 * Ends live previews by calling an optional hook and then each installed tab, and does so too
 * after flipping the native-presentation override.
 */
#include "fast/tavro/settings/graphics_settings_previews.h"

#include <atomic>
#include <memory>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {

namespace {

std::atomic<GraphicsSettingsPreviewEndHook> gPreviewEndHook{nullptr};

}  // namespace

void InstallGraphicsSettingsPreviewEndHook(GraphicsSettingsPreviewEndHook hook) { gPreviewEndHook.store(hook); }

void EndGraphicsSettingsPreviews() {
    if (const GraphicsSettingsPreviewEndHook hook = gPreviewEndHook.load()) hook();
    // Iterates over a copy of the tab list, so a tab may install other tabs from EndPreview
    // without disturbing this loop.
    for (const std::shared_ptr<GraphicsSettingsPanelTab>& tab : GraphicsSettingsPanelTabs()) tab->EndPreview();
}

void ToggleGraphicsNativePresentation() {
    GraphicsSettingsRuntime::Instance().ToggleNativePresentationOverride();
    EndGraphicsSettingsPreviews();
}

}  // namespace Fast::Tavro
