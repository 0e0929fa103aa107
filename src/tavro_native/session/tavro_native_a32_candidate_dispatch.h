#pragma once

// The outcomes the native block callback and its source-port blocks share: every native
// continuation is one branch reported as one block, with the hook pc as the detail.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"

namespace TavroA32Window {

struct NativeCandidateDispatchState;

// PC = next; the result is a branch to next with detail hookPc; one block. Returns true.
bool ContinueAt(tavro::recomp::a32::GuestState& state, std::uint32_t hookPc, std::uint32_t next,
                tavro::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
// LR = hookPc and PC = function, so that the hook pc is offered again when the function returns.
bool CallGuestAndReturnHere(tavro::recomp::a32::GuestState& state, std::uint32_t hookPc, std::uint32_t function,
                            tavro::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);
// The title's own block at pc through compiled code, observed as the dispatch state says.
bool RunTitleBlock(const NativeCandidateDispatchState& dispatch, std::uint32_t pc,
                   tavro::recomp::a32::GuestState& state, tavro::recomp::a32::ExecutionResult* result,
                   std::uint32_t budget, std::uint32_t* blocks);

}  // namespace TavroA32Window
