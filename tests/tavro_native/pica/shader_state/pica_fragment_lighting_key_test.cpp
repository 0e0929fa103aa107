/*
 * Pins the structural lighting key in two ways: against a slow reference that hashes the same
 * registers step by step, and against the decoder, where changed light values must alter the
 * decoded state but leave the key alone. A change in hash order, masks or the registers covered
 * breaks the first test.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_key.h"

#include <gtest/gtest.h>

#include "lighting_test_packets.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"

namespace {

using namespace lighting_test;
using Fast::Tavro::ComputePicaFragmentLightingStructuralKey;

// The key written out step by step, byte by byte.
std::uint64_t ReferenceKey(const std::array<std::uint32_t, 0x300>& r) {
    constexpr std::uint64_t kPrime = 0x100000001B3ull;
    constexpr std::uint64_t kMix = 0x9FFAAC085635BC91ull;
    auto word = [&](std::uint64_t h, std::uint32_t w) {
        // Feeds the low byte first: 0x12345678 goes in as 0x78, 0x56, 0x34, 0x12, with an xor and
        // then a multiply for each.
        for (int byte = 0; byte < 4; ++byte) h = (h ^ ((w >> (8 * byte)) & 0xFFu)) * kPrime;
        return h;
    };
    // Only bit 0 of the enable word counts, and it picks the starting value; the remaining steps
    // run either way.
    std::uint64_t h = (r[0x08F] & 1u) ? 0x91599A98306C74A2ull : 0x315446A086A23133ull;
    h = (h ^ (r[0x1C2] & 7u)) * kMix;
    h = word(word(h, r[0x1C3]), r[0x1C4]);
    h = (h ^ (r[0x1C6] & 1u)) * kMix;
    for (const std::size_t reg : {0x1D0, 0x1D1, 0x1D2, 0x1D9}) h = word(h, r[reg]);
    // Hashes register 9 of all eight lights, 0x149 to 0x1B9, whatever the light count says.
    for (std::size_t i = 0; i < 8; ++i) h = word(h, r[0x149 + 16 * i]);
    return h;
}

TEST(PicaFragmentLightingKeyTest, MatchesTheWrittenOutSteps) {
    auto packet = LitPacket(0x12345678, 0x9ABCDEF0);
    auto& r = packet->registers;
    // Has bits outside the mask: 0xFD & 7 leaves 5, and 0x3 & 1 below leaves 1, so an unmasked
    // hash would not match.
    r[kLightCount] = 0xFD;
    r[kDisable] = 0x3;
    r[kLutAbsolute] = 0x2222222;
    r[kLutInput] = 0x0123450;
    r[kLutScale] = 0x7654321;
    r[kPermutation] = 0x10325476;
    for (std::size_t i = 0; i < 8; ++i) r[LightRegister(i, 0x9)] = 0x10u * i + 3u;
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(r), ReferenceKey(r));
    r[kEnable] = 0;
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(r), ReferenceKey(r));
    // A span of 100 words ends before register 0x08F (143), so even the enable word is out of
    // reach and a fixed key is expected.
    EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(std::span(r).first(100)), 0x14650FB0739D0383ull);
}

TEST(PicaFragmentLightingKeyTest, ValuesChangeTheDecodeButNotTheKey) {
    auto packet = LitPacket();
    auto& r = packet->registers;
    const std::uint64_t key = ComputePicaFragmentLightingStructuralKey(r);
    const auto state = Fast::Tavro::DecodePicaFragmentLighting(r);

    for (const std::size_t value_register : {LightRegister(2, 0x0), LightRegister(2, 0x4), LightRegister(2, 0x6),
                                              LightRegister(2, 0xA), std::size_t{0x1C0}}) {
        // A fresh packet each time keeps the difference to one register and leaves r unchanged for
        // the last check.
        auto changed = LitPacket();
        changed->registers[value_register] = 0x00ABCDEF;
        EXPECT_NE(Fast::Tavro::DecodePicaFragmentLighting(changed->registers), state) << std::hex << value_register;
        EXPECT_EQ(ComputePicaFragmentLightingStructuralKey(changed->registers), key) << std::hex << value_register;
    }
    r[LightRegister(2, 0x9)] = 1;  // the light becomes directional
    EXPECT_NE(ComputePicaFragmentLightingStructuralKey(r), key);
}

}  // namespace
