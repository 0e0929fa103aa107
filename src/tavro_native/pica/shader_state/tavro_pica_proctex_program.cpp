/*
 * Packs the raw procedural-texture registers and tables of a packet into the uniform image that
 * the shader decodes itself, so no field is converted here.
 */
#include "tavro_native/pica/shader_state/tavro_pica_proctex_program.h"

#include <span>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

TavroPicaProcTexProgram BuildTavroPicaProcTexProgram(const TavroPicaDrawPacket& packet) {
    TavroPicaProcTexProgram program;
    BuildTavroPicaProcTexProgram(packet, program);
    return program;
}

void BuildTavroPicaProcTexProgram(const TavroPicaDrawPacket& packet, TavroPicaProcTexProgram& program) {
    // Clearing first keeps words of an earlier draw out of a reused image and makes the early
    // return below leave it all zero.
    program = {};
    const auto& r = packet.registers;
    if (((r[0x080] >> 10) & 1u) == 0) return;
    program.registers[0] = {r[0x080], r[0x0A8], r[0x0A9], r[0x0AA]};
    program.registers[1] = {r[0x0AB], r[0x0AC], r[0x0AD], 0u};
    std::size_t word = 0;
    const auto append = [&](std::span<const std::uint32_t> table) {
        for (const std::uint32_t value : table) {
            program.lut[word >> 2][word & 3] = value;
            ++word;
        }
    };
    // Each table starts where the previous one ended, so the order and the table sizes fix the
    // offsets the shader reads. Together they must fit in 896 words, as append does not check.
    append(packet.noise);
    append(packet.color_map);
    append(packet.alpha_map);
    append(packet.color);
    append(packet.color_difference);
}

}  // namespace TavroNativeGame
