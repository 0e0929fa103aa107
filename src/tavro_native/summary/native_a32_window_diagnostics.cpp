/*
 * Gathers run statistics one observation at a time into public fields that the summary reads
 * later. The audio observer compares the queue depth before and after a submission with the amount
 * requested, and times the distance from the previous submission. The input observer reads five
 * guest words and notes when the set differs from the last complete reading. Event lists stop
 * growing at their limits, while counters and extremes carry on.
 */
#include "tavro_native/summary/native_a32_window_diagnostics.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroA32Window {

std::int64_t NativeDiagnosticsSteadyClock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NativeAudioOutputDiagnostics::Observe(std::uint32_t hostFrame, std::int32_t bufferedBefore,
                                           std::int32_t bufferedAfter, std::uint64_t requested,
                                           std::int32_t desiredBuffered) {
    const std::int64_t now = clock_();
    // The first call has no predecessor and so yields no gap. The maximum is updated even when the
    // gap is below the event threshold or the list is full.
    if (previousSubmitHeld) {
        const double gap = static_cast<double>(now - previousSubmitNanoseconds) / 1000000000.0;
        maximumSubmitGapSeconds = std::max(gap, maximumSubmitGapSeconds);
        if (gap >= kAudioSubmitGapEventSeconds && submitGapEvents.size() < kAudioSubmitGapEventLimit) {
            submitGapEvents.push_back({hostFrame, gap, bufferedBefore});
        }
    }
    previousSubmitNanoseconds = now;
    previousSubmitHeld = true;

    ++submitCalls;
    requestedFrames += requested;

    if (observed) {
        minimumBufferedBefore = std::min(bufferedBefore, minimumBufferedBefore);
        maximumBufferedBefore = std::max(maximumBufferedBefore, bufferedBefore);
        minimumBufferedAfter = std::min(bufferedAfter, minimumBufferedAfter);
        maximumBufferedAfter = std::max(maximumBufferedAfter, bufferedAfter);
    } else {
        // Seeding from the first call keeps the zero defaults out of the extremes; a minimum could
        // otherwise never rise above 0.
        minimumBufferedBefore = maximumBufferedBefore = bufferedBefore;
        minimumBufferedAfter = maximumBufferedAfter = bufferedAfter;
        observed = true;
    }

    // A call that itself fills the queue to its target is not a starvation.
    const bool primedBefore = primed;
    if (bufferedAfter >= desiredBuffered) primed = true;
    // An empty queue counts only if an earlier call reached the target, which leaves out the
    // initial fill.
    if (bufferedBefore == 0 && primedBefore) {
        ++starvationObservations;
        if (starvationEvents.size() < kAudioStarvationEventLimit) {
            starvationEvents.push_back({hostFrame, bufferedAfter, requested});
        }
    }

    // In 64 bits: a negative depth from a player must not overflow the difference.
    const std::int64_t growth = std::int64_t{bufferedAfter} - std::min(std::int64_t{bufferedBefore}, std::int64_t{bufferedAfter});
    // Growth is never negative here, so the cast keeps its value. With 500 before, 1200 after and
    // 1000 requested, growth is 700 and the shortfall rises by 300; a queue that shrank has growth
    // 0.
    const auto grown = static_cast<std::uint64_t>(growth);
    if (requested > grown) {
        ++shortGrowthSubmissions;
        estimatedShortfallFrames += requested - grown;
    }
}

void NativeInputConsumerDiagnostics::Observe(TavroNativeGame::NativeA32Memory& memory, std::uint32_t frame) {
    static constexpr std::array<std::uint32_t, 5> kAddresses = {
        kInputConsumerHeldAddress, kInputConsumerPressedAddress, kInputConsumerReleasedAddress,
        kInputConsumerRawCurrentAddress, kInputConsumerRawPreviousAddress};
    std::array<std::uint32_t, 5> words{};
    for (std::size_t i = 0; i < kAddresses.size(); ++i) {
        // Words land in a local array first, so a failure part-way leaves the last values
        // untouched.
        if (!memory.Read32(kAddresses[i], &words[i])) {
            ++readFailures;
            return;
        }
    }
    const auto [held, pressed, released, rawCurrent, rawPrevious] = words;
    ++samples;
    if (held != 0) ++heldFrames;
    if (pressed != 0) ++pressedFrames;
    if (released != 0) ++releasedFrames;
    // The first complete sample counts as a change because `valid` is still false.
    const bool changed = !valid || held != lastHeld || pressed != lastPressed || released != lastReleased ||
                         rawCurrent != lastRawCurrent || rawPrevious != lastRawPrevious;
    if (changed && transitions.size() < kInputConsumerChangeLimit) {
        transitions.push_back({frame, held, pressed, released, rawCurrent, rawPrevious});
    }
    lastHeld = held;
    lastPressed = pressed;
    lastReleased = released;
    lastRawCurrent = rawCurrent;
    lastRawPrevious = rawPrevious;
    valid = true;
}

}  // namespace TavroA32Window
