// Output-semantic routing, and the standard-model-program answers that share it.

#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.h"
#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"
#include "tavro_native/shader/vertex/tavro_cmb_texture_coordinates.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_test;

// Checks how enabled output registers are matched with output maps and semantics, and which
// texture coordinates are then reported for a recognised model program. A routing table is indexed
// by semantic and holds a mapped flag, register and component, so expectations read from semantic
// back to source. The model tests add a second condition: entry point, stage and the hashes of the
// leading program and descriptor words must agree before a route counts. The last test pins the
// hash itself, on which the recognition depends.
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
    // Semantic 31 is above the last routed one, 23, so the maps start out neutral and only the
    // assignments below can fill a slot.
    for (std::uint32_t m = 0; m < 7; ++m) draw.SetOutputMap(m, 31, 31, 31, 31);
    draw.SetOutputMap(0, 8, 8, 31, 31);        // register 0: the higher component wins within a register
    draw.SetOutputMap(2, 12, 31, 31, 31);      // register 2 names semantic 12 ...
    draw.SetOutputMap(4, 12, 31, 31, 31);      // ... and register 4 wins it
    // Mask 0xFF enables eight registers, but there are seven maps. If routing read one map too
    // many, this value would fill slots 0 to 3 from register 7, and the last loop checks that they
    // stay empty.
    draw.packet.registers[0x57] = 0x03020100;  // never an output map: the eighth register stays unrouted
    const auto table = RoutePicaOutputSemantics(draw.packet, 0xFF);
    EXPECT_EQ(table[8], (SemanticSource{true, 0, 1}));
    EXPECT_EQ(table[12], (SemanticSource{true, 4, 0}));
    for (std::size_t slot : {0, 1, 2, 3}) EXPECT_FALSE(table[slot].mapped) << slot;
}

TEST(TavroCmbTextureCoordinates, OnlyTheStandardModelProgramIsDescribed) {
    // The builder is empty and only the word counts are set. The maps below route three complete
    // coordinates, so the false answers come from the program's identity and not from missing
    // outputs.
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

// A real program stands in for the title's: the recogniser is asked for the identities of its own words.
TEST(TavroCmbTextureCoordinates, AModelProgramIsDescribedOnlyAtEntryZeroOnTheVertexStage) {
    using namespace tavro_test::pica;
    ProgramBuilder program;
    // Two descriptors are used in total, one for full writes and one for xy, which is why the draw
    // and the identity below both count 2.
    const std::uint32_t all = program.Descriptor({});
    const std::uint32_t uv = program.Descriptor({.mask = "xy"});
    program.Emit(Arith(Op::Mov, Out(0), In(0), 0, all));
    program.Emit(Arith(Op::Mov, Out(2), In(2), 0, uv));
    program.Emit(Arith(Op::Mov, Out(3), In(3), 0, uv));
    program.Emit(Arith(Op::Mov, Out(4), In(4), 0, uv));
    program.Emit(Flow(Op::End));
    VertexDraw draw = MakeDraw(program, 5, 2);
    // Mask 0x1D enables registers 0, 2, 3 and 4. Maps go to enabled registers in turn, so map 1
    // belongs to register 2 and map 3 to register 4.
    draw.SetOutputMask(0x1D);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 12, 13, 31, 31);  // register 2: texture coordinate 0
    draw.SetOutputMap(2, 14, 15, 31, 31);  // register 3: texture coordinate 1
    draw.SetOutputMap(3, 22, 9, 31, 31);   // register 4: u of coordinate 2, and v feeds a colour slot
    // The identity is taken from the same 5 program words and 2 descriptors that the draw holds.
    // The lengths are part of it, since they say how many leading words to hash.
    const TavroNativeGame::TavroModelProgramIdentity model{
        5, IdentifyPicaProgramWords({program.program.data(), 5}), 2,
        IdentifyPicaProgramWords({program.swizzles.data(), 2})};
    // Guards the test itself: an identity equal to that of no words at all would make the matches
    // below meaningless.
    ASSERT_NE(model.program.hash_a, IdentifyPicaProgramWords({}).hash_a);

    using Routes = std::array<bool, 3>;
    EXPECT_TRUE(TavroNativeGame::IsTavroModelProgram(draw.packet, draw.decoded, model));
    // Coordinate 2 has its u from semantic 22 but nothing feeds 23, and half a coordinate does not
    // count.
    EXPECT_EQ(TavroNativeGame::DescribeTavroModelTextureCoordinates(draw.packet, draw.decoded, model),
              (Routes{true, true, false}));

    struct Case {
        const char* name;
        void (*change)(VertexDraw&);
    };
    // Each entry disturbs one part of the identity or its context. Flipping the lowest bit of a
    // word keeps the counts right, so those two cases can fail only by hash, while the last two
    // leave fewer words than the identity covers.
    const Case cases[] = {
        {"entry point 1", [](VertexDraw& d) { d.SetEntryPoint(1); }},
        {"geometry stage", [](VertexDraw& d) { d.decoded.uses_geometry_shader = true; }},
        {"a changed word", [](VertexDraw& d) { d.packet.vertex_shader.program[3] ^= 1; }},
        {"a changed descriptor", [](VertexDraw& d) { d.packet.vertex_shader.swizzles[1] ^= 1; }},
        {"fewer program words", [](VertexDraw& d) { d.packet.vertex_shader.program_word_count = 4; }},
        {"fewer descriptors", [](VertexDraw& d) { d.packet.vertex_shader.swizzle_word_count = 1; }},
    };
    for (const Case& c : cases) {
        // The change goes to a copy, because the checks after the loop need the original draw as
        // it was.
        VertexDraw changed = draw;
        c.change(changed);
        EXPECT_FALSE(TavroNativeGame::IsTavroModelProgram(changed.packet, changed.decoded, model)) << c.name;
        EXPECT_EQ(TavroNativeGame::DescribeTavroModelTextureCoordinates(changed.packet, changed.decoded, model),
                  Routes{})
            << c.name;
    }
    // Longer programs keep the leading words they are recognised by.
    VertexDraw longer = draw;
    // Only the first 5 words are hashed against the model, so a count of 400 still matches,
    // whereas 4 does not.
    longer.packet.vertex_shader.program_word_count = 400;
    EXPECT_TRUE(TavroNativeGame::IsTavroModelProgram(longer.packet, longer.decoded, model));
    // The standard model program's identities are not this program's.
    EXPECT_FALSE(TavroNativeGame::IsTavroStandardModelProgram(draw.packet, draw.decoded));
}

TEST(TavroCmbTextureCoordinates, ProgramIdentityHashesTheWordBytes) {
    // The words are hashed as bytes with the lowest first: 0x04030201 gives 1, 2, 3, 4. The source
    // length is therefore in bytes, 8 for two words.
    const std::uint32_t words[] = {0x04030201, 0x08070605};
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(IdentifyPicaProgramWords(words), IdentifyPicaShaderSource(bytes));
    EXPECT_EQ(IdentifyPicaProgramWords(words).source_length, 8u);
    const auto empty = IdentifyPicaProgramWords({});
    // The comparison above would still hold if both functions changed together; these fixed values
    // for empty input would not.
    EXPECT_EQ(empty.hash_a, 0x14650FB0739D0383ull);
    EXPECT_EQ(empty.hash_b, 0x100000001B3ull);

    // Like the decoders it serves, it allocates nothing, however long the program.
    const std::vector<std::uint32_t> program(4096, 0x4E000000u);
    // Counting starts after the vector is built, so its own allocation stays out of the total.
    const tavro_test::AllocationCounter allocations;
    const auto identity = IdentifyPicaProgramWords(program);
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(identity.source_length, 4096u * 4);
}

}  // namespace
