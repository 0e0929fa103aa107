#pragma once

// The byte runs of a texture copy between two PICA tiled colour surfaces as texel rectangles, merged
// as far as possible, so that a copy can be rebuilt with a few rectangle copies.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fast/records/pica_raw_copy_span.h"

namespace Fast::Renderer3ds {

struct PicaTiledCopySurface {
    std::uint32_t physical_address = 0;  // first byte of the surface
    std::uint32_t width = 0;             // in texels
    std::uint32_t height = 0;
    std::uint32_t bytes_per_texel = 0;  // must match the format
    std::uint32_t format = 0;           // PICA colour format 0 to 4
};

// One rectangle in texels; rows are memory rows (memory row 0 holds the top window row).
struct PicaTextureCopyRegion {
    std::uint32_t source_x = 0;
    std::uint32_t source_y = 0;
    std::uint32_t destination_x = 0;
    std::uint32_t destination_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PicaTextureCopyRegion&, const PicaTextureCopyRegion&) = default;
};

// Clears `regions` first. False with the reason in `error` (when given) for incompatible surfaces,
// spans outside a surface or splitting a texel, and destination spans out of order.
bool BuildPicaTiledTextureCopyRegions(std::span<const PicaRawCopySpan> spans, const PicaTiledCopySurface& source,
                                      const PicaTiledCopySurface& destination,
                                      std::vector<PicaTextureCopyRegion>& regions, std::string* error);

}  // namespace Fast::Renderer3ds
