#pragma once

// The byte walk of a PICA texture copy (lines and gaps on both sides, in units of 16 bytes) and the
// reads that serve guest bytes of a copy from its encoded source surface. Pure.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fast/records/pica_display_transfer_view.h"
#include "fast/records/pica_raw_copy_span.h"

namespace Fast::Renderer3ds {

struct PicaTextureCopyWalk {
    std::vector<PicaRawCopySpan> spans;  // in walk order
    std::uint32_t size = 0;              // the byte count rounded down to 16
    std::uint64_t input_end = 0;         // one past the last byte read, in 64 bits
    std::uint64_t output_end = 0;
};

// The view's line widths are its input and output widths, its gaps their heights. False with the
// reason for a zero size or line width and for a copy past the end of the address space.
bool PlanPicaTextureCopyWalk(const PicaDisplayTransferView& view, PicaTextureCopyWalk& walk, std::string* error);

// Fills `destination` with the guest bytes at `address` that the spans carry over from `encoded`, the
// source surface's bytes starting at `sourcePhysicalAddress`. False when a byte lies in no span or a
// run reaches past either end of `encoded`; `destination` may then be partly written.
bool ReadPicaRawCopyBytes(std::span<const PicaRawCopySpan> spans, std::uint32_t sourcePhysicalAddress,
                          std::span<const std::uint8_t> encoded, std::uint32_t address,
                          std::span<std::uint8_t> destination);

// Normalised texture-coordinate extremes of a draw.
struct PicaTextureCoordinateBounds {
    float min_u = 0.0f;
    float max_u = 0.0f;
    float min_v = 0.0f;
    float max_v = 0.0f;
};

// Whether the bounds stay inside the owned texel rectangle [min, max) of a declared extent, with a
// tolerance of 0.001 in normalised units. False for a zero declared extent.
bool PicaTextureCoordinatesInsideOwnedRect(const PicaTextureCoordinateBounds& bounds, std::uint32_t minX,
                                           std::uint32_t minY, std::uint32_t maxX, std::uint32_t maxY,
                                           std::uint32_t declaredWidth, std::uint32_t declaredHeight);

}  // namespace Fast::Renderer3ds
