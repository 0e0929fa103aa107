/*
 * Answers each query with a fixed empty result; the execute call returns false and leaves guest
 * state, result and blocks_run untouched, so its caller has to run the block some other way.
 */
#include "tavro_native/guest/auxiliary/tavro_mass_aot.h"

namespace TavroNativeGame {
namespace {

// No code here increments these counters, so a read gives zeros before and after a reset.
TavroMassAotStats gMassAotStats;

}  // namespace

bool TavroMassAotAvailable() { return false; }

std::span<const std::uint32_t> TavroMassAotBlockEntryPoints() { return {}; }

std::uint64_t TavroMassAotExcludedBoundaryCount() { return 0; }

TavroMassAotPcFilter BuildTavroMassAotPcFilter(std::span<const std::uint32_t>, bool flag) {
    return TavroMassAotPcFilter{flag};
}

void ResetTavroMassAotStats() { gMassAotStats = {}; }

TavroMassAotStats GetTavroMassAotStats() { return gMassAotStats; }

bool ExecuteTavroMassAot(std::uint32_t, tavro::recomp::a32::GuestState&, NativeA32Memory&,
                         tavro::recomp::a32::ExecutionResult*, std::uint32_t, std::uint32_t*,
                         NativeA32BlockEntryCallback, void*, const TavroMassAotPcFilter&,
                         const TavroMassAotPcFilter&, bool) {
    return false;
}

}  // namespace TavroNativeGame
