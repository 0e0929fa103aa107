#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace Fast::Renderer3ds {

// Milliseconds above which a traced step is reported, from "CORVANE_SLOW_STEP_MS", read once per
// process at the first call: negative turns tracing off, 0 reports every step.
double SlowStepThresholdMilliseconds();

// The threshold a value of the variable gives: -1 when it is unset (null) or empty, otherwise the
// number the text begins with as atof reads it (0 when it begins with none).
double ParseSlowStepThreshold(const char* value);

// What a trace reads and where it reports. The process context has the variable's threshold, the
// steady clock and standard error; tests bring their own clock and file.
struct SlowStepTraceContext {
    double threshold = -1.0;
    std::int64_t (*now)() = nullptr;  // nanoseconds of a monotonic clock
    std::FILE* out = nullptr;
};

// The context every trace built from a scope name alone uses.
const SlowStepTraceContext& ProcessSlowStepTraceContext();

// A wall-clock trace of named steps on its creator's stack: each mark measures the time since the
// previous mark (or the construction) and prints one line when it is above the threshold. Off, it
// reads no clock.
class SlowStepTrace {
public:
    // The scope refers to the caller's text (a literal); it is not copied.
    explicit SlowStepTrace(std::string_view scope) : SlowStepTrace(scope, ProcessSlowStepTraceContext()) {}
    SlowStepTrace(std::string_view scope, const SlowStepTraceContext& context)
        : scope_(scope), enabled_(context.threshold >= 0.0), context_(&context) {
        if (enabled_) last_ = context.now();
    }

    void Mark(std::string_view step) {
        if (enabled_) MarkEnabled(step);
    }

private:
    void MarkEnabled(std::string_view step);

    std::string_view scope_;
    bool enabled_ = false;
    std::int64_t last_ = 0;  // nanoseconds; 0 when off
    const SlowStepTraceContext* context_;
};

}  // namespace Fast::Renderer3ds
