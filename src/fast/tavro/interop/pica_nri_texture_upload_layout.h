#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Where the rows of one 2D texture upload sit in a staging buffer.
struct PicaNriTextureUploadLayout {
    std::uint64_t offset = 0;  // of the first row
    std::uint32_t row_pitch = 0;
    std::uint32_t size = 0;  // bytes reserved, rounded to the offset alignment
    std::uint64_t end = 0;   // offset + size

    bool operator==(const PicaNriTextureUploadLayout&) const = default;
};

}  // namespace Fast::Tavro
