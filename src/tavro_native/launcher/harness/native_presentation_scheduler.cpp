/*
 * Accumulates elapsed host time in two phases, one counted in 60 Hz guest refreshes and one in
 * visual samples, and spends the whole units of each on every advance. The guest phase decides how
 * many refreshes run now, and the catch-up policy decides whether the rest is kept or dropped. The
 * visual phase supplies the interpolation factor, which is forced to 1 when refreshes are dropped.
 * Capture and restore carry the phases and the started flag, but not the statistics.
 */
#include "tavro_native/launcher/harness/native_presentation_scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace TavroNativeGame {
namespace {

constexpr double kGuestRefreshHz = 60.0;
constexpr std::uint32_t kMaximumBatch = 8;
constexpr double kMaximumDeferred = 8.0;
constexpr double kWholeTolerance = 1e-9;

// Sums of rounded fractions can end just short of a whole number, so 0.9999999995 counts as 1.
// Subtracting that 1 leaves a tiny negative phase, which is why the callers clamp afterwards.
double WholePart(double phase) { return std::floor(phase + kWholeTolerance); }

// Counts reported as u32; a phase grown from a huge elapsed time saturates instead of wrapping.
std::uint32_t ReportedCount(double count) {
    constexpr double kLimit = std::numeric_limits<std::uint32_t>::max();
    return count >= kLimit ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(count);
}

// A finite elapsed time can still overflow the product; the largest finite value drops the same.
double PhaseGain(double rate, double elapsed_seconds) {
    return std::min(rate * elapsed_seconds, std::numeric_limits<double>::max());
}

}  // namespace

NativePresentationScheduler::NativePresentationScheduler(std::uint32_t visual_sample_rate_hz,
                                                         NativeSimulationCatchUpPolicy policy,
                                                         std::uint32_t max_guest_refresh_batch)
    : guest_refresh_batch_limit_(std::clamp<std::uint32_t>(max_guest_refresh_batch, 1, kMaximumBatch)),
      visual_sample_rate_hz_(visual_sample_rate_hz),
      catch_up_policy_(policy) {
    if (visual_sample_rate_hz == 0) throw std::invalid_argument("visual sample rate must be positive");
}

NativePresentationAdvance NativePresentationScheduler::Advance(double elapsed_seconds) {
    if (!std::isfinite(elapsed_seconds) || elapsed_seconds < 0.0) {
        throw std::invalid_argument("presentation elapsed time must be finite and non-negative");
    }
    // Counted after the check, so a rejected call leaves the statistics alone.
    ++stats_.presentation_frames;

    NativePresentationAdvance advance;
    if (!started_) {
        // The first host frame runs one refresh at once, whatever time has passed before it.
        started_ = true;
        advance.guest_refreshes = 1;
        advance.interpolation_alpha = 1.0;
        ++stats_.guest_refreshes_scheduled;
        stats_.maximum_guest_refresh_batch = std::max<std::uint32_t>(stats_.maximum_guest_refresh_batch, 1);
        // The elapsed time is not added to the phases. Both are still zero here, so the next
        // advance measures from this frame.
        return advance;
    }

    guest_refresh_phase_ += PhaseGain(kGuestRefreshHz, elapsed_seconds);
    visual_phase_ += PhaseGain(visual_sample_rate_hz_, elapsed_seconds);

    const double due = WholePart(guest_refresh_phase_);
    // With a batch limit of 4 and 0.25 s elapsed from a zero phase, 15 refreshes are due and 4
    // run. Dropping discards the other 11; deferring keeps 8 of them and discards 3.
    if (due >= 1.0) {
        const double run = std::min(due, static_cast<double>(guest_refresh_batch_limit_));
        advance.guest_refreshes = static_cast<std::uint32_t>(run);
        if (catch_up_policy_ == NativeSimulationCatchUpPolicy::DeferBacklog) {
            guest_refresh_phase_ -= run;
            double owed = WholePart(guest_refresh_phase_);
            // Without this cap, a host that stays too slow would build up a backlog without end.
            if (owed > kMaximumDeferred) {
                const double excess = owed - kMaximumDeferred;
                advance.dropped_guest_refreshes = ReportedCount(excess);
                guest_refresh_phase_ -= excess;
                owed = WholePart(guest_refresh_phase_);
            }
            advance.deferred_guest_refreshes = ReportedCount(std::max(owed, 0.0));
        } else {
            // Takes off all due refreshes, including those that do not run, and keeps just the
            // fraction.
            guest_refresh_phase_ -= due;
            advance.dropped_guest_refreshes = ReportedCount(due - run);
        }
        guest_refresh_phase_ = std::max(guest_refresh_phase_, 0.0);
    }

    const double whole_samples = WholePart(visual_phase_);
    // At 120 samples a second, an advance of 1/240 s from zero gives a factor of 0.5. Once a whole
    // sample is reached the factor is 1 and the fraction starts the next one.
    if (whole_samples >= 1.0) {
        visual_phase_ = std::clamp(visual_phase_ - whole_samples, 0.0, 1.0);
        advance.interpolation_alpha = 1.0;
    } else {
        advance.interpolation_alpha = visual_phase_;
    }
    if (advance.dropped_guest_refreshes != 0) {
        // Dropped refreshes skip ahead: present the newest frame as it is.
        visual_phase_ = 0.0;
        advance.interpolation_alpha = 1.0;
    }

    advance.guest_refresh_phase = guest_refresh_phase_;
    advance.visual_phase = visual_phase_;
    stats_.guest_refreshes_scheduled += advance.guest_refreshes;
    // Adds the backlog seen at each advance, so one refresh that waits through three advances
    // counts three times.
    stats_.deferred_guest_refresh_observations += advance.deferred_guest_refreshes;
    stats_.guest_refreshes_dropped += advance.dropped_guest_refreshes;
    if (advance.guest_refreshes >= 2) ++stats_.batched_presentation_frames;
    stats_.maximum_guest_refresh_batch = std::max(stats_.maximum_guest_refresh_batch, advance.guest_refreshes);
    stats_.maximum_deferred_guest_refreshes =
        std::max(stats_.maximum_deferred_guest_refreshes, advance.deferred_guest_refreshes);
    return advance;
}

// The next advance is again a first frame: one refresh, whatever time it is given.
void NativePresentationScheduler::Reset() {
    guest_refresh_phase_ = 0.0;
    visual_phase_ = 0.0;
    started_ = false;
}

NativePresentationSchedulerState NativePresentationScheduler::CaptureState() const {
    return {guest_refresh_phase_, visual_phase_, started_};
}

bool NativePresentationScheduler::Restore(const NativePresentationSchedulerState& state, std::string* error) {
    const double guest = state.guest_refresh_phase;
    const double visual = state.visual_phase;
    // At most 8 deferred refreshes plus a fraction stay below 9, and the visual phase ends at 1 or
    // less. Before the first advance both phases must be zero.
    const bool valid = std::isfinite(guest) && std::isfinite(visual) && guest >= 0.0 && guest < 9.000000001 &&
                       visual >= 0.0 && visual < 1.000000001 && (state.started || (guest == 0.0 && visual == 0.0));
    if (!valid) {
        if (error) *error = "native presentation scheduler state is invalid";
        return false;
    }
    guest_refresh_phase_ = guest;
    // The check lets through a value slightly above 1, which must not become an interpolation
    // factor.
    visual_phase_ = std::min(visual, 1.0);
    started_ = state.started;
    if (error) error->clear();
    return true;
}

}  // namespace TavroNativeGame
