/*
 * Checks which draw inputs the fragment shader state key depends on. Most tests build two equal
 * packets, change one of them and compare the keys: a value that only feeds the uniform snapshot
 * must leave the key alone, and a value that shapes the program text must change it. A key that is
 * too coarse would let two draws share a program that fits only one of them, while one that is too
 * fine would split draws that could share. The last test compares whole keys with fixed numbers,
 * which catches changes that affect both sides of a pair alike.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"

namespace {

using TavroNativeGame::ComputeTavroPicaFragmentShaderStateKey;
using TavroNativeGame::TavroPicaDecodedDrawState;
using TavroNativeGame::TavroPicaDrawPacket;
using TavroNativeGame::TavroPicaTevMode;
namespace Lighting = Fast::Tavro::PicaLightingRegister;

constexpr auto kSpecialized = TavroPicaTevMode::Specialized;
constexpr auto kParametric = TavroPicaTevMode::Parametric;

// Stage 0 modulates texture 0 with the primary colour; the alpha test is on with function "greater".
std::unique_ptr<TavroPicaDrawPacket> BasePacket() {
    // The word 0x8061 in 0x104 holds the enable in bit 0, the function 6 in bits 4 to 6 and the
    // reference 0x80 in bits 8 to 15. The mutations below rely on these fields being set.
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    auto& r = packet->registers;
    r[0x080] = 1;
    r[0x0C0] = 0x00030003u;
    r[0x0C2] = 0x00010001u;
    r[0x104] = 0x00008061u;
    return packet;
}

// Starting point for the depth tests: with z_buffering on, a scale of -1 and a near plane of 0.
// Changing the scale or switching z_buffering off gives a different specialized key, so a test
// that wants equal keys has to use this state on both sides.
TavroPicaDecodedDrawState RasterDepthState() {
    TavroPicaDecodedDrawState state;
    state.textures[0].enabled = true;
    state.z_buffering = true;
    state.depth_range = -1.0f;
    state.near_plane = 0.0f;
    return state;
}

// One named change to a draw. It receives the packet and the decoded state because the key reads
// both: the texture type and depth fields are taken from the state, the other changes go into
// registers or tables.
struct Mutation {
    const char* name;
    std::function<void(TavroPicaDrawPacket&, TavroPicaDecodedDrawState&)> apply;
};

// The mode defaults to specialized, so tests that omit it say nothing about the parametric key.
std::uint64_t Key(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                  TavroPicaTevMode mode = kSpecialized) {
    return ComputeTavroPicaFragmentShaderStateKey(packet, state, mode);
}

// Each change must pass three checks: equal keys in both modes and a different uniform snapshot.
// Without the last check, a change written to a register that nothing reads would pass as well.
TEST(TavroPicaFragmentStateKey, UniformOnlyValuesLeaveTheKeyButReachTheSnapshot) {
    const std::vector<Mutation> mutations = {
        {"stage 0 constant", [](auto& p, auto&) { p.registers[0x0C3] = 0x11223344u; }},
        {"stage 5 constant", [](auto& p, auto&) { p.registers[0x0FB] = 0xFF000000u; }},
        {"buffer colour", [](auto& p, auto&) { p.registers[0x0FD] = 0x80808080u; }},
        {"alpha reference", [](auto& p, auto&) { p.registers[0x104] = (p.registers[0x104] & ~0xFF00u) | 0x4200u; }},
        {"fog colour", [](auto& p, auto&) { p.registers[0x0E1] = 0x00FF00FFu; }},
        {"fog table", [](auto& p, auto&) { p.fog_lut[17] = 0x00ABCDEFu; }},
        {"light colour", [](auto& p, auto&) {
             // Lighting is switched on here so that the light colour belongs to a lit draw, but
             // the enable itself is part of the key.
             p.registers[Lighting::kEnable] = 1;
             p.registers[Lighting::Light(0, Lighting::kLightDiffuse)] = 0x3FF;
         }},
    };
    for (const Mutation& mutation : mutations) {
        auto base = BasePacket();
        auto changed = BasePacket();
        TavroPicaDecodedDrawState state = RasterDepthState();
        TavroPicaDecodedDrawState changed_state = state;
        mutation.apply(*changed, changed_state);
        // Copies the lighting enable to the unchanged packet, leaving the light colour as the only
        // difference. Otherwise the keys would differ because of the enable.
        if (changed->registers[Lighting::kEnable] != 0) base->registers[Lighting::kEnable] = 1;
        EXPECT_EQ(Key(*base, state), Key(*changed, changed_state)) << mutation.name;
        EXPECT_EQ(Key(*base, state, kParametric), Key(*changed, changed_state, kParametric)) << mutation.name;
        EXPECT_NE(TavroNativeGame::BuildTavroPicaFragmentUniformState(*base),
                  TavroNativeGame::BuildTavroPicaFragmentUniformState(*changed))
            << mutation.name;
    }
}

// Each change is applied alone to a new pair, so no other change can hide one that the key
// ignores. For example, flipping 0x10 in 0x104 turns function 6 into 7 and leaves the reference
// byte as it was. Only the specialized key is checked here.
TEST(TavroPicaFragmentStateKey, StructuralValuesChangeTheKey) {
    const std::vector<Mutation> mutations = {
        {"alpha compare function", [](auto& p, auto&) { p.registers[0x104] ^= 0x10u; }},
        {"alpha test enable", [](auto& p, auto&) { p.registers[0x104] ^= 0x1u; }},
        {"fragment operation mode", [](auto& p, auto&) { p.registers[0x100] = 3; }},
        {"texture enables", [](auto& p, auto&) { p.registers[0x080] |= 2u; }},
        {"lighting enable", [](auto& p, auto&) { p.registers[Lighting::kEnable] = 1; }},
        {"buffer write bits", [](auto& p, auto&) { p.registers[0x0E0] |= 1u << 8; }},
        {"stage 5 sources", [](auto& p, auto&) { p.registers[0x0F8] = 0x000E000Eu; }},
        {"stage 2 operands", [](auto& p, auto&) { p.registers[0x0D1] = 1u; }},
        {"stage 3 operation", [](auto& p, auto&) { p.registers[0x0DA] = 1u; }},
        {"stage 1 scale", [](auto& p, auto&) { p.registers[0x0CC] = 1u; }},
        {"texture 0 type", [](auto&, auto& s) { s.textures[0].type = 3; }},
        {"depth scale", [](auto&, auto& s) { s.depth_range = 1.0f; }},
        {"depth map disabled", [](auto&, auto& s) { s.z_buffering = false; }},
    };
    for (const Mutation& mutation : mutations) {
        auto base = BasePacket();
        auto changed = BasePacket();
        TavroPicaDecodedDrawState state = RasterDepthState();
        TavroPicaDecodedDrawState changed_state = state;
        mutation.apply(*changed, changed_state);
        EXPECT_NE(Key(*base, state), Key(*changed, changed_state)) << mutation.name;
    }
}

TEST(TavroPicaFragmentStateKey, ModeIsHashedAndRasterDepthOnlyForSpecialized) {
    auto packet = BasePacket();
    TavroPicaDecodedDrawState raster = RasterDepthState();
    TavroPicaDecodedDrawState mapped = raster;
    // A scale of 0.5 instead of -1 must separate the specialized keys but not the parametric ones,
    // so parametric draws with different depth mappings can share one program.
    mapped.depth_range = 0.5f;
    EXPECT_NE(Key(*packet, raster, kSpecialized), Key(*packet, raster, kParametric));
    EXPECT_NE(Key(*packet, raster, kSpecialized), Key(*packet, mapped, kSpecialized));
    EXPECT_EQ(Key(*packet, raster, kParametric), Key(*packet, mapped, kParametric));
}

// Bit 10 of register 0x080 enables the procedural texture. Its registers and tables enter the key
// only when it is enabled and a combiner source or the lighting refers to it; the three parts
// below remove or supply one of these conditions at a time.
TEST(TavroPicaFragmentStateKey, ProceduralTextureHashedOnlyWhenReferenced) {
    auto plain = BasePacket();
    plain->registers[0x080] |= 1u << 10;
    auto other_table = BasePacket();
    other_table->registers[0x080] |= 1u << 10;
    other_table->noise[3] = 0x1234u;
    other_table->registers[0x0A9] = 0x55u;
    const TavroPicaDecodedDrawState state = RasterDepthState();
    // The noise word and register 0x0A9 differ, but no stage names source 6, so the keys must stay
    // equal.
    EXPECT_EQ(Key(*plain, state), Key(*other_table, state));

    // A combiner source of 6, in an input the operation does not even use.
    for (auto* packet : {plain.get(), other_table.get()}) packet->registers[0x0C0] |= 6u << 24;
    // Bits 24 to 27 are the third alpha source, which a modulate stage ignores. The key still
    // counts it as a reference: the test is on the source fields, not on what the operation uses.
    EXPECT_NE(Key(*plain, state), Key(*other_table, state));

    // Lighting whose shadow factor comes from the procedural texture.
    auto lit = BasePacket();
    auto lit_other = BasePacket();
    for (auto* packet : {lit.get(), lit_other.get()}) {
        packet->registers[0x080] |= 1u << 10;
        packet->registers[Lighting::kEnable] = 1;
        packet->registers[Lighting::kConfig0] = 1u | (3u << 24);  // shadow factor on, selector 3
    }
    // This pair differs in the colour table alone, so that table must be hashed too, and the
    // lighting reference must be enough without any combiner source.
    lit_other->color[200] = 7;
    EXPECT_NE(Key(*lit, state), Key(*lit_other, state));

    // Not enabled: never hashed, even when referenced.
    auto disabled = BasePacket();
    // Bit 10 stays clear in both packets, so source 6 alone must not bring the noise table into
    // the key.
    auto disabled_other = BasePacket();
    disabled->registers[0x0C0] |= 6u << 24;
    disabled_other->registers[0x0C0] |= 6u << 24;
    disabled_other->noise[3] = 0x1234u;
    EXPECT_EQ(Key(*disabled, state), Key(*disabled_other, state));
}

// Two fixed packets against keys computed apart from this code, by make_fragment_state_key_reference.py
// from the key's steps: the pair tests above cannot see a step that is wrong the same way for both draws.
TEST(TavroPicaFragmentStateKey, FixedPacketKeysAreStable) {
    // Fills a table with a fixed pattern that wraps at 32 bits; the first word with seed 0x1111 is
    // 0x9E3779B1 ^ 0x1111 = 0x9E3768A0. Each table gets its own seed, so hashing two of them in
    // swapped order would change the result.
    const auto table = [](auto& words, std::uint32_t seed) {
        for (std::uint32_t k = 0; k < words.size(); ++k) words[k] = (k + 1) * 0x9E3779B1u ^ seed;
    };
    auto a = BasePacket();
    a->registers[0x0C3] = 0x11223344u;

    auto b = std::make_unique<TavroPicaDrawPacket>();
    auto& r = b->registers;
    r[0x080] = 0x00000401u;
    r[0x08F] = 0x0000FFFEu;
    r[0x0E0] = 0x00000F00u;
    r[0x100] = 0x00E40003u;
    r[0x104] = 0x0000C0F3u;
    r[0x0C0] = 0x00030003u;
    // The first source is 6 and the second 15 in both halves. Together with bit 10 of 0x080 this
    // makes the procedural texture referenced, so the tables filled below take part in the key.
    r[0x0C8] = 0x00F600F6u;
    r[0x0C9] = 0x00000321u;
    r[0x0CA] = 0x00080008u;
    r[0x0CC] = 0x00010002u;
    r[0x0F4] = 0x00020001u;
    // Gives six consecutive registers distinct words, from 0x01010101 in 0x0A8 to 0x06060606 in
    // 0x0AD, so a skipped or reordered register shows.
    for (std::uint32_t n = 0x0A8; n < 0x0AE; ++n) r[n] = 0x01010101u * (n - 0x0A7);
    table(b->noise, 0x1111);
    table(b->color_map, 0x2222);
    table(b->alpha_map, 0x3333);
    table(b->color, 0x4444);
    table(b->color_difference, 0x5555);
    TavroPicaDecodedDrawState b_state;
    b_state.textures[0].enabled = true;
    b_state.textures[0].type = 3;
    // The state is not decoded from the packet here, so it has to be set by hand to agree with the
    // low bits of 0x100.
    b_state.fragment_operation_mode = 3;

    // One packet per mode. A deliberate change to the key's steps or their order changes these
    // numbers, and both must then be computed again with the script and not copied from the
    // failing output, or the check would no longer be independent.
    EXPECT_EQ(Key(*a, RasterDepthState(), kSpecialized), 0x98F92F5BCDDE6CB9ull);
    EXPECT_EQ(Key(*b, b_state, kParametric), 0x2A5687FF12FD685Dull);
}

}  // namespace
