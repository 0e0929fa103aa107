#pragma once

#include <cstdint>

namespace Fast {

// One display-list command.
struct F3DGfx {
    std::uint64_t w0;
    std::uint64_t w1;
};

// The display-list command family. Values above 5 are possible (the load-ucode command sets any
// 24-bit value) and select no family.
enum class UcodeHandlers : std::uint32_t {
    F3d = 0,
    F3dAlternate = 1,
    F3dex = 2,
    F3dexAlternate = 3,
    F3dex2 = 4,
    S2dex = 5,
};

}  // namespace Fast
