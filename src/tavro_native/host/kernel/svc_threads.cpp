// Supervisor calls on guest threads: creation, exit, sleeping and the current-thread handle.

#include <limits>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/kernel/svc_arguments.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kThreadInitialCpsr = 0x10;
constexpr std::uint32_t kThreadInitialFpscr = 0x03C00000;
constexpr std::uint32_t kMaxThreadPriority = 63;

// Accepts 0 to 3 and the two highest 32-bit values, which are -2 and -1 when read as signed.
bool ValidProcessor(std::uint32_t processor) {
    return processor == 0xFFFFFFFE || processor == 0xFFFFFFFF || processor <= 3;
}

// ceil(n * ticks-per-second / 1e9) without overflowing 64 bits.
std::uint64_t NanosecondsToTicks(std::uint64_t nanoseconds) {
    constexpr std::uint64_t kBillion = 1000000000;
    // Whole seconds and the remainder are scaled separately, because multiplying the full
    // nanosecond count first could overflow. For 2500000000 ns this line gives two seconds of
    // ticks and the next adds the ticks of the remaining 500000000 ns.
    const std::uint64_t whole = (nanoseconds / kBillion) * kCtrTicksPerSecond;
    // Adding kBillion - 1 before dividing rounds up, so a sleep does not end before the requested
    // time.
    const std::uint64_t part = ((nanoseconds % kBillion) * kCtrTicksPerSecond + kBillion - 1) / kBillion;
    const std::uint64_t ticks = whole + part;
    return ticks == 0 ? 1 : ticks;
}

}  // namespace

// Takes the priority in r0, entry point in r1, argument in r2, stack top in r3 and processor in
// r4. On success r0 is 0 and r1 holds the new handle; every refusal leaves the registers and the
// thread count as they were.
NativeA32HostResult NativeA32CtrHostServices::HandleCreateThread(GuestState& state, NativeA32HostContext& context,
                                                                 NativeA32CtrSvcEvent event) {
    const std::uint32_t priority = state.r[0];
    // A lower number is more urgent, so the priority limit is the smallest value a guest may ask
    // for: a limit of 24 admits 24 to 63. The limits are signed 64-bit, hence the cast.
    if (priority > kMaxThreadPriority || static_cast<std::int64_t>(priority) < config_.limit_values[kResourcePriority] ||
        !ValidProcessor(state.r[4]) ||
        config_.current_values[kResourceThread] >= config_.limit_values[kResourceThread]) {
        return Unserved(std::move(event));
    }
    std::optional<std::uint32_t> thread;
    if (context.process != nullptr) {
        NativeA32ThreadConfig thread_config;
        thread_config.entrypoint = state.r[1];
        thread_config.argument = state.r[2];
        thread_config.stack_top = state.r[3];
        thread_config.initial_cpsr = kThreadInitialCpsr;
        thread_config.initial_fpscr = kThreadInitialFpscr;
        thread_config.priority = priority;
        thread = context.process->CreateThread(thread_config, nullptr);
    }
    // A null process and a failed creation both end here. Detail 1 marks them, while the argument
    // checks above leave detail untouched.
    if (!thread.has_value()) {
        event.detail = 1;
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    state.r[1] = CreateHandle("thread", *thread);
    // Counted only once the thread exists, so a failed creation uses up no slot. HandleExitThread
    // gives the slot back.
    ++config_.current_values[kResourceThread];
    event.detail = *thread;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleExitThread(NativeA32HostContext& context,
                                                               NativeA32CtrSvcEvent event) {
    // The guard keeps the count from going negative when a thread exits that was not counted.
    if (config_.current_values[kResourceThread] > 0) {
        --config_.current_values[kResourceThread];
    }
    // The process marks the thread exited only after this call; its thread objects count as ready
    // for this pass already, so a thread joining it wakes now and not at some unrelated signal.
    exiting_thread_ = ExitingThread{context.process, context.thread};
    WakeSynchronizationWaiters();
    // Cleared right after the pass, so that later passes do not go on using this exit.
    exiting_thread_.reset();
    return Served(std::move(event), kHostActionExitThread);
}

NativeA32HostResult NativeA32CtrHostServices::HandleSleepThread(GuestState& state, NativeA32HostContext& context,
                                                                NativeA32CtrSvcEvent event) {
    const std::int64_t nanoseconds = SignedRegisterPair(state.r[0], state.r[1]);
    // An endless sleep adds no entry to sleep_waiters_, so no advance of the clock ends it.
    if (nanoseconds == -1) {
        event.name += ":infinite";
        return Served(std::move(event), kHostActionWait);
    }
    // Zero and every negative value except -1 are served without blocking and without a timer.
    if (nanoseconds < 1) {
        event.name += ":yield=" + std::to_string(nanoseconds);
        return Served(std::move(event));
    }
    const std::uint64_t ticks = NanosecondsToTicks(static_cast<std::uint64_t>(nanoseconds));
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Comparing with the room left avoids wrapping: at clock max - 5, a sleep of 10 ticks gets
    // max. A wrapped sum would lie in the past and wake the thread at once.
    const std::uint64_t wake = ticks > max - system_ticks_ ? max : system_ticks_ + ticks;
    // Keeps at most one timer per thread. A stale one could wake this sleep too early, and
    // CompleteSynchronousWait takes the first match it finds.
    RemoveSleepWaiters(context.process, context.thread);
    sleep_waiters_.push_back({context.process, context.thread, wake});
    event.name += ":nanoseconds=" + std::to_string(nanoseconds) + ":ticks=" + std::to_string(ticks) +
                  ":wake=" + std::to_string(wake);
    // Only the low 32 bits fit here; the event name carries the full tick count.
    event.detail = static_cast<std::uint32_t>(ticks);
    return Served(std::move(event), kHostActionWait);
}

NativeA32HostResult NativeA32CtrHostServices::HandleDuplicateHandle(GuestState& state, NativeA32HostContext& context,
                                                                    NativeA32CtrSvcEvent event) {
    // Only the current-thread pseudo handle can be duplicated. The new handle is made from the
    // caller's thread number instead of the pseudo value.
    if (state.r[1] != kCtrCurrentThreadHandle) {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    state.r[1] = CreateHandle("thread", context.thread);
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
