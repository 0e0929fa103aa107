/*
 * Supplies the starting settings of the runtime pass, answers which optional inputs they need,
 * refuses combinations the pass cannot run and hashes the part that shapes light transport.
 * Validation stops at the first failure, so the order of checks decides which message a caller
 * sees. The functions keep no state and work only on the record they are given.
 */
#include "fast/tavro/gi/diffuse_gi_pass_settings.h"

#include <cmath>

#include "fast/tavro/gi/diffuse_gi_fnv1a.h"
#include "fast/tavro/gi/diffuse_gi_validation.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// NaN and infinity fail isfinite, and -0.0 passes.
bool NonNegativeFinite(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

// Changes only gather and hierarchy fields; the temporal, filter, upsample and output settings
// keep their member defaults.
PassSettings DefaultPassSettings() {
    PassSettings s;
    s.gather.sections = 1;
    s.gather.radialSchedule = static_cast<std::uint8_t>(RadialSchedule::M4);
    s.gather.rotationSequence.mode = 1;
    s.gather.perPixelRadialJitter = 1;
    s.gather.hierarchyFootprint = 1;
    s.gather.cache = 1;
    s.hierarchy.shOrder = 0;
    return s;
}

// A radial schedule of 0 rules the hierarchy out even when the footprint or cache switch is set,
// so testing those two switches alone is not enough.
bool PassUsesHierarchy(const PassSettings& settings) {
    return (settings.gather.hierarchyFootprint != 0 || settings.gather.cache != 0) &&
           settings.gather.radialSchedule != 0;
}

// One stage with shading normals is enough to make this true.
bool PassUsesShadingNormals(const PassSettings& settings) {
    return settings.gather.shadingNormals != 0 || settings.temporal.shadingNormals != 0 ||
           settings.filter.shadingNormals != 0 || settings.upsampleShadingNormals;
}

// Writes all four switches together so the stages agree; setting one by hand leaves a mixed state
// that PassUsesShadingNormals still reports as on.
void SetPassShadingNormals(PassSettings& settings, bool on) {
    settings.gather.shadingNormals = on ? 1 : 0;
    settings.temporal.shadingNormals = on ? 1 : 0;
    settings.filter.shadingNormals = on ? 1 : 0;
    settings.upsampleShadingNormals = on;
}

const char* ValidatePassSettings(const PassSettings& settings) {
    const GatherSettings& g = settings.gather;
    // Sub-validators signal success with an empty string rather than null, hence the test of the
    // first character.
    if (const char* m = ValidateGatherSettings(g); *m != '\0') return m;
    if (g.maskMode != MaskMode::CentreRule) return "the pass runs the centre rule (continuous intervals are the reference)";
    if (g.sections > 64) return "more than 64 sections per pixel and frame";
    if (g.guiding != 0) return "guiding is not part of the runtime pass (M4: off, open point 20)";
    if (g.cache == 2) return "the SH backend is not part of the runtime pass (M4: off, open point 20)";
    if (g.rotationSequence.mode == 2) return "blue-noise rotations are not part of the runtime pass (M4: off, open point 20)";
    if (const char* m = ValidateHierarchySettings(settings.hierarchy); *m != '\0') return m;
    if (settings.hierarchy.shOrder != 0) return "the runtime pass builds no SH sums (SH order must be 0)";
    // Unsigned on purpose: a level count of 0 wraps and lets any footprint through, as the kernels do.
    if (PassUsesHierarchy(settings) && g.footprintLevel > settings.hierarchy.levels - 1u)
        return "footprint level beyond the hierarchy levels";
    if (const char* m = ValidateTemporalSettings(settings.temporal); *m != '\0') return m;
    // Only rotation mode 1 uses a tile, so in other modes the temporal tile size is not compared.
    if (g.rotationSequence.mode == 1 && settings.temporal.tileLog2 != g.rotationSequence.tileLog2)
        return "the reconstruction tile must equal the rotation tile";
    if (const char* m = ValidateFilterSettings(settings.filter); *m != '\0') return m;
    // The negated comparison is deliberate: NaN makes `<= 1.0` false and is therefore refused,
    // which `> 1.0` would let through. The hard-edge ratio and output limit checks use the same
    // form.
    if (!NonNegativeFinite(settings.upsamplePlaneSine) || !NonNegativeFinite(settings.upsamplePlaneDepth) ||
        !(std::fabs(settings.upsampleNormalCosine) <= 1.0))
        return "upsample surface tolerances out of range";
    if (!(settings.upsampleHardEdgeRatio >= 0.0 && settings.upsampleHardEdgeRatio <= 1.0))
        return "upsample hard-edge ratio outside [0, 1]";
    if (!(settings.outputLimit > 0.0) || !std::isfinite(settings.outputLimit))
        return "output limit must be finite and positive";
    return "";
}

// FNV-1a depends on order, so moving, adding or removing a line here changes the key for unchanged
// settings. Temporal, filter, upsample and output settings are left out, as is the sequence's
// frame index, so advancing a frame leaves the key as it was.
std::uint64_t PassTransportKey(const PassSettings& settings, GeometricNormalSource normalSource) {
    const GatherSettings& g = settings.gather;
    const HierarchySettings& h = settings.hierarchy;
    Fnv1a64 k;
    k.Add(g.radius);
    k.Add(g.thickness);
    k.Add(std::uint64_t{g.sections});
    k.Add(std::uint64_t{g.sectors});
    k.Add(g.rotation);
    k.Add(std::uint64_t{g.radialSchedule});
    k.Add(std::uint64_t{g.candidatesPerSide});
    k.Add(g.radialExponent);
    k.Add(g.radialJitter);
    k.Add(static_cast<std::uint64_t>(g.maskMode));
    k.Add(std::uint64_t{g.hiddenTest});
    k.Add(g.selfTolerance);
    k.Add(g.depthTolerance);
    k.Add(std::uint64_t{g.interleaveSides});
    k.Add(g.chordEpsilon);
    k.Add(std::uint64_t{g.rotationSequence.mode});
    k.Add(std::uint64_t{g.rotationSequence.tileLog2});
    k.Add(std::uint64_t{g.rotationSequence.cycle});
    k.Add(std::uint64_t{g.perPixelRadialJitter});
    k.Add(std::uint64_t{g.hierarchyFootprint});
    k.Add(std::uint64_t{g.cache});
    k.Add(std::uint64_t{g.footprintLevel});
    k.Add(g.spacingScale);
    k.Add(std::uint64_t{g.guiding});
    k.Add(std::uint64_t{g.guideAccessibility});
    k.Add(std::uint64_t{h.levels});
    k.Add(h.planeTolerance);
    k.Add(h.normalCosine);
    k.Add(std::uint64_t{h.shOrder});
    k.Add(static_cast<std::uint64_t>(normalSource));
    // The two shading normal parameters count only while the gather uses them; editing them with
    // the switch at 0 leaves the key unchanged.
    if (g.shadingNormals == 1) {
        k.Add(std::uint64_t{1});
        k.Add(g.ownSurfaceCosine);
        k.Add(g.hardEdgeRatio);
    }
    return k.Value();
}

}  // namespace Fast::Renderer::DiffuseGi
