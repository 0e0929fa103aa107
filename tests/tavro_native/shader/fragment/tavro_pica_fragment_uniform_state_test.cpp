/*
 * Checks how a draw packet's registers and tables become the uniform snapshot that the fragment
 * program reads. The first tests write single words and compare the decoded fields: byte colours,
 * packed fog entries, fixed-point level-of-detail biases and half-float shadow biases. The later
 * ones fill packets with random words and compare whole states, to show that a result depends on
 * its own packet and not on the call before or on the memory it is written into. Whole-state
 * equality fails when a float is NaN, so the random tests draw again until a state equals itself.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <type_traits>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using TavroNativeGame::BuildTavroPicaFragmentUniformState;
using TavroNativeGame::TavroPicaDrawPacket;

// Colour words hold red in the lowest byte and alpha in the highest, each divided by 255.
// Quotients such as 0x33 / 255 are compared with a tolerance, while 0 and 1 must be exact.
TEST(TavroPicaFragmentUniformState, ColoursAndAlphaReference) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->registers[0x0C3] = 0xFF008033u;  // R 0x33, G 0x80, B 0, A 0xFF
    packet->registers[0x0FB] = 0x01000000u;
    packet->registers[0x0FD] = 0x000000FFu;
    packet->registers[0x0E1] = 0x00FF0000u;
    // The reference is the byte in bits 8 to 15, so 0xA551 gives 0xA5; the low byte holds the
    // enable and function. The raw word is also kept whole in fragment_control[1].
    packet->registers[0x104] = 0x0000A551u;
    const auto state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_FLOAT_EQ(state.tev_constants[0][0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(state.tev_constants[0][1], 0x80 / 255.0f);
    EXPECT_EQ(state.tev_constants[0][2], 0.0f);
    EXPECT_EQ(state.tev_constants[0][3], 1.0f);
    EXPECT_FLOAT_EQ(state.tev_constants[5][3], 1.0f / 255.0f);
    EXPECT_EQ(state.combiner_buffer_color, (TavroNativeGame::TavroPicaFragmentUniformState::Vec4{1.0f, 0, 0, 0}));
    EXPECT_EQ(state.fog_color[2], 1.0f);
    EXPECT_EQ(state.alpha_reference, 0xA5u);
    EXPECT_EQ(state.fragment_control[1], 0x0000A551u);
}

// A fog word packs a signed 13-bit difference in bits 0 to 12 and an unsigned 11-bit value from
// bit 13, both divided by 2047. The level-of-detail bias is a signed 13-bit number in 256ths:
// 0x1000 is -4096, or -16.0, and 0x1FFF is -1 / 256. The chosen words hit both ends of the signed
// range.
TEST(TavroPicaFragmentUniformState, FogTableAndLevelOfDetailFields) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->fog_lut[0] = 0x1000u;             // difference -4096, value 0
    packet->fog_lut[1] = 0x7FFu << 13;        // value 1.0
    // Sets both fields at once: value 1 and the largest positive difference, 4095. A sign or mask
    // error in one field would spill into the other.
    packet->fog_lut[127] = (1u << 13) | 0x0FFFu;
    packet->registers[0x084] = 0x1000u;       // unit 0: -16.0
    packet->registers[0x094] = 0xFFFF0FFFu;   // unit 1: 4095 / 256, higher bits ignored
    packet->registers[0x09C] = 0x1FFFu;       // unit 2: -1 / 256
    const auto state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(state.fog_table[0].value, 0.0f);
    EXPECT_EQ(state.fog_table[0].difference, -4096.0f / 2047.0f);
    EXPECT_EQ(state.fog_table[1].value, 1.0f);
    EXPECT_EQ(state.fog_table[1].difference, 0.0f);
    EXPECT_EQ(state.fog_table[127].value, 1.0f / 2047.0f);
    EXPECT_EQ(state.fog_table[127].difference, 4095.0f / 2047.0f);
    EXPECT_EQ(state.texture_lod_bias[0], -16.0f);
    EXPECT_EQ(state.texture_lod_bias[1], 4095.0f / 256.0f);
    EXPECT_EQ(state.texture_lod_bias[2], -1.0f / 256.0f);
    // There are three texture units, so the fourth component stays zero.
    EXPECT_EQ(state.texture_lod_bias[3], 0.0f);
}

// Successive draws often share a fog table; one word rewritten between them still shows, and only there.
TEST(TavroPicaFragmentUniformState, FogTableFollowsEachDrawsWords) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->fog_lut.fill(0x7FFu << 13);
    const auto first = BuildTavroPicaFragmentUniformState(*packet);
    // Rewrites a single word in the same packet object, so a result kept from the call before on
    // the strength of the packet's address would be caught.
    packet->fog_lut[64] = 0x1000u;
    const auto second = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(first.fog_table[64].value, 1.0f);
    EXPECT_EQ(second.fog_table[64].value, 0.0f);
    EXPECT_EQ(second.fog_table[64].difference, -4096.0f / 2047.0f);
    EXPECT_EQ(second.fog_table[63], first.fog_table[63]);
    packet->fog_lut[64] = 0x7FFu << 13;
    // Putting the old word back must give the first state again, which rules out anything left
    // over from the second build.
    EXPECT_TRUE(BuildTavroPicaFragmentUniformState(*packet) == first);
}

// Register 0x130 holds two half floats, the constant bias in the low half and the linear one in
// the high half; 0x3C00 is 1.0. In 0x08B, bit 0 is the orthographic flag and bits 1 to 23 are the
// bias, kept in place and not shifted: 0xFF123457 gives 0x123456 and 1, with the top byte dropped.
TEST(TavroPicaFragmentUniformState, ShadowFields) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->registers[0x130] = 0x3C00u;
    packet->registers[0x08B] = 0xFF123457u;
    auto state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(state.shadow_bias_constant, 1.0f);
    EXPECT_EQ(state.shadow_bias_linear, 0.0f);
    EXPECT_EQ(state.shadow_texture_bias, 0x123456u);
    EXPECT_EQ(state.shadow_orthographic, 1u);

    // Covers the two half-float cases that need their own conversion path. The smallest denormal
    // is 2 to the power -24, and the NaN is tested with isnan because it equals nothing, itself
    // included.
    packet->registers[0x130] = 0x7E00u << 16 | 0x0001u;  // linear NaN, constant the smallest denormal
    state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(state.shadow_bias_constant, std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isnan(state.shadow_bias_linear));
}

// A source the decoder rejects clears the whole combiner program, including stage 0 and the
// control word that were valid before. The raw copy in fragment_control is not affected, so the
// two must not be treated as interchangeable.
TEST(TavroPicaFragmentUniformState, CombinerProgramZeroWhenTheStagesDoNotDecode) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->registers[0x0C0] = 0x00030003u;
    packet->registers[0x0E0] = 0x0000FF00u;
    auto state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(state.tev_program.stages[0][0], 0x00030003u);
    EXPECT_EQ(state.tev_program.control[0], 0x0000FF00u);
    EXPECT_EQ(state.fragment_control[0], 0x0000FF00u);

    packet->registers[0x0D8] = 8u;  // source 8 in stage 3
    state = BuildTavroPicaFragmentUniformState(*packet);
    EXPECT_EQ(state.tev_program, Fast::Renderer3ds::PicaTevProgram{});
    EXPECT_EQ(state.fragment_control[0], 0x0000FF00u);
}

// The form that writes into a plan's state leaves nothing of what was there: over a state full of a
// byte pattern it gives what a fresh build gives, with the procedural texture on and off and the
// combiner stages decoding or not.
TEST(TavroPicaFragmentUniformState, BuildingOverAnOldStateGivesTheFreshValue) {
    // The memset below overwrites the object's bytes directly, which is only allowed for a
    // trivially copyable type.
    static_assert(std::is_trivially_copyable_v<TavroNativeGame::TavroPicaFragmentUniformState>);
    std::mt19937 random(244);
    const auto fill = [&random](auto& words) {
        for (auto& word : words) word = static_cast<std::uint32_t>(random());
    };
    // The flags choose the branches in which parts of the state are left at zero: the procedural
    // texture program when it is off, and the combiner program when the stages do not decode.
    struct Case {
        const char* name;
        bool proctex;
        bool stagesDecode;
    };
    for (const Case& c : {Case{"plain", false, true}, Case{"procedural texture", true, true},
                          Case{"stages that do not decode", true, false}}) {
        SCOPED_TRACE(c.name);
        auto packet = std::make_unique<TavroPicaDrawPacket>();
        TavroNativeGame::TavroPicaFragmentUniformState fresh;
        // Random registers until no field is NaN, so that equality can hold at all.
        do {
            fill(packet->registers);
            fill(packet->fog_lut);
            fill(packet->noise);
            fill(packet->color_map);
            fill(packet->alpha_map);
            fill(packet->color);
            fill(packet->color_difference);
            std::uint32_t& proctex = packet->registers[0x080];
            // The register is random, so bit 10 has to be cleared as well as set for the case to
            // be what its name says.
            proctex = c.proctex ? proctex | (1u << 10) : proctex & ~(1u << 10);
            if (c.stagesDecode) {
                // Zeroes the sources, operands and operation of each of the six stages, since
                // random ones would seldom decode. The bases are not evenly spaced: 0x0E0 is the
                // buffer control word, and stage 4 starts at 0x0F0.
                for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
                    packet->registers[base] = 0;
                    packet->registers[base + 1] = 0;
                    packet->registers[base + 2] = 0;
                }
            } else {
                // Source 8 in stage 3 makes the decode fail for certain instead of leaving it to
                // the random words.
                packet->registers[0x0D8] = 8u;
            }
            fresh = BuildTavroPicaFragmentUniformState(*packet);
        } while (!(fresh == fresh));
        // Confirms that the packet took the intended branches before the reuse check, which would
        // otherwise prove less than its case name claims.
        EXPECT_EQ(fresh.proctex_program == TavroNativeGame::TavroPicaProcTexProgram{}, !c.proctex);
        EXPECT_EQ(fresh.tev_program == Fast::Renderer3ds::PicaTevProgram{}, !c.stagesDecode);

        TavroNativeGame::TavroPicaFragmentUniformState reused;
        // The pattern is deliberately not zero: a field that the build forgets to clear would look
        // right over zeroed memory when its expected value is zero. As a float, 0x01010101 is a
        // tiny finite number, so a leftover shows as a plain mismatch.
        std::memset(static_cast<void*>(&reused), 0x01, sizeof(reused));
        BuildTavroPicaFragmentUniformState(*packet, reused);
        EXPECT_TRUE(reused == fresh);
    }
}

// Successive draws share what the state is built from, not the rest of the packet: a draw that differs
// only outside those inputs gets the same state whether it is built afresh or not, and a draw that
// differs in any one input gets its own.
TEST(TavroPicaFragmentUniformState, SuccessiveDrawsGetTheStateOfTheirOwnInputs) {
    std::mt19937 random(245);
    const auto fill = [&random](auto& words) {
        for (auto& word : words) word = static_cast<std::uint32_t>(random());
    };
    auto base = std::make_unique<TavroPicaDrawPacket>();
    TavroNativeGame::TavroPicaFragmentUniformState expected;
    do {
        fill(base->registers);
        fill(base->fog_lut);
        fill(base->noise);
        fill(base->color_map);
        fill(base->alpha_map);
        fill(base->color);
        fill(base->color_difference);
        base->registers[0x080] |= 1u << 10;  // procedural texture on: its tables are inputs
        // This state is the reference for the rest of the test, so it must be free of NaN;
        // otherwise the equality checks below would fail even for correct results.
        expected = BuildTavroPicaFragmentUniformState(*base);
    } while (!(expected == expected));

    // Built afresh after another draw, with everything outside the fragment registers and tables new.
    const auto other = std::make_unique<TavroPicaDrawPacket>();
    // A build from a different packet in between makes sure that the next one cannot simply return
    // the state of base.
    BuildTavroPicaFragmentUniformState(*other);
    auto outside = std::make_unique<TavroPicaDrawPacket>(*base);
    for (std::size_t reg = 0; reg < outside->registers.size(); ++reg) {
        // Registers 0x080 to 0x1FF keep the values of base and the others get new random ones.
        // Reading any register outside that range into the state would break the equality below.
        if (reg < 0x080 || reg >= 0x200) outside->registers[reg] = static_cast<std::uint32_t>(random());
    }
    for (auto& uniform : outside->vertex_shader.float_uniforms) uniform = {1.0f, 2.0f, 3.0f, 4.0f};
    for (auto& attribute : outside->default_attributes) attribute = {5.0f, 6.0f, 7.0f, 8.0f};
    EXPECT_TRUE(BuildTavroPicaFragmentUniformState(*outside) == expected);
    EXPECT_TRUE(BuildTavroPicaFragmentUniformState(*base) == expected);

    struct Case {
        const char* name;
        std::function<void(TavroPicaDrawPacket&)> change;
    };
    // Flipping bits guarantees a change whatever random value the register holds, which assigning
    // a constant would not. The returned lambda outlives this call, so it captures its arguments
    // by value.
    const auto flip = [](std::size_t reg, std::uint32_t bits) {
        return [reg, bits](TavroPicaDrawPacket& packet) { packet.registers[reg] ^= bits; };
    };
    const Case cases[] = {
        {"combiner constant", flip(0x0C3, 1)},
        {"combiner buffer colour", flip(0x0FD, 1)},
        {"alpha reference", flip(0x104, 1u << 8)},
        {"fog colour", flip(0x0E1, 1)},
        {"level-of-detail bias", flip(0x084, 1)},
        {"shadow bias", flip(0x08B, 2)},
        {"fragment control", flip(0x083, 1)},
        {"procedural texture register", flip(0x0A8, 1)},
        {"fog table", [](TavroPicaDrawPacket& packet) { packet.fog_lut[3] ^= 1u << 13; }},
        {"noise table", [](TavroPicaDrawPacket& packet) { packet.noise[0] ^= 1; }},
        {"colour difference table", [](TavroPicaDrawPacket& packet) { packet.color_difference[255] ^= 1; }},
    };
    // In 0x08B the flipped bit is the lowest one of the bias, not the orthographic flag in bit 0,
    // and the fog change moves one value by 1 / 2047. Small changes like these must be enough to
    // give a different state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = std::make_unique<TavroPicaDrawPacket>(*base);
        c.change(*changed);
        // Building base first makes the changed draw follow one that shares all its inputs but
        // one, where wrongly reusing the earlier state is most likely. Building base again
        // afterwards checks the same step in the other direction.
        BuildTavroPicaFragmentUniformState(*base);
        EXPECT_FALSE(BuildTavroPicaFragmentUniformState(*changed) == expected);
        EXPECT_TRUE(BuildTavroPicaFragmentUniformState(*base) == expected);
    }
}

}  // namespace
