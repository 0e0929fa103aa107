#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// What the shadow settings say about the sun shadows of the last frame that ran them: that nothing in
// view casts one (`casters`, the frame's shadow-casting draws, is 0), or, when the map was drawn, where
// its light stands when that hides every shadow under its caster. `towardLight` is the unit direction
// toward the light, +y up; `keyLight` when the scene lights' key light casts them rather than the
// scene's own light. Empty when there is nothing to say.
std::string DescribeDirectionalShadowLight(bool drawn, std::uint32_t casters, bool keyLight,
                                           const std::array<float, 3>& towardLight);

}  // namespace Fast::Tavro
