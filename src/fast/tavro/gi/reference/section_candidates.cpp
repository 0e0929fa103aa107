/*
 * Produces the candidates of one section, in double or float, and hands them out as double
 * records. Each path sets up a working section first, stops early if it is invalid or the
 * hierarchy does not fit the view, and then lets the candidate stage fill a scratch object whose
 * contents are copied out. ScheduleSection stops at the merged positions, while BuildSection and
 * BuildSectionF32 go on to full candidates through the shared template BuildSectionIn.
 */
#include "fast/tavro/gi/reference/section_candidates.h"

#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/pixel_sequence.h"

namespace Fast::Renderer::DiffuseGi {

std::vector<ScheduledPosition> ScheduleSection(const GatherInput& input, const PreparedGeometry& geometry,
                                               std::uint32_t x, std::uint32_t y, double angle,
                                               const GatherSettings& settings, const GatherAcceleration& acceleration) {
    std::vector<ScheduledPosition> out;
    const WorkingSection<double> section = SetupWorkingSection<double>(input, geometry, x, y, angle, settings);
    const GatherView view{input, geometry, acceleration.hierarchy};
    if (!section.valid || !HierarchyFits(view)) return out;
    CandidateScratch<double> scratch;
    // SchedulePositions needs counters to write to, but this function reports positions alone, so
    // they are dropped.
    GatherCounters discarded;
    SchedulePositions(view, section, settings, PixelRadialJitter(settings, x, y), scratch, discarded);
    out.reserve(scratch.merged.size());
    for (const WorkingPosition<double>& p : scratch.merged) {
        out.push_back({p.distance, p.side, p.offsetX, p.offsetY, p.level, p.requestedLevel, p.spacing});
    }
    return out;
}

// Angles, radiance and points are converted from Real to double, while indices and levels are
// copied as they are. Widening float to double is exact, so float results keep the rounding they
// were computed with.
template <typename Real>
Candidate WidenCandidate(const WorkingCandidate<Real>& c) {
    Candidate out;
    out.distance = static_cast<double>(c.distance);
    out.side = c.side;
    out.offsetX = c.offsetX;
    out.offsetY = c.offsetY;
    out.pieceCount = c.pieceCount;
    out.pieceLow = {static_cast<double>(c.pieceLow[0]), static_cast<double>(c.pieceLow[1])};
    out.pieceHigh = {static_cast<double>(c.pieceHigh[0]), static_cast<double>(c.pieceHigh[1])};
    out.radiance = {static_cast<double>(c.radiance[0]), static_cast<double>(c.radiance[1]),
                    static_cast<double>(c.radiance[2])};
    out.front = WidenR(c.front);
    out.back = WidenR(c.back);
    out.level = c.level;
    out.cellX = c.cellX;
    out.cellY = c.cellY;
    return out;
}

// The scratch belongs to the caller, so one object can serve several sections; the results are
// copied into the returned value and do not refer to it.
template <typename Real>
SectionCandidates BuildSectionIn(const GatherView& view, std::uint32_t x, std::uint32_t y, Real angle,
                                 const GatherSettings& settings, CandidateScratch<Real>& scratch) {
    SectionCandidates out;
    const WorkingSection<Real> section = SetupWorkingSection<Real>(view.input, view.geometry, x, y, angle, settings);
    // Filled in before the validity check, so a caller still gets the setup of a rejected section,
    // with an empty candidate list.
    out.setup = ToSectionSetup(section);
    if (!section.valid || !HierarchyFits(view)) return out;
    Real jitter;
    // The float build uses the float jitter function rather than narrowing the double result,
    // which could round differently.
    if constexpr (sizeof(Real) == sizeof(float)) {
        jitter = PixelRadialJitterF32(settings, x, y);
    } else {
        jitter = PixelRadialJitter(settings, x, y);
    }
    BuildCandidates(view, section, settings, jitter, scratch, out.counters);
    out.candidates.reserve(scratch.candidates.size());
    for (const WorkingCandidate<Real>& c : scratch.candidates) out.candidates.push_back(WidenCandidate(c));
    return out;
}

SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double angle, const GatherSettings& settings) {
    // Same build with a default-constructed acceleration.
    return BuildSection(input, geometry, x, y, angle, settings, GatherAcceleration{});
}

SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double angle, const GatherSettings& settings,
                               const GatherAcceleration& acceleration) {
    CandidateScratch<double> scratch;
    return BuildSectionIn<double>(GatherView{input, geometry, acceleration.hierarchy}, x, y, angle, settings, scratch);
}

SectionCandidates BuildSectionF32(const GatherInput& input, std::uint32_t x, std::uint32_t y, float angle,
                                  const GatherSettings& settings) {
    // Geometry for the whole input is prepared again on each call, so the cost does not shrink
    // with the one section asked for.
    const PreparedGeometry geometry = PrepareGeometryF32(input);
    CandidateScratch<float> scratch;
    return BuildSectionIn<float>(GatherView{input, geometry, nullptr}, x, y, angle, settings, scratch);
}

// The template bodies live in this source file, so other translation units can link against just
// the double and float versions instantiated here.
template Candidate WidenCandidate<double>(const WorkingCandidate<double>&);
template Candidate WidenCandidate<float>(const WorkingCandidate<float>&);
template SectionCandidates BuildSectionIn<double>(const GatherView&, std::uint32_t, std::uint32_t, double,
                                                  const GatherSettings&, CandidateScratch<double>&);
template SectionCandidates BuildSectionIn<float>(const GatherView&, std::uint32_t, std::uint32_t, float,
                                                 const GatherSettings&, CandidateScratch<float>&);

}  // namespace Fast::Renderer::DiffuseGi
