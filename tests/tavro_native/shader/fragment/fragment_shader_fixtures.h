#pragma once

// Register fixtures of whole fragment states for the generator tests.

#include <functional>
#include <memory>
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
            packet->registers[0x083] = static_cast<std::uint32_t>(type) << 28;
            state.textures[0].type = type;
        }
    }
    // A lookup-table payload, as a live draw carries it.
    void AttachLightingLuts() {
        auto luts = std::make_shared<TavroNativeGame::TavroPicaLightingLutState>();
        for (std::size_t i = 0; i < 256; ++i) luts->words[i] = static_cast<std::uint32_t>(i * 16);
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
        packet->registers[0x0C0] = source0 | (source0 << 16);
    }
};

struct NamedFixture {
    const char* name;
    std::function<void(Fixture&)> build;
};

}  // namespace fragment_shader_test
