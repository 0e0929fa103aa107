/*
 * Builds draws from programs assembled in memory. MakeDraw copies words and descriptors into a
 * packet, the setters then fill in the registers, and PassThroughDraw does both for a ready
 * program with three outputs. The output mask and the entry point are held twice, as packet
 * register and as decoded field, and going through the setters keeps the two equal.
 */
#pragma once

// Draws around assembled programs for the vertex shader generation tests.

#include <cstdint>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_test/pica_shader_assembler.h"

namespace pica_vertex_test {

struct VertexDraw {
    TavroNativeGame::TavroPicaDrawPacket packet;
    TavroNativeGame::TavroPicaDecodedDrawState decoded;

    void SetOutputMask(std::uint16_t mask) {
        packet.registers[0x2BD] = mask;
        decoded.vertex_shader_output_mask = mask;
    }
    void SetEntryPoint(std::uint16_t entry) {
        packet.registers[0x2BA] = entry;
        decoded.vertex_shader_entry_point = entry;
    }
    // Output map m: semantics of components x, y, z, w.
    void SetOutputMap(std::uint32_t m, std::uint8_t x, std::uint8_t y, std::uint8_t z, std::uint8_t w) {
        // One byte per component, x lowest: (8, 9, 10, 11) packs to 0x0B0A0908. The cast on w
        // keeps a value of 128 or more from being shifted into the sign bit of an int.
        packet.registers[0x50 + m] = x | y << 8 | z << 16 | static_cast<std::uint32_t>(w) << 24;
    }
};

inline VertexDraw MakeDraw(const tavro_test::pica::ProgramBuilder& builder, std::uint64_t length,
                           std::uint64_t descriptors = 64) {
    VertexDraw draw;
    // Copies the builder's arrays whole, whatever the length argument says. Words beyond the count
    // are therefore present in the packet, and the counts alone decide what is part of the
    // program.
    for (std::size_t n = 0; n < builder.program.size(); ++n) {
        draw.packet.vertex_shader.program[n] = builder.program[n];
        draw.packet.vertex_shader.swizzles[n] = builder.swizzles[n];
    }
    draw.packet.vertex_shader.program_word_count = length;
    draw.packet.vertex_shader.swizzle_word_count = descriptors;
    return draw;
}

// o0 = v0 (position), o1 = v1 (colour), o2 = v2 (texture coordinate 0), then end.
inline VertexDraw PassThroughDraw() {
    using namespace tavro_test::pica;
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    program.Emit(Arith(Op::Mov, Out(0), In(0), 0, all));
    program.Emit(Arith(Op::Mov, Out(1), In(1), 0, all));
    program.Emit(Arith(Op::Mov, Out(2), In(2), 0, all));
    program.Emit(Flow(Op::End));
    VertexDraw draw = MakeDraw(program, 4);
    draw.SetOutputMask(0x7);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    // Semantic 31 leaves a component unmapped, so z and w of o2 go nowhere.
    draw.SetOutputMap(2, 12, 13, 31, 31);
    return draw;
}

}  // namespace pica_vertex_test
