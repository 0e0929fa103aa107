#pragma once

#include <cstdint>
#include <compare>

namespace Fast::Renderer3ds {

// What makes two sampled native PICA textures the same: content, derivation, pack generation and
// every piece of unit state the image or its sampler depends on.
struct NativePicaTextureKey {
    std::uint64_t content_hash = 0;
    std::uint64_t copy_identity = 0;  // 0 unless derived from GPU copies
    std::uint64_t generation = 0;     // texture-pack generation
    std::uint32_t address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint8_t type = 0;  // 2 shadow 2D
    std::uint8_t wrap_s = 0;
    std::uint8_t wrap_t = 0;
    std::uint8_t min_filter = 0;
    std::uint8_t mag_filter = 0;
    std::uint8_t mip_filter = 0;
    std::int16_t lod_bias = 0;  // raw; the sampler itself gets no bias
    std::uint8_t min_lod = 0;
    std::uint8_t max_lod = 0;
    std::uint8_t replacement = 0;  // 1 for the texture-pack replacement

    // Member order; the LOD bias compares signed.
    auto operator<=>(const NativePicaTextureKey&) const = default;
};

}  // namespace Fast::Renderer3ds
