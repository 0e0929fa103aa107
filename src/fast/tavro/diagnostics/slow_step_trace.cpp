/*
 * Measures the time between marks on one stack and prints the steps that took longer than the
 * threshold. The process context is built once and handed out by reference, because each trace
 * keeps a pointer to it.
 */
#include "fast/tavro/diagnostics/slow_step_trace.h"

#include <chrono>
#include <climits>
#include <cstdlib>

namespace Fast::Renderer3ds {
namespace {

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The "%.*s" format takes its length as an int, and a string_view need not end in a null, so the
// size is clamped and passed along.
int PrintLength(std::string_view text) {
    return text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

}  // namespace

double ParseSlowStepThreshold(const char* value) {
    if (value == nullptr || value[0] == '\0') return -1.0;
    return std::strtod(value, nullptr);
}

double SlowStepThresholdMilliseconds() {
    static const double threshold = ParseSlowStepThreshold(std::getenv("CORVANE_SLOW_STEP_MS"));
    return threshold;
}

const SlowStepTraceContext& ProcessSlowStepTraceContext() {
    static const SlowStepTraceContext context{SlowStepThresholdMilliseconds(), &SteadyNanoseconds, stderr};
    return context;
}

// A step exactly at the threshold is not printed: with 2, a step of 2000000 ns stays silent and
// one of 3400000 ns prints ms=3.4.
void SlowStepTrace::MarkEnabled(std::string_view step) {
    const double elapsed = static_cast<double>(context_->now() - last_) / 1000000.0;
    if (elapsed > context_->threshold) {
        std::fprintf(context_->out, "CORVANE_SLOW_STEP scope=%.*s step=%.*s ms=%.1f\n", PrintLength(scope_),
                     scope_.data(), PrintLength(step), step.data(), elapsed);
    }
    // Read after the print, so the time spent printing is charged to no step.
    last_ = context_->now();
}

}  // namespace Fast::Renderer3ds
