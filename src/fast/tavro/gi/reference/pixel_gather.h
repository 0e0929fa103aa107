#pragma once

#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"
#include "fast/tavro/gi/diffuse_gi_gather_counters.h"
#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace Fast::Renderer::DiffuseGi {

// The gather of one receiver pixel. The default record stands for every pixel that is not gathered.
struct PixelGather {
    std::uint8_t valid = 0;
    Rgb irradiance;                     // mean over the sections of sum x inverse angle density
    double accessibility = 1.0;         // not clamped
    double clampedAccessibility = 1.0;  // in [0, 1]
    double confidence = 0.0;            // valid / scheduled candidates, 0 when none was scheduled
    std::uint64_t occupiedSectors = 0;  // 0 in the continuous form
    GatherCounters counters;
};

// Double precision without acceleration or records.
PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings);
// With the acceleration; a given `records` list is resized to `sections` cleared records of this pixel.
PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings, const GatherAcceleration& acceleration);

// The viewport's records, index y * viewportWidth + x, rows spread over `threads` workers. A given
// `records` list is resized to width * height * sections records, pixel (x, y) owning those from
// (y * width + x) * sections on.
std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings);
std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings,
                                     const GatherAcceleration& acceleration);
// The same in single precision (always the centre rule), widened into the same records.
std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings);
std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings,
                                        const GatherAcceleration& acceleration);

// Empty when the acceleration fits the input and settings, else the first failing check's message.
const char* ValidateGatherAcceleration(const GatherInput& input, const GatherSettings& settings,
                                       const GatherAcceleration& acceleration);

}  // namespace Fast::Renderer::DiffuseGi
