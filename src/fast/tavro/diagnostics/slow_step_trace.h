#pragma once

#include <string_view>

namespace Fast::Renderer3ds {

// Milliseconds above which a traced step is reported; negative turns tracing off, 0 reports every
// step. Tracing is not part of this build: always -1.
double SlowStepThresholdMilliseconds();

// A scoped wall-clock trace of named steps; inactive in this build, so it reads no clock.
class SlowStepTrace {
public:
    explicit SlowStepTrace(std::string_view scope);
    void Mark(std::string_view step);
};

}  // namespace Fast::Renderer3ds
