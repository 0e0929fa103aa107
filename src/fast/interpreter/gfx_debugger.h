#pragma once

#include <vector>

#include "fast/interpreter/display_list.h"

namespace Fast {

// The breakpoint state a display-list walk consults. The window makes it empty.
struct GfxDebugger {
    using Path = std::vector<const F3DGfx*>;

    void ResumeGame();
    const F3DGfx* GetDisplayList() const { return display_list; }
    const Path& GetBreakPoint() const { return breakpoint_path; }
    void SetBreakPoint(const Path& path) { breakpoint_path = path; }
    void RequestDebugging() { debugging_requested = true; }
    bool IsDebugging() const { return debugging; }
    bool IsDebuggingRequested() const { return debugging_requested; }
    // Starts debugging the list with the breakpoint at its first command.
    void DebugDisplayList(const F3DGfx* list);
    bool HasBreakPoint(const Path& path) const { return path == breakpoint_path; }

    bool debugging = false;
    bool debugging_requested = false;
    const F3DGfx* display_list = nullptr;
    Path breakpoint_path;
};

}  // namespace Fast
