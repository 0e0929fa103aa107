#pragma once

#include <string>
#include <string_view>

namespace Fast::Tavro {

// GLSL shared byte for byte by the Hi-Z ray-march and its filter: the `ReflectionPush` block, the
// `HiZWater` uniform block (binding 7) and `HiZWaterMap` texels (binding 9), and the water functions:
// map lookups, the water surface of a pixel, lips, ripple slopes, the water normal and Fresnel.
// The including shader declares `hiz_depth`, `material_guide` and `nearest_sampler` first, and the
// shared orientation functions.
std::string_view HiZWaterShaderLibrary();

// A shader text of the library's includers with its pixel's water surface never found. The software
// device runs every branch, so the water code costs each pixel even when the block holds no water; for a
// block that cannot find water (HiZWaterUniformsCanFindWater false) this form writes exactly what the
// general one writes.
std::string WithoutHiZWater(std::string text);

}  // namespace Fast::Tavro
