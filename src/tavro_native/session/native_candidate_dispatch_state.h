#pragma once

// The native block callback and the block-entry observer over the session's dispatch state, which
// moved to the session records for the run summary.

#include <cstdint>

#include "tavro_native/session/records/native_candidate_dispatch_state.h"

namespace TavroA32Window {

// The native block callback: the object bank, the rain adapter, the game-over sequence and the
// top-screen source-port blocks take their PCs; every other PC goes to compiled code (false).
bool ExecuteProductTopScreenHook(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                 tavro::recomp::a32::MemoryBus& memory, tavro::recomp::a32::ExecutionResult* result,
                                 std::uint32_t blockBudget, std::uint32_t* blocksExecuted, void* context);

// The block-entry observer: never replaces the block, may leave compiled code through an observable
// exit, and throws std::runtime_error when a step that must not fail does.
void ApplyNativeWidescreenProjectionPolicy(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                           tavro::recomp::a32::MemoryBus& memory, void* context);

// The native replacement of one top-screen source-port block (every source-port PC but 0x427A3C).
// True: the block was handled and the registers and result say where the guest goes on. False:
// nothing applied or a guest access failed; the title's block then runs, with what was written kept.
bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                       NativeCandidateDispatchState& dispatch,
                                       tavro::recomp::a32::ExecutionResult* result, std::uint32_t* blocksExecuted);

}  // namespace TavroA32Window
