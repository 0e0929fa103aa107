#pragma once

// The results one guest operation ends with, shared by the integer and VFP operations.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {

// Executed: r15 and the result move to the next instruction.
inline ExecutionResult ContinueAfter(std::uint32_t pc, GuestState& state) {
    state.r[15] = pc + 4;
    return {kExitFellThrough, pc + 4, FallbackReason::kNone, 0};
}

// Wrote r15.
inline ExecutionResult BranchTo(std::uint32_t target, GuestState& state) {
    state.r[15] = target;
    return {kExitBranch, target, FallbackReason::kNone, 0};
}

inline ExecutionResult MemoryFaultAt(std::uint32_t pc, std::uint32_t address, GuestState& state) {
    state.r[15] = pc;
    return {kExitMemoryFault, pc, FallbackReason::kNone, address};
}

// A word the core integer operations do not accept; r15 is left as it is.
inline ExecutionResult CoreNotAccepted(std::uint32_t raw, std::uint32_t pc) {
    return {kExitUnsupported, pc, FallbackReason::kCoreIntegerUnsupported, raw};
}

// A word the VFP operations do not accept; r15 is set to the word's address.
inline ExecutionResult VfpNotAccepted(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    state.r[15] = pc;
    return {kExitUnsupported, pc, FallbackReason::kNoNativeImplementation, raw};
}

}  // namespace tavro::recomp::a32
