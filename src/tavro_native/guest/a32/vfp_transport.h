#pragma once

// VFP register transfers and VFP loads and stores.

#include <cstdint>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace tavro::recomp::a32 {

ExecutionResult ExecuteVfpTransport(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus);

// VMOV between two VFP registers (Sd = Sm, or Dd = Dm with bit 8). The word sits in the
// data-processing space, so it may arrive as a scalar operation as well as a transfer; both run it here.
constexpr bool IsVfpRegisterMove(std::uint32_t raw) {
    return (raw & 0x0FBF0ED0u) == 0x0EB00A40u;
}
ExecutionResult ExecuteRegisterMove(std::uint32_t raw, std::uint32_t pc, GuestState& state);

ExecutionResult ExecutePushPop(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus, bool load);
ExecutionResult ExecuteSingleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                    bool load);
ExecutionResult ExecuteMultipleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                      bool load);

}  // namespace tavro::recomp::a32
