/*
 * Turns the time between host polls into the seconds of input a poll stands for, holding time back
 * in the caller's `pending` until a poll consumes it.
 */
#include "tavro_native/input/quarrow_input_period.h"

#include <algorithm>
#include <cmath>

namespace Quarrow::Input {
namespace {

constexpr double kMaxPeriodSeconds = 0.25;
constexpr double kMinPeriodSeconds = 0.001;

}  // namespace

double ConsumeInputPeriod(double elapsed_seconds, bool consume, double& pending) {
    const double clamped = std::isfinite(elapsed_seconds) ? std::clamp(elapsed_seconds, 0.0, kMaxPeriodSeconds) : 0.0;
    const double gathered = std::min(pending + clamped, kMaxPeriodSeconds);
    if (consume) {
        // Pending 0.016 plus a frame of 0.017 returns 0.033 and leaves 0.
        pending = 0.0;
        return std::max(gathered, kMinPeriodSeconds);
    }
    pending = gathered;
    return std::max(clamped, kMinPeriodSeconds);
}

}  // namespace Quarrow::Input
