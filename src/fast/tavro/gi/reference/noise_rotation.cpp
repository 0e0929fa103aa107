/*
 * Reads a pixel's rank from a noise mask that repeats across the image and over frames, and maps
 * it to a fraction.
 */
#include "fast/tavro/gi/reference/noise_rotation.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

std::uint64_t Texels(const NoiseMask& m) { return static_cast<std::uint64_t>(m.width) * m.height * m.depth; }

std::uint32_t Rank(const NoiseMask& m, std::uint64_t frameIndex, std::uint64_t px, std::uint64_t py) {
    const std::uint64_t slice = frameIndex % m.depth;
    // The modulo tiles the mask, so its dimensions must be non-zero.
    return m.ranks[(slice * m.height + py % m.height) * m.width + px % m.width];
}

}  // namespace

double NoiseValue(const NoiseMask& mask, std::uint64_t frameIndex, std::uint64_t px, std::uint64_t py) {
    // The half step centres each rank in its interval: of 4 texels, rank 0 gives 0.125 and rank 3
    // gives 0.875.
    return (static_cast<double>(Rank(mask, frameIndex, px, py)) + 0.5) / static_cast<double>(Texels(mask));
}

float NoiseValueF32(const NoiseMask& mask, std::uint64_t frameIndex, std::uint64_t px, std::uint64_t py) {
    const float scale = static_cast<float>(1.0 / static_cast<double>(Texels(mask)));
    return (static_cast<float>(Rank(mask, frameIndex, px, py)) + 0.5f) * scale;
}

}  // namespace Fast::Renderer::DiffuseGi
