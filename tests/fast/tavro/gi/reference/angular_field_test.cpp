/*
 * Tests a field that maps a direction to a kind and a radiance, and the integration of such fields
 * over what a receiver sees. CapField supplies known answers: a background with round caps on top.
 * The sector estimators cut sections through the view axis into equal angular sectors, while
 * IntegrateContinuous refines until its tolerances or its limits stop it. The estimators are
 * checked against uniform fields, then a closed form for one cap on the view axis, then the
 * converged integral of a tilted set-up. RecordingField stands in for CapField where the number or
 * place of the queries matters.
 */
#include "fast/tavro/gi/reference/angular_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../gi_test_numbers.h"
#include "fast/tavro/gi/reference/continuous_integral.h"
#include "fast/tavro/gi/reference/sector_estimator.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kPi;

// Kind 0 is a surface that sends its own radiance, kind 1 is open and takes the caller's fallback
// radiance, and kind 2 counts as open but lowers availability. The tests below rely on these three
// meanings.
FieldSample Kind(std::uint8_t kind, double r = 0.0, double g = 0.0, double b = 0.0) {
    FieldSample s;
    s.kind = kind;
    s.radiance = {r, g, b};
    return s;
}

// Counts what the integrators ask of it and records the sampled directions.
class RecordingField : public AngularField {
public:
    explicit RecordingField(FieldSample sample) : sample_(sample) {}
    FieldSample Sample(const Vec3& direction) const override {
        directions.push_back(direction);
        return sample_;
    }
    // Adds no breakpoints, so an integrator gets nothing to split its section at; the call count
    // stands for the number of section angles evaluated.
    void SectionBreakpoints(const Vec3&, const Vec3&, std::vector<double>&) const override { ++breakpointCalls; }
    mutable std::vector<Vec3> directions;
    mutable std::uint64_t breakpointCalls = 0;

private:
    FieldSample sample_;
};

TEST(CapField, PriorityRimsAndBackground) {
    const CapField empty(Kind(1, 0.5, 0.5, 0.5), {});
    EXPECT_EQ(empty.Sample({0.0, 0.0, 1.0}).kind, 1);
    EXPECT_EQ(empty.Sample({1.0, 0.0, 0.0}).radiance.r, 0.5);

    const double half = 0.6;
    // Neither axis has unit length. The second axis lies about 0.29 rad from z, so z is inside
    // both caps; {0, 0.8, 0.6} is 0.93 rad from the first axis and 0.64 from the second, so only
    // the second, with half-angle 0.8, holds it.
    const CapField field(Kind(2), {{{0.0, 0.0, 2.0}, half, Kind(0, 1.0, 0.0, 0.0)},
                                   {{0.0, 0.3, 1.0}, 0.8, Kind(0, 0.0, 1.0, 0.0)}});
    EXPECT_EQ(field.caps()[0].axis.z, 1.0);  // normalised
    EXPECT_EQ(field.Sample({0.0, 0.0, 1.0}).radiance.r, 1.0);  // in both: the first wins
    EXPECT_EQ(field.Sample({0.0, 0.8, 0.6}).radiance.g, 1.0);  // in the second only
    EXPECT_EQ(field.Sample({0.0, 0.0, -1.0}).kind, 2);
    // A direction exactly on the first cap's rim belongs to it.
    const double c = std::cos(half);
    // The direction leans away from the second cap, about 0.89 rad from its axis against a
    // half-angle of 0.8. A strict comparison in the first cap would therefore fall through to the
    // background, whose red is 0.
    EXPECT_EQ(field.Sample({0.0, -std::sqrt(1.0 - c * c), c}).radiance.r, 1.0);

    // Scaling touches radiance alone: kind and half-angle stay, so a cap scaled to 0 still hides
    // the background as a black surface.
    const CapField dark = field.Scaled(0.0);
    EXPECT_EQ(dark.Sample({0.0, 0.0, 1.0}).kind, 0);
    EXPECT_EQ(dark.Sample({0.0, 0.0, 1.0}).radiance.r, 0.0);
    EXPECT_EQ(dark.Sample({0.0, 0.8, 0.6}).radiance.g, 0.0);
    EXPECT_EQ(dark.caps()[1].halfAngle, 0.8);
    const CapField bright = field.Scaled(3.0);
    EXPECT_EQ(bright.Sample({0.0, 0.0, 1.0}).radiance.r, 3.0);
}

TEST(CapField, BreakpointsWhereTheRimCrossesTheSection) {
    const double half = 0.5;
    const CapField onAxis(Kind(1), {{{0.0, 0.0, 1.0}, half, Kind(0, 1.0, 1.0, 1.0)}});
    std::vector<double> out;
    // The section is the circle through the view direction and the tangent, with signed angles
    // measured from the view direction. A cap on the view axis is entered and left at -0.5 and
    // 0.5.
    onAxis.SectionBreakpoints({0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0], -half, 1e-15);
    EXPECT_NEAR(out[1], half, 1e-15);

    // A cap behind the viewer folds its edges into (-pi, pi].
    out.clear();
    const CapField behind(Kind(1), {{{0.0, 0.0, -1.0}, half, Kind(0)}});
    behind.SectionBreakpoints({0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, out);
    ASSERT_EQ(out.size(), 2u);
    // The cap spans pi - 0.5 to pi + 0.5. The upper edge folds to -pi + 0.5, so the breakpoints
    // are not in ascending order.
    EXPECT_NEAR(out[0], kPi - half, 1e-15);
    EXPECT_NEAR(out[1], -kPi + half, 1e-15);

    // A section circle wholly outside, or wholly inside, a cap adds nothing.
    out.clear();
    // The axis is perpendicular to the section, so every direction on the circle is pi/2, about
    // 1.57, from it: beyond 0.3 and within 2.0.
    const CapField pole(Kind(1), {{{0.0, 1.0, 0.0}, 0.3, Kind(0)}, {{0.0, 1.0, 0.0}, 2.0, Kind(0)}});
    pole.SectionBreakpoints({0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, out);
    EXPECT_TRUE(out.empty());
}

TEST(SectorEstimator, SectionEdgeCases) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const Vec3 normal{0.0, 0.0, 1.0};
    RecordingField sky(Kind(1));
    SectionContribution c = EvaluateSection(sky, frame, normal, 0.3, 1, {0.25, 0.5, 1.0});
    ASSERT_EQ(sky.directions.size(), 1u);  // one sector spans the whole circle, sampled at t = 0
    // With one sector the centre is the view direction itself. For a receiver that faces the
    // viewer a section carries a total weight of 1/pi, and the open sector multiplies the fallback
    // by it, so green is 0.5/pi.
    EXPECT_NEAR(sky.directions[0].z, 1.0, 1e-15);
    EXPECT_EQ(c.sectors, 1u);
    EXPECT_NEAR(c.openWeight, 1.0 / kPi, 1e-15);
    EXPECT_NEAR(c.radiance.g, 0.5 / kPi, 1e-15);

    c = EvaluateSection(sky, frame, normal, 0.3, 0, {1.0, 1.0, 1.0});
    EXPECT_EQ(c.sectors, 0u);
    EXPECT_EQ(c.availableSectors, 0u);
    EXPECT_EQ(c.openWeight, 0.0);
    EXPECT_EQ(c.radiance.r, 0.0);
    EXPECT_EQ(c.measure, 1.0 / kPi);

    // The receiver's back hemisphere has no weight and is never sampled.
    sky.directions.clear();
    // Sixteen sectors are pi/8 wide with edges on -pi/2 and pi/2, so exactly the eight between
    // those edges face the receiver.
    c = EvaluateSection(sky, frame, normal, 0.0, 16, {});
    EXPECT_EQ(c.sectors, 8u);
    for (const Vec3& d : sky.directions) EXPECT_GT(d.z, 0.0);
}

TEST(SectorEstimator, UniformFieldsInBothEstimators) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const Vec3 normal{0.0, 0.0, 1.0};
    SectorEstimatorSettings settings;
    settings.sections = 4;
    settings.sectorCount = 32;
    settings.fallbackRadiance = {0.5, 1.0, 2.0};
    const CapField sky(Kind(1), {});
    const CapField unavailable(Kind(2), {});
    const CapField surface(Kind(0, 3.0, 2.0, 1.0), {});
    for (bool single : {false, true}) {
        const auto estimate = [&](const AngularField& f) {
            return single ? EstimateSectorsF32(f, frame, normal, settings) : EstimateSectors(f, frame, normal, settings);
        };
        const double tolerance = single ? 1e-5 : 1e-12;
        SectorEstimate e = estimate(sky);
        EXPECT_NEAR(e.accessibility, 1.0, tolerance);
        EXPECT_NEAR(e.radiance.r, 0.5, tolerance);
        EXPECT_NEAR(e.radiance.b, 2.0, tolerance);
        EXPECT_EQ(e.availability, 1.0);
        EXPECT_EQ(e.sections, 4u);
        // Half of each section faces the receiver; in float the sectors next to the lobe edges may keep
        // a rounding-sized weight.
        if (single) {
            EXPECT_GE(e.sectors, 4u * 16u);
            EXPECT_LE(e.sectors, 4u * 18u);
        } else {
            EXPECT_EQ(e.sectors, 4u * 16u);
        }
        e = estimate(unavailable);
        EXPECT_EQ(e.availability, 0.0);
        EXPECT_NEAR(e.accessibility, 1.0, tolerance);
        EXPECT_EQ(e.availableSectors, 0u);
        e = estimate(surface);
        EXPECT_NEAR(e.accessibility, 0.0, tolerance);
        EXPECT_NEAR(e.radiance.r, 3.0, 3 * tolerance);
        EXPECT_EQ(e.availability, 1.0);
    }

    ContinuousOptions options;
    options.maxSections = 64;
    const ContinuousResult open = IntegrateContinuous(sky, frame, normal, {0.5, 1.0, 2.0}, options);
    EXPECT_TRUE(open.converged);
    EXPECT_NEAR(open.openWeight, 1.0, 1e-12);
    EXPECT_NEAR(open.radiance.b, 2.0, 1e-12);

    // A tilted receiver sees a uniform field the same way in the integral.
    const Vec3 tilted = Normalize({0.6, 0.0, 0.8});
    const ContinuousResult lit = IntegrateContinuous(surface, frame, tilted, {}, options);
    EXPECT_TRUE(lit.converged);
    EXPECT_NEAR(lit.radiance.r, 3.0, 1e-10);
    EXPECT_NEAR(lit.openWeight, 0.0, 1e-15);
}

TEST(SectorEstimator, ZeroSectionsAndTheAccumulator) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const CapField sky(Kind(1), {});
    SectorEstimatorSettings settings;
    settings.sections = 0;
    settings.fallbackRadiance = {1.0, 1.0, 1.0};
    // No sections means nothing to divide by; each result must be a plain 0, and a NaN would fail
    // these comparisons.
    for (const SectorEstimate& e : {EstimateSectors(sky, frame, {0.0, 0.0, 1.0}, settings),
                                    EstimateSectorsF32(sky, frame, {0.0, 0.0, 1.0}, settings)}) {
        EXPECT_EQ(e.sections, 0u);
        EXPECT_EQ(e.sectors, 0u);
        EXPECT_EQ(e.availableSectors, 0u);
        EXPECT_EQ(e.accessibility, 0.0);
        EXPECT_EQ(e.openWeight, 0.0);
        EXPECT_EQ(e.availability, 0.0);
        EXPECT_EQ(e.radiance.r, 0.0);
    }
    SectionAccumulator accumulator;
    SectionContribution c;
    c.radiance = {1.0, 1.0, 1.0};
    c.openWeight = 0.5;
    c.sectors = 3;
    c.availableSectors = 2;
    accumulator.Add(c);
    accumulator.Add(c);
    // The result is pi times the mean over the added sections: two equal contributions of 1 give
    // pi * 2 / 2 = pi. Open weight becomes 0.5 * pi, about 1.57, and stays as it is, while
    // accessibility is cut to 1. Availability is 4 of 6 sectors.
    SectorEstimate e = accumulator.Result();
    EXPECT_EQ(e.sections, 2u);
    EXPECT_EQ(e.sectors, 6u);
    EXPECT_NEAR(e.radiance.r, kPi, 1e-14);
    EXPECT_NEAR(e.openWeight, 0.5 * kPi, 1e-14);
    EXPECT_EQ(e.accessibility, 1.0);  // clamped
    EXPECT_NEAR(e.availability, 2.0 / 3.0, 1e-15);
    accumulator.Reset();
    e = accumulator.Result();
    EXPECT_EQ(e.sections, 0u);
    EXPECT_EQ(e.sectors, 0u);
    EXPECT_EQ(e.radiance.r, 0.0);
    EXPECT_EQ(e.openWeight, 0.0);
}

TEST(SectorEstimator, OneCapOnTheViewAxis) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const Vec3 normal{0.0, 0.0, 1.0};
    for (double alpha : {0.1, 0.35, 0.7853981633974483, 1.2, 1.5}) {
        const CapField field(Kind(1), {{{0.0, 0.0, 1.0}, alpha, Kind(0, 1.0, 1.0, 1.0)}});
        // The cosine-weighted share of a cap centred on the normal is sin^2 of its half-angle: for
        // 0.35 that is about 0.118, leaving 0.882 open. This holds while the half-angle stays
        // below pi/2, as all the listed ones do.
        const double radiance = std::sin(alpha) * std::sin(alpha);
        const double open = std::cos(alpha) * std::cos(alpha);
        ContinuousOptions options;
        options.maxSections = 64;
        const ContinuousResult exact = IntegrateContinuous(field, frame, normal, {}, options);
        EXPECT_TRUE(exact.converged) << alpha;
        EXPECT_NEAR(exact.radiance.r, radiance, 1e-9) << alpha;
        EXPECT_NEAR(exact.radiance.b, radiance, 1e-9) << alpha;
        EXPECT_NEAR(exact.openWeight, open, 1e-9) << alpha;

        // The centre rule misplaces at most one sector at each rim crossing of a section.
        double previousError = 1.0;
        for (std::uint32_t sectors : {8u, 64u, 512u, 4096u}) {
            SectorEstimatorSettings settings;
            settings.sections = 4;
            settings.sectorCount = sectors;
            const SectorEstimate e = EstimateSectors(field, frame, normal, settings);
            // A section crosses the rim twice, a sector is 2 * pi / sectors wide, and the weight
            // per radian, once scaled by pi, is |sin t| * cos t, at most 1/2. Two misplaced
            // sectors therefore cost at most 2 * pi / sectors: 0.785 at 8 sectors and 0.0015 at
            // 4096, just under the 2e-3 asked for at the end.
            const double bound = 2.0 * kPi / sectors;
            EXPECT_LE(std::fabs(e.radiance.r - radiance), bound) << alpha << " " << sectors;
            EXPECT_LE(std::fabs(e.openWeight - open), bound) << alpha << " " << sectors;
            // Each sector goes either to the cap or to the sky, so the two shares add up to 1 even
            // at 8 sectors, however coarsely the rim is placed.
            EXPECT_NEAR(e.radiance.r + e.openWeight, 1.0, 1e-12);
            // Keeps the smallest error so far, since the error need not fall with each finer
            // count.
            previousError = std::min(previousError, std::fabs(e.radiance.r - radiance));
            const SectorEstimate f = EstimateSectorsF32(field, frame, normal, settings);
            EXPECT_LE(std::fabs(f.radiance.r - radiance), bound + 1e-5) << alpha << " " << sectors;
        }
        EXPECT_LT(previousError, 2e-3) << alpha;
    }
}

TEST(ContinuousIntegral, RefinementLimits) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const Vec3 normal = Normalize({0.3, 0.1, 0.9});
    RecordingField field(Kind(1));
    ContinuousOptions options;
    options.sectionTolerance = -1.0;  // never satisfied
    options.sectionPoints = 3;
    // The limit is tested before the intervals double, so it can be overshot: 8, then 16, which is
    // below 20, then 32. With 3 section angles per interval that makes 56 * 3 = 168 breakpoint
    // calls.
    options.maxSections = 20;
    ContinuousResult r = IntegrateContinuous(field, frame, normal, {1.0, 1.0, 1.0}, options);
    EXPECT_EQ(r.sections, 32u);
    EXPECT_FALSE(r.converged);
    EXPECT_GT(r.change, 0.0);
    EXPECT_EQ(field.breakpointCalls, (8u + 16u + 32u) * 3u);  // 8, 16 and 32 intervals, nothing more

    field.breakpointCalls = 0;
    options.maxSections = 8;
    r = IntegrateContinuous(field, frame, normal, {1.0, 1.0, 1.0}, options);
    EXPECT_EQ(r.sections, 8u);
    EXPECT_FALSE(r.converged);
    // One pass leaves no earlier estimate to compare with, so change stays 0 and convergence
    // cannot be claimed, although the value itself is already good.
    EXPECT_EQ(r.change, 0.0);
    EXPECT_EQ(field.breakpointCalls, 8u * 3u);
    EXPECT_NEAR(r.openWeight, 1.0, 1e-9);

    // A polar rule limit below 4 keeps the first two-point estimate and reports non-convergence.
    options.maxSections = 64;
    options.sectionTolerance = 1e-8;
    options.maxPoints = 3;
    r = IntegrateContinuous(field, frame, normal, {}, options);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.points, 2u);
    // A huge limit stops at the largest rule rather than asking for more.
    options.maxPoints = 0xFFFFFFFFu;
    options.relativeTolerance = -1.0;
    options.absoluteTolerance = -1.0;
    options.maxSections = 8;
    r = IntegrateContinuous(CapField(Kind(1), {}), frame, normal, {}, options);
    EXPECT_EQ(r.points, 4096u);
    EXPECT_FALSE(r.converged);
}

TEST(ContinuousIntegral, ZeroNormalGivesZero) {
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const ContinuousResult r = IntegrateContinuous(CapField(Kind(1), {}), frame, {}, {1.0, 1.0, 1.0}, ContinuousOptions{});
    EXPECT_EQ(r.radiance.r, 0.0);
    EXPECT_EQ(r.openWeight, 0.0);
}

}  // namespace

namespace {

using namespace Fast::Renderer::DiffuseGi;

TEST(SectorEstimator, ApproachesTheIntegralOffTheViewAxis) {
    // A tilted cap and a tilted receiver: sections and sectors both matter.
    const SectionFrame frame = SectionFrame::FromView({0.0, 0.0, 1.0});
    const Vec3 normal = Normalize({0.4, -0.2, 0.9});
    FieldSample light;
    light.kind = 0;
    light.radiance = {2.0, 1.0, 0.5};
    FieldSample sky;
    sky.kind = 1;
    const CapField field(sky, {{{0.5, 0.3, 0.8}, 0.45, light}});
    ContinuousOptions options;
    // Where a section grazes the rim the section value has an infinite slope, so the refinement
    // converges slowly there; 1e-6 is ample for an estimator error of 1e-3.
    options.maxSections = 4096;
    options.sectionTolerance = 1e-6;
    const ContinuousResult exact = IntegrateContinuous(field, frame, normal, {0.1, 0.1, 0.1}, options);
    ASSERT_TRUE(exact.converged) << exact.sections << " " << exact.change;
    double previous = 1.0;
    for (std::uint32_t sections : {16u, 64u, 256u}) {
        SectorEstimatorSettings settings;
        settings.sections = sections;
        // Sections and sectors grow together, from 16 by 64 to 256 by 1024; refining one alone
        // would leave the other's error in place.
        settings.sectorCount = 4 * sections;
        settings.fallbackRadiance = {0.1, 0.1, 0.1};
        const SectorEstimate e = EstimateSectors(field, frame, normal, settings);
        const double error = std::fabs(e.radiance.r - exact.radiance.r) + std::fabs(e.openWeight - exact.openWeight);
        EXPECT_LT(error, previous) << sections;
        previous = error;
        const SectorEstimate f = EstimateSectorsF32(field, frame, normal, settings);
        // Single precision is held against the double estimate at the same resolution, which
        // leaves out the sampling error that both share.
        EXPECT_NEAR(f.radiance.r, e.radiance.r, 1e-4) << sections;
    }
    EXPECT_LT(previous, 1e-3);
}

}  // namespace
