/*
 * Builds register files with the shared packet helpers, runs them through the fragment-lighting
 * decoder and compares the resulting state field by field. The cases go from refused input, where
 * nothing but defaults may come back, through one dense packet that sets distinct values in many
 * fields, to repeated and concurrent decoding. The last two matter because a decode must depend on
 * the registers passed in and not on what was decoded earlier or on another thread. Light data is
 * indexed by hardware light, while the permutation maps a slot to such a light.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "lighting_test_packets.h"

namespace {

using namespace lighting_test;
using Fast::Tavro::DecodePicaFragmentLighting;
using Fast::Tavro::PicaFragmentLightingState;

// The defaults every unlit or short register span decodes to.
void ExpectDefaults(const PicaFragmentLightingState& state) {
    // Equality with a fresh object holds whatever its defaults are, so the checks that follow pin
    // the values themselves: bump renormalisation and absolute table input start out true and the
    // scale is 1, not zero.
    EXPECT_EQ(state, PicaFragmentLightingState{});
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.light_count, 0);
    EXPECT_TRUE(state.bump_renormalize);
    for (const auto& sampler : state.samplers) {
        EXPECT_TRUE(sampler.absolute);
        EXPECT_EQ(sampler.scale, 1.0f);
    }
}

TEST(PicaFragmentLightingStateTest, UnlitAndShortSpansDecodeToTheDefaults) {
    // Nearly all configuration bits are set, so a decoder that filled in fields before testing the
    // enable registers would differ from the defaults.
    auto packet = LitPacket(0x0FFFFFFF, 0xFFFFFFFF);
    packet->registers[kLightCount] = 7;
    packet->registers[kDisable] = 1;  // register 0x1C6 wins over 0x08F
    ExpectDefaults(DecodePicaFragmentLighting(packet->registers));

    packet->registers[kDisable] = 0;
    packet->registers[kEnable] = 0;
    ExpectDefaults(DecodePicaFragmentLighting(packet->registers));

    packet->registers[kEnable] = 1;
    // One register fewer than 768 must give the defaults even though lighting is on. The next line
    // decodes the full span to show that the length alone made the difference.
    ExpectDefaults(DecodePicaFragmentLighting(std::span(packet->registers).first(767)));
    EXPECT_TRUE(DecodePicaFragmentLighting(packet->registers).enabled);
}

TEST(PicaFragmentLightingStateTest, DecodesEveryLightAndTheGlobalFields) {
    // The first word switches features on with set bits, apart from bit 30, which turns bump
    // renormalisation off. In the second word a set bit turns something off for one light: bit 3
    // the shadow of light 3, bits 13 and 29 the spot and distance attenuation of light 5.
    auto packet = LitPacket((1u << 0) | (2u << 2) | Environment(8) | (1u << 16) | (1u << 18) | (2u << 22) |
                                (3u << 24) | (1u << 27) | (2u << 28) | (1u << 30),
                            (1u << 3) | (1u << 13) | (1u << 29));
    auto& r = packet->registers;
    // The register holds the number of lights minus one, so 7 decodes to 8.
    r[kLightCount] = 7;
    r[kPermutation] = 0x01234567;  // slot s holds light 7 - s
    r[0x1C0] = (0x11u << 20) | (0x22u << 10) | 0x33u;
    // Each sampler has a nibble here, and bit 1 of it selects signed input. Bit 13 therefore
    // belongs to sampler 3, the one that must read as not absolute.
    r[kLutAbsolute] = 1u << (4 * 3 + 1);
    // Nibbles from the low end are 0, 1, 2, 3, 4, 5, 0, which is why sampler k is expected to have
    // input k % 6.
    r[kLutInput] = 0x0543210;
    r[kLutScale] = 0x6543210;
    r[LightRegister(3, 0x2)] = (0xFFu << 20) | (0x80u << 10) | 0x01u;  // diffuse
    r[LightRegister(3, 0x4)] = (0xC000u << 16) | 0x3C00u;             // x 1.0, y -2.0
    r[LightRegister(3, 0x5)] = 0x0001u;                               // z: binary16 denormal
    r[LightRegister(3, 0x6)] = (0x1000u << 16) | 0x07FFu;             // x 1, y -4096/2047
    r[LightRegister(3, 0x7)] = 0x1FFFu;
    // From bit 0 up: directional, two-sided, geometric factor 0, geometric factor 1. The
    // alternating pattern exposes swapped neighbours.
    r[LightRegister(3, 0x9)] = 0b1010;
    r[LightRegister(3, 0xA)] = 63u << 12;                // 1.0
    r[LightRegister(3, 0xB)] = (1u << 19) | (64u << 12);  // -2.0

    const PicaFragmentLightingState state = DecodePicaFragmentLighting(r);
    ASSERT_TRUE(state.enabled);
    EXPECT_EQ(state.light_count, 8);
    for (std::size_t slot = 0; slot < 8; ++slot) EXPECT_EQ(state.permutation[slot], 7 - slot);
    EXPECT_EQ(state.global_ambient, (std::array{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f}));

    const auto& light = state.lights[3];
    EXPECT_EQ(light.diffuse, (std::array{1.0f, 128.0f / 255.0f, 1.0f / 255.0f}));
    EXPECT_EQ(light.position, (std::array{1.0f, -2.0f, std::ldexp(1.0f, -24)}));
    EXPECT_EQ(light.spot_direction, (std::array{1.0f, -4096.0f / 2047.0f, -1.0f / 2047.0f}));
    EXPECT_EQ(light.attenuation_bias, 1.0f);
    EXPECT_EQ(light.attenuation_scale, -2.0f);
    EXPECT_FALSE(light.directional);
    EXPECT_TRUE(light.two_sided);
    EXPECT_FALSE(light.geometric_factor0);
    EXPECT_TRUE(light.geometric_factor1);
    EXPECT_FALSE(light.shadow);  // 0x1C4 bit 3
    EXPECT_TRUE(light.spot);
    EXPECT_TRUE(light.distance_attenuation);
    EXPECT_FALSE(state.lights[5].spot);                  // bit 13
    EXPECT_FALSE(state.lights[5].distance_attenuation);  // bit 29
    EXPECT_TRUE(state.lights[5].shadow);

    EXPECT_TRUE(state.shadow_enable);
    EXPECT_EQ(state.fresnel_selector, 2);
    EXPECT_EQ(state.environment, 8);
    EXPECT_TRUE(state.shadow_primary);
    EXPECT_FALSE(state.shadow_secondary);
    EXPECT_TRUE(state.shadow_invert);
    EXPECT_FALSE(state.shadow_alpha);
    EXPECT_EQ(state.bump_selector, 2);
    EXPECT_EQ(state.shadow_selector, 3);
    EXPECT_TRUE(state.clamp_highlights);
    EXPECT_EQ(state.bump_mode, 2);
    EXPECT_FALSE(state.bump_renormalize);
    EXPECT_EQ(state.config0, r[kConfig0]);
    EXPECT_EQ(state.config1, r[kConfig1]);

    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(state.samplers[k].input, k % 6) << k;
        EXPECT_EQ(state.samplers[k].absolute, k != 3) << k;
    }
}

TEST(PicaFragmentLightingStateTest, ScaleCodes) {
    const float expected[8] = {1.0f, 2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 0.25f, 0.5f};
    auto packet = LitPacket();
    for (std::uint32_t code = 0; code < 8; ++code) {
        // Multiplying by 0x1111111 copies the code into all seven sampler nibbles. Code 6, for
        // instance, writes 0x6666666 and each sampler must then scale by 0.25. Codes 4 and 5 fall
        // back to 1.
        packet->registers[kLutScale] = code * 0x1111111u;
        const PicaFragmentLightingState state = DecodePicaFragmentLighting(packet->registers);
        for (const auto& sampler : state.samplers) EXPECT_EQ(sampler.scale, expected[code]) << code;
    }
}

TEST(PicaFragmentLightingStateTest, RepeatedDecodesFollowEveryLightingRegister) {
    auto packet = LitPacket();
    auto& r = packet->registers;
    const PicaFragmentLightingState first = DecodePicaFragmentLighting(r);
    // The second decode of unchanged registers must equal the first. The edits that follow change
    // one register at a time and read back a field that depends on it, so a stale result would
    // show up.
    EXPECT_EQ(DecodePicaFragmentLighting(r), first);

    // Each end of the compared range, and the enable register outside it.
    r[LightRegister(0, 0x0)] = 0xFFu << 20;
    EXPECT_EQ(DecodePicaFragmentLighting(r).lights[0].specular0[0], 1.0f);
    r[kPermutation] = 0x5;
    EXPECT_EQ(DecodePicaFragmentLighting(r).permutation[0], 5);
    r[kEnable] = 0;
    EXPECT_FALSE(DecodePicaFragmentLighting(r).enabled);
    r[kEnable] = 1;
    EXPECT_TRUE(DecodePicaFragmentLighting(r).enabled);
}

TEST(PicaFragmentLightingStateTest, ThreadsAlternatingRegisterFilesGetTheirOwnResults) {
    auto a = LitPacket(Environment(1));
    a->registers[kLightCount] = 2;
    auto b = LitPacket(Environment(5));
    b->registers[kLightCount] = 6;
    b->registers[LightRegister(6, 0x3)] = 0xFFu;
    const PicaFragmentLightingState expected_a = DecodePicaFragmentLighting(a->registers);
    const PicaFragmentLightingState expected_b = DecodePicaFragmentLighting(b->registers);
    // If both files decoded alike, a thread that received the other's result would go unnoticed
    // below.
    ASSERT_NE(expected_a, expected_b);

    std::vector<int> mismatches(2, 0);
    auto run = [&](int index, bool start_with_a) {
        for (int i = 0; i < 2000; ++i) {
            // The threads start on opposite files and switch on each iteration: with start_with_a
            // true, even i uses a and odd i uses b, and the other thread does the reverse.
            const bool use_a = ((i & 1) == 0) == start_with_a;
            const auto& registers = use_a ? a->registers : b->registers;
            // Each thread counts in its own element, and the counts are read after both joins, so
            // no lock is needed.
            if (DecodePicaFragmentLighting(registers) != (use_a ? expected_a : expected_b)) ++mismatches[index];
        }
    };
    std::thread first(run, 0, true);
    std::thread second(run, 1, false);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
