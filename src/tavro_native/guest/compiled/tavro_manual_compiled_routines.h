#pragma once

// The executable's hand-compiled replacements of nine hot guest functions. Each either reproduces
// the guest function's whole observable effect and returns to the caller, or declines before it
// writes anything so that the guest runs its own code.

#include <array>
#include <cstdint>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/auxiliary/soft_mtx3x4_multiply.h"
#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Runs the routine entered at pc; false when there is none or it declined. `validate` asks the
// matrix product to cross-check its fast path against the reference product.
bool RunTavroManualCompiledRoutine(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                   NativeA32Memory& memory, tavro::recomp::a32::ExecutionResult* result,
                                   TavroManualCompiledFunctionCounters& counters, bool validate);

// The matrix product in host double precision; false (out untouched) when an input, product or
// partial sum is infinite, NaN or denormal, or fpscr asks for anything but round-to-nearest without
// traps. Values equal the reference product; only IXC may be missing where a double sum was inexact.
bool ComputeFastMtx3x4Multiply(const Mtx3x4Bits& a, const Mtx3x4Bits& b, std::uint32_t fpscr, Mtx3x4Bits* out,
                               std::uint32_t* flags);

}  // namespace TavroNativeGame
