/*
 * Runs the per-pixel gather over the whole viewport, in double or in float. The public overloads
 * only choose the precision and whether acceleration data is used; GatherImageIn then validates,
 * prepares the geometry, sizes the outputs and spreads the rows over workers. Results are stored
 * row by row.
 */
#include <type_traits>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_validation.h"
#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/reference/pixel_gather_rule.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// The viewport gather in either precision; empty (and no records) when the data fails validation.
template <typename Real>
std::vector<PixelGather> GatherImageIn(const GatherInput& input, const GatherSettings& settings,
                                       const GatherAcceleration& acceleration) {
    std::vector<PixelGather> out;
    // Cleared before the first check, so a rejected call cannot leave records of an earlier gather
    // behind.
    if (acceleration.records != nullptr) acceleration.records->clear();
    if (*ValidateGatherInput(input) != '\0') return out;
    // Geometry is prepared only from input that passed validation, and GatherFits needs it for the
    // second check.
    const PreparedGeometry geometry =
        std::is_same_v<Real, float> ? PrepareGeometryF32(input) : PrepareGeometry(input);
    if (!GatherFits(input, geometry, settings, acceleration)) return out;
    const std::uint32_t width = input.viewportWidth, height = input.viewportHeight;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // Both outputs get their full size before the workers start. Nothing reallocates during the
    // loop, so the raw records pointer stays valid and each pixel writes to its own slot.
    out.assign(pixels, PixelGather{});
    GuideSample* records = nullptr;
    if (acceleration.records != nullptr) {
        acceleration.records->assign(pixels * settings.sections, GuideSample{});
        records = acceleration.records->data();
    }
    const GatherView view{input, geometry, acceleration.hierarchy};
    // One scratch per worker, picked by worker number and reused from pixel to pixel, so the
    // buffers need no lock.
    std::vector<GatherScratch<Real>> scratch(WorkerCount(settings.threads));
    ParallelRows(height, settings.threads, [&](std::uint32_t worker, std::uint32_t y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t i = static_cast<std::uint64_t>(y) * width + x;
            // Each pixel owns settings.sections consecutive records. With width 4 and 3 sections,
            // pixel (1, 2) has i = 9 and owns records 27 to 29.
            GuideSample* own = records != nullptr ? records + i * settings.sections : nullptr;
            out[i] = GatherPixelIn<Real>(view, x, y, settings, acceleration, own, scratch[worker]);
        }
    });
    return out;
}

}  // namespace

std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings) {
    return GatherImageIn<double>(input, settings, GatherAcceleration{});
}

std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings,
                                     const GatherAcceleration& acceleration) {
    return GatherImageIn<double>(input, settings, acceleration);
}

std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings) {
    return GatherImageIn<float>(input, settings, GatherAcceleration{});
}

std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings,
                                        const GatherAcceleration& acceleration) {
    return GatherImageIn<float>(input, settings, acceleration);
}

}  // namespace Fast::Renderer::DiffuseGi
