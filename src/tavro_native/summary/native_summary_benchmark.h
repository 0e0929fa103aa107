#pragma once

// The run summary's "benchmark_window" section: the frames measured after preparation and the
// warm-up, their pre-backend CPU time, the frame-time distribution, the per-thread CPU ledger and
// the options that shape a benchmark.

#include <nlohmann/json_fwd.hpp>

namespace Fast::Renderer {
struct FrameTimeDistribution;
}  // namespace Fast::Renderer

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;
struct SummaryPreparation;

// The upper edge in milliseconds of the 1/8 ms bucket that holds quantile `quantile` of a
// distribution with samples, capped at its largest sample; the largest sample when the quantile
// lies in the overflow bucket. The rank is ceil(samples x quantile) in double precision.
double FrameTimeQuantileUpperBound(const Fast::Renderer::FrameTimeDistribution& distribution, double quantile);

// 14 keys; the settings snapshot and the window length come from the preparation.
nlohmann::json BuildSummaryBenchmarkWindow(const NativeA32WindowSummaryInputs& inputs,
                                           const SummaryPreparation& preparation);

}  // namespace TavroA32Window
