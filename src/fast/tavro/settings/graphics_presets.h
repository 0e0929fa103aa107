#pragma once

// The built-in presets' content and the settings that stay with the machine whatever preset applies.

#include <array>
#include <string_view>

#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro {

// The host-owned members of a "Graphics" document as JSON pointers, in the order they are filled.
inline constexpr std::array<std::string_view, 8> kHostOwnedPaths{
    "/Window",       "/Output",       "/Presentation",     "/TexturePacks",
    "/Grass/Sources", "/Grass/Masks", "/GrassSavedPreset", "/Effects/Reflections/Materials"};

// The embedded Enhanced document (not terminated within the view).
std::string_view EnhancedPresetDocument();

// The Enhanced document decoded over the defaults, built once; a build that throws is tried again
// by the next call.
const GraphicsSettings& EnhancedPresetSettings();

}  // namespace Fast::Tavro
