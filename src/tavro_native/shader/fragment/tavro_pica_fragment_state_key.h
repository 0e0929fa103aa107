#pragma once

#include <cstdint>

#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;

// Hashes everything that changes the generated fragment program. Values that only reach uniforms
// (constant colours, alpha reference, fog colour and table, light colours) stay out, so draws that
// differ only in them share one program.
std::uint64_t ComputeTavroPicaFragmentShaderStateKey(const TavroPicaDrawPacket& packet,
                                                     const TavroPicaDecodedDrawState& decoded_state,
                                                     TavroPicaTevMode tev_mode);

}  // namespace TavroNativeGame
