#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL of `pica_encode_reflection_weight` and `pica_reflection_weight`: the material guide's blue channel
// holds a reflection weight up to 2 as at most 254 / 255, keeping 1.0 free for the drawn-water mark.
std::string_view ReflectionWeightShaderLibrary();

}  // namespace Fast::Tavro
