#pragma once

#include <cstdint>

#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// How a texture coordinate outside 0..1 folds back; other values fold every coordinate to 0.
enum class GrassTextureWrap : std::uint8_t {
    Clamp = 0,
    Repeat = 1,
    Mirror = 2,
};

// The coordinate folded into 0..1; 0 for a coordinate that is not finite.
float WrapGrassTextureCoordinate(float coordinate, GrassTextureWrap wrap);

// The rule's own wrap mode, or the material's when the rule defers to it (Material, or a byte
// above Mirror).
GrassTextureWrap ResolveGrassTextureWrap(GrassWrapOverride override, GrassTextureWrap material);

}  // namespace Fast::Tavro
