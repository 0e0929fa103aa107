/*
 * Moves the guest clock from one VBlank tick to the next, feeds HID samples, audio frames and
 * VBlanks to the guest, and folds mixed samples into running statistics. The functions keep no
 * state of their own: the clock record and the statistics belong to the caller, and the guest's
 * progress is seen through `lastRunResult`, which `runGuest` renews. A refused HID write or VBlank
 * becomes an exception, while a refused audio signal just ends its loop.
 */
#include "tavro_native/session/tavro_native_a32_window_frame_refresh_services.h"

#include <algorithm>
#include <stdexcept>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroA32Window {

namespace {

using TavroNativeGame::NativeGuestClockDeadline;
using TavroNativeGame::ResolveNativeGuestClockDeadline;

// Looks through the reference on each call, so the answer can change after any `runGuest`; a value
// kept from before the wake loop would go stale.
bool AllThreadsExited(const NativeGuestRefreshServices& services) {
    return services.lastRunResult.status == TavroNativeGame::kRunExited;
}

// The 64-bit FNV prime; the PCM hash multiplies by it after each byte it mixes in.
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

}  // namespace

void ScheduleNextVblank(NativeGuestRefreshClock& clock) {
    // With 100 ticks a second, for example, three refreshes from remainder 0 would step 1, 2 and 2
    // ticks and carry 40, 20 and 0, so the fraction is never lost.
    const std::uint64_t carried = clock.vblankTickRemainder + TavroNativeGame::kCtrTicksPerSecond;
    clock.nextVblankTick += carried / kGuestRefreshesPerSecond;
    clock.vblankTickRemainder = carried % kGuestRefreshesPerSecond;
}

NativeGuestClockDeadline AdvanceNativeGuestClock(const NativeGuestRefreshServices& services,
                                                 NativeGuestRefreshClock& clock) {
    // The tick moves on by one refresh even when the clock is already late, so lateness does not
    // shift the schedule.
    ScheduleNextVblank(clock);
    auto& host = services.host;
    NativeGuestClockDeadline deadline = ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.nextVblankTick);
    if (deadline.ticks_past_deadline == 0) {
        bool past = false;
        if (!AllThreadsExited(services)) {
            // The next wake is asked for again after each run, since a woken thread may sleep
            // again before the VBlank. A wake exactly on the VBlank tick still belongs to this
            // refresh.
            for (auto wake = host.NextSleepWakeTick(); wake && *wake <= clock.nextVblankTick;
                 wake = host.NextSleepWakeTick()) {
                const std::uint64_t now = host.SystemTicks();
                // A wake at 500 with the clock at 480 advances 20 ticks; one at 470 advances none,
                // where the unsigned subtraction would wrap. The guest runs in both cases.
                host.AdvanceSystemTicks(*wake > now ? *wake - now : 0);
                services.runGuest();
                deadline = ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.nextVblankTick);
                // The guest run itself can carry the clock over the VBlank; this deadline is then
                // kept for the late count below.
                if (deadline.ticks_past_deadline != 0) {
                    past = true;
                    break;
                }
                if (AllThreadsExited(services)) break;
            }
        }
        if (!past) {
            // Measured again because the loop may have moved the clock. The returned deadline
            // keeps the distance found here, before the last advance closes it.
            deadline = ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.nextVblankTick);
            if (deadline.ticks_until_deadline != 0) host.AdvanceSystemTicks(deadline.ticks_until_deadline);
        }
    }
    if (deadline.ticks_past_deadline != 0) {
        ++clock.lateVblankDeadlines;
        clock.maxVblankOvershootTicks = std::max(clock.maxVblankOvershootTicks, deadline.ticks_past_deadline);
    }
    return deadline;
}

void AdvanceNativeGuestHid(const NativeGuestRefreshServices& services, const Quarrow::Input::HidState& input) {
    const TavroNativeGame::NativeA32CtrHidAdvanceResult result =
        services.host.AdvanceHidToCurrentTick(services.process.Memory(), input);
    if (result.status == TavroNativeGame::kHidAdvanceWriteFailed) {
        throw std::runtime_error("native HID sample could not be written to shared memory");
    }
    if (result.signalled && !AllThreadsExited(services)) services.runGuest();
}

std::uint32_t ServeNativeDspAudioFrames(const NativeGuestRefreshServices& services, std::uint32_t count,
                                        const std::function<void()>& mixFrame) {
    std::uint32_t mixed = 0;
    while (mixed < count) {
        mixFrame();
        // Counted before the signal, so a refused frame is included: with `count` 3 and the second
        // signal refused, the result is 2.
        ++mixed;
        if (!services.host.SignalDspAudioFrame()) break;
        services.runGuest();
    }
    return mixed;
}

TavroNativeGame::NativeA32CtrVBlankDelivery SignalNativeGuestVBlank(TavroNativeGame::NativeA32CtrHostServices& host,
                                                                    TavroNativeGame::NativeA32Memory& memory) {
    const TavroNativeGame::NativeA32CtrVBlankDelivery delivery = host.SignalVBlank(memory);
    if (delivery == TavroNativeGame::NativeA32CtrVBlankDelivery::kFailed) {
        throw std::runtime_error("native VBlank could not enter the GSP relay queue");
    }
    return delivery;
}

NativePcmStatistics AccumulatePcmStatistics(NativePcmStatistics statistics, std::span<const std::int16_t> samples) {
    for (const std::int16_t sample : samples) {
        const auto bits = static_cast<std::uint16_t>(sample);
        // Low byte first, then high byte, each xored in and multiplied, so the hash does not
        // depend on the host's byte order. Splitting the samples over several calls gives the same
        // hash as one call.
        statistics.pcmHash = ((statistics.pcmHash ^ (bits & 0xFFu)) * kFnvPrime ^ (bits >> 8)) * kFnvPrime;
        if (sample != 0) ++statistics.pcmNonzeroSamples;
        // Widened before negating, because the magnitude of -32768 is 32768, which a 16-bit sample
        // cannot hold.
        const std::int32_t magnitude = sample < 0 ? -static_cast<std::int32_t>(sample) : sample;
        statistics.pcmPeak = std::max(statistics.pcmPeak, magnitude);
    }
    statistics.pcmStereoFrames += samples.size() / 2;
    return statistics;
}

}  // namespace TavroA32Window
