#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "fast/interpreter/display_list.h"

namespace Fast {

// Where the walk stands in one list: the next command and the end of the buffer the list lives in
// (null for the list handed to Run, which is the caller's memory). A null command marks a branch.
struct GfxCmdSlot {
    const F3DGfx* cmd = nullptr;
    const F3DGfx* end = nullptr;

    // The commands left in the list's buffer from here, counting the current one; SIZE_MAX unbounded.
    std::size_t Remaining() const {
        return end == nullptr ? SIZE_MAX : static_cast<std::size_t>(end > cmd ? end - cmd : 0);
    }
};

// The nesting of the display lists being walked.
class GfxExecStack {
public:
    // Deeper calls or branches end the frame: a list that calls itself must not exhaust memory.
    static constexpr std::size_t kMaxDepth = 64;

    struct CodeDisp {
        const char* file;
        int line;
    };

    void start(const F3DGfx* list, const F3DGfx* end = nullptr);
    void stop();
    GfxCmdSlot* currCmd();
    // False (nothing changed) when the nesting limit is reached.
    bool call(const F3DGfx* caller, const F3DGfx* target, const F3DGfx* targetEnd);
    // The top slot continues at its new target, which the caller writes into it first.
    bool branch(const F3DGfx* caller);
    void ret();
    void openDisp(const char* file, int line);
    // False when there was nothing to close.
    bool closeDisp();
    const std::vector<CodeDisp>& getDisp() const { return disp_stack; }
    std::size_t Depth() const { return cmd_stack.size(); }

    std::deque<GfxCmdSlot> cmd_stack;
    std::vector<const F3DGfx*> gfx_path;
    std::vector<CodeDisp> disp_stack;
};

extern GfxExecStack g_exec_stack;

}  // namespace Fast
