/*
 * Packs combiner fields into register words and places six stages in a zeroed register array.
 * Program calls SetStage for each stage and then writes the buffer word; Byte and Bytes turn 8-bit
 * colours into the floats the combiner inputs take.
 */
#pragma once

// Register files holding combiner programs, for the combiner tests.

#include <array>
#include <cstdint>

#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace tev_test {

using Registers = std::array<std::uint32_t, 768>;
inline constexpr std::size_t kCombinerBuffer = 0x0E0;

// Sources, operands and operation words from their fields (inputs A, B, C).
constexpr std::uint32_t Sources(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t alpha_a,
                                std::uint32_t alpha_b, std::uint32_t alpha_c) {
    // Fields are not masked, so a value above 15 would spill into the bits beyond its own. Bits 12
    // to 15 stay zero between colour and alpha.
    return a | b << 4 | c << 8 | alpha_a << 16 | alpha_b << 20 | alpha_c << 24;
}
// Uses the same sources for colour and alpha: Sources(15) gives 0x000F000F.
constexpr std::uint32_t Sources(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    return Sources(a, b, c, a, b, c);
}
constexpr std::uint32_t Operands(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t alpha_a = 0,
                                 std::uint32_t alpha_b = 0, std::uint32_t alpha_c = 0) {
    // Unlike in the source word, the alpha operands follow the colour ones directly, from bit 12.
    return a | b << 4 | c << 8 | alpha_a << 12 | alpha_b << 16 | alpha_c << 20;
}
constexpr std::uint32_t Operations(std::uint32_t color, std::uint32_t alpha) {
    return color | alpha << 16;
}
constexpr std::uint32_t Operations(std::uint32_t both) {
    return Operations(both, both);
}
constexpr std::uint32_t Scales(std::uint32_t color, std::uint32_t alpha) {
    return color | alpha << 16;
}

struct Stage {
    std::uint32_t sources = 0;
    std::uint32_t operands = 0;
    std::uint32_t operations = 0;
    std::uint32_t scales = 0;
};

// Source 15 in A with everything else zero: the stage passes the previous result on.
inline constexpr Stage kPassPrevious = {Sources(15), 0, 0, 0};

inline void SetStage(Registers& registers, std::size_t stage, const Stage& words) {
    const std::uint32_t base = Fast::Renderer3ds::kPicaTevStageBases[stage];
    registers[base] = words.sources;
    registers[base + 1] = words.operands;
    registers[base + 2] = words.operations;
    // Word base + 3 is skipped, so it keeps what the array held, which is zero when called from
    // Program.
    registers[base + 4] = words.scales;
}

inline Registers Program(const std::array<Stage, 6>& stages, std::uint32_t combiner_buffer = 0) {
    Registers registers{};
    for (std::size_t i = 0; i < stages.size(); ++i) SetStage(registers, i, stages[i]);
    registers[kCombinerBuffer] = combiner_buffer;
    return registers;
}

inline float Byte(int value) {
    return static_cast<float>(value) / 255.0f;
}

inline Fast::Renderer3ds::PicaTevInputs::Color Bytes(int r, int g, int b, int a) {
    return {Byte(r), Byte(g), Byte(b), Byte(a)};
}

}  // namespace tev_test
