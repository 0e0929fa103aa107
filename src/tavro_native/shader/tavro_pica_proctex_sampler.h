#pragma once

#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// The procedural texture of one draw as GLSL, its tables written in as constants: declarations and
// "vec4 pica_sample_proctex()", which samples at the draw's coordinate set ("pica_texcoord<n>").
// Clears `source`; a disabled procedural texture gives true with empty text, an invalid configuration
// false with the refusal in `error`.
bool GenerateTavroPicaProceduralTextureSampler(const TavroPicaDrawPacket& packet, std::string& source,
                                                std::string* error);

}  // namespace TavroNativeGame
