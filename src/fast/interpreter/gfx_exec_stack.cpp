/*
 * Tracks nested display lists as a stack of slots, with a parallel path of the commands that led
 * into them. A call or branch adds one entry to each, and ret unwinds both together.
 */
#include "fast/interpreter/gfx_exec_stack.h"

namespace Fast {

GfxExecStack g_exec_stack;

void GfxExecStack::start(const F3DGfx* list, const F3DGfx* end) {
    cmd_stack.clear();
    gfx_path.clear();
    cmd_stack.push_back({list, end});
    disp_stack.clear();
}

void GfxExecStack::stop() {
    cmd_stack.clear();
    gfx_path.clear();
}

GfxCmdSlot* GfxExecStack::currCmd() { return cmd_stack.empty() ? nullptr : &cmd_stack.back(); }

bool GfxExecStack::call(const F3DGfx* caller, const F3DGfx* target, const F3DGfx* targetEnd) {
    if (cmd_stack.size() >= kMaxDepth) return false;
    cmd_stack.push_back({target, targetEnd});
    gfx_path.push_back(caller);
    return true;
}

bool GfxExecStack::branch(const F3DGfx* caller) {
    if (cmd_stack.empty() || cmd_stack.size() >= kMaxDepth) return false;
    // A null marker goes below the running slot, so a branch from A leaves null, A.
    const GfxCmdSlot top = cmd_stack.back();
    cmd_stack.pop_back();
    cmd_stack.push_back({});
    cmd_stack.push_back(top);
    gfx_path.push_back(caller);
    return true;
}

void GfxExecStack::ret() {
    if (cmd_stack.empty()) return;
    cmd_stack.pop_back();
    if (!gfx_path.empty()) gfx_path.pop_back();
    // Markers left by branches are dropped too, because a list that was branched away from must
    // not resume.
    while (!cmd_stack.empty() && cmd_stack.back().cmd == nullptr) {
        cmd_stack.pop_back();
        if (!gfx_path.empty()) gfx_path.pop_back();
    }
}

void GfxExecStack::openDisp(const char* file, int line) { disp_stack.push_back({file, line}); }

bool GfxExecStack::closeDisp() {
    if (disp_stack.empty()) return false;
    disp_stack.pop_back();
    return true;
}

}  // namespace Fast
