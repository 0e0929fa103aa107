#pragma once

// Lit draw packets and GLSL wrappers for the fragment-lighting source tests.

#include <memory>
#include <string>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace lighting_source_test {

inline constexpr std::size_t kEnable = 0x08F;
inline constexpr std::size_t kConfig1 = 0x1C4;
inline constexpr std::size_t kLutInput = 0x1D1;
inline constexpr std::size_t kLutScale = 0x1D2;

// Register 0x1C4 with every sampler table, every spot and every distance attenuation switched off.
inline constexpr std::uint32_t kNoTables = 0xFF7B0000u | 0x0000FF00u;

inline std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> LitPacket(std::uint32_t config1) {
    auto packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    packet->registers[kEnable] = 1;
    packet->registers[kConfig1] = config1;
    return packet;
}

// The uniform block members the lighting text reads; the program member only for parametric text.
inline std::string UniformBlock(bool parametric, const char* layout) {
    std::string block = parametric ? "struct PicaLightingProgram {\n    uvec4 control;\n    uvec4 lights[8];\n"
                                     "    vec4 luts[7];\n};\n"
                                   : "";
    block += std::string("layout(") + layout + ") uniform PicaFragmentUniforms {\n";
    if (parametric) block += "    PicaLightingProgram lighting_program;\n";
    for (const char* name : {"specular0", "specular1", "diffuse", "ambient", "position", "spot_direction",
                             "attenuation"}) {
        block += std::string("    vec4 lighting_") + name + "[8];\n";
    }
    block += "    vec4 lighting_global_ambient;\n} fragment_uniforms;\n";
    return block;
}

}  // namespace lighting_source_test
