#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/interop/pica_nri_texture_upload_layout.h"

namespace Fast::Tavro {

// Places a width x height upload at or after `offset` within `capacity` bytes with the kit's row-pitch and
// offset alignments; absent when an argument is zero, a rounding overflows or the rows do not fit.
std::optional<PicaNriTextureUploadLayout> PlanPicaNriTextureUpload(std::uint64_t offset, std::uint64_t capacity,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytes_per_texel,
                                                                   std::uint32_t row_pitch_alignment,
                                                                   std::uint32_t offset_alignment);

}  // namespace Fast::Tavro
