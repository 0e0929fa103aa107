#pragma once

#include <cstdint>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/window_settings.h"

namespace Fast::Tavro {

// The part of the settings that a display change applies: window mode, output size and VSync.
// The display index and the refresh rate are not part of it.
struct PresentationSettingsValue {
    GraphicsWindowMode WindowMode = GraphicsWindowMode::Windowed;
    std::uint32_t OutputWidth = 1280;
    std::uint32_t OutputHeight = 720;
    bool VSync = true;

    friend bool operator==(const PresentationSettingsValue&,
                           const PresentationSettingsValue&) = default;
};

PresentationSettingsValue GetPresentationSettings(const GraphicsSettings& settings);

// Writes the four fields and nothing else.
void SetPresentationSettings(GraphicsSettings& settings, const PresentationSettingsValue& value);

// A change into exclusive fullscreen, or to another window mode, must be confirmed by the player:
// it may leave nothing visible on screen.
bool RequiresPresentationConfirmation(const PresentationSettingsValue& current,
                                      const PresentationSettingsValue& target);

}  // namespace Fast::Tavro
