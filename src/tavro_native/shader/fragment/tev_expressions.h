#pragma once

// GLSL expression text for one texture-combiner stage of a specialised fragment program. Each function
// clears `ok` for a value it does not support and never sets it, so a caller can build every input and
// stage and test the flag once.

#include <cstdint>
#include <string>
#include <string_view>

namespace TavroNativeGame::TevExpressions {

// vec3 text of a colour operand; `source` is a vec4 expression, `modifier` the 4-bit field.
std::string ColorModifier(std::string_view source, std::uint32_t modifier, bool& ok);
// float text of an alpha operand; `modifier` is the 3-bit field.
std::string AlphaModifier(std::string_view source, std::uint32_t modifier, bool& ok);
// vec3 text combining three colour operands; unclamped, the caller clamps and rounds.
std::string ColorOperation(std::uint32_t operation, std::string_view a, std::string_view b, std::string_view c,
                           bool& ok);
// float text combining three alpha operands; unclamped, the caller clamps and rounds.
std::string AlphaOperation(std::uint32_t operation, std::string_view a, std::string_view b, std::string_view c,
                           bool& ok);

}  // namespace TavroNativeGame::TevExpressions
