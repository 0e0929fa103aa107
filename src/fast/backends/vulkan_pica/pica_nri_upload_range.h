#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// Bytes copied from a draw's source to the same offset in its kit buffer.
struct PicaNriUploadRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    bool operator==(const PicaNriUploadRange&) const = default;
};

}  // namespace Fast::Renderer3ds
