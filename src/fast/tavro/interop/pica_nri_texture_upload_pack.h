#pragma once

#include <cstdint>
#include <span>

#include "fast/tavro/interop/pica_nri_texture_upload_layout.h"

namespace Fast::Tavro {

// Copies tightly packed `rows` into `staging` at the layout's offset and row pitch; the bytes between rows
// stay untouched. Refuses a source that is not exactly width x height texels and a layout that does not
// hold the rows inside `staging`.
bool PackPicaNriTextureUpload(std::span<const std::uint8_t> rows, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bytes_per_texel, const PicaNriTextureUploadLayout& layout,
                              std::span<std::uint8_t> staging);

}  // namespace Fast::Tavro
