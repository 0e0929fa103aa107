// Timing statistics: every clock read of the process is here, and only while timing is enabled.

#include <chrono>

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

namespace {

// steady_clock never runs backwards, so the difference is not negative and the unsigned cast keeps
// its value.
std::uint64_t NanosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// Clears the counters when switching off as well as on, so results have to be read before timing
// is disabled.
void NativeA32Process::SetTimingEnabled(bool enabled) {
    timing_enabled_ = enabled;
    timing_ = NativeA32ProcessTimingStats{};
}

NativeA32HostResult NativeA32Process::TimedHandleSvc(std::uint32_t svc, tavro::recomp::a32::GuestState& state) {
    // Built before the clock starts, so its cost is not part of the measured time.
    NativeA32HostContext context = HostContext();
    if (!timing_enabled_) {
        return host_services_.HandleSvc(svc, state, memory_, context);
    }
    const auto start = std::chrono::steady_clock::now();
    NativeA32HostResult answer = host_services_.HandleSvc(svc, state, memory_, context);
    // Read once so that the total and the per-immediate entry grow by the same amount.
    const std::uint64_t elapsed = NanosecondsSince(start);
    ++timing_.svc_calls;
    timing_.svc_nanoseconds += elapsed;
    // An immediate beyond the table counts only in the totals, so the per-immediate counts can add
    // up to less than svc_calls.
    if (svc < timing_.svc_calls_by_immediate.size()) {
        ++timing_.svc_calls_by_immediate[svc];
        timing_.svc_nanoseconds_by_immediate[svc] += elapsed;
    }
    return answer;
}

NativeA32HostResult NativeA32Process::TimedHandleFallback(tavro::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                                          const tavro::recomp::a32::PackedOp& op,
                                                          tavro::recomp::a32::GuestState& state) {
    if (!timing_enabled_) {
        return host_services_.HandleFallback(reason, pc, op, state, memory_);
    }
    const auto start = std::chrono::steady_clock::now();
    NativeA32HostResult answer = host_services_.HandleFallback(reason, pc, op, state, memory_);
    // Counted after the handler returns, so a call that throws leaves the statistics unchanged.
    ++timing_.fallback_calls;
    timing_.fallback_nanoseconds += NanosecondsSince(start);
    return answer;
}

tavro::recomp::a32::ExecutionResult NativeA32Process::TimedDispatch(tavro::recomp::a32::GuestState& state,
                                                                    std::uint32_t budget) {
    // Both the timed and the untimed path go through this lambda, so they pass the same arguments
    // and timing cannot change what is dispatched. It captures by reference and is called only
    // within this method.
    const auto dispatch = [&] {
        return DispatchWholeAotProduct(state, memory_, budget, block_entry_callback_, block_entry_user_,
                                       block_entries_.data(), block_entries_.size(), std::nullopt,
                                       native_block_callback_, native_block_user_);
    };
    if (!timing_enabled_) {
        return dispatch();
    }
    const auto start = std::chrono::steady_clock::now();
    const tavro::recomp::a32::ExecutionResult exit = dispatch();
    ++timing_.dispatch_calls;
    timing_.dispatch_nanoseconds += NanosecondsSince(start);
    return exit;
}

}  // namespace TavroNativeGame
