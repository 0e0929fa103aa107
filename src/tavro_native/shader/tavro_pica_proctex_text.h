#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// Text pieces of the procedural-texture GLSL.

// Scientific notation with nine digits after the point, whatever the locale ("1.000000000e+00"); a
// non-finite value becomes the largest float of its sign.
std::string FloatLiteral(float value);

// The coordinate shift of a shift mode: "0.0", or the factor (1.0 for mirrored clamping, else 0.5)
// times the parity of every second texel row of `coordinate`.
std::string ShiftExpression(std::string_view coordinate, std::uint32_t shift_mode, std::uint32_t clamp_mode);

// One statement that replaces the variable `name` by its clamped value; nothing for unknown modes.
void AppendClamp(std::string& out, std::string_view name, std::uint32_t mode);

// The combination of "u" and "v" that a colour or alpha combiner selects; "0.0" above 9.
std::string_view ProcTexCombinerExpression(std::uint32_t combiner);

// The 384 entries of the noise, colour-map and alpha-map tables as "vec2(value,difference)" lines.
void AppendValueLuts(std::string& out, const TavroPicaDrawPacket& packet);

}  // namespace TavroNativeGame
