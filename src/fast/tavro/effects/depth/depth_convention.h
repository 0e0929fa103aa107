#pragma once

#include <cstdint>

namespace Fast::Tavro {

// How a raw depth d in [0, 1] maps to the view distance between near and far.
enum class DepthConvention : std::uint8_t {
    Standard = 0,        // perspective, 0 at near
    Reversed = 1,        // perspective, 1 at near
    Linear = 2,          // linear, 0 at near
    ReversedLinear = 3,  // linear, 1 at near
};

// Linear view distance of raw depth `d`; +infinity for unusable planes or an unknown convention.
float LinearizeDepth(float d, float near, float far, DepthConvention convention);

}  // namespace Fast::Tavro
