/*
 * Assigns each pixel and frame a stratum of the rotation sequence, by combining an ordered tile, a
 * per-frame shuffle of that tile and a short frame cycle. StratumIndex joins these parts and stays
 * below StratumCount because both use the same clamps. LatticeMultiplier and StratumScaleF32
 * derive constants from the stratum count.
 */
#include "fast/tavro/gi/diffuse_gi_sequences.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Fast::Renderer::DiffuseGi {

namespace {

// A cycle of 0 becomes 1, which keeps the modulo in StratumIndex defined.
std::uint32_t ClampedCycle(const RotationSequence& s) {
    if (s.cycle == 0) return 1;
    return std::min(s.cycle, kMaxRotationCycle);
}

std::uint32_t ClampedTileLog2(const RotationSequence& s) { return std::min<std::uint32_t>(s.tileLog2, 3); }

}  // namespace

// The lowest coordinate bits land in the highest digits, so neighbours get distant positions. With
// bits = 2, (0, 0), (1, 0), (0, 1) and (1, 1) give 0, 8, 12 and 4.
std::uint32_t TileOrder(std::uint32_t x, std::uint32_t y, std::uint32_t bits) {
    // code(x bit, y bit): (0, 0) 0, (0, 1) 3, (1, 0) 2, (1, 1) 1.
    static constexpr std::uint32_t kCode[4] = {0, 3, 2, 1};
    std::uint32_t order = 0;
    for (std::uint32_t k = 0; k < bits; ++k) {
        const std::uint64_t shift = 2ull * (bits - 1 - k);
        // Terms at 2^32 and above vanish in 32-bit arithmetic; bits above 31 of x and y are 0.
        if (shift >= 32) continue;
        const std::uint32_t bx = k < 32 ? (x >> k) & 1u : 0u;
        const std::uint32_t by = k < 32 ? (y >> k) & 1u : 0u;
        order += kCode[(bx << 1) | by] << shift;
    }
    return order;
}

std::uint32_t StratumCount(const RotationSequence& s) { return ClampedCycle(s) << (2 * ClampedTileLog2(s)); }

std::uint32_t FrameFlip(const RotationSequence& s) { return s.tileLog2 != 0 && (s.frameIndex & 1u) != 0 ? 1u : 0u; }

// Reverses the frame's low bits but skips bit 0, which FrameFlip handles, so the shift is always
// even. For a 4x4 tile, frames 0, 2, 4 and 6 shift by 0, 8, 4 and 12. Flip and shift together take
// a pixel through every tile position once in 16 frames.
std::uint32_t FrameShift(const RotationSequence& s) {
    if (s.tileLog2 == 0) return 0;
    const std::uint32_t b = 2 * ClampedTileLog2(s);
    const std::uint64_t f = s.frameIndex & ((1ull << b) - 1);
    std::uint32_t reversed = 0;
    for (std::uint32_t k = 1; k < b; ++k)
        if ((f >> k) & 1u) reversed += 1u << (b - 1 - k);
    return 2 * reversed;
}

std::uint32_t StratumIndex(const RotationSequence& s, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cycle = ClampedCycle(s);
    const std::uint32_t frame = static_cast<std::uint32_t>(s.frameIndex % cycle);
    if (s.tileLog2 == 0) return frame;
    const std::uint32_t bits = ClampedTileLog2(s);
    const std::uint32_t area = 1u << (2 * bits);
    // With cycle 4, tile log2 2, frame 5 and pixel (1, 0): order 8 flips to 9, shift 4 makes 13,
    // and the stratum is 1 + 4 * 13 = 53 of 64.
    return frame + cycle * (((TileOrder(x, y, bits) ^ FrameFlip(s)) + FrameShift(s)) % area);
}

// Searches outwards from n / golden ratio. For n = 8 the target is about 4.94; 4 shares a factor
// with 8, so the result is 5.
std::uint32_t LatticeMultiplier(std::uint32_t n) {
    if (n <= 1) return 1;
    const double a = n * 0.6180339887498949;
    const auto b = static_cast<std::int64_t>(std::floor(a));
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(n); ++i) {
        const std::int64_t candidates[4] = {b - i, b - i + 1, b + i, b + i + 1};
        std::int64_t best = 0;
        double bestDistance = 0.0;
        for (std::int64_t c : candidates) {
            if (c < 1 || c > static_cast<std::int64_t>(n) - 1) continue;
            if (std::gcd(c, static_cast<std::int64_t>(n)) != 1) continue;
            const double distance = std::fabs(static_cast<double>(c) - a);
            if (best == 0 || distance < bestDistance || (distance == bestDistance && c < best)) {
                best = c;
                bestDistance = distance;
            }
        }
        // Later rounds only add candidates farther away, so the first hit is the nearest.
        if (best != 0) return static_cast<std::uint32_t>(best);
    }
    return 1;
}

float StratumScaleF32(const RotationSequence& s) { return 1.0f / static_cast<float>(StratumCount(s)); }

}  // namespace Fast::Renderer::DiffuseGi
