#pragma once

// The effect modes the stored settings ask for that a frame's rendering settings leave off, each with
// the reason the user is shown, so that a mode that cannot act is reported instead of silently idle.

#include <string>
#include <vector>

#include "fast/tavro/settings/effects_settings.h"

namespace Fast::Tavro {

class GraphicsCapabilities;

struct DroppedEffectMode {
    std::string path;    // the setting's key, "Graphics.Effects.AO.Mode"
    std::string mode;    // its document name, "MXAO"
    std::string reason;  // why it does not run, as the settings pages word it
    bool operator==(const DroppedEffectMode&) const = default;
};

// Every mode of `stored` that `rendered` turned off, in the order AO, GI, directional shadows, point
// shadows. A GI mode whose capability is missing gives that reason before the lighting model's.
std::vector<DroppedEffectMode> DroppedEffectModes(const EffectsSettings& stored, const EffectsSettings& rendered,
                                                  const GraphicsCapabilities& capabilities);

// "TAVRO graphics <path> <mode> is not run: <reason>".
std::string DescribeDroppedEffectMode(const DroppedEffectMode& dropped);

}  // namespace Fast::Tavro
