#pragma once

// The reflection debug view: what the material guide and the filtered reflection hold, as colours.
// The GLSL function and its CPU twin follow the same rules.

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Mode 1 (reflectivity, coverage, 0) of the material, 2 its roughness as grey, 3 the reflection's
// colour, 4 its confidence as grey; any other mode black.
std::array<float, 3> ResolveReflectionDebugColor(std::uint32_t mode, const std::array<float, 4>& material,
                                                 const std::array<float, 4>& reflection);

// Defines vec3 tavro_reflection_debug_color(uint mode, vec4 material, vec4 reflection).
std::string ReflectionDebugShaderLibrary();

}  // namespace Fast::Tavro
