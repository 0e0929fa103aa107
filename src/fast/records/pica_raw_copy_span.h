#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// One contiguous byte run of a texture copy.
struct PicaRawCopySpan {
    std::uint32_t source_address = 0;       // PICA physical address of the first byte read
    std::uint32_t destination_address = 0;  // PICA physical address of the first byte written
    std::uint32_t size = 0;                 // byte count, non-zero
};

}  // namespace Fast::Renderer3ds
