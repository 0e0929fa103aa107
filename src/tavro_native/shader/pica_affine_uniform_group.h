#pragma once

// A run of consecutive 3-register affine matrices in the vertex float uniforms, as the vertex
// program generator recognises them and the temporal interpolation blends them.

#include <bit>
#include <cstdint>

namespace Fast::Renderer3ds {

// Slot i occupies registers first_uniform + 3i to first_uniform + 3i + 2. A count of 0 or a first
// register of 255 stands for no group; the default is that.
struct PicaAffineUniformGroup {
    std::uint8_t first_uniform = 255;
    std::uint8_t matrix_count = 0;

    friend bool operator==(const PicaAffineUniformGroup&, const PicaAffineUniformGroup&) = default;
};

// Passed by value as one 16-bit word, first_uniform in the low byte.
static_assert(sizeof(PicaAffineUniformGroup) == 2);
static_assert(std::bit_cast<std::uint16_t>(PicaAffineUniformGroup{4, 1}) == 0x0104);

}  // namespace Fast::Renderer3ds
