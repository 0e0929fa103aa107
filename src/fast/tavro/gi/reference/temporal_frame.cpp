/*
 * Checks and builds the input frames of the temporal model. Validation tests the array sizes first
 * and then hands the scalars, extracted by TemporalStateOf, to the shared state check.
 * MakeTemporalFrame turns a gather result into a frame in which a pixel without a valid gather has
 * depth 0, the mark by which later stages skip it.
 */
#include "fast/tavro/gi/reference/temporal_frame.h"

#include <algorithm>

#include "fast/tavro/gi/diffuse_gi_validation.h"

namespace Fast::Renderer::DiffuseGi {

const char* ValidateTemporalFrame(const TemporalFrame& f) {
    // Widened before multiplying, because the product of two 32-bit extents can exceed 32 bits.
    const std::uint64_t n = static_cast<std::uint64_t>(f.width) * f.height;
    if (n == 0) return "empty viewport";
    if (f.depth.size() != n || f.normals.size() != 3 * n || f.raw.size() != 4 * n || f.motion.size() != 2 * n)
        return "per-pixel buffers do not match the extent";
    // Every mode but the camera transform reads the per-pixel positions.
    if (f.previousFromTransform != 1 && f.previousPositions.size() != 3 * n)
        return "previous positions declared but not provided";
    // An empty array is allowed and means the frame has no identifiers; a partly filled one is
    // refused because it is indexed per pixel.
    if (!f.surfaceIds.empty() && f.surfaceIds.size() != n) return "surface ids do not match the extent";
    return ValidateTemporalFrameState(TemporalStateOf(f));
}

TemporalFrameState TemporalStateOf(const TemporalFrame& f) {
    TemporalFrameState s;
    s.width = f.width;
    s.height = f.height;
    s.frameIndex = f.frameIndex;
    s.viewId = f.viewId;
    s.reset = f.reset;
    s.invalidateHistory = f.invalidateHistory;
    s.preExposure = f.preExposure;
    s.transportKey = f.transportKey;
    s.uvToRay = f.uvToRay;
    s.jitter = f.jitter;
    s.currentToPrevious = f.currentToPrevious;
    s.motionDirection = f.motionDirection;
    s.motionUnits = f.motionUnits;
    s.jitterInMotion = f.jitterInMotion;
    s.previousFromTransform = f.previousFromTransform;
    // Derived from the array itself, so the flag cannot disagree with the data.
    s.hasSurfaceIds = f.surfaceIds.empty() ? 0 : 1;
    return s;
}

TemporalFrame MakeTemporalFrame(const GatherInput& input, const PreparedGeometry& geometry,
                                const std::vector<PixelGather>& gathers) {
    TemporalFrame f;
    f.width = input.viewportWidth;
    f.height = input.viewportHeight;
    f.uvToRay = input.camera.uvToRay;
    const std::uint64_t n = static_cast<std::uint64_t>(f.width) * f.height;
    f.depth.assign(n, 0.0);
    f.normals.assign(3 * n, 0.0);
    f.raw.assign(4 * n, 0.0);
    f.motion.assign(2 * n, 0.0);
    // Shading normals are taken for the whole frame or not at all; otherwise the array stays
    // empty.
    const bool shading = geometry.shadingNormals.size() == n;
    if (shading) f.shadingNormals.assign(3 * n, 0.0);
    // With fewer gathers than pixels, the remaining pixels keep depth 0 and a zero normal, so they
    // are no receivers.
    const std::uint64_t count = std::min<std::uint64_t>(n, gathers.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        const PixelGather& g = gathers[i];
        f.raw[4 * i] = g.irradiance.r;
        f.raw[4 * i + 1] = g.irradiance.g;
        f.raw[4 * i + 2] = g.irradiance.b;
        f.raw[4 * i + 3] = g.accessibility;
        // An invalid gather gets accessibility 1, meaning unoccluded, and skips the geometry, so
        // its depth stays 0.
        if (g.valid == 0) {
            f.raw[4 * i + 3] = 1.0;
            continue;
        }
        if (i < geometry.depth.size()) f.depth[i] = geometry.depth[i];
        if (i < geometry.normals.size()) {
            f.normals[3 * i] = geometry.normals[i].x;
            f.normals[3 * i + 1] = geometry.normals[i].y;
            f.normals[3 * i + 2] = geometry.normals[i].z;
        }
        if (shading) {
            f.shadingNormals[3 * i] = geometry.shadingNormals[i].x;
            f.shadingNormals[3 * i + 1] = geometry.shadingNormals[i].y;
            f.shadingNormals[3 * i + 2] = geometry.shadingNormals[i].z;
        }
    }
    return f;
}

}  // namespace Fast::Renderer::DiffuseGi
