#pragma once

// The one hand-compiled block of the true-AOT path: the guest's byte-fill loop at 0x3247B0.

#include <array>
#include <cstdint>
#include <span>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

inline constexpr std::uint32_t kTrueAotBlockEntry = 0x3247B0;

// Run-summary keys under "true_aot_blocks": calls, "iterations", "memory_faults".
struct TavroTrueAotBlockStats {
    std::uint64_t calls = 0;
    std::uint64_t iterations = 0;
    std::uint64_t memory_faults = 0;
};

std::span<const std::uint32_t> TavroTrueAotBlockEntryPoints();
void ResetTavroTrueAotBlockStats();
TavroTrueAotBlockStats GetTavroTrueAotBlockStats();

// Runs the loop when pc is its entry; false (nothing counted) at any other address or without a result.
bool ExecuteTavroTrueAotBlock(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                              tavro::recomp::a32::MemoryBus& bus, tavro::recomp::a32::ExecutionResult* result,
                              void* user);

}  // namespace TavroNativeGame
