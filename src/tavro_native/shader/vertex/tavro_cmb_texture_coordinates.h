#pragma once

// Recognises the title's standard model program and where it routes its texture coordinates.

#include <array>
#include <cstdint>
#include <span>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace TavroNativeGame {
struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;
}  // namespace TavroNativeGame

namespace Fast::Renderer3ds {

// The source identity of the words' bytes, four per word lowest first.
PicaShaderSourceIdentity IdentifyPicaProgramWords(std::span<const std::uint32_t> words);

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

// True when the draw runs the title's standard model program (vertex stage, entry point 0).
bool IsTavroStandardModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded);

// Per texture coordinate 0, 1, 2: the standard model program routes its u and v straight from
// x and y of output register 2, 3 or 4, and nothing else reads those two components.
std::array<bool, 3> DescribeTavroCmbTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                       const TavroPicaDecodedDrawState& decoded);

}  // namespace TavroNativeGame
