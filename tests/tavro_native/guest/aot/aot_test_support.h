#pragma once

// Shared by the title code module tests: guest memory with one writable page of RAM and the
// one-line text of a run's exit that the cases compare.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace aot_test {

inline constexpr std::uint32_t kRamBase = 0x08000000;

inline std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// kind, pc, reason, detail, r15 and the blocks run.
inline std::string DescribeExit(const tavro::recomp::a32::ExecutionResult& result,
                                const tavro::recomp::a32::GuestState& state, std::uint32_t blocks) {
    return "kind=" + std::to_string(result.kind) + " pc=" + Hex(result.pc) +
           " reason=" + std::to_string(static_cast<int>(result.reason)) + " detail=" + Hex(result.detail) +
           " r15=" + Hex(state.r[15]) + " blocks=" + std::to_string(blocks);
}

// Maps one writable page of RAM at kRamBase.
inline void MapRamPage(TavroNativeGame::NativeA32Memory& memory) {
    TavroNativeGame::NativeA32MemoryRegionConfig ram;
    ram.name = "ram";
    ram.base = kRamBase;
    ram.size = 0x1000;
    ram.writable = true;
    std::string error;
    if (!memory.MapRegion(ram, &error)) throw std::runtime_error(error);
}

}  // namespace aot_test
