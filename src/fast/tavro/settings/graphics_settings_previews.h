#pragma once

namespace Fast::Tavro {

// Ends every live settings preview: the grass mask highlight (through the hook), then each installed
// panel tab's preview, in order.
void EndGraphicsSettingsPreviews();
// The F2 switch: flips the runtime's native-presentation override, then ends the previews.
void ToggleGraphicsNativePresentation();

// Clears the grass mask highlight; the grass runtime comes later in the build than these settings,
// so the settings window's contents install it. Null uninstalls.
using GraphicsSettingsPreviewEndHook = void (*)();
void InstallGraphicsSettingsPreviewEndHook(GraphicsSettingsPreviewEndHook hook);

}  // namespace Fast::Tavro
