#pragma once

#include <array>
#include <cstdint>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

inline constexpr std::size_t kTavroPicaProcTexTableWords = 896;

// The std140 image of "PicaProcTexProgram" ("uvec4 registers[2]; uvec4 lut[224];") that the
// parametric evaluator reads. Table word w is lut[w >> 2][w & 3], in the order noise, colour map,
// alpha map, colour, colour difference.
struct TavroPicaProcTexProgram {
    // (0x080, 0x0A8, 0x0A9, 0x0AA), (0x0AB, 0x0AC, 0x0AD, 0)
    std::array<std::array<std::uint32_t, 4>, 2> registers{};
    std::array<std::array<std::uint32_t, 4>, kTavroPicaProcTexTableWords / 4> lut{};

    bool operator==(const TavroPicaProcTexProgram&) const = default;
};
static_assert(sizeof(TavroPicaProcTexProgram) == 3616);

// All zero while the procedural texture is disabled.
TavroPicaProcTexProgram BuildTavroPicaProcTexProgram(const TavroPicaDrawPacket& packet);
// The same value written over `program` where it lives, without a temporary copy.
void BuildTavroPicaProcTexProgram(const TavroPicaDrawPacket& packet, TavroPicaProcTexProgram& program);

}  // namespace TavroNativeGame
