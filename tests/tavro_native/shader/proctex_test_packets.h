/*
 * Builds draw packets for procedural-texture tests. Packet shifts the fields of a Config into
 * registers 0x080 and 0x0A8 to 0x0AD, then fills the lookup tables from a seeded generator, so
 * equal arguments give equal packets.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace proctex_test {

// One procedural-texture configuration, as register fields.
struct Config {
    std::uint32_t coordinate = 0;
    std::uint32_t u_clamp = 0;
    std::uint32_t v_clamp = 0;
    std::uint32_t color_combiner = 0;
    std::uint32_t alpha_combiner = 0;
    bool separate_alpha = false;
    bool noise = false;
    std::uint32_t u_shift = 0;
    std::uint32_t v_shift = 0;
    std::uint32_t filter = 0;
    std::uint32_t min_level = 0;
    std::uint32_t max_level = 7;
    // Goes to bits 11 to 18, right below the high bias byte, so 255 is the largest value that
    // fits.
    std::uint32_t width = 128;
    std::uint32_t level_offsets = 0x00000000;
    // Packet splits this: the low byte goes to bit 20 of 0x0A8 and the high byte to bit 19 of
    // 0x0AC, so 0x3C00 becomes 0x00 and 0x3C.
    std::uint16_t bias = 0x3C00;       // 1.0
    std::uint32_t noise_u = 0x3800'0800;  // phase 0.5, amplitude 2048 / 4095
    std::uint32_t noise_v = 0x3400'F800;  // phase 0.25, amplitude -2048 / 4095
    std::uint32_t noise_frequency = 0x3C00'4000;  // u 2.0, v 1.0
};

// A packet with the procedural texture on, `config` in its registers and tables of random words.
inline std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> Packet(const Config& config, std::uint32_t seed = 1) {
    auto packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    auto& r = packet->registers;
    // The coordinate takes bits 8 and 9, so it must stay below 4 to leave the enable bit 10 alone.
    r[0x080] = (1u << 10) | (config.coordinate << 8);
    r[0x0A8] = config.u_clamp | (config.v_clamp << 3) | (config.color_combiner << 6) | (config.alpha_combiner << 10) |
               (config.separate_alpha ? 1u << 14 : 0u) | (config.noise ? 1u << 15 : 0u) | (config.u_shift << 16) |
               (config.v_shift << 18) | ((config.bias & 0xFFu) << 20);
    r[0x0A9] = config.noise_u;
    r[0x0AA] = config.noise_v;
    r[0x0AB] = config.noise_frequency;
    r[0x0AC] = config.filter | (config.min_level << 3) | (config.max_level << 7) | (config.width << 11) |
               (static_cast<std::uint32_t>(config.bias >> 8) << 19);
    r[0x0AD] = config.level_offsets;
    // The C++ standard fixes the mt19937 sequence, but the words are handed out in fill order, so
    // reordering the loops changes the tables a seed gives.
    std::mt19937 random(seed);
    for (auto* table : {&packet->noise, &packet->color_map, &packet->alpha_map}) {
        for (auto& word : *table) word = random() & 0xFFFFFFu;
    }
    for (auto& word : packet->color) word = random();
    for (auto& word : packet->color_difference) word = random();
    return packet;
}

}  // namespace proctex_test
