#pragma once

// The product of two 3x4 single-precision affine matrices (row-major, fourth column the
// translation; b applied first) with the guest's own order of VFP steps and roundings.

#include <array>
#include <cstdint>

namespace TavroNativeGame {

using Mtx3x4Bits = std::array<std::uint32_t, 12>;

// out[r][c] = a[r][0]*b[0][c] + a[r][1]*b[1][c] + a[r][2]*b[2][c] (+ a[r][3] for c = 3), each step a
// VFP multiply or multiply-accumulate under fpscr; flags receives the OR of every step's flags.
void ComputeSoftMtx3x4Multiply(const Mtx3x4Bits& a, const Mtx3x4Bits& b, std::uint32_t fpscr, Mtx3x4Bits* out,
                               std::uint32_t* flags);

}  // namespace TavroNativeGame
