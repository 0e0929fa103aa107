#pragma once

// Shared pieces of the hand-compiled routines: range arithmetic, guest words and the return.

#include <cstdint>
#include <cstring>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::compiled {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

// Outcome of a routine: declined, or handled with the bytes it counts.
struct Outcome {
    bool handled = false;
    std::uint64_t bytes = 0;
};

inline Outcome Decline() { return {}; }
inline Outcome Handled(std::uint64_t bytes) { return {true, bytes}; }

// The guest space's own range check, under the short name the routines use.
inline bool Fits(std::uint32_t address, std::uint64_t length) { return NativeA32Memory::InAddressSpace(address, length); }

// Half-open ranges; empty ranges never overlap.
inline bool Disjoint(std::uint32_t a, std::uint64_t a_length, std::uint32_t b, std::uint64_t b_length) {
    if (a_length == 0 || b_length == 0) return true;
    return static_cast<std::uint64_t>(a) + a_length <= b || static_cast<std::uint64_t>(b) + b_length <= a;
}

inline std::uint32_t LoadWord(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

inline void StoreWord(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes + offset, &value, 4);
}

// The routine of each entry PC; the dispatcher in tavro_manual_compiled_routines.cpp picks one.
Outcome WriteOneCommand(GuestState& state, NativeA32Memory& memory);
Outcome WriteFloatUniforms(GuestState& state, NativeA32Memory& memory);
Outcome WriteDepthStateCommand(GuestState& state, NativeA32Memory& memory);
Outcome MultiplyMtx3x4(GuestState& state, NativeA32Memory& memory, TavroManualCompiledFunctionCounters& counters,
                       bool validate);
Outcome CopyBytes(GuestState& state, NativeA32Memory& memory, TavroManualCompiledFunctionCounters& counters);
Outcome CopyMtx3x4(GuestState& state, NativeA32Memory& memory);
Outcome HandOverCommandBlock(GuestState& state, NativeA32Memory& memory);
Outcome RunDelayLineFilter(GuestState& state, NativeA32Memory& memory);
Outcome RunFilterNetwork(GuestState& state, NativeA32Memory& memory);

}  // namespace TavroNativeGame::compiled
