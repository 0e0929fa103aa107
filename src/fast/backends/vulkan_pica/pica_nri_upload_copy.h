#pragma once

#include <cstdint>
#include <span>

#include "fast/backends/vulkan_pica/pica_nri_upload_range.h"

namespace Fast::Renderer3ds {

// All or nothing: every range must be non-empty and lie inside both spans, and the total must fit in 64
// bits, before any byte moves. The total (0 on failure) goes to `copied_bytes` when given.
bool CopyPicaNriUploadRanges(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                             std::span<const PicaNriUploadRange> ranges, std::uint64_t* copied_bytes);

}  // namespace Fast::Renderer3ds
