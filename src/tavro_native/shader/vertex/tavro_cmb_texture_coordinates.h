#pragma once

// Recognises the title's standard model program and where it routes its texture coordinates.

#include <array>
#include <cstddef>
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

// A model program named by the identities of its leading program words and descriptor words.
struct TavroModelProgramIdentity {
    std::size_t program_words = 0;
    Fast::Renderer3ds::PicaShaderSourceIdentity program;
    std::size_t descriptor_words = 0;
    Fast::Renderer3ds::PicaShaderSourceIdentity descriptors;
};

// The title's standard model program.
extern const TavroModelProgramIdentity kTavroStandardModelProgram;

// True when the draw runs `model` (vertex stage, entry point 0, at least the named words).
bool IsTavroModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded,
                         const TavroModelProgramIdentity& model);
bool IsTavroStandardModelProgram(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded);

// Per texture coordinate 0, 1, 2: the model program routes its u and v straight from x and y of
// output register 2, 3 or 4, and nothing else reads those two components.
std::array<bool, 3> DescribeTavroModelTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                         const TavroPicaDecodedDrawState& decoded,
                                                         const TavroModelProgramIdentity& model);
std::array<bool, 3> DescribeTavroCmbTextureCoordinates(const TavroPicaDrawPacket& packet,
                                                       const TavroPicaDecodedDrawState& decoded);

}  // namespace TavroNativeGame
