// Output-semantic routing, and the standard-model-program answers that share it.

#include <gtest/gtest.h>

#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"
#include "tavro_native/shader/vertex/tavro_cmb_texture_coordinates.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_test;

TEST(PicaVertexOutputSemantics, EnabledRegistersTakeTheMapsInTurn) {
    VertexDraw draw;
    EXPECT_EQ(RoutePicaOutputSemantics(draw.packet, 0), SemanticSourceTable{});

    // Registers 1, 3, 5 enabled: they take maps 0, 1, 2; semantics above 23 are ignored.
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 12, 13, 24, 31);
    draw.SetOutputMap(2, 8, 0x20 | 9, 10, 11);  // only the low five bits name the semantic
    const auto table = RoutePicaOutputSemantics(draw.packet, 0b101010);
    EXPECT_EQ(table[0], (SemanticSource{true, 1, 0}));
    EXPECT_EQ(table[3], (SemanticSource{true, 1, 3}));
    EXPECT_EQ(table[12], (SemanticSource{true, 3, 0}));
    EXPECT_EQ(table[13], (SemanticSource{true, 3, 1}));
    EXPECT_EQ(table[9], (SemanticSource{true, 5, 1}));
    EXPECT_FALSE(table[16].mapped);
}

TEST(PicaVertexOutputSemantics, LaterAssignmentsWinAndTheEighthRegisterIsSkipped) {
    VertexDraw draw;
    for (std::uint32_t m = 0; m < 7; ++m) draw.SetOutputMap(m, 31, 31, 31, 31);
    draw.SetOutputMap(0, 8, 8, 31, 31);        // register 0: the higher component wins within a register
    draw.SetOutputMap(2, 12, 31, 31, 31);      // register 2 names semantic 12 ...
    draw.SetOutputMap(4, 12, 31, 31, 31);      // ... and register 4 wins it
    draw.packet.registers[0x57] = 0x03020100;  // never an output map: the eighth register stays unrouted
    const auto table = RoutePicaOutputSemantics(draw.packet, 0xFF);
    EXPECT_EQ(table[8], (SemanticSource{true, 0, 1}));
    EXPECT_EQ(table[12], (SemanticSource{true, 4, 0}));
    for (std::size_t slot : {0, 1, 2, 3}) EXPECT_FALSE(table[slot].mapped) << slot;
}

TEST(TavroCmbTextureCoordinates, OnlyTheStandardModelProgramIsDescribed) {
    VertexDraw draw = MakeDraw({}, 310, 54);
    draw.SetOutputMask(0x1C);
    draw.SetOutputMap(0, 12, 13, 31, 31);
    draw.SetOutputMap(1, 14, 15, 31, 31);
    draw.SetOutputMap(2, 22, 23, 31, 31);
    const std::array<bool, 3> none{};
    EXPECT_EQ(TavroNativeGame::DescribeTavroCmbTextureCoordinates(draw.packet, draw.decoded), none);
    EXPECT_FALSE(TavroNativeGame::IsTavroStandardModelProgram(draw.packet, draw.decoded));

    draw.decoded.vertex_shader_entry_point = 1;
    EXPECT_EQ(TavroNativeGame::DescribeTavroCmbTextureCoordinates(draw.packet, draw.decoded), none);
    draw.decoded.vertex_shader_entry_point = 0;
    draw.decoded.uses_geometry_shader = true;
    EXPECT_EQ(TavroNativeGame::DescribeTavroCmbTextureCoordinates(draw.packet, draw.decoded), none);
}

TEST(TavroCmbTextureCoordinates, ProgramIdentityHashesTheWordBytes) {
    const std::uint32_t words[] = {0x04030201, 0x08070605};
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(IdentifyPicaProgramWords(words), IdentifyPicaShaderSource(bytes));
    EXPECT_EQ(IdentifyPicaProgramWords(words).source_length, 8u);
    const auto empty = IdentifyPicaProgramWords({});
    EXPECT_EQ(empty.hash_a, 0x14650FB0739D0383ull);
    EXPECT_EQ(empty.hash_b, 0x100000001B3ull);
}

}  // namespace
