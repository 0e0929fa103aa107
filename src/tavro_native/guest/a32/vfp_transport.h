#pragma once

// VFP register transfers and VFP loads and stores.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace tavro::recomp::a32 {

ExecutionResult ExecuteVfpTransport(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus);

ExecutionResult ExecutePushPop(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus, bool load);
ExecutionResult ExecuteSingleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                    bool load);
ExecutionResult ExecuteMultipleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                      bool load);

}  // namespace tavro::recomp::a32
