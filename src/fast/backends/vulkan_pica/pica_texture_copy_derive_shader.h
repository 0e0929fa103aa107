#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Push constants of the derive program (block `DeriveState`), 64 bytes.
struct PicaTextureCopyDeriveState {
    std::array<std::uint32_t, 4> rect{};    // x, y, width, height in destination texels
    std::array<std::int32_t, 4> delta{};    // source minus destination position, captured attachment, 0
    std::array<std::uint32_t, 4> layout{};  // density x, y, source native width, height
    std::array<std::uint32_t, 4> extent{};  // source width, height, PICA colour format, 0
};
static_assert(sizeof(PicaTextureCopyDeriveState) == 64, "the derive push block is 64 bytes");

// GLSL 450 compute program (8 x 8 x 1): binding 0 texture2D source_image, 1 rgba8 image2D
// destination_image, 2 sampler source_sampler. Fills one rectangle of a derived texture from a captured
// copy at the destination's density and re-quantises each texel to the copy's PICA colour format.
std::string BuildPicaTextureCopyDeriveComputeShader();

}  // namespace Fast::Tavro
