#pragma once

// Statistics the run summary gathers while the run goes: the host audio output of each guest
// refresh that played audio and the guest's input consumers of each host frame. Both run on the
// main thread without a lock; the summary reads them once after the frame loop has ended.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TavroNativeGame {
class NativeA32Memory;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// Steady-clock nanoseconds; the collector takes one reading per call.
using NativeDiagnosticsClock = std::int64_t (*)();
std::int64_t NativeDiagnosticsSteadyClock();

struct NativeAudioSubmitGapEvent {
    std::uint32_t hostFrame = 0;
    double gapSeconds = 0.0;
    std::int32_t bufferedBefore = 0;
};

struct NativeAudioStarvationEvent {
    std::uint32_t hostFrame = 0;
    std::int32_t bufferedAfter = 0;
    std::uint64_t requestedFrames = 0;
};

inline constexpr double kAudioSubmitGapEventSeconds = 0.05;
inline constexpr std::size_t kAudioSubmitGapEventLimit = 64;
// A stalled device starves every refresh; the list keeps the first ones, the count goes on.
inline constexpr std::size_t kAudioStarvationEventLimit = 4096;

class NativeAudioOutputDiagnostics {
public:
    explicit NativeAudioOutputDiagnostics(NativeDiagnosticsClock clock = &NativeDiagnosticsSteadyClock)
        : clock_(clock) {}

    // One guest refresh's hand-over: queue depths in player frames around `Play`, `requestedFrames` in
    // stereo frames handed over, `desiredBuffered` the player's target depth.
    void Observe(std::uint32_t hostFrame, std::int32_t bufferedBefore, std::int32_t bufferedAfter,
                 std::uint64_t requestedFrames, std::int32_t desiredBuffered);

    bool observed = false;  // until set, the minimum and maximum fields hold no data
    bool previousSubmitHeld = false;
    bool primed = false;  // a call once left the queue at or above the target
    std::int64_t previousSubmitNanoseconds = 0;
    double maximumSubmitGapSeconds = 0.0;
    std::uint64_t submitCalls = 0;
    std::uint64_t requestedFrames = 0;
    std::uint64_t shortGrowthSubmissions = 0;
    std::uint64_t estimatedShortfallFrames = 0;
    std::uint64_t starvationObservations = 0;
    std::int32_t minimumBufferedBefore = 0;
    std::int32_t maximumBufferedBefore = 0;
    std::int32_t minimumBufferedAfter = 0;
    std::int32_t maximumBufferedAfter = 0;
    // In call order; the summary takes both out.
    std::vector<NativeAudioStarvationEvent> starvationEvents;
    std::vector<NativeAudioSubmitGapEvent> submitGapEvents;

private:
    NativeDiagnosticsClock clock_;
};

struct NativeInputConsumerChange {
    std::uint32_t hostFrame = 0;  // completed guest refreshes at the observation
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::uint32_t released = 0;
    std::uint32_t rawCurrent = 0;
    std::uint32_t rawPrevious = 0;
};

inline constexpr std::uint32_t kInputConsumerHeldAddress = 0x5655A0;
inline constexpr std::uint32_t kInputConsumerPressedAddress = 0x5655A4;
inline constexpr std::uint32_t kInputConsumerReleasedAddress = 0x5655A8;
inline constexpr std::uint32_t kInputConsumerRawCurrentAddress = 0x565660;
inline constexpr std::uint32_t kInputConsumerRawPreviousAddress = 0x565664;
inline constexpr std::size_t kInputConsumerChangeLimit = 64;

class NativeInputConsumerDiagnostics {
public:
    // Reads the title's five pad-consumer words; `frame` is the completed guest-refresh count. A word
    // that cannot be read abandons the observation with only `readFailures` counted.
    void Observe(TavroNativeGame::NativeA32Memory& memory, std::uint32_t frame);

    std::uint64_t samples = 0;
    std::uint64_t readFailures = 0;
    std::uint64_t heldFrames = 0;
    std::uint64_t pressedFrames = 0;
    std::uint64_t releasedFrames = 0;
    std::uint32_t lastHeld = 0;
    std::uint32_t lastPressed = 0;
    std::uint32_t lastReleased = 0;
    std::uint32_t lastRawCurrent = 0;
    std::uint32_t lastRawPrevious = 0;
    bool valid = false;
    // The first changes in observation order; past the limit a change is not kept anywhere.
    std::vector<NativeInputConsumerChange> transitions;
};

}  // namespace TavroA32Window
