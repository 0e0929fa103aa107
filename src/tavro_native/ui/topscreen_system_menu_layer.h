#pragma once

// While the System tab is open, its large backdrop panels would cover the main-screen picture: every
// quad of the System menu layer wider than 130 and taller than 80 is made transparent.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenSystemMenuLayerStats {
    bool owner_present = false;  // the System tab is open
    std::uint32_t renderer = 0;
    std::uint32_t quads = 0;
    std::uint32_t suppressed = 0;
};

bool ApplyTopScreenSystemMenuLayerSuppression(NativeA32Memory& memory, TopScreenSystemMenuLayerStats* stats,
                                              std::string* error);

}  // namespace TavroNativeGame
