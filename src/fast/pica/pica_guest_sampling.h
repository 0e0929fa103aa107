#pragma once

// The size arithmetic and nearest-neighbour rule that the guest framebuffer codecs and the
// guest-extent resamplers share.

#include <cstdint>
#include <optional>
#include <vector>

namespace Fast::Renderer3ds {

// a x b x c, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> CheckedPicaProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// For each target index i below `target`: floor(source x (2i + 1) / (2 x target)), exact for any
// 32-bit sizes. `target` must not be 0.
std::vector<std::uint32_t> PicaNearestSourceIndices(std::uint32_t source, std::uint32_t target);

}  // namespace Fast::Renderer3ds
