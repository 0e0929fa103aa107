/*
 * Checks inputs and settings before they are used, and returns the message of the first rule that
 * fails, or an empty text. The checks run in a fixed order, so a later one can rely on an earlier
 * one, as the buffer comparison relies on a non-empty extent. ValidateGatherInput ends with the
 * camera check, so a caller needn't run that separately for a gather. Several limits mirror fixed
 * sizes in the shaders and parameter blocks.
 */
#include "fast/tavro/gi/diffuse_gi_validation.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Comparisons are written so that NaN fails every range.
bool FinitePositive(double v) { return std::isfinite(v) && v > 0.0; }
// Unlike FinitePositive this admits zero.
bool FiniteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }
bool InHalfOpenUnit(double v) { return v >= 0.0 && v < 1.0; }
bool InUnit(double v) { return v >= 0.0 && v <= 1.0; }
bool CosineRange(double v) { return std::fabs(v) <= 1.0; }

// Entries 0, 1, 3 and 4 form the 2 x 2 linear part; 2 and 5 are offsets and don't affect whether
// the map can be inverted. For {2, 0, -1, 0, 2, -1} the determinant is 4. Overflow to infinity
// counts as singular as well.
bool Singular(const std::array<double, 6>& map) {
    const double det = map[0] * map[4] - map[1] * map[3];
    return det == 0.0 || !std::isfinite(det);
}

}  // namespace

const char* ValidateDepthCamera(const DepthCamera& camera) {
    if (camera.encoding == DepthEncoding::Undeclared) return "depth encoding is undeclared";
    if (!FinitePositive(camera.near)) return "near plane must be finite and positive";
    // Negative infinity enters this branch and fails on far > 0. A NaN far plane goes to the other
    // branch, where near < far is false, and is rejected there.
    if (std::isinf(camera.far)) {
        if (!(camera.encoding == DepthEncoding::ReversedPerspective && camera.far > 0.0))
            return "an infinite far plane needs reversed perspective depth";
    } else if (!(camera.near < camera.far)) {
        return "far plane must lie beyond the near plane";
    }
    if (Singular(camera.uvToRay)) return "UV to ray map is singular";
    return "";
}

const char* ValidateGatherInput(const GatherInput& input) {
    // Widened before the product: 65536 x 65536 would wrap to 0 in 32 bits and pass for an empty
    // buffer.
    const std::uint64_t n = static_cast<std::uint64_t>(input.bufferWidth) * input.bufferHeight;
    if (n == 0) return "empty buffers";
    if (input.viewportWidth == 0 || input.viewportHeight == 0) return "empty viewport";
    // The sums are 64-bit for the same reason: an origin of 4294967295 plus a width of 2 would
    // wrap to 1 and look inside.
    if (static_cast<std::uint64_t>(input.viewportX) + input.viewportWidth > input.bufferWidth ||
        static_cast<std::uint64_t>(input.viewportY) + input.viewportHeight > input.bufferHeight)
        return "viewport outside the buffers";
    // Radiance holds three values per pixel, so a 4 x 2 buffer needs 8 depths, 8 classes and 24
    // radiance values.
    if (input.depth.size() != n || input.classes.size() != n || input.radiance.size() != 3 * n)
        return "buffer sizes do not match the declared extent";
    if (input.normalSource == GeometricNormalSource::FaceNormals && input.faceNormals.size() != 3 * n)
        return "renderer face normals declared but not provided";
    // Empty means that no shading normals are supplied, which is allowed; a partly filled list is
    // not.
    if (!input.shadingNormals.empty() && input.shadingNormals.size() != 3 * n)
        return "shading normals do not match the declared extent";
    return ValidateDepthCamera(input.camera);
}

const char* ValidateGatherSettings(const GatherSettings& s) {
    if (!FinitePositive(s.radius)) return "radius R must be finite and positive";
    if (!FiniteNonNegative(s.thickness)) return "thickness must be finite and non-negative";
    if (s.sections == 0) return "at least one section";
    // 256 is the capacity of the shader's sector mask, eight words of 32 bits.
    if (s.sectors < 1 || s.sectors > 256) return "sector count outside [1, 256]";
    if (!InHalfOpenUnit(s.rotation)) return "rotation outside [0, 1)";
    const auto schedule = static_cast<RadialSchedule>(s.radialSchedule);
    const bool radial = schedule == RadialSchedule::Power || schedule == RadialSchedule::M4;
    // The every-texel walk uses no candidate count, exponent or jitter, so these stay unchecked
    // for it.
    if (radial) {
        if (s.candidatesPerSide == 0) return "radial schedule needs candidates";
        // The exponent shapes the spacing: with 2, a fraction of 0.5 becomes 0.25, which packs
        // samples near the receiver.
        if (!(std::isfinite(s.radialExponent) && s.radialExponent >= 1.0)) return "radial exponent must be >= 1";
        if (!InHalfOpenUnit(s.radialJitter)) return "radial jitter outside [0, 1)";
    }
    if (s.hierarchyFootprint != 0 || s.cache != 0) {
        if (schedule == RadialSchedule::EveryTexel)
            return "hierarchy and cache act on radial schedules (EveryTexel is the reference)";
        if (s.candidatesPerSide > 256) return "M4 radial schedules take at most 256 candidates per side";
        // A hierarchy has at most 8 levels, so 7 is the highest index; level 0 is the pixel itself
        // and no footprint.
        if (s.footprintLevel < 1 || s.footprintLevel > 7) return "hierarchy footprint level outside [1, 7]";
        if (!(s.spacingScale >= 0.5 && s.spacingScale <= 4.0)) return "hierarchy spacing scale outside [0.5, 4]";
    } else if (schedule == RadialSchedule::M4 && s.candidatesPerSide > 256) {
        return "M4 radial schedules take at most 256 candidates per side";
    }
    // Written as !(x >= 0) since x < 0 is false for NaN and would let it pass.
    if (!(s.selfTolerance >= 0.0) || !(s.depthTolerance >= 0.0)) return "negative self tolerance";
    if (!(s.chordEpsilon >= 0.0 && s.chordEpsilon < 0.5)) return "chord epsilon outside [0, 0.5)";
    if (!CosineRange(s.ownSurfaceCosine)) return "own-surface cosine outside [-1, 1]";
    if (!InUnit(s.hardEdgeRatio)) return "hard-edge ratio outside [0, 1]";
    // Tile and cycle are checked in mode 1 alone; 3 is the log2 of the largest tile side, 8.
    if (s.rotationSequence.mode == 1) {
        if (s.rotationSequence.tileLog2 > 3) return "rotation tile larger than 8 x 8";
        if (s.rotationSequence.cycle < 1 || s.rotationSequence.cycle > 64) return "rotation cycle outside [1, 64]";
    }
    return "";
}

const char* ValidateHierarchySettings(const HierarchySettings& s) {
    // The upper bound matches the eight entries of M4ShaderParams::level.
    if (s.levels < 2 || s.levels > 8) return "hierarchy levels outside [2, 8]";
    if (!FiniteNonNegative(s.planeTolerance)) return "plane tolerance must be finite and >= 0";
    if (!CosineRange(s.normalCosine)) return "normal cosine outside [-1, 1]";
    if (s.shOrder > 2) return "SH order above 2";
    return "";
}

const char* ValidateTemporalFrameState(const TemporalFrameState& f) {
    if (f.width == 0 || f.height == 0) return "empty viewport";
    // Zero is the default of these members, so a caller that never stated its motion conventions
    // is stopped here.
    if (f.motionDirection == 0 || f.motionUnits == 0 || f.jitterInMotion == 0) return "motion convention is undeclared";
    // Prepare divides by the committed value, so a valid one keeps the exposure ratio meaningful.
    if (!FinitePositive(f.preExposure)) return "pre-exposure must be finite and positive";
    if (Singular(f.uvToRay)) return "UV to ray map is singular";
    for (double v : f.currentToPrevious.rotation)
        if (!std::isfinite(v)) return "camera transform is not finite";
    for (double v : f.currentToPrevious.translation)
        if (!std::isfinite(v)) return "camera transform is not finite";
    if (!std::isfinite(f.jitter[0]) || !std::isfinite(f.jitter[1])) return "jitter is not finite";
    return "";
}

const char* ValidateTemporalSettings(const TemporalSettings& s) {
    if (s.tileLog2 > 3) return "tile larger than 8 x 8";
    if (!(s.alphaMin > 0.0 && s.alphaMin <= 1.0)) return "alpha min outside (0, 1]";
    if (!(std::isfinite(s.varianceFrames) && s.varianceFrames >= 1.0)) return "variance frames below 1";
    // changeLow needs no finite test of its own: if it's infinite, no finite changeHigh can exceed
    // it.
    if (!(0.0 <= s.changeLow) || !(std::isfinite(s.changeHigh) && s.changeHigh > s.changeLow))
        return "change thresholds must satisfy 0 <= low < high";
    if (!(s.changeFloorJ >= 0.0) || !(s.changeFloorA >= 0.0)) return "negative change floor";
    if (!(s.planeSine >= 0.0) || !(s.planeDepth >= 0.0) || !CosineRange(s.normalCos))
        return "surface tolerances out of range";
    if (!(s.movingFlow >= 0.0) || !(s.movingDepth >= 0.0) || !(s.movingConfidence > 0.0 && s.movingConfidence <= 1.0))
        return "moving-surface tolerances out of range";
    if (!InUnit(s.hardEdgeRatio)) return "hard-edge ratio outside [0, 1]";
    return "";
}

const char* ValidateFilterSettings(const FilterSettings& s) {
    // Zero levels pass.
    if (s.levels > 8) return "more than 8 filter levels";
    if (!FinitePositive(s.luminanceSigma)) return "luminance sigma must be positive";
    if (!FiniteNonNegative(s.relativeEpsilon)) return "negative relative epsilon";
    if (!(s.planeSine >= 0.0) || !(s.planeDepth >= 0.0) || !CosineRange(s.normalCos))
        return "surface tolerances out of range";
    if (!InUnit(s.hardEdgeRatio)) return "hard-edge ratio outside [0, 1]";
    return "";
}

}  // namespace Fast::Renderer::DiffuseGi
