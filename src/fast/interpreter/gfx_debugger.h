#pragma once

#include <vector>

#include "fast/interpreter/display_list.h"

namespace Fast {

// The breakpoint state a display-list walk consults. The window makes it empty.
struct GfxDebugger {
    bool debugging = false;
    bool debugging_requested = false;
    F3DGfx* display_list = nullptr;
    std::vector<F3DGfx*> breakpoint_path;
};

}  // namespace Fast
