#pragma once

// Compiled-function dispatch: every dispatch step that the session's own code does not take runs
// here, first through the executable's hand-compiled routines, then through the title code module.
// Also the executable's half of the module interface: hook lists and their prefilter, external
// calls, statistics, the external-call profile and the entry lists.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/native_a32_host_services.h"
#include "title_aot/corvane_title_aot_contract.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}

namespace TavroNativeGame {

// Guest entry addresses of the hand-compiled routines, ascending.
inline constexpr std::array<std::uint32_t, 9> kCompiledFunctionEntryPoints = {
    0x307BD8, 0x307C94, 0x313D6C, 0x36C174, 0x371738, 0x372224, 0x466E2C, 0x4A022C, 0x4A0338};

// Counters of the hand-compiled routines, which increment them.
struct TavroManualCompiledFunctionCounters {
    std::uint64_t calls = 0;
    std::uint64_t bytes_processed = 0;
    std::uint64_t retained_arm_fallbacks = 0;
    std::uint64_t memcpy_overlap_fallbacks = 0;
    std::uint64_t memcpy_overlap_bytes = 0;
    std::uint64_t memcpy_destination_after_source_fallbacks = 0;
    std::uint64_t memcpy_destination_before_source_fallbacks = 0;
    std::uint64_t mtx3x4_fast_calls = 0;
    std::uint64_t mtx3x4_soft_calls = 0;
    std::uint64_t mtx3x4_validation_calls = 0;
    std::uint64_t mtx3x4_value_mismatches = 0;
    std::uint64_t mtx3x4_flag_mismatches = 0;
};

// The twelve routine counters followed by a copy of the module's nine.
struct TavroCompiledFunctionStats {
    TavroManualCompiledFunctionCounters manual;
    TavroWholeAotStats whole_aot;
};
static_assert(sizeof(TavroCompiledFunctionStats) == 21 * sizeof(std::uint64_t));

// One row of the external-call profile.
struct TavroWholeAotExternalTarget {
    std::uint32_t entry = 0;
    std::uint64_t calls = 0;
    std::uint64_t manual_compiled_calls = 0;
    std::uint64_t timing_samples = 0;
    std::uint64_t timing_nanoseconds = 0;
};

bool ExecuteTavroCompiledFunction(std::uint32_t pc, tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  tavro::recomp::a32::ExecutionResult* result, std::uint32_t budget,
                                  std::uint32_t* blocks_run, NativeA32BlockEntryCallback callback, void* user,
                                  const std::uint32_t* hooks, std::uint64_t hook_count, bool skip_first_entry,
                                  bool hand_compiled_allowed, bool compiled_code_allowed, std::uint32_t stop_address);

// Native-function callback shape: budget 1,000,000, no hooks, both kinds of code; runs only when the
// bus is the process's NativeA32Memory.
bool ExecuteTavroCompiledFunction(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                  tavro::recomp::a32::MemoryBus& memory, tavro::recomp::a32::ExecutionResult* result,
                                  void* user);

// The hand-compiled routine at pc, when there is one; true when it ran and filled result.
bool ExecuteTavroManualCompiledFunction(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                        NativeA32Memory& memory, tavro::recomp::a32::ExecutionResult* result);
TavroManualCompiledFunctionCounters& ManualCompiledFunctionCounters();

// External-call functions handed to the module: with and without the hand-compiled routines.
TavroWholeAotFlow ExecuteWholeAotExternalCall(std::uint32_t target, TavroWholeAotFrame& frame, NativeA32Memory& memory);
TavroWholeAotFlow ContinueWholeAotExternalCallInGuest(std::uint32_t target, TavroWholeAotFrame& frame,
                                                       NativeA32Memory& memory);

// The module's entries and/or the routines' entries, sorted and unique; each list is built once.
std::span<const std::uint32_t> TavroCompiledFunctionEntryPoints(bool whole, bool manual);

TavroCompiledFunctionStats GetTavroCompiledFunctionStats();
void ResetTavroCompiledFunctionStats();
void SetTavroCompiledFunctionProfilingEnabled(bool enabled);
// The most-called external targets, most calls first (ties: lower address first).
std::vector<TavroWholeAotExternalTarget> GetTavroWholeAotExternalTargets(std::uint64_t limit);

}  // namespace TavroNativeGame
