/*
 * Carries a hook's guest calls from the saved registers out to a title routine and back. A runtime
 * checks the stack, saves its registers, issues calls one at a time, and ends by finishing,
 * resuming elsewhere or failing. Each of these starts by copying the saved registers over the live
 * ones, so nothing a callee left in them survives.
 */
#include "tavro_native/hooks/topscreen_hook_continuation.h"

#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

// With sp 0x50 and reserve 0xA0, the subtraction would give 0xFFFFFFB0.
void RequireTopScreenHookCallerStack(const NativeA32Memory& memory, std::uint32_t sp, std::uint32_t reserve,
                                     const char* message) {
    // The size test comes first: below it the range would wrap.
    if (sp < reserve || !memory.IsWritable(sp - reserve, reserve)) throw std::runtime_error(message);
}

void SetTopScreenHookBranch(HookGuestState& state, std::uint32_t pc, std::uint32_t detail,
                            HookExecutionResult* result, std::uint32_t* blocks) {
    state.r[kTopScreenHookPc] = pc;
    // Both out parameters are optional; r15 is set regardless.
    if (result != nullptr) {
        result->kind = tavro::recomp::a32::kExitBranch;
        result->pc = pc;
        result->reason = tavro::recomp::a32::FallbackReason::kNone;
        result->detail = detail;
    }
    if (blocks != nullptr) *blocks = 1;
}

bool IssueTopScreenHookCall(NativeA32Memory& memory, const HookGuestState& saved, const TopScreenHookCall& call,
                            HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks,
                            const char* stackFailure) {
    state = saved;
    for (std::uint8_t i = 0; i < call.argumentCount && i < 4; ++i) state.r[i] = call.arguments[i];
    if (call.floatArguments) {
        state.vfp[0] = call.s0;
        state.vfp[1] = call.s1;
    }
    // Taken from the saved sp, so reserves do not add up over a sequence: saved 0x1000 with
    // reserve 0xA0 gives 0xF60 for every call.
    const std::uint32_t sp = saved.r[kTopScreenHookSp] - call.reserve;
    state.r[kTopScreenHookSp] = sp;
    // If the second write fails, the first word stays in guest memory; only registers are
    // restored.
    if (call.stackArguments && (!memory.Write32(sp, call.stack0) || !memory.Write32(sp + 4, call.stack1))) {
        FailTopScreenHookSequence(saved, state, stackFailure);
    }
    state.r[kTopScreenHookLr] = call.continuation;
    SetTopScreenHookBranch(state, call.routine, call.continuation, result, blocks);
    return true;
}

bool FinishTopScreenHookSequence(const HookGuestState& saved, HookGuestState& state) {
    state = saved;
    return false;
}

bool ResumeTopScreenHookSequence(const HookGuestState& saved, std::uint32_t resumePc, std::uint32_t detail,
                                 HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks) {
    // Restoring comes first, as it also overwrites r15, which the branch then sets.
    state = saved;
    SetTopScreenHookBranch(state, resumePc, detail, result, blocks);
    return true;
}

void FailTopScreenHookSequence(const HookGuestState& saved, HookGuestState& state, const char* message) {
    state = saved;
    throw std::runtime_error(message);
}

}  // namespace TavroNativeGame
