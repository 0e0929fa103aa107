/*
 * Folds texture coordinates by wrap mode and picks that mode from a rule override or the material.
 */
#include "fast/tavro/grass/grass_texture_wrap.h"

#include <cmath>

namespace Fast::Tavro {

float WrapGrassTextureCoordinate(float x, GrassTextureWrap wrap) {
    if (!std::isfinite(x)) return 0.0f;
    switch (wrap) {
        case GrassTextureWrap::Mirror: {
            float m = std::fmod(x, 2.0f);
            // fmod keeps the sign, so -0.25 becomes 1.75 here and then 0.25.
            if (m < 0.0f) m += 2.0f;
            return m <= 1.0f ? m : 2.0f - m;
        }
        case GrassTextureWrap::Repeat: return x - std::floor(x);
        case GrassTextureWrap::Clamp: return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    }
    return 0.0f;
}

GrassTextureWrap ResolveGrassTextureWrap(GrassWrapOverride override, GrassTextureWrap material) {
    const auto value = static_cast<std::uint8_t>(override);
    // Overrides 1 to 3 map to Clamp, Repeat and Mirror.
    if (value >= 1 && value <= 3) return static_cast<GrassTextureWrap>(value - 1);
    return material;
}

}  // namespace Fast::Tavro
