#pragma once

// The pieces of a generated fragment program that depend on one combiner input or test: what a
// source selector reads, how a texture unit is sampled, when the alpha test discards, and the
// message that names the first unsupported combiner value.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;

// vec4 text of combiner source `selector` in `stage`; sources 7 to 12 clear `ok`.
std::string SourceExpression(std::uint32_t selector, std::uint32_t stage, const TavroPicaDecodedDrawState& decoded_state,
                             bool proctex_enabled, bool& ok);

// vec4 text sampling texture unit `unit`; a disabled unit reads vec4(0.0). A unit above 2 or an
// unsupported texture 0 type clears `ok`.
std::string TextureSampleExpression(std::uint32_t unit, const TavroPicaDecodedDrawState& decoded_state, bool& ok);

// The condition under which a fragment fails alpha-test function `function` (0 to 7).
const char* AlphaDiscardCondition(std::uint32_t function);

// The first unsupported source, modifier or operation of the six stages, in scan order.
std::string DescribeUnsupportedTev(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state);

}  // namespace TavroNativeGame
