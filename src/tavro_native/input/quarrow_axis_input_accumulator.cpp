/*
 * Holds either the latest absolute position or the sum of relative motion since the last Consume,
 * with `relative_` telling which; a change of mode drops what the other mode left behind.
 */
#include "tavro_native/input/quarrow_axis_input_accumulator.h"

#include <algorithm>
#include <cstdint>

namespace Quarrow::Input {
namespace {

std::int16_t SaturatingAdd(std::int16_t a, std::int16_t b) {
    // Added in 32 bits, then pinned: 32000 + 1000 gives 32767 instead of wrapping negative.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(std::int32_t{a} + std::int32_t{b}, INT16_MIN, INT16_MAX));
}

}  // namespace

void AxisInputAccumulator::Observe(const AxisInputSample& sample) {
    if (!sample.relative) {
        x_ = sample.x;
        y_ = sample.y;
        relative_ = false;
        return;
    }
    if (!relative_) {
        x_ = 0;
        y_ = 0;
        relative_ = true;
    }
    x_ = SaturatingAdd(x_, sample.x);
    y_ = SaturatingAdd(y_, sample.y);
    if (sample.x != 0 || sample.y != 0) ++relative_samples_observed_;
}

AxisInputSample AxisInputAccumulator::Consume() {
    const AxisInputSample contents = Peek();
    if (relative_) {
        // Counts one per consumed sum, however many samples built it, and none when they cancelled
        // out.
        if (x_ != 0 || y_ != 0) ++relative_samples_consumed_;
        x_ = 0;
        y_ = 0;
    }
    return contents;
}

void AxisInputAccumulator::Reset() {
    x_ = 0;
    y_ = 0;
    relative_ = false;
}

}  // namespace Quarrow::Input
