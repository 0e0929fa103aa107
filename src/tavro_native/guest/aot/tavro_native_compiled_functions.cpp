/*
 * Runs guest code at an address, trying a hand-compiled routine first and then the title module's
 * compiled code, and keeps the statistics of both. The module is given one of two external-call
 * functions, so when its code leaves for another guest address it either tries the hand-compiled
 * routines or simply continues there. Statistics and the external-call profile are plain globals
 * without a lock, so running, resetting and reading them must not overlap between threads. The
 * hook cache is per thread, and the entry lists are built once.
 */
#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/compiled/tavro_manual_compiled_routines.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/sorted_unique.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;

// The profile has one entry per aligned word address: (0x4FFFFC - 0x100000) / 4 + 1 = 0x100000.
// The three constants must change together, or the index computed in ExecuteWholeAotExternalCall
// can leave the vector.
constexpr std::uint32_t kProfileFirst = 0x100000;
constexpr std::uint32_t kProfileLast = 0x4FFFFC;
constexpr std::size_t kProfileEntries = 0x100000;
// While profiling, one external call in 64 is timed, which keeps clock reads off the other 63.
constexpr std::uint32_t kTimingInterval = 64;
constexpr std::uint32_t kDefaultBudget = 1000000;

struct ExternalTargetCounts {
    std::uint32_t calls = 0;
    std::uint32_t manual_compiled_calls = 0;
    std::uint32_t timing_samples = 0;
    std::uint64_t timing_nanoseconds = 0;
};

TavroManualCompiledFunctionCounters gStats;
TavroWholeAotStats gWholeAotStats;
// Doubles as the profiling switch: empty means off, otherwise it holds kProfileEntries counters.
std::vector<ExternalTargetCounts> gExternalTargetCounts;
std::uint64_t gExternalTimingCounter = 0;

// Sorted copy and prefilter of the caller's hook list, rebuilt only when the caller passes a
// different list (by address and length, not contents).
struct BlockEntryCache {
    const std::uint32_t* list = nullptr;
    std::uint64_t length = 0;
    std::vector<std::uint32_t> sorted;
    TavroAotBlockEntryFilter filter;
    bool valid = false;
};

const BlockEntryCache& SelectBlockEntries(const std::uint32_t* hooks, std::uint64_t hook_count) {
    // The returned reference stays good until the same thread asks for a different list, which
    // rebuilds the vector in place.
    thread_local BlockEntryCache cache;
    // The valid flag tells a fresh cache from a real request for a null list of length 0, which
    // would otherwise look equal.
    if (cache.valid && cache.list == hooks && cache.length == hook_count) return cache;
    cache.sorted.clear();
    // A null list gives an empty copy whatever its count, and an empty list makes BlockEntryHooked
    // accept every block.
    if (hooks != nullptr) cache.sorted.assign(hooks, hooks + hook_count);
    // BlockEntryHooked does a binary search, so the order is required, not cosmetic.
    std::sort(cache.sorted.begin(), cache.sorted.end());
    cache.sorted.erase(std::unique(cache.sorted.begin(), cache.sorted.end()), cache.sorted.end());
    cache.filter = {};
    for (std::uint32_t address : cache.sorted) BlockEntryFilterAdd(cache.filter, address);
    cache.list = hooks;
    cache.length = hook_count;
    cache.valid = true;
    return cache;
}

void SetResult(ExecutionResult* result, std::uint8_t kind, std::uint32_t pc, FallbackReason reason,
               std::uint32_t detail) {
    *result = {};
    result->kind = kind;
    result->pc = pc;
    result->reason = reason;
    result->detail = detail;
}

}  // namespace

TavroManualCompiledFunctionCounters& ManualCompiledFunctionCounters() { return gStats; }

bool ExecuteTavroManualCompiledFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                        ExecutionResult* result) {
    // The matrix product cross-checks its fast path while the external-call profile is on.
    return RunTavroManualCompiledRoutine(pc, state, memory, result, gStats, !gExternalTargetCounts.empty());
}

bool ExecuteTavroCompiledFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                  ExecutionResult* result, std::uint32_t budget, std::uint32_t* blocks_run,
                                  NativeA32BlockEntryCallback callback, void* user, const std::uint32_t* hooks,
                                  std::uint64_t hook_count, bool skip_first_entry, bool hand_compiled_allowed,
                                  bool compiled_code_allowed, std::uint32_t stop_address) {
    if (result == nullptr) return false;
    // A hand-compiled routine or a refusal counts as one block; the module path overwrites this
    // with its own count.
    if (blocks_run != nullptr) *blocks_run = 1;
    if (hand_compiled_allowed && ExecuteTavroManualCompiledFunction(pc, state, memory, result)) return true;
    // Returns true with an unsupported result, so the caller receives a reason and the pc instead
    // of a bare false.
    if (!compiled_code_allowed) {
        SetResult(result, tavro::recomp::a32::kExitUnsupported, pc, FallbackReason::kNoNativeImplementation,
                  tavro::recomp::a32::kNoCompiledCodeDetail);
        return true;
    }
    const BlockEntryCache& entries = SelectBlockEntries(hooks, hook_count);
    // The sorted copy's size is passed, not hook_count, since duplicates may be gone. The same
    // hand_compiled_allowed choice also governs calls made from inside the module.
    return ExecuteTavroWholeAotFunction(
        pc, state, memory, result, &gWholeAotStats,
        hand_compiled_allowed ? ExecuteWholeAotExternalCall : ContinueWholeAotExternalCallInGuest, budget, blocks_run,
        callback, user, entries.sorted.data(), entries.sorted.size(), entries.sorted.empty() ? nullptr : &entries.filter,
        skip_first_entry, stop_address);
}

bool ExecuteTavroCompiledFunction(std::uint32_t pc, GuestState& state, tavro::recomp::a32::MemoryBus& memory,
                                  ExecutionResult* result, void*) {
    // Compiled code needs the concrete memory class. For another bus this returns false and leaves
    // result untouched.
    auto* native = dynamic_cast<NativeA32Memory*>(&memory);
    if (native == nullptr) return false;
    return ExecuteTavroCompiledFunction(pc, state, *native, result, kDefaultBudget, nullptr, nullptr, nullptr, nullptr,
                                        0, false, true, true, 0);
}

TavroWholeAotFlow ExecuteWholeAotExternalCall(std::uint32_t target, TavroWholeAotFrame& frame,
                                              NativeA32Memory& memory) {
    GuestState& state = *frame.state;
    // Set before the routine is tried, so r15 is already at the target when no routine handles it
    // and the guest continues there.
    state.r[15] = target;
    const bool profiling = !gExternalTargetCounts.empty();
    bool timed = false;
    // The counter advances only while profiling, and the first timed call is the 64th.
    if (profiling) timed = ++gExternalTimingCounter % kTimingInterval == 0;

    ExecutionResult result;
    const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    const bool handled = ExecuteTavroManualCompiledFunction(target, state, memory, &result);
    std::uint64_t nanoseconds = 0;
    if (timed) {
        nanoseconds = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }

    // Targets outside the range or off word alignment still run but are not counted. Target
    // 0x307BD8 uses index 0x207BD8 / 4 = 0x81EF6.
    if (profiling && (target & 3) == 0 && target >= kProfileFirst && target <= kProfileLast) {
        ExternalTargetCounts& counts = gExternalTargetCounts[(target - kProfileFirst) / 4];
        ++counts.calls;
        if (handled) ++counts.manual_compiled_calls;
        // Zero stands for not timed, so a timed call that measures 0 ns adds no sample.
        if (nanoseconds != 0) {
            ++counts.timing_samples;
            counts.timing_nanoseconds += nanoseconds;
        }
    }

    if (!handled) return {kFlowContinue, target, 0};
    // Depends on the numbering of the exit kinds: those below kExitSupervisorCall count as
    // ordinary completion. Of the rest, memory faults keep their own kind and the others,
    // supervisor calls included, become failures.
    if (result.kind < tavro::recomp::a32::kExitSupervisorCall) return {kFlowHandled, result.pc, 0};
    if (result.kind == tavro::recomp::a32::kExitMemoryFault) return {kFlowMemoryFault, result.pc, result.detail};
    return {kFlowFailure, result.pc, result.detail};
}

TavroWholeAotFlow ContinueWholeAotExternalCallInGuest(std::uint32_t target, TavroWholeAotFrame&, NativeA32Memory&) {
    return {kFlowContinue, target, 0};
}

std::span<const std::uint32_t> TavroCompiledFunctionEntryPoints(bool whole, bool manual) {
    static std::once_flag built;
    static std::vector<std::uint32_t> entries, wholeAotEntries, manualEntries;
    // The first request builds all three lists, even when just the manual one is wanted. That
    // queries the title module, after which ConfigureTitlePlugin throws. The vectors do not change
    // again, so the returned spans stay valid.
    std::call_once(built, [] {
        const std::span<const std::uint32_t> module = TavroWholeAotEntryPoints();
        wholeAotEntries = SortedUnique({module.begin(), module.end()});
        manualEntries = SortedUnique({kCompiledFunctionEntryPoints.begin(), kCompiledFunctionEntryPoints.end()});
        entries = wholeAotEntries;
        entries.insert(entries.end(), manualEntries.begin(), manualEntries.end());
        entries = SortedUnique(std::move(entries));
    });
    if (whole && manual) return entries;
    if (whole) return wholeAotEntries;
    if (manual) return manualEntries;
    return {};
}

TavroCompiledFunctionStats GetTavroCompiledFunctionStats() { return {gStats, gWholeAotStats}; }

void ResetTavroCompiledFunctionStats() {
    gStats = {};
    gWholeAotStats = {};
    gExternalTimingCounter = 0;
    // Counters are zeroed in place and the size is kept, so a reset does not switch profiling on
    // or off.
    std::fill(gExternalTargetCounts.begin(), gExternalTargetCounts.end(), ExternalTargetCounts{});
}

void SetTavroCompiledFunctionProfilingEnabled(bool enabled) {
    if (enabled) {
        // Enabling again while already on discards the counts gathered so far.
        gExternalTargetCounts.assign(kProfileEntries, ExternalTargetCounts{});
    } else {
        // Swapping with an empty vector releases the storage, which clear() would keep.
        std::vector<ExternalTargetCounts>().swap(gExternalTargetCounts);
    }
}

std::vector<TavroWholeAotExternalTarget> GetTavroWholeAotExternalTargets(std::uint64_t limit) {
    std::vector<TavroWholeAotExternalTarget> rows;
    if (limit == 0 || gExternalTargetCounts.empty()) return rows;
    for (std::size_t i = 0; i < gExternalTargetCounts.size(); ++i) {
        const ExternalTargetCounts& counts = gExternalTargetCounts[i];
        if (counts.calls == 0) continue;
        // Reverses the index calculation: 0x100000 + 4 * 0x81EF6 = 0x307BD8.
        rows.push_back({static_cast<std::uint32_t>(kProfileFirst + 4 * i), counts.calls, counts.manual_compiled_calls,
                        counts.timing_samples, counts.timing_nanoseconds});
    }
    const auto order = [](const TavroWholeAotExternalTarget& a, const TavroWholeAotExternalTarget& b) {
        return a.calls != b.calls ? a.calls > b.calls : a.entry < b.entry;
    };
    // With more rows than the limit, only the part that is kept gets ordered. Entries are
    // distinct, so the tie rule fixes a single possible order and both branches agree.
    if (rows.size() > limit) {
        std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(limit), rows.end(), order);
        rows.resize(static_cast<std::size_t>(limit));
    } else {
        std::sort(rows.begin(), rows.end(), order);
    }
    return rows;
}

}  // namespace TavroNativeGame
