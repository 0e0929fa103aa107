/*
 * Packs the toon settings into the vectors a shader block reads, so the order of the elements here
 * is the layout the shader depends on.
 */
#include "fast/tavro/settings/toon_surface_parameters.h"

#include <algorithm>

namespace Fast::Tavro {

ToonSurfaceParameters BuildToonSurfaceParameters(const ToonSettings& toon) {
    ToonSurfaceParameters p;
    // A count of 9 is held to 6 and stored as 5.0; a count of 0 becomes 2 and is stored as 1.0.
    const int bands = std::clamp<int>(toon.LightBands, 2, 6);
    p.control = {static_cast<float>(bands - 1), toon.BandSoftness, toon.Saturation,
                 toon.CustomLightBands ? 1.0f : 0.0f};
    p.shadow = {toon.ShadowTint[0], toon.ShadowTint[1], toon.ShadowTint[2], toon.ShadowStrength};
    p.rim = {toon.RimTint[0], toon.RimTint[1], toon.RimTint[2], toon.RimStrength};
    p.flags = {toon.Mode != ToonMode::Off ? 1.0f : 0.0f, 0.0f, toon.RimWidth, 0.0f};
    const auto& l = toon.LightBandLevels;
    // Six levels need only five thresholds, the borders between them; the slots left over stay
    // zero.
    p.levels = {{{l[0], l[1], l[2], l[3]}, {l[4], l[5], 0.0f, 0.0f}}};
    const auto& t = toon.LightBandThresholds;
    p.thresholds = {{{t[0], t[1], t[2], t[3]}, {t[4], 0.0f, 0.0f, 0.0f}}};
    return p;
}

}  // namespace Fast::Tavro
