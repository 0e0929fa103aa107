/*
 * Switches display-list walking between debugging one list, with the breakpoint at its first
 * command, and running freely.
 */
#include "fast/interpreter/gfx_debugger.h"

namespace Fast {

void GfxDebugger::ResumeGame() {
    debugging = false;
    debugging_requested = false;
    display_list = nullptr;
}

void GfxDebugger::DebugDisplayList(const F3DGfx* list) {
    display_list = list;
    debugging = true;
    debugging_requested = false;
    breakpoint_path = {list};
}

}  // namespace Fast
