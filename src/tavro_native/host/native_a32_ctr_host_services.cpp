/*
 * Carries out guest supervisor calls and turns those that cannot be served into faults. HandleSvc
 * hands the call to HandleSvcImpl; handlers fill in an event and pass it to Served or Unserved,
 * which record it in history_. A refusal and a real block both return the wait action, so
 * HandleSvc tells them apart by the handled flag of the last event. CompleteSynchronousWait ends a
 * sleep on the spot by moving the clock to its wake tick instead of leaving the thread blocked.
 */
#include "tavro_native/host/native_a32_ctr_host_services.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/kernel/svc_arguments.h"
#include "tavro_native/host/kernel/unserved_request_report.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSvcSleepThread = 0x0A;

}  // namespace

// Members are initialised in the order the class declares them: history_ has to come before
// config_, which moves the parameter away, and linear_heap_cursor_ after it, since it reads the
// stored copy. A negative thread limit is raised to 0 first; cast directly, -1 would become the
// largest 64-bit value.
NativeA32CtrHostServices::NativeA32CtrHostServices(NativeA32CtrHostConfig config)
    : history_(config.retain_full_history, config.profile_a32_runtime,
               static_cast<std::uint64_t>(std::max<std::int64_t>(config.limit_values[kResourceThread], 0))),
      config_(std::move(config)),
      linear_heap_cursor_(config_.linear_heap_base_address) {}

NativeA32CtrHostServices::~NativeA32CtrHostServices() = default;

bool NativeA32CtrHostServices::HasPicaBackend() const {
    return config_.pica_frontend != nullptr || config_.pica_backend != nullptr;
}

NativeA32CtrSvcEvent NativeA32CtrHostServices::StartEvent(std::uint32_t svc, const GuestState& state,
                                                         const NativeA32HostContext& context,
                                                         std::string name) const {
    NativeA32CtrSvcEvent event;
    event.immediate = svc;
    // Register 15 is read when the event is made, so the event keeps the value from that moment
    // even if the handler changes registers later.
    event.pc = state.r[15];
    event.thread_id = context.thread;
    event.handled = false;
    event.name = std::move(name);
    return event;
}

// The event is moved into the history here, so a handler has to complete its name and detail
// before this call. Passing kHostActionWait records a real block.
NativeA32HostResult NativeA32CtrHostServices::Served(NativeA32CtrSvcEvent event, std::uint8_t action) {
    event.handled = true;
    history_.push_back(std::move(event));
    NativeA32HostResult result;
    result.action = action;
    return result;
}

// Uses the same action as a block; only the false handled flag makes HandleSvc turn it into a
// fault.
NativeA32HostResult NativeA32CtrHostServices::Unserved(NativeA32CtrSvcEvent event) {
    event.handled = false;
    history_.push_back(std::move(event));
    NativeA32HostResult result;
    result.action = kHostActionWait;
    return result;
}

NativeA32HostResult NativeA32CtrHostServices::HandleSvc(std::uint32_t svc, GuestState& state,
                                                        NativeA32Memory& memory, NativeA32HostContext& context) {
    NativeA32HostResult result = HandleSvcImpl(svc, state, memory, context);
    // Other actions pass through without a look at the history, including the fault with an empty
    // error from HandleOpenFrontendSettings.
    if (result.action != kHostActionWait) {
        return result;
    }
    // This relies on a waiting handler having recorded its own event last; otherwise an earlier
    // call's event would decide. With no event at all the call counts as unserved.
    const NativeA32CtrSvcEvent* last = history_.Last();
    if (last != nullptr && last->handled) {
        return result;  // a legitimate block
    }
    NativeA32HostResult fault;
    fault.action = kHostActionFault;
    fault.error = FormatUnservedRequestReport(svc, state.r[15], context.thread, last);
    std::fprintf(stderr, "%s\n", fault.error.c_str());
    // Flushed at once so the line is not held in a buffer if the program ends soon after the
    // fault.
    std::fflush(stderr);
    return fault;
}

NativeA32HostResult NativeA32CtrHostServices::HandleFallback(tavro::recomp::a32::FallbackReason reason,
                                                             std::uint32_t pc,
                                                             const tavro::recomp::a32::PackedOp& op, GuestState&,
                                                             NativeA32Memory&) {
    // The place, reason and raw operation are kept in members as well as in the error text, so
    // they remain after the result is gone.
    fallback_pc_ = pc;
    fallback_reason_ = static_cast<std::uint8_t>(reason);
    fallback_raw_operation_ = op.raw;
    NativeA32HostResult result;
    result.action = kHostActionFault;
    result.error = "boot reached an unimplemented A32 fallback at pc=0x" + LowerHex(pc) + ", raw=0x" + LowerHex(op.raw) +
                   ", reason=" + std::to_string(fallback_reason_);
    return result;
}

bool NativeA32CtrHostServices::CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& pending,
                                                       GuestState& state, NativeA32Memory&,
                                                       NativeA32HostContext& context, std::string* error) {
    // Only a sleep that really blocked can be finished here; anything else returns false and
    // leaves error untouched.
    if (svc != kSvcSleepThread || pending.action != kHostActionWait) {
        return false;
    }
    // Reads the duration from the registers again, which works because HandleSleepThread does not
    // change them. An endless sleep reads as -1 and is turned away below, as it has no wake tick
    // to move to.
    const std::int64_t nanoseconds = SignedRegisterPair(state.r[0], state.r[1]);
    if (nanoseconds < 1) {
        if (error != nullptr) {
            *error = "synchronous SleepThread requires a finite positive duration";
        }
        return false;
    }
    const auto waiter = std::find_if(sleep_waiters_.begin(), sleep_waiters_.end(), [&](const NativeA32CtrSleepWaiter& w) {
        return w.process == context.process && w.thread_id == context.thread;
    });
    if (waiter == sleep_waiters_.end()) {
        if (error != nullptr) {
            *error = "synchronous SleepThread has no matching CTR timer";
        }
        return false;
    }
    const std::uint64_t wake_tick = waiter->wake_tick;
    // Removed before the clock moves, or WakeSleepWaiters would also resume this thread while its
    // caller carries on from the true result. The tick is copied first because the erase
    // invalidates the iterator.
    sleep_waiters_.erase(waiter);
    if (system_ticks_ < wake_tick) {
        // Moves the clock exactly to the wake tick, with all that an advance brings: from 1000 to
        // 1500 it also resumes another thread due at 1200 and counts the audio frames that fall
        // due.
        AdvanceSystemTicks(wake_tick - system_ticks_);
    } else {
        // The clock has already reached the tick, so it stays put, but other sleepers that are due
        // are still resumed.
        WakeSleepWaiters();
    }
    return true;
}

NativeA32CtrHostServices::DspAudioFrameClock NativeA32CtrHostServices::DspAudioFrames() const {
    return {dsp_audio_running_, next_dsp_audio_frame_tick_, pending_dsp_audio_frames_};
}

// Replaces all three values together, without checking them or counting frames. Frames already due
// are added by the next AdvanceSystemTicks, provided the clock is running and the next tick is not
// zero.
void NativeA32CtrHostServices::SetDspAudioFrames(const DspAudioFrameClock& clock) {
    dsp_audio_running_ = clock.running;
    next_dsp_audio_frame_tick_ = clock.next_frame_tick;
    pending_dsp_audio_frames_ = clock.pending_frames;
}

}  // namespace TavroNativeGame
