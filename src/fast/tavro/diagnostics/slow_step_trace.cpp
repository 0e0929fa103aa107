#include "fast/tavro/diagnostics/slow_step_trace.h"

namespace Fast::Renderer3ds {

double SlowStepThresholdMilliseconds() { return -1.0; }

SlowStepTrace::SlowStepTrace(std::string_view) {}

void SlowStepTrace::Mark(std::string_view) {}

}  // namespace Fast::Renderer3ds
