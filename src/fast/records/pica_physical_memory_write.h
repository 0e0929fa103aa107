#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Renderer3ds {

// One byte run written into guest PICA physical memory through the session's write callback.
struct PicaPhysicalMemoryWrite {
    std::uint32_t physical_address = 0;  // first byte written
    std::vector<std::uint8_t> bytes;     // the data; its size is the write length
};

}  // namespace Fast::Renderer3ds
