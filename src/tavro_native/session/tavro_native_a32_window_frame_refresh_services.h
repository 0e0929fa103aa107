#pragma once

// The OS-service steps of a guest refresh that need nothing but the OS services and the guest
// process: the guest clock with its sleeping threads, the HID sample, the signals of the DSP audio
// frames and VBlank; and the statistics of the mixed samples. The session's refresh and the test
// driver of converted guest programs run these same steps.

#include <cstdint>
#include <functional>
#include <span>

#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/input/quarrow_hid_state.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/session/records/native_guest_refresh_clock.h"
#include "tavro_native/session/records/native_pcm_statistics.h"

namespace TavroNativeGame {
class NativeA32CtrHostServices;
class NativeA32Memory;
class NativeA32Process;
}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::uint64_t kGuestRefreshesPerSecond = 60;

// What the steps act on. `runGuest` runs the guest until it waits, stores the run's result where
// `lastRunResult` refers and throws for a faulted run; the steps read that result to learn whether
// every guest thread has exited.
struct NativeGuestRefreshServices {
    TavroNativeGame::NativeA32CtrHostServices& host;
    TavroNativeGame::NativeA32Process& process;
    const TavroNativeGame::NativeA32ProcessRunResult& lastRunResult;
    const std::function<void()>& runGuest;
};

// Moves the VBlank tick on by a sixtieth of the console's second, carrying the remainder, so that
// sixty refreshes advance exactly one second of ticks.
void ScheduleNextVblank(NativeGuestRefreshClock& clock);

// Schedules this refresh's VBlank, then, unless the clock is already past it, wakes each sleeping
// thread due by then at its own wake tick, in tick order, with a guest run after each, and moves
// the clock to the VBlank tick. The clock never moves backwards: a clock found past the tick is
// left alone and counted as a late deadline with its overshoot. Returns the final deadline.
TavroNativeGame::NativeGuestClockDeadline AdvanceNativeGuestClock(const NativeGuestRefreshServices& services,
                                                                  NativeGuestRefreshClock& clock);

// Writes the HID samples due by the current tick; runs the guest when that signalled events and a
// guest thread is left. Throws "native HID sample could not be written to shared memory".
void AdvanceNativeGuestHid(const NativeGuestRefreshServices& services, const Quarrow::Input::HidState& input);

// Serves `count` pending DSP audio frames in turn: `mixFrame` mixes one, then the frame is signalled
// and the guest runs, whether or not a thread is left. The first signal the services refuse ends the
// refresh's frames, leaving the rest unmixed. Returns the frames mixed.
std::uint32_t ServeNativeDspAudioFrames(const NativeGuestRefreshServices& services, std::uint32_t count,
                                        const std::function<void()>& mixFrame);

// Throws "native VBlank could not enter the GSP relay queue" when a registered queue refused it; a
// title that has not registered its queue yet only has the VBlank counted by the services.
TavroNativeGame::NativeA32CtrVBlankDelivery SignalNativeGuestVBlank(TavroNativeGame::NativeA32CtrHostServices& host,
                                                                    TavroNativeGame::NativeA32Memory& memory);

// The statistics after `samples` (interleaved stereo) are added to `statistics`.
NativePcmStatistics AccumulatePcmStatistics(NativePcmStatistics statistics, std::span<const std::int16_t> samples);

}  // namespace TavroA32Window
