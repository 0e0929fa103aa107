#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL shared byte for byte by the Hi-Z ray-march and its filter: the `ReflectionPush` block, the
// `HiZWater` uniform block (binding 7) and `HiZWaterMap` texels (binding 9), and the water functions:
// map lookups, the water surface of a pixel, lips, ripple slopes, the water normal and Fresnel.
// The including shader declares `hiz_depth`, `material_guide` and `nearest_sampler` first, and the
// shared orientation functions.
std::string_view HiZWaterShaderLibrary();

}  // namespace Fast::Tavro
