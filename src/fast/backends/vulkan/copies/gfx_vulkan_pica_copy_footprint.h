#pragma once

// Whether a draw samples only the texels that GPU copies own in a derived texture: its texture
// coordinates, read from the register the draw view names and mapped through the programs'
// affine transform, must stay inside the owned rectangle.

#include <cstdint>

namespace Fast::Renderer3ds {
struct PicaDrawView;
}  // namespace Fast::Renderer3ds

namespace Fast {

// [min, max) texels of a declared extent.
struct PicaCopyOwnedRect {
    std::uint32_t min_x = 0;
    std::uint32_t min_y = 0;
    std::uint32_t max_x = 0;
    std::uint32_t max_y = 0;
    std::uint32_t declared_width = 0;
    std::uint32_t declared_height = 0;
};

// False when the draw names no texture-coordinate register, has no vertices, its attribute or stream
// cannot be read, its programs are not the affine case, no vertex counts, or a coordinate leaves the
// rectangle.
bool PicaDrawSamplesInsideOwnedRect(const Renderer3ds::PicaDrawView& draw, const PicaCopyOwnedRect& owned);

}  // namespace Fast
