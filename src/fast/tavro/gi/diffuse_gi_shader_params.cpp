/*
 * Packs settings and frame state into the four-component vectors that the gather, temporal and
 * filter kernels read, narrowing doubles to float and folding switches into bit masks. It also
 * counts hierarchy cells and flattens guide data into float arrays. Each function works from its
 * arguments alone. The component order and bit values are a contract with the shaders, so a change
 * here needs the same change there.
 */
#include "fast/tavro/gi/diffuse_gi_shader_params.h"

#include <algorithm>
#include <cmath>

#include "fast/tavro/gi/diffuse_gi_sequences.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Reduces any nonzero value to 1, so that the weighted sums below keep each switch in its own bit;
// a raw 2 would spill into the next one.
std::uint32_t Bit(std::uint8_t v) { return v != 0 ? 1u : 0u; }

ShaderVec4 Vec(double x, double y, double z, double w) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// The map is two rows of three values, stored row by row.
ShaderVec4 MapRow(const std::array<double, 6>& map, int row) {
    return Vec(map[3 * row], map[3 * row + 1], map[3 * row + 2], 0.0);
}

// ceil(size / 2^level), without the wrap of size + 2^level - 1 in 32 bits.
std::uint32_t LevelSize(std::uint32_t size, std::uint32_t level) {
    // Shifting a 64-bit value by 64 or more is undefined, and from level 32 on any nonzero 32-bit
    // size has already shrunk to 1.
    if (level >= 32) return size != 0 ? 1u : 0u;
    const std::uint64_t scale = 1ull << level;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + scale - 1) >> level);
}

// At least 1, so that `levels - 1` in MakeM4ShaderParams cannot wrap.
std::uint32_t ClampedHierarchyLevels(std::uint32_t levels) {
    if (levels == 0) return 1;
    return std::min(levels, kMaxHierarchyLevels);
}

}  // namespace

GatherShaderParams MakeGatherShaderParams(const GatherInput& input, const GatherSettings& s) {
    GatherShaderParams p;
    p.buffer_viewport = {input.bufferWidth, input.bufferHeight, input.viewportX, input.viewportY};
    p.extent_counts = {input.viewportWidth, input.viewportHeight, s.sections, s.sectors};
    const auto schedule = static_cast<RadialSchedule>(s.radialSchedule);
    const std::uint32_t scheduleCode = schedule == RadialSchedule::Power ? 1u : schedule == RadialSchedule::M4 ? 2u : 0u;
    // Bit values: 1 interleaved sides, 2 hidden test, 4 face normals, and 8 plus 16 together for
    // shading normals. Interleaving with shading normals gives 25.
    const std::uint32_t flags = Bit(s.interleaveSides) + 2 * Bit(s.hiddenTest) +
                                (input.normalSource == GeometricNormalSource::FaceNormals ? 4u : 0u) +
                                (s.shadingNormals != 0 ? 24u : 0u);
    p.modes = {static_cast<std::uint32_t>(input.camera.encoding), scheduleCode, s.candidatesPerSide, flags};
    p.view_x = MapRow(input.camera.uvToRay, 0);
    p.view_y = MapRow(input.camera.uvToRay, 1);
    // An infinite far plane is sent as 0 with z set to 1, so no infinity enters the parameters and
    // the kernel has to test z before using y.
    p.depth = std::isinf(input.camera.far) ? Vec(input.camera.near, 0.0, 1.0, 0.0)
                                           : Vec(input.camera.near, input.camera.far, 0.0, 0.0);
    p.gather = Vec(s.radius, s.thickness, s.rotation, s.chordEpsilon);
    p.radial = Vec(s.radialExponent, s.radialJitter, s.selfTolerance, s.depthTolerance);
    const RotationSequence& seq = s.rotationSequence;
    if (seq.mode == 1) {
        // These clamps must match those inside StratumCount, or the stratum count would disagree
        // with cycle times tile area. Cycle 4 and tile log2 2 give 64 strata, multiplier 39 and
        // area 16.
        const std::uint32_t cycle = seq.cycle == 0 ? 1u : std::min(seq.cycle, kMaxRotationCycle);
        const std::uint32_t tile = std::min<std::uint32_t>(seq.tileLog2, 3);
        const std::uint32_t strata = StratumCount(seq);
        // The first component holds 1 for an active sequence, 2 for per-pixel radial jitter and 4
        // for the odd-frame flip.
        p.sequence = {1 + 2 * Bit(s.perPixelRadialJitter) + 4 * FrameFlip(seq), tile, cycle,
                      static_cast<std::uint32_t>(seq.frameIndex % cycle)};
        p.strata = {strata, LatticeMultiplier(strata), 1u << (2 * tile), FrameShift(seq)};
        p.strata_scale = {StratumScaleF32(seq), 0.0f, 0.0f, 0.0f};
    } else {
        // Neutral values: one stratum and a zero scale. Mode 2 also comes here, since its noise
        // parameters travel in M4ShaderParams.
        p.sequence = {0, 0, 0, 0};
        p.strata = {1, 1, 1, 0};
        p.strata_scale = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Uses free components of strata_scale, so it must follow the branch above, which overwrites
    // the whole vector.
    if (s.shadingNormals != 0) {
        p.strata_scale.y = static_cast<float>(s.ownSurfaceCosine);
        p.strata_scale.z = static_cast<float>(s.hardEdgeRatio);
    }
    return p;
}

M4ShaderParams MakeM4ShaderParams(const GatherInput& input, const GatherSettings& s, const HierarchySettings& h,
                                  const GuideTable* guide, const GuidingSettings* guiding, const NoiseMask* noise,
                                  bool records) {
    M4ShaderParams p;
    // Bit values: 1 footprint, 2 and 4 for cache modes 1 and 2, 8 guiding, 16 rotation mode 2, 32
    // accessibility not guided, 64 records. Bit 32 is inverted: it is set when guideAccessibility
    // is 0.
    std::uint32_t features = Bit(s.hierarchyFootprint) + (s.cache == 1 ? 2u : 0u) + (s.cache == 2 ? 4u : 0u) +
                             8 * Bit(s.guiding) + (s.rotationSequence.mode == 2 ? 16u : 0u);
    if (s.guideAccessibility == 0) features += 32;
    if (records) features += 64;
    const std::uint32_t levels = ClampedHierarchyLevels(h.levels);
    p.features = {features, std::min(s.footprintLevel, levels - 1), levels, std::min(h.shOrder, kMaxShOrder)};
    std::uint32_t first = 0;
    // Levels lie end to end in one buffer, and the third component is each level's first cell. A
    // 5x3 viewport gives 15 cells at 0, 6 at 15 and 2 at 21.
    for (std::uint32_t l = 0; l < levels; ++l) {
        const std::uint32_t w = LevelSize(input.viewportWidth, l);
        const std::uint32_t hh = LevelSize(input.viewportHeight, l);
        p.level[l] = {w, hh, first, 0};
        first += w * hh;
    }
    p.hierarchy = Vec(h.planeTolerance, h.normalCosine, s.spacingScale, 0.0);
    // A null guide, guiding or noise pointer leaves its vectors at their defaults.
    if (guide != nullptr) p.guide = {guide->regionsX, guide->regionsY, guide->regionLog2, guide->bins};
    if (guiding != nullptr) p.guide_rates = Vec(guiding->mix, guiding->rate, 0.0, 0.0);
    if (noise != nullptr) {
        // A zero-sized mask has no slice; the reference gather refuses such masks before this.
        const std::uint32_t slice =
            noise->depth != 0 ? static_cast<std::uint32_t>(s.rotationSequence.frameIndex % noise->depth) : 0u;
        p.noise = {noise->width, noise->height, noise->depth, slice};
        const std::uint32_t texels = noise->width * noise->height * noise->depth;
        p.noise_scale = {static_cast<float>(1.0 / static_cast<double>(texels)), 0.0f, 0.0f, 0.0f};
    }
    p.build = {0, s.sections, 0, 0};
    return p;
}

TemporalShaderParams MakeTemporalShaderParams(const TemporalFrameState& f, const TemporalSettings& s,
                                              const TemporalHistoryState::Plan& plan) {
    TemporalShaderParams p;
    const std::uint32_t tile = 1u << std::min<std::uint32_t>(s.tileLog2, 3);
    // Half the tile, but at least 1: tiles of 1, 2, 4 and 8 give radii 1, 1, 2 and 4.
    const std::uint32_t radius = std::max<std::uint32_t>(tile / 2, 1);
    p.extent = {f.width, f.height, (plan.reset != 0 ? 1u : 0u) + (s.shadingNormals != 0 ? 2u : 0u), radius};
    // Reconstruction is switched on only when the tile is larger than one pixel.
    p.modes = {tile, s.tileLog2 != 0 && s.reconstruct != 0 ? 1u : 0u, f.previousFromTransform == 1 ? 1u : 0u,
               Bit(f.hasSurfaceIds)};
    p.view_x = MapRow(f.uvToRay, 0);
    p.view_y = MapRow(f.uvToRay, 1);
    p.prev_x = MapRow(plan.previousUvToRay, 0);
    p.prev_y = MapRow(plan.previousUvToRay, 1);
    const auto& r = f.currentToPrevious.rotation;
    const auto& t = f.currentToPrevious.translation;
    // Each row carries its translation component in w, so the three vectors form a 3x4 transform.
    p.rot0 = Vec(r[0], r[1], r[2], t[0]);
    p.rot1 = Vec(r[3], r[4], r[5], t[1]);
    p.rot2 = Vec(r[6], r[7], r[8], t[2]);
    // The sign turns either motion convention into current to previous, and viewport fractions are
    // scaled to pixels: 0.01 at width 1920 becomes 19.2.
    const double sigma = f.motionDirection == kMotionCurrentToPrevious ? 1.0 : -1.0;
    const bool fractions = f.motionUnits == kMotionViewportFractions;
    const double scaleX = fractions ? static_cast<double>(f.width) : 1.0;
    const double scaleY = fractions ? static_cast<double>(f.height) : 1.0;
    double jx = 0.0;
    double jy = 0.0;
    // After a reset there is no usable previous jitter, so the correction stays zero.
    if (f.jitterInMotion == kJitterInMotion && plan.reset == 0) {
        jx = plan.previousJitter[0] - f.jitter[0];
        jy = plan.previousJitter[1] - f.jitter[1];
    }
    p.motion = Vec(sigma * scaleX, sigma * scaleY, jx, jy);
    // The reciprocal is computed once here, so alphaMin must not be 0; 0.05 gives 20.
    p.accumulate = Vec(s.alphaMin, s.varianceFrames, plan.exposureRatio, 1.0 / s.alphaMin);
    p.change = Vec(s.changeLow, s.changeHigh, s.changeFloorJ, s.changeFloorA);
    p.geometry = Vec(s.planeSine, s.planeDepth, s.normalCos, s.shadingNormals != 0 ? s.hardEdgeRatio : 0.0);
    p.moving = Vec(s.movingFlow, s.movingDepth, s.movingConfidence, 0.0);
    return p;
}

FilterShaderParams MakeFilterShaderParams(const FilterInput& input, const FilterSettings& s, std::uint32_t level) {
    FilterShaderParams p;
    // Doubles per level: 1, 2, 4, 8. The clamp keeps the shift below the width of the type for any
    // level.
    p.extent = {input.width, input.height, 1u << std::min<std::uint32_t>(level, 30), 0};
    p.view_x = MapRow(input.uvToRay, 0);
    p.view_y = MapRow(input.uvToRay, 1);
    p.weights = Vec(s.luminanceSigma, s.relativeEpsilon, s.planeSine, s.planeDepth);
    const bool shading = s.shadingNormals != 0;
    p.normals = Vec(s.normalCos, shading ? s.hardEdgeRatio : 0.0, shading ? 1.0 : 0.0, 0.0);
    return p;
}

// Must size levels just as MakeM4ShaderParams lays them out, which is why both use LevelSize: 5x3
// with three levels gives 15 + 6 + 2 = 23. The level count is taken as given here, without that
// function's clamp, so 0 levels give 0 cells.
std::uint32_t HierarchyCellCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    std::uint32_t cells = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        const std::uint32_t w = LevelSize(width, l);
        const std::uint32_t h = LevelSize(height, l);
        cells += w * h;
        // Past 32 levels every further level is one cell per axis (or none).
        if (l >= 32) {
            // Adds the remaining levels in one step, so a huge level count ends quickly. With 40
            // levels, 7 remain after level 32.
            cells += (levels - 1 - l) * (w * h);
            break;
        }
    }
    return cells;
}

// Each region takes 2 * bins + 1 floats: first its bins + 1 cumulative values, then its bins
// densities. With 4 bins, region r starts at 9 * r.
std::vector<float> PackGuideTable(const GuideTable& table) {
    const std::uint64_t regions = static_cast<std::uint64_t>(table.regionsX) * table.regionsY;
    const std::uint64_t bins = table.bins;
    std::vector<float> out;
    if (regions == 0) return out;
    // Dividing the array sizes avoids overflow in regions * bins. Arrays too short for all regions
    // yield an empty result instead of a partial one.
    if (table.cumulative.size() / (bins + 1) < regions || (bins != 0 && table.density.size() / bins < regions))
        return out;
    out.reserve(regions * (2 * bins + 1));
    for (std::uint64_t r = 0; r < regions; ++r) {
        for (std::uint64_t j = 0; j <= bins; ++j) out.push_back(static_cast<float>(table.cumulative[(bins + 1) * r + j]));
        for (std::uint64_t j = 0; j < bins; ++j) out.push_back(static_cast<float>(table.density[bins * r + j]));
    }
    return out;
}

// Each region takes bins + 1 floats, its memory followed by a 1 or 0 for validity. The region
// count comes from the valid array, and a memory array too short for it yields an empty result.
std::vector<float> PackGuideState(const GuideField& field) {
    const std::uint64_t regions = field.valid.size();
    const std::uint64_t bins = field.bins;
    std::vector<float> out;
    if (bins != 0 && field.memory.size() / bins < regions) return out;
    out.reserve(regions * (bins + 1));
    for (std::uint64_t r = 0; r < regions; ++r) {
        for (std::uint64_t j = 0; j < bins; ++j) out.push_back(static_cast<float>(field.memory[bins * r + j]));
        out.push_back(field.valid[r] != 0 ? 1.0f : 0.0f);
    }
    return out;
}

}  // namespace Fast::Renderer::DiffuseGi
