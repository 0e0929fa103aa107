/*
 * Executes one display list as one frame, between FramePrologue and FrameEpilogue. Each turn of
 * the loop takes the command at the current slot of g_exec_stack and dispatches it by the top byte
 * of w0: the ucode switch first, then vkaHandlers, then rdpHandlers, and last the table of the
 * selected ucode family. An earlier table therefore hides the same opcode in a later one.
 * Whichever way the walk ends, it goes through the same flush and cleanup.
 */
#include <spdlog/spdlog.h>

#include "fast/interpreter/gfx_commands.h"
#include "fast/interpreter/gfx_exec_stack.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"

// The display-list walk of one frame.

namespace Fast {

namespace {

constexpr std::uint8_t kLoadUcode = 0xDD;

bool IsPathCarrying(std::uint8_t opcode) {
    return opcode == 0x24 || opcode == 0x25 || opcode == 0x27 || opcode == 0x28 || opcode == 0x29;
}

}  // namespace

void Interpreter::Run(const Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtxReplacements) {
    FramePrologue();
    mMtxReplacements = &mtxReplacements;
    const std::shared_ptr<GfxDebugger> debugger = mGfxDebugger;
    mCommandsThisRun = 0;
    mRunAborted = false;

    // A list inside a registered buffer is bounded by it; otherwise it is the caller's memory.
    const F3DGfx* end = nullptr;
    const auto* start = reinterpret_cast<const std::uint8_t*>(commands);
    // upper_bound gives the first buffer that starts after the list, so the one before it is the
    // only candidate checked.
    if (auto known = mKnownBuffers.upper_bound(start); known != mKnownBuffers.begin()) {
        --known;
        if (start >= known->first && start < known->first + known->second) {
            // With a 256-byte buffer and a list starting at byte 64, 192 bytes remain; the
            // division drops a trailing partial command.
            end = commands + (known->second - static_cast<std::size_t>(start - known->first)) / sizeof(F3DGfx);
        }
    }
    g_exec_stack.start(commands, end);

    while (commands != nullptr && !g_exec_stack.cmd_stack.empty() && !mRunAborted) {
        GfxCmdSlot* slot = g_exec_stack.currCmd();
        if (slot->Remaining() == 0) {
            SPDLOG_ERROR("Display list runs past the end of its buffer without G_ENDDL; the list is left");
            g_exec_stack.ret();
            continue;
        }
        // The millionth command still executes; the one after it ends the walk.
        if (++mCommandsThisRun > kMaxCommandsPerRun) {
            SPDLOG_ERROR("Display list frame exceeds {} commands; the frame's walk ends", kMaxCommandsPerRun);
            break;
        }
        const F3DGfx* cmd = slot->cmd;

        if (debugger != nullptr && debugger->IsDebugging()) {
            // The path must include this command while breakpoints are compared. A hit ends the
            // walk before the command executes.
            g_exec_stack.gfx_path.push_back(cmd);
            if (debugger->HasBreakPoint(g_exec_stack.gfx_path)) {
                if (mFramebufferActive) {
                    mFramebufferActive = false;
                    mRenderingApi->StartDrawToFramebuffer(mRendersToGameFramebuffer ? mGameFramebuffer : 0, 1.0f);
                }
                break;
            }
            g_exec_stack.gfx_path.pop_back();
        }

        const auto opcode = static_cast<std::uint8_t>((cmd->w0 >> 24) & 0xFF);
        bool moved = false;
        if (opcode == kLoadUcode) {
            const auto family = static_cast<std::uint32_t>(cmd->w0 & 0xFFFFFF);
            // Stored unchecked: with a family above 5, commands that neither shared table handles
            // are logged and skipped.
            ucode_handler_index = static_cast<UcodeHandlers>(family);
            if (family <= 4) {
                mRsp->fog_mul = 0;
                mRsp->fog_offset = 0;
            }
        } else if (vkaHandlers[opcode].handler != nullptr) {
            // A w1 outside 0x10000 to 0xFFFFFFFFFFFF, such as 0x20, keeps the handler from being
            // called; moved stays false, so the walk steps over the command.
            if (!(IsPathCarrying(opcode) && (cmd->w1 < 0x10000 || cmd->w1 > 0xFFFFFFFFFFFFull))) {
                moved = vkaHandlers[opcode].handler(*this, slot);
            }
        } else if (rdpHandlers[opcode].handler != nullptr) {
            moved = rdpHandlers[opcode].handler(*this, slot);
        } else {
            const auto family = static_cast<std::uint32_t>(ucode_handler_index);
            if (family > 5) {
                SPDLOG_CRITICAL("Unhandled OP code: 0x{:X}, invalid ucode: {}", opcode, family);
            } else if (const GfxOpcodeEntry& entry = (*ucode_handlers[family])[opcode]; entry.handler != nullptr) {
                moved = entry.handler(*this, slot);
            } else {
                SPDLOG_CRITICAL("Unhandled OP code: 0x{:X}, for loaded ucode: {}", opcode, family);
            }
        }
        // A handler that returns true has already positioned the walk, so the slot is left alone.
        if (!moved) slot->cmd += 1;
    }
    g_exec_stack.stop();

    // Triangles still buffered must be drawn before the frame ends and its references are dropped.
    Flush();
    mGameFramebufferTexture = nullptr;
    mCurrentDirectories.clear();
    mMtxReplacements = nullptr;
    // Resource lists and vertices are kept alive only for the frame that reached them.
    mResolvedReferences.clear();
    FrameEpilogue();
}

}  // namespace Fast
