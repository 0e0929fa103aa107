#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// One guest memory fill as it crosses to a backend.
struct PicaMemoryFillView {
    std::uint64_t target_namespace = 0;
    std::uint32_t start_physical_address = 0;
    std::uint32_t end_physical_address = 0;  // exclusive
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

}  // namespace Fast::Renderer3ds
