/*
 * Turns a strided copy into a list of contiguous spans, and later uses such spans to find guest
 * bytes in the encoded source. The planner moves one cursor per side and cuts a span wherever
 * either side reaches the end of a line. The reader goes the other way, from a destination address
 * through its span back to an offset in the source surface. A separate test tells whether a draw's
 * texture coordinates stay within an owned rectangle.
 */
#include "fast/pica/pica_texture_copy_walk.h"

#include <algorithm>
#include <cstring>

#include "fast/pica/pica_fail.h"

namespace Fast::Renderer3ds {
namespace {

// One side of the walk: where it is and how much of its line is left.
struct Cursor {
    std::uint64_t address = 0;
    std::uint64_t line = 0;
    std::uint64_t gap = 0;
    std::uint64_t left = 0;

    // `n` must not exceed `left`, or the subtraction wraps. The gap is skipped as soon as a line
    // is used up, even after the last one, so the final address is no measure of where the copy
    // ends.
    void Advance(std::uint64_t n) {
        address += n;
        left -= n;
        if (left == 0) {
            left = line;
            address += gap;
        }
    }
};

}  // namespace

bool PlanPicaTextureCopyWalk(const PicaDisplayTransferView& view, PicaTextureCopyWalk& walk, std::string* error) {
    walk = {};
    // Rounds down to whole 16-byte units: 47 becomes 32, and anything below 16 becomes 0 and is
    // refused.
    const std::uint32_t size = view.texture_copy_bytes & ~std::uint32_t{15};
    const std::uint64_t inputGap = std::uint64_t{view.input_height} * 16;
    const std::uint64_t outputGap = std::uint64_t{view.output_height} * 16;
    // Without a gap the side is contiguous: the whole copy is one line and the width is ignored,
    // even when it is zero.
    const std::uint64_t inputLine = inputGap != 0 ? std::uint64_t{view.input_width} * 16 : size;
    const std::uint64_t outputLine = outputGap != 0 ? std::uint64_t{view.output_width} * 16 : size;
    if (size == 0 || inputLine == 0 || outputLine == 0) {
        return PicaFail(error, "raw PICA copy has zero size or strided width");
    }
    // Only gaps between lines count, hence size - 1: 96 bytes in lines of 32 with gaps of 16 cross
    // 95 / 32 = 2 gaps and end 128 bytes after the start.
    const std::uint64_t inputEnd = view.input_physical_address + std::uint64_t{size} + (size - 1) / inputLine * inputGap;
    const std::uint64_t outputEnd =
        view.output_physical_address + std::uint64_t{size} + (size - 1) / outputLine * outputGap;
    constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;
    // An end of exactly 2^32 is allowed, as the last byte then sits at the highest address. This
    // check also keeps the 32-bit casts of the span addresses lossless.
    if (inputEnd > kAddressSpace || outputEnd > kAddressSpace)
        return PicaFail(error, "raw PICA copy wraps physical addresses");

    Cursor input{view.input_physical_address, inputLine, inputGap, inputLine};
    Cursor output{view.output_physical_address, outputLine, outputGap, outputLine};
    for (std::uint64_t remaining = size; remaining != 0;) {
        // Lines of 32 against lines of 48 cut 96 bytes into spans of 32, 16, 16 and 32. Both lines
        // are nonzero and `left` is refilled at once, so `n` is at least 1 and the loop ends.
        const std::uint64_t n = std::min({remaining, input.left, output.left});
        walk.spans.push_back({static_cast<std::uint32_t>(input.address), static_cast<std::uint32_t>(output.address),
                              static_cast<std::uint32_t>(n)});
        input.Advance(n);
        output.Advance(n);
        remaining -= n;
    }
    walk.size = size;
    walk.input_end = inputEnd;
    walk.output_end = outputEnd;
    return true;
}

bool ReadPicaRawCopyBytes(std::span<const PicaRawCopySpan> spans, std::uint32_t sourcePhysicalAddress,
                          std::span<const std::uint8_t> encoded, std::uint32_t address,
                          std::span<std::uint8_t> destination) {
    std::size_t filled = 0;
    while (filled < destination.size()) {
        const std::uint64_t p = std::uint64_t{address} + filled;
        // Looked up anew for each run, since the request may cross several spans; where spans
        // overlap, the first in the list wins.
        const auto span = std::find_if(spans.begin(), spans.end(), [p](const PicaRawCopySpan& s) {
            return p >= s.destination_address && p < std::uint64_t{s.destination_address} + s.size;
        });
        if (span == spans.end()) return false;
        const std::uint64_t run =
            std::min<std::uint64_t>(std::uint64_t{span->destination_address} + span->size - p, destination.size() - filled);
        // Signed: a span may read below the surface's first byte, which must fail, not wrap.
        const std::int64_t offset = static_cast<std::int64_t>(p) + span->source_address -
                                    static_cast<std::int64_t>(span->destination_address) - sourcePhysicalAddress;
        // Compares the run with what remains after the offset instead of adding the two, so the
        // test cannot overflow.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > encoded.size() ||
            run > encoded.size() - static_cast<std::uint64_t>(offset)) {
            return false;
        }
        std::memcpy(destination.data() + filled, encoded.data() + offset, run);
        filled += run;
    }
    return true;
}

bool PicaTextureCoordinatesInsideOwnedRect(const PicaTextureCoordinateBounds& bounds, std::uint32_t minX,
                                           std::uint32_t minY, std::uint32_t maxX, std::uint32_t maxY,
                                           std::uint32_t declaredWidth, std::uint32_t declaredHeight) {
    if (declaredWidth == 0 || declaredHeight == 0) return false;
    constexpr float kTolerance = 0.001f;
    const auto width = static_cast<float>(declaredWidth);
    const auto height = static_cast<float>(declaredHeight);
    // The upper limit is the rectangle's exclusive edge, so a coordinate exactly on it passes. A
    // NaN bound fails its comparison and gives false.
    return bounds.min_u >= static_cast<float>(minX) / width - kTolerance &&
           bounds.max_u <= static_cast<float>(maxX) / width + kTolerance &&
           bounds.min_v >= static_cast<float>(minY) / height - kTolerance &&
           bounds.max_v <= static_cast<float>(maxY) / height + kTolerance;
}

}  // namespace Fast::Renderer3ds
