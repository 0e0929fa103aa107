#pragma once

#include <cstdint>
#include <memory>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace lighting_test {

inline constexpr std::size_t kEnable = 0x08F;
inline constexpr std::size_t kLightCount = 0x1C2;
inline constexpr std::size_t kConfig0 = 0x1C3;
inline constexpr std::size_t kConfig1 = 0x1C4;
inline constexpr std::size_t kDisable = 0x1C6;
inline constexpr std::size_t kLutAbsolute = 0x1D0;
inline constexpr std::size_t kLutInput = 0x1D1;
inline constexpr std::size_t kLutScale = 0x1D2;
inline constexpr std::size_t kPermutation = 0x1D9;

constexpr std::size_t LightRegister(std::size_t light, std::size_t field) {
    return 0x140 + 16 * light + field;
}

constexpr std::uint32_t Environment(std::uint32_t environment) {
    return environment << 4;
}

// Register 0x1C4 with every sampler table, every spot and every distance attenuation switched off.
inline constexpr std::uint32_t kNoTables = 0xFF7B0000u | 0x0000FF00u;

// A packet with lighting on and the given configuration words.
inline std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> LitPacket(std::uint32_t config0 = 0,
                                                                       std::uint32_t config1 = kNoTables) {
    auto packet = std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    packet->registers[kEnable] = 1;
    packet->registers[kConfig0] = config0;
    packet->registers[kConfig1] = config1;
    return packet;
}

}  // namespace lighting_test
