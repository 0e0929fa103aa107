/*
 * Copies the display fields out of and into the full settings, and decides which changes need the
 * player's confirmation.
 */
#include "fast/tavro/settings/presentation_settings_value.h"

namespace Fast::Tavro {

PresentationSettingsValue GetPresentationSettings(const GraphicsSettings& settings) {
    return {settings.Window.Mode, settings.Output.Width, settings.Output.Height,
            settings.Presentation.VSync};
}

void SetPresentationSettings(GraphicsSettings& settings, const PresentationSettingsValue& value) {
    settings.Window.Mode = value.WindowMode;
    settings.Output.Width = value.OutputWidth;
    settings.Output.Height = value.OutputHeight;
    settings.Presentation.VSync = value.VSync;
}

// In exclusive fullscreen even a new size or VSync value needs confirmation, as the target mode
// alone decides; a windowed resize from 1280 to 1920 does not.
bool RequiresPresentationConfirmation(const PresentationSettingsValue& current,
                                      const PresentationSettingsValue& target) {
    return target.WindowMode == GraphicsWindowMode::ExclusiveFullscreen ||
           target.WindowMode != current.WindowMode;
}

}  // namespace Fast::Tavro
