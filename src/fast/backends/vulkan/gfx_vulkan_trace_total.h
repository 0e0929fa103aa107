#pragma once

#include "fast/tavro/diagnostics/slow_step_trace.h"

namespace Fast {

// Marks a slow-step trace "total" however the traced call ends, by return or by exception.
class SlowStepTotalMark {
public:
    explicit SlowStepTotalMark(Renderer3ds::SlowStepTrace& trace) : trace_(trace) {}
    ~SlowStepTotalMark() { trace_.Mark("total"); }
    SlowStepTotalMark(const SlowStepTotalMark&) = delete;
    SlowStepTotalMark& operator=(const SlowStepTotalMark&) = delete;

private:
    Renderer3ds::SlowStepTrace& trace_;
};

}  // namespace Fast
