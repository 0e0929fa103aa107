/*
 * Tallies the projections and view matrices seen in a frame, merging nearly equal ones, and hands
 * back the one seen most often. Both accumulators run on the same two templates: Observe filters
 * out non-finite input and then counts the sample, and Resolve picks the highest count. The
 * entries belong to the frame of the last counted sample, so a query for a different frame finds
 * nothing.
 */
#include "fast/tavro/effects/camera/sample_accumulators.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

namespace {

constexpr float kRelativeTolerance = 1e-4f;

bool Matches(float recorded, float sample) {
    // Relative above magnitude 1, absolute below it: a recorded 200 accepts a difference of about
    // 0.02, a recorded 0.5 one of about 0.0001.
    return std::fabs(recorded - sample) <= kRelativeTolerance * std::max(std::fabs(recorded), 1.0f);
}

bool Matches(const SampleProjection& recorded, const SampleProjection& sample) {
    return Matches(recorded.x_scale, sample.x_scale) && Matches(recorded.y_scale, sample.y_scale);
}

bool Matches(const std::array<float, 16>& recorded, const std::array<float, 16>& sample) {
    for (std::size_t j = 0; j < recorded.size(); ++j) {
        if (!Matches(recorded[j], sample[j])) {
            return false;
        }
    }
    return true;
}

template <typename Accumulator, typename Sample>
void ObserveSample(Accumulator& accumulator, std::uint64_t frame, const Sample& sample, Sample Accumulator::Entry::*field) {
    if (frame != accumulator.frame_id) {
        accumulator.frame_id = frame;
        accumulator.entry_count = 0;
    }
    for (std::uint32_t i = 0; i < accumulator.entry_count; ++i) {
        // The entry keeps its first value, so the reference for later matches does not drift.
        if (Matches(accumulator.entries[i].*field, sample)) {
            ++accumulator.entries[i].count;
            return;
        }
    }
    if (accumulator.entry_count < accumulator.entries.size()) {
        accumulator.entries[accumulator.entry_count++] = {sample, 1};
    }
}

template <typename Accumulator>
const typename Accumulator::Entry* MostFrequent(const Accumulator& accumulator, std::uint64_t frame) {
    // The count check covers frame 0 before any sample, which equals the initial frame_id.
    if (frame != accumulator.frame_id || accumulator.entry_count == 0) {
        return nullptr;
    }
    const typename Accumulator::Entry* best = &accumulator.entries[0];
    for (std::uint32_t i = 1; i < accumulator.entry_count; ++i) {
        if (accumulator.entries[i].count > best->count) {
            best = &accumulator.entries[i];
        }
    }
    return best;
}

}  // namespace

void SampleProjectionAccumulator::Observe(std::uint64_t frame, const SampleProjection& projection) {
    // A NaN matches nothing, not even itself, and would use up a slot each time; a recorded
    // infinity has an infinite tolerance and would match any finite value.
    if (!std::isfinite(projection.x_scale) || !std::isfinite(projection.y_scale)) {
        return;
    }
    ObserveSample(*this, frame, projection, &Entry::projection);
}

std::optional<SampleProjection> SampleProjectionAccumulator::Resolve(std::uint64_t frame) const {
    const Entry* best = MostFrequent(*this, frame);
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->projection;
}

void SampleViewAccumulator::Observe(std::uint64_t frame, const std::array<float, 16>& view) {
    if (!std::all_of(view.begin(), view.end(), [](float value) { return std::isfinite(value); })) {
        return;
    }
    ObserveSample(*this, frame, view, &Entry::view);
}

std::optional<std::array<float, 16>> SampleViewAccumulator::Resolve(std::uint64_t frame) const {
    const Entry* best = MostFrequent(*this, frame);
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->view;
}

std::uint32_t SampleViewAccumulator::DistinctViews(std::uint64_t frame) const {
    // Stops at four, the capacity of entries, however many distinct views the frame had.
    return frame == frame_id ? entry_count : 0;
}

}  // namespace Fast::Tavro
