/*
 * Copies byte ranges in two passes, checking all of them before the first copy, so a failed call
 * leaves the destination untouched.
 */
#include "fast/backends/vulkan_pica/pica_nri_upload_copy.h"

#include <cstring>
#include <limits>

namespace Fast::Renderer3ds {
namespace {

bool Inside(const PicaNriUploadRange& range, std::uint64_t length) {
    // Subtracting avoids offset + size, which could wrap, and the first test keeps the subtraction
    // from wrapping. For length 16, offset 12 and size 8, 8 exceeds 4 and the range fails.
    return range.offset <= length && range.size <= length - range.offset;
}

}  // namespace

bool CopyPicaNriUploadRanges(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                             std::span<const PicaNriUploadRange> ranges, std::uint64_t* copied_bytes) {
    if (copied_bytes != nullptr) *copied_bytes = 0;
    std::uint64_t total = 0;
    for (const PicaNriUploadRange& range : ranges) {
        if (range.size == 0 || !Inside(range, source.size()) || !Inside(range, destination.size())) return false;
        // Overlapping ranges are counted repeatedly, so the total can exceed the buffer size.
        if (range.size > std::numeric_limits<std::uint64_t>::max() - total) return false;
        total += range.size;
    }
    for (const PicaNriUploadRange& range : ranges) {
        std::memcpy(destination.data() + range.offset, source.data() + range.offset, range.size);
    }
    if (copied_bytes != nullptr) *copied_bytes = total;
    return true;
}

}  // namespace Fast::Renderer3ds
