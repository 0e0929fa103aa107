// The guest tick clock: explicit advances, sleeping threads and the DSP audio-frame count.

#include <algorithm>
#include <limits>

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {

void NativeA32CtrHostServices::AdvanceSystemTicks(std::uint64_t delta) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    system_ticks_ = delta > max - system_ticks_ ? max : system_ticks_ + delta;
    WakeSleepWaiters();
    if (dsp_audio_running_ && next_dsp_audio_frame_tick_ != 0 && system_ticks_ >= next_dsp_audio_frame_tick_) {
        const std::uint64_t periods = (system_ticks_ - next_dsp_audio_frame_tick_) / kCtrDspAudioFramePeriod;
        const std::uint64_t frames = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(pending_dsp_audio_frames_) + periods + 1, 0xFFFFFFFFu);
        pending_dsp_audio_frames_ = static_cast<std::uint32_t>(frames);
        // The last due frame lies at or before the clock; the next one saturates at the clock's end.
        const std::uint64_t last_due = next_dsp_audio_frame_tick_ + periods * kCtrDspAudioFramePeriod;
        next_dsp_audio_frame_tick_ =
            last_due > max - kCtrDspAudioFramePeriod ? max : last_due + kCtrDspAudioFramePeriod;
    }
}

void NativeA32CtrHostServices::WakeSleepWaiters() {
    // Take the due waiters out first: a resume must not see the list half rewritten.
    std::vector<NativeA32CtrSleepWaiter> due;
    std::erase_if(sleep_waiters_, [&](const NativeA32CtrSleepWaiter& waiter) {
        if (waiter.wake_tick > system_ticks_) {
            return false;
        }
        due.push_back(waiter);
        return true;
    });
    for (const NativeA32CtrSleepWaiter& waiter : due) {
        ResumeGuestThread(waiter.process, waiter.thread_id, std::nullopt, std::nullopt);
    }
}

std::optional<std::uint64_t> NativeA32CtrHostServices::NextSleepWakeTick() const {
    std::optional<std::uint64_t> next;
    for (const NativeA32CtrSleepWaiter& waiter : sleep_waiters_) {
        if (!next.has_value() || waiter.wake_tick < *next) {
            next = waiter.wake_tick;
        }
    }
    return next;
}

void NativeA32CtrHostServices::RemoveSleepWaiters(const NativeA32Process* process, std::uint32_t thread) {
    std::erase_if(sleep_waiters_,
                  [&](const NativeA32CtrSleepWaiter& w) { return w.process == process && w.thread_id == thread; });
}

}  // namespace TavroNativeGame
