/*
 * Builds draw states for shader generator tests, either by hand through Fixture or at random
 * through RandomValidState. A fixture holds raw registers and a decoded state side by side, and
 * nothing here derives one from the other, so a change to a register must be matched in the state
 * where it has a counterpart.
 */
#pragma once

// Register fixtures of whole fragment states for the generator tests.

#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace fragment_shader_test {

struct Fixture {
    std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    TavroNativeGame::TavroPicaDecodedDrawState state;

    std::uint32_t& Reg(std::size_t index) { return packet->registers[index]; }
    void EnableUnit(std::size_t unit, std::uint8_t type = 0) {
        packet->registers[0x080] |= 1u << unit;
        state.textures[unit].enabled = true;
        if (unit == 0) {
            // Replaces the whole register: type 3 gives 0x30000000. For units 1 and 2 `type` is
            // ignored.
            packet->registers[0x083] = static_cast<std::uint32_t>(type) << 28;
            state.textures[0].type = type;
        }
    }
    // A lookup-table payload, as a live draw carries it.
    void AttachLightingLuts() {
        auto luts = std::make_shared<TavroNativeGame::TavroPicaLightingLutState>();
        for (std::size_t i = 0; i < 256; ++i) luts->words[i] = static_cast<std::uint32_t>(i * 16);
        // The hash covers the words, so it is taken after they are filled; changing a word later
        // would leave it stale.
        luts->content_hash = TavroNativeGame::ComputeTavroPicaLightingLutContentHash(*luts);
        luts->content_hash_valid = true;
        packet->lighting_luts = luts;
    }
    // Every stage passes the previous result through, stage 0 reading `source` in input A.
    void PassThrough(std::uint32_t source0 = 0) {
        for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
            packet->registers[base] = 0x000F000Fu;
            packet->registers[base + 1] = 0;
            packet->registers[base + 2] = 0;
        }
        // Must follow the loop, which gives stage 0 the previous-result source too. A source0 of 3
        // gives 0x00030003; values above 15 would spill into the next field.
        packet->registers[0x0C0] = source0 | (source0 << 16);
    }
};

struct NamedFixture {
    const char* name;
    std::function<void(Fixture&)> build;
};

// A valid random fragment state: supported sources, modifiers and operations and buffer writes; with
// `textures_fog_and_alpha_test` also texture units of the supported types, fog and an alpha test.
inline void RandomValidState(Fixture& f, std::mt19937& random, bool textures_fog_and_alpha_test) {
    // Expects a fresh fixture, because units enabled earlier are not switched off.
    constexpr std::uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 13, 14, 15};
    constexpr std::uint32_t kColorModifiers[] = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13};
    constexpr std::uint32_t kAlphaOperations[] = {0, 1, 2, 3, 4, 5, 8, 9};
    constexpr std::uint8_t kTexture0Types[] = {0, 2, 3, 5};
    const auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
        if (textures_fog_and_alpha_test && random() % 2) f.EnableUnit(unit, unit == 0 ? pick(kTexture0Types) : 0);
    }
    if (random() % 2) {
        f.Reg(0x080) |= 1u << 13;
        f.state.texture2_uses_texture1_coordinates = true;
    }
    for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
        std::uint32_t sources = 0;
        std::uint32_t operands = 0;
        for (std::uint32_t j = 0; j < 3; ++j) {
            // Three 4-bit color sources fill bits 0 to 11 and three alpha sources start at bit 16.
            // Color picks 3, 14, 15 give 0xFE3. Picks ignore which units are enabled.
            sources |= pick(kSources) << (4 * j) | pick(kSources) << (16 + 4 * j);
            operands |= pick(kColorModifiers) << (4 * j) | (random() % 8) << (12 + 4 * j);
        }
        f.Reg(base) = sources;
        f.Reg(base + 1) = operands;
        f.Reg(base + 2) = (random() % 10) | pick(kAlphaOperations) << 16;
        f.Reg(base + 3) = random();
        f.Reg(base + 4) = (random() % 4) | (random() % 4) << 16;
    }
    // Assigned first, with bits 0 to 7 clear, so the fog bits can be added below and stay zero on
    // the early return.
    f.Reg(0x0E0) = random() & 0x1FF00u;
    if (!textures_fog_and_alpha_test) return;
    f.Reg(0x0E0) |= random() % 2 ? 5u : 0u;
    f.Reg(0x104) = (random() & 0x71u) | (random() & 0xFF00u);
}

}  // namespace fragment_shader_test
