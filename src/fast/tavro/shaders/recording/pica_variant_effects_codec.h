#pragma once

// The "graphics" document of an "effects" record: the settings in force with the recorded effects.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro {

// The settings document of `graphics` with preset Custom and `effects` as its whole effects part.
// Throws what the settings document's writer throws.
nlohmann::json EncodePicaVariantEffects(const EffectsSettings& effects, const GraphicsSettings& graphics);

// Accepts the effects only when this build decodes every recorded effect setting and writes it back
// identically; otherwise false with the reason and `out` unchanged. A `graphics` value that is not
// an object raises the JSON library's type error.
bool DecodePicaVariantEffects(const nlohmann::json& graphics, EffectsSettings& out, std::string* error);

}  // namespace Fast::Tavro
