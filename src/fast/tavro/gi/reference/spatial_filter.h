#pragma once

#include <array>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/reference/temporal_accumulator.h"
#include "fast/tavro/gi/reference/temporal_frame.h"

namespace Fast::Renderer::DiffuseGi {

// One filtered pixel; the defaults stand for a pixel without a usable surface.
struct FilteredPixel {
    bool receiver = false;
    std::array<double, 3> illumination{};
    double accessibility = 1.0;
    double clampedAccessibility = 1.0;  // in [0, 1], as the output kernel stores it
    double varianceJ = 0.0;
    double varianceA = 0.0;
};

// The filter's input from an accumulated frame: the written pixels' surfaces and results, neutral
// values elsewhere.
FilterInput MakeFilterInput(const TemporalFrame& frame, const TemporalResult& result);

// `settings.levels` levels of the edge-stopping filter, N records in pixel order; empty when the input or
// settings are unusable. F64 runs in double precision, any other value in single precision.
std::vector<FilteredPixel> FilterImage(const FilterInput& input, const FilterSettings& settings, Precision precision);

// The filter in one precision on an input FilterImage has checked.
template <typename Real>
std::vector<FilteredPixel> FilterImageT(const FilterInput& input, const FilterSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi
