#pragma once

// Core A32 integer operations: one instruction word at a time, each deciding from the word alone
// whether it can run it. Refused words give kind 8 with reason 1 and leave r15 untouched.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace tavro::recomp::a32 {

// System operations, then arithmetic, then memory.
ExecutionResult ExecuteCore(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus);

namespace internal {

ExecutionResult ExecuteCoreSystem(std::uint32_t raw, std::uint32_t pc, GuestState& state);
ExecutionResult ExecuteCoreAlu(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus);
ExecutionResult ExecuteCoreMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus);

}  // namespace internal

}  // namespace tavro::recomp::a32
