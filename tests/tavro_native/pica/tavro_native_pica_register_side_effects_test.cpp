/*
 * Drives a PICA frontend with hand-built command lists and checks what register writes do beyond
 * storing the value: filling shader, uniform, attribute and lookup tables, advancing index
 * registers and mirroring vertex uploads to the geometry stage. A list goes through SubmitList
 * into the frontend, which hands a packet to the recording sink at the draw, and the assertions
 * read that packet. Frontend state persists between draws inside one test, which the table-sharing
 * tests rely on.
 */
#include <bit>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pica_command_list.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::PicaCommandList;
using tavro_test::RecordingPacketSink;
using tavro_test::SubmitList;

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Runs a list ending in a draw and returns that draw's packet.
class SideEffectsTest : public ::testing::Test {
protected:
    // Returns the packet by value, so a caller's const reference keeps its own copy alive and
    // later draws that grow sink.draws cannot invalidate it.
    TavroPicaDrawPacket DrawAfter(PicaCommandList list) {
        list.Draw();
        EXPECT_TRUE(SubmitList(frontend, list.words, 0x1000, &error)) << error;
        return sink.draws.back();
    }

    // Declared before the frontend because the frontend is given its address: members are built in
    // this order and destroyed in reverse.
    RecordingPacketSink sink;
    TavroNativePicaFrontend frontend{&sink};
    std::string error;
};

TEST_F(SideEffectsTest, ProgramAndSwizzleUploads) {
    PicaCommandList list;
    list.Write(0x2CB, 0);  // vertex program address
    std::vector<std::uint32_t> program;
    for (std::uint32_t i = 0; i < 10; ++i) {
        program.push_back(0xA0 + i);
    }
    list.Repeat(0x2CC, program);
    // The false flag sends both words to 0x2D6 instead of moving on to 0x2D7. The expected count
    // of 9 is the highest written index plus one, not the number of words sent.
    list.Write(0x2D5, 0x7).Write(0x2D6, 0x51, 0xF, {0x52}, false);  // swizzles at 7 and 8
    list.Write(0x29B, 0x1000).Write(0x29C, 0xDEAD);                 // geometry program address beyond the store
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.vertex_shader.program_word_count, 10u);
    EXPECT_EQ(packet.vertex_shader.program[9], 0xA9u);
    EXPECT_EQ(packet.registers[0x2CB], 10u);
    EXPECT_EQ(packet.vertex_shader.swizzle_word_count, 9u);
    EXPECT_EQ(packet.vertex_shader.swizzles[8], 0x52u);
    EXPECT_EQ(packet.registers[0x29B], 0x1000u);  // not advanced
    EXPECT_EQ(packet.geometry_shader.program_word_count, 10u);  // mirrored from the vertex stage
    EXPECT_EQ(packet.geometry_shader.program[0], 0xA0u);
}

// Bit 31 of 0x2C0 selects one float per word; the low bits hold the index. Components arrive w
// first, so 1, 2, 3, 4 is stored as {4, 3, 2, 1}. In the other mode three words pack four 24-bit
// floats: the top 24 bits of 0x3F000000 are 0x3F0000, exponent 63 with a zero mantissa, which is
// 1.0.
TEST_F(SideEffectsTest, FloatUniformOrderInBothModes) {
    PicaCommandList list;
    list.Write(0x2C0, 0x80000005u)
        .Repeat(0x2C1, {Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)})
        // float24 mode at index 6: words written 0x3F000000, 0, 0 give w = 1, x = y = z = 0.
        .Write(0x2C0, 6)
        .Repeat(0x2C1, {0x3F000000u, 0, 0})
        // Index 96 consumes its words without storing.
        .Write(0x2C0, 0x80000000u | 96)
        .Repeat(0x2C1, {1, 2, 3, 4});
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.vertex_shader.float_uniforms[5], (TavroPicaVec4{4.0f, 3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(packet.vertex_shader.float_uniforms[6], (TavroPicaVec4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(packet.registers[0x2C0], 0x80000000u | 97);
    EXPECT_EQ(packet.geometry_shader.float_uniforms[5], (TavroPicaVec4{4.0f, 3.0f, 2.0f, 1.0f}));
}

// The index that counts is the one in force when the fourth word completes the vector. Two words
// queued under index 1 therefore join two sent under index 2, and the whole vector lands in
// uniform 2.
TEST_F(SideEffectsTest, ConfigWriteBetweenDataWordsKeepsTheQueue) {
    PicaCommandList list;
    list.Write(0x2C0, 0x80000001u).Repeat(0x2C1, {Bits(1.0f), Bits(2.0f)}).Write(0x2C0, 0x80000002u);
    list.Repeat(0x2C1, {Bits(3.0f), Bits(4.0f)});
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.vertex_shader.float_uniforms[2], (TavroPicaVec4{4.0f, 3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(packet.vertex_shader.float_uniforms[1], (TavroPicaVec4{}));
}

TEST_F(SideEffectsTest, GeometryMirroringConditions) {
    struct Case {
        std::uint32_t reg229;
        std::uint32_t reg244;
        bool mirrored;
    };
    // Values 1 and 2 in 0x229 stop the mirroring but 4 does not, so its two low bits matter here;
    // 0x244 set to 1 stops it as well.
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{2, 0, false}, Case{4, 0, true},
                         Case{0, 1, false}}) {
        // A new frontend per case, since uniforms mirrored by one case would otherwise still be
        // set in the next.
        RecordingPacketSink local_sink;
        TavroNativePicaFrontend local(&local_sink);
        PicaCommandList list;
        list.Write(0x229, c.reg229).Write(0x244, c.reg244).Write(0x2B0, 0x8001).Write(0x2B1, 0x04030201u).Draw();
        ASSERT_TRUE(SubmitList(local, list.words));
        const auto& packet = local_sink.draws.back();
        EXPECT_TRUE(packet.vertex_shader.boolean_uniforms[0]);
        EXPECT_TRUE(packet.vertex_shader.boolean_uniforms[15]);
        EXPECT_EQ(packet.vertex_shader.integer_uniforms[0], (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(packet.geometry_shader.boolean_uniforms[15], c.mirrored) << c.reg229 << " " << c.reg244;
        EXPECT_EQ(packet.geometry_shader.integer_uniforms[0][3], c.mirrored ? 4 : 0);
        EXPECT_EQ(packet.registers[0x280], 0u);  // the geometry stage's registers are never touched
    }
}

TEST_F(SideEffectsTest, GeometryStageWritesOnlyItself) {
    PicaCommandList list;
    list.Write(0x280, 0x2).Write(0x290, 0x80000003u).Repeat(0x291, {0, 0, 0, Bits(8.0f)});
    const auto& packet = DrawAfter(list);
    EXPECT_TRUE(packet.geometry_shader.boolean_uniforms[1]);
    EXPECT_FALSE(packet.vertex_shader.boolean_uniforms[1]);
    EXPECT_EQ(packet.geometry_shader.float_uniforms[3][0], 8.0f);
}

TEST_F(SideEffectsTest, DefaultAttributes) {
    PicaCommandList list;
    list.Write(0x232, 14).Repeat(0x233, {0x3F000000u, 0, 0});  // stored at 14, index advances to 15
    list.Repeat(0x233, {0x3F000000u, 0, 0});                    // index 15: dropped, not advanced
    // The lone word sent through 0x234 must not survive the next index write. If it stayed queued,
    // attribute 3 would complete one word early with wrong values.
    list.Write(0x232, 2).Write(0x234, 0x3F000000u).Write(0x232, 3).Repeat(0x233, {0x3F000000u, 0, 0});
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.default_attributes[14], (TavroPicaVec4{0, 0, 0, 1.0f}));
    EXPECT_EQ(packet.default_attributes[15], (TavroPicaVec4{}));
    EXPECT_EQ(packet.default_attributes[2], (TavroPicaVec4{}));  // index write emptied the queue
    EXPECT_EQ(packet.default_attributes[3], (TavroPicaVec4{0, 0, 0, 1.0f}));
    EXPECT_EQ(packet.registers[0x232], 4u);
}

// The fog index is masked to 7 bits for storage, while the register counts on unmasked and keeps
// its upper half. 0x0AF holds an entry in its low byte and a table number in the next four bits,
// so 0x1600 selects table 6. Noise keeps only 7 bits of the entry: 0xFF lands on 0x7F.
TEST_F(SideEffectsTest, FogAndProceduralTextureTables) {
    PicaCommandList list;
    list.Write(0x0E6, 0xABCD007Fu).Write(0x0E8, 11, 0xF, {12}, false);
    list.Write(0x0AF, 0x00FF).Write(0x0B0, 21);   // noise entry 0x7F, index wraps to 0
    list.Write(0x0AF, 0x0405).Write(0x0B3, 22);   // color entry 5
    list.Write(0x0AF, 0x05FF).Write(0x0B7, 23);   // color_difference entry 255
    list.Write(0x0AF, 0x0201).Write(0x0B1, 24);   // color_map 1
    list.Write(0x0AF, 0x0302).Write(0x0B2, 25);   // alpha_map 2
    list.Write(0x0AF, 0x1600).Write(0x0B0, 26);   // table 6: nothing
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.fog_lut[0x7F], 11u);
    EXPECT_EQ(packet.fog_lut[0x00], 12u);  // index 0x80 lands on entry 0
    EXPECT_EQ(packet.registers[0x0E6], 0xABCD0081u);
    EXPECT_EQ(packet.noise[0x7F], 21u);
    EXPECT_EQ(packet.color[5], 22u);
    EXPECT_EQ(packet.color_difference[255], 23u);
    EXPECT_EQ(packet.color_map[1], 24u);
    EXPECT_EQ(packet.alpha_map[2], 25u);
    EXPECT_EQ(packet.registers[0x0AF], 0x1601u);
    EXPECT_EQ(packet.noise[0], 0u);
}

// 0x1C5 holds the entry in its low byte and the table above it, so 0x17FF is 23 * 256 + 255 =
// 6143. The entry wraps inside its table, leaving 0x1700. The literal hashes pin the hash
// function's output, so changing that function means updating them.
TEST_F(SideEffectsTest, LightingTablesAndTheirHash) {
    // All-zero tables have a fixed hash.
    const auto& zero = DrawAfter(PicaCommandList());
    ASSERT_TRUE(zero.lighting_luts);
    EXPECT_EQ(zero.lighting_luts->content_hash, 0x011A3FE290018383ull);
    EXPECT_TRUE(zero.lighting_luts->content_hash_valid);
    const auto first = zero.lighting_luts;

    // Table 24 only advances the entry; table 23 entry 255 is word 6143.
    const auto& same = DrawAfter(PicaCommandList().Write(0x1C5, 0x1805).Write(0x1C8, 1));
    EXPECT_EQ(same.lighting_luts, first);
    EXPECT_EQ(same.registers[0x1C5], 0x1806u);
    const auto& written = DrawAfter(PicaCommandList().Write(0x1C5, 0x17FF).Write(0x1C8, 0xDEADBEEFu));
    EXPECT_NE(written.lighting_luts, first);
    EXPECT_EQ(written.lighting_luts->words[6143], 0xDEADBEEFu);
    EXPECT_EQ(written.lighting_luts->content_hash, 0xE16E44F47252F495ull);
    EXPECT_EQ(written.registers[0x1C5], 0x1700u);
    EXPECT_EQ(first->words[6143], 0u);  // the earlier packet keeps its tables and hash
    EXPECT_EQ(first->content_hash, 0x011A3FE290018383ull);
    EXPECT_EQ(ComputeTavroPicaLightingLutContentHash(*written.lighting_luts), 0xE16E44F47252F495ull);
}

// Draws without a program write share storage and identity; a write detaches only the array it
// touches. Packet a stays alive throughout, so its storage address cannot be reused and make the
// pointer check fail by chance.
TEST_F(SideEffectsTest, CopyOnWriteIdentities) {
    const auto& a = DrawAfter(PicaCommandList());
    const auto program_a = a.vertex_shader.program.MutationIdentity();
    const auto* storage_a = a.vertex_shader.program.storage.get();
    const auto& b = DrawAfter(PicaCommandList());
    EXPECT_EQ(b.vertex_shader.program.MutationIdentity(), program_a);
    EXPECT_EQ(b.vertex_shader.program.storage.get(), storage_a);
    const auto& c = DrawAfter(PicaCommandList().Write(0x2CB, 3).Write(0x2CC, 0x77));
    EXPECT_NE(c.vertex_shader.program.MutationIdentity(), program_a);
    EXPECT_NE(c.vertex_shader.program.storage.get(), storage_a);
    EXPECT_EQ(sink.draws[0].vertex_shader.program[3], 0u);  // the earlier packet keeps its words
    EXPECT_EQ(c.vertex_shader.program[3], 0x77u);
    EXPECT_EQ(c.vertex_shader.swizzles.MutationIdentity(), a.vertex_shader.swizzles.MutationIdentity());
}

// A completed vector leaves its queue empty, so a restored count of 4 is an edge case with no room
// for another word. The next uniform words must form a fresh vector instead of being appended.
TEST_F(SideEffectsTest, RestoredFullQueueIsNeverOverrun) {
    auto state = frontend.CaptureState();
    state["vertex_uniform_queue"]["count"] = 4;
    state["default_attribute_queue"]["count"] = 4;
    ASSERT_TRUE(frontend.RestoreState(state, &error)) << error;
    PicaCommandList list;
    list.Write(0x2C0, 0x80000001u).Repeat(0x2C1, {Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)});
    list.Write(0x232, 0).Write(0x232, 0);
    const auto& packet = DrawAfter(list);
    EXPECT_EQ(packet.vertex_shader.float_uniforms[1], (TavroPicaVec4{4.0f, 3.0f, 2.0f, 1.0f}));
    const auto captured = frontend.CaptureState();
    EXPECT_EQ(captured["vertex_uniform_queue"]["count"], 0u);
}

}  // namespace
