#pragma once

// A reference interpreter of the PICA200 vertex-shader instruction set for tests, written from the
// hardware's semantics: one run of a program over one vertex.

#include <array>
#include <cstdint>
#include <span>

namespace tavro_test::pica {

using Vec4 = std::array<float, 4>;

struct ShaderUniforms {
    std::array<Vec4, 96> f{};
    // x = loop count - 1, y = initial loop counter, z = loop increment, w unused.
    std::array<std::array<std::uint8_t, 4>, 4> i{};
    std::array<bool, 16> b{};
};

struct ShaderRegisters {
    std::array<Vec4, 16> input{};
    std::array<Vec4, 16> output{};
};

// Runs from `entry_point` until "end" and returns true; returns false on an instruction outside the
// supported set (the "dst", "lit", "break" family and undefined words) or a run that exceeds
// `step_limit` instructions. Multiplication follows the hardware: 0 times anything, infinity
// included, is 0.
bool RunPicaShader(std::span<const std::uint32_t, 4096> program, std::span<const std::uint32_t, 4096> swizzles,
                   std::uint32_t entry_point, const ShaderUniforms& uniforms, ShaderRegisters& registers,
                   std::uint64_t step_limit = 1'000'000);

}  // namespace tavro_test::pica
