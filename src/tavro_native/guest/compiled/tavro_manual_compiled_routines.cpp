/*
 * Picks the routine for a guest entry PC, runs it and turns its outcome into a completed call or a
 * fallback. On false, the dispatcher itself has set neither r15 nor the result, and only a
 * routine's decline is counted as a fallback, not an unknown PC.
 */
#include "tavro_native/guest/compiled/tavro_manual_compiled_routines.h"

#include "tavro_native/guest/compiled/routine_support.h"

namespace TavroNativeGame {

bool RunTavroManualCompiledRoutine(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                   NativeA32Memory& memory, tavro::recomp::a32::ExecutionResult* result,
                                   TavroManualCompiledFunctionCounters& counters, bool validate) {
    using namespace compiled;
    // Tested before the switch, because a routine could otherwise change the guest state with
    // nowhere to report it.
    if (result == nullptr) return false;
    Outcome outcome;
    switch (pc) {
        case 0x307BD8: outcome = WriteOneCommand(state, memory); break;
        case 0x307C94: outcome = WriteFloatUniforms(state, memory); break;
        case 0x313D6C: outcome = WriteDepthStateCommand(state, memory); break;
        case 0x36C174: outcome = MultiplyMtx3x4(state, memory, counters, validate); break;
        case 0x371738: outcome = CopyBytes(state, memory, counters); break;
        case 0x372224: outcome = CopyMtx3x4(state, memory); break;
        case 0x466E2C: outcome = HandOverCommandBlock(state, memory); break;
        case 0x4A022C: outcome = RunDelayLineFilter(state, memory); break;
        case 0x4A0338: outcome = RunFilterNetwork(state, memory); break;
        default: return false;
    }
    if (!outcome.handled) {
        ++counters.retained_arm_fallbacks;
        return false;
    }
    ++counters.calls;
    counters.bytes_processed += outcome.bytes;
    // Stands in for the guest function's return: execution goes on at the link register, while
    // detail keeps the entry PC.
    state.r[15] = state.r[14];
    *result = {};
    result->kind = tavro::recomp::a32::kExitBranch;
    result->pc = state.r[14];
    result->reason = tavro::recomp::a32::FallbackReason::kNone;
    result->detail = pc;
    return true;
}

}  // namespace TavroNativeGame
