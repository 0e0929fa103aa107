#pragma once

#include <cstdint>
#include <span>

#include "fast/records/pica_draw_view.h"

namespace Fast::Renderer3ds {

// Whether a small draw's positions, transformed on the CPU as its vertex program would, reach all four
// edges of clip space. booleanUniforms is the first word of the vertex uniform snapshot, floatRegisters
// the snapshot after its 80-byte header. False for anything malformed, skinned or beyond maxVertices.
bool PicaDrawGeometryCoversViewport(const PicaDrawView& view, std::uint32_t booleanUniforms,
                                    std::span<const std::uint8_t> floatRegisters, std::uint32_t maxVertices);

}  // namespace Fast::Renderer3ds
