/*
 * Prepares the projection and the dispatch size for a compute pass that traces contact shadows
 * along a light's direction. The matrix built first projects that direction to the screen, where
 * the light becomes either a point that rays run from or a set of parallel rays. The screen is
 * then covered with groups of 64 pixels counted from there. Unusable input yields a
 * default-constructed result.
 */
#include "fast/pica/contact_shadow_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "fast/directional_shadow_matrix.h"

namespace Fast::Tavro {

namespace {

constexpr double kGroupPixels = 64.0;
constexpr std::int64_t kMaxGroups = 4096;
constexpr float kParallelW = 1e-6f;

}  // namespace

// The fields ahead of groupCount are the push constants, so one added there without updating the
// size fails to compile.
static_assert(offsetof(ContactShadowDispatch, groupCount) == kContactShadowPushConstantBytes);

ContactShadowProjection BuildContactShadowProjection(const std::array<float, 16>& combinedInverse,
                                                     const std::array<float, 16>& partialInverse) {
    ContactShadowProjection result;
    ShadowMatrix combined{};
    if (!InvertDirectionalShadowMatrix(combinedInverse, combined)) return result;
    ShadowMatrix c = MultiplyDirectionalShadowMatrices(combined, partialInverse);
    // Elements 2, 6, 10 and 14 are left out because they are overwritten below.
    for (const std::size_t i : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15}) {
        if (!std::isfinite(c[i])) return result;
    }
    // These three produce w for a direction; if all are zero, w is zero for every light and there
    // is no perspective to use.
    if (std::fabs(c[3]) + std::fabs(c[7]) + std::fabs(c[11]) == 0.0f) return result;
    c[2] = c[6] = c[10] = 0.0f;
    c[14] = 1.0f;
    result.matrix = c;
    result.valid = true;
    return result;
}

// Halves round up, so 1281 becomes 641 and the odd last column is still covered.
std::array<std::uint32_t, 2> ContactShadowExtent(std::uint32_t width, std::uint32_t height, bool halfResolution) {
    if (!halfResolution) return {width, height};
    // (n + 1) / 2 without wrapping at the largest n.
    return {width / 2 + width % 2, height / 2 + height % 2};
}

ContactShadowDispatch ResolveContactShadowDispatch(const std::array<float, 16>& m,
                                                   const std::array<float, 3>& d, std::uint32_t width,
                                                   std::uint32_t height, const DirectionalShadowContactShadows& settings,
                                                   std::uint64_t frameCounter) {
    const ContactShadowDispatch invalid;
    if (width == 0 || height == 0) return invalid;
    std::array<float, 4> c{};
    for (std::size_t r = 0; r < 4; ++r) c[r] = m[r] * d[0] + m[4 + r] * d[1] + m[8 + r] * d[2];
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);

    float x = 0.0f, y = 0.0f, z = 0.0f, lw = 0.0f;
    // Group bounds in 64-bit before the range check, so far-off lights cannot wrap them.
    double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    if (std::fabs(c[3]) > kParallelW) {
        x = (c[0] / c[3] * 0.5f + 0.5f) * static_cast<float>(width);
        y = (c[1] / c[3] * 0.5f + 0.5f) * static_cast<float>(height);
        z = c[2] / c[3];
        lw = c[3] > 0.0f ? 1.0f : -1.0f;
        // Bounds are relative to the light. At x = 960 on a 1920-wide screen they run from -16 to
        // 17, giving 33 columns, margin included.
        gx0 = std::floor(-x / kGroupPixels) - 1;
        gy0 = std::floor(-y / kGroupPixels) - 1;
        gx1 = std::ceil((w - x) / kGroupPixels) + 2;
        gy1 = std::ceil((h - y) / kGroupPixels) + 2;
    } else if (std::fabs(c[3]) <= kParallelW) {
        const float sx = c[0] * static_cast<float>(width) * 0.5f;
        const float sy = c[1] * static_cast<float>(height) * 0.5f;
        const float longest = std::max(std::fabs(sx), std::fabs(sy));
        if (longest == 0.0f || !std::isfinite(longest)) return invalid;
        // The longer axis becomes exactly 1 or -1, so a step along it moves one pixel. lw stays 0,
        // which marks the rays as parallel.
        x = sx / longest;
        y = sy / longest;
        z = c[2] / longest;
        // The compute program runs the rays along y unless |x| > |y|, so a diagonal light shifts its
        // lines along x like a steeper one and needs the column before the first too.
        gx0 = 0.0f < x && x <= std::fabs(y) ? -1 : 0;
        gy0 = 0.0f < y && y < std::fabs(x) ? -1 : 0;
        gx1 = std::ceil(w / kGroupPixels) + (x < 0.0f ? 1 : 0);
        gy1 = std::ceil(h / kGroupPixels) + (y < 0.0f ? 1 : 0);
    } else {
        return invalid;  // w is NaN
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return invalid;
    const double columns = gx1 - gx0;
    const double rows = gy1 - gy0;
    if (!(columns >= 1 && columns <= kMaxGroups && rows >= 1 && rows <= kMaxGroups)) return invalid;
    // A light far off the screen (nearly parallel rays) puts the first group beyond 32 bits.
    const auto fits = [](double groups) {
        // Tests the pixel offset, not the group index, because the offset is what gets cast to 32
        // bits: -33554432 groups just fit.
        const double pixels = groups * kGroupPixels;
        return pixels >= -2147483648.0 && pixels <= 2147483647.0;
    };
    if (!fits(gx0) || !fits(gy0)) return invalid;

    ContactShadowDispatch dispatch;
    dispatch.screen_size = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    dispatch.light_offset = {static_cast<std::int32_t>(gx0 * kGroupPixels), static_cast<std::int32_t>(gy0 * kGroupPixels)};
    dispatch.light_coordinate = {x, y, z, lw};
    dispatch.surface_thickness = std::max(settings.surfaceThickness, 1e-5f);
    dispatch.opacity = std::clamp(settings.opacity, 0.0f, 1.0f);
    dispatch.blur = std::max(settings.blur, 0.0f);
    // Wrapping at 1024 keeps the value exact as a float however long the program runs.
    dispatch.taa_frame_count = static_cast<float>(frameCounter % 1024);
    dispatch.groupCount = {64, static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows)};
    return dispatch;
}

}  // namespace Fast::Tavro
