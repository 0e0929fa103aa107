#pragma once

// The identity of a guest texture's picture: a hash of its encoded base level, shared by texture
// recognition (water, grass, reflection profiles) and the texture cache.

#include <cstdint>
#include <optional>

#include "fast/records/pica_draw_view.h"

namespace Fast {

// Bytes of the encoded base level: each side raised to at least 8 and rounded up to a multiple of 8
// (the tiles), times the format's bits per pixel; none for format 14 or above or a zero side.
std::optional<std::uint64_t> PicaTextureBaseLevelByteSize(std::uint8_t format, std::uint32_t width,
                                                          std::uint32_t height);

// None for a view produced by GPU copies (its bytes are stale); the view's own hash when it carries one;
// else FNV-1a 64 over exactly the base level, none when the snapshot is shorter than that.
std::optional<std::uint64_t> ResolveNativeTextureBaseLevelContentHash(const Renderer3ds::PicaTextureView& view);

}  // namespace Fast
