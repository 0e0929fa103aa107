#pragma once

// Carries the C-stick from host polls to the guest: absolute samples replace, relative mouse-camera
// samples add up until consumed.

#include <cstdint>

namespace Quarrow::Input {

struct AxisInputSample {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool relative = false;

    friend bool operator==(const AxisInputSample&, const AxisInputSample&) = default;
};

class AxisInputAccumulator {
public:
    void Observe(const AxisInputSample& sample);
    // The contents; relative motion is cleared (the relative flag stays).
    AxisInputSample Consume();
    AxisInputSample Peek() const { return {x_, y_, relative_}; }
    // Clears the contents; the counters stay.
    void Reset();
    std::uint64_t RelativeSamplesObserved() const { return relative_samples_observed_; }
    std::uint64_t RelativeSamplesConsumed() const { return relative_samples_consumed_; }

private:
    std::int16_t x_ = 0;
    std::int16_t y_ = 0;
    bool relative_ = false;
    std::uint64_t relative_samples_observed_ = 0;
    std::uint64_t relative_samples_consumed_ = 0;
};

}  // namespace Quarrow::Input
