#pragma once

// The mass-compiled block provider. This system has no mass-compiled code: the provider is never
// available, offers no entries and never runs; its statistics exist for the run summary and stay 0.

#include <cstdint>
#include <span>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Reported as "mass_aot_calls" ... "mass_aot_unsupported_exits", in this order.
struct TavroMassAotStats {
    std::uint64_t calls = 0;
    std::uint64_t blocks = 0;
    std::uint64_t region_exits = 0;
    std::uint64_t svc_exits = 0;
    std::uint64_t block_limit_exits = 0;
    std::uint64_t memory_faults = 0;
    std::uint64_t missing_blocks = 0;
    std::uint64_t fallback_exits = 0;
    std::uint64_t unsupported_exits = 0;
};
static_assert(sizeof(TavroMassAotStats) == 9 * sizeof(std::uint64_t));

// Never populated: it carries only the flag it was built with.
struct TavroMassAotPcFilter {
    bool flag = false;
};

bool TavroMassAotAvailable();
std::span<const std::uint32_t> TavroMassAotBlockEntryPoints();
std::uint64_t TavroMassAotExcludedBoundaryCount();
TavroMassAotPcFilter BuildTavroMassAotPcFilter(std::span<const std::uint32_t> addresses, bool flag);

void ResetTavroMassAotStats();
TavroMassAotStats GetTavroMassAotStats();

// Never runs code: always false.
bool ExecuteTavroMassAot(std::uint32_t pc, tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                         tavro::recomp::a32::ExecutionResult* result, std::uint32_t budget, std::uint32_t* blocks_run,
                         NativeA32BlockEntryCallback callback, void* user, const TavroMassAotPcFilter& first_filter,
                         const TavroMassAotPcFilter& second_filter, bool flag);

}  // namespace TavroNativeGame
