#pragma once

#include <cstdint>

namespace tavro_platform {

// The resident memory of this process in bytes; 0 when it cannot be read.
std::uint64_t ProcessWorkingSetBytes();

}  // namespace tavro_platform
