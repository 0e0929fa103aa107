// The eye, the frustum test and the level-of-detail policy: the listed values, and sweeps that tie
// the fast evaluator, the retention bound and the sphere test to what they stand for.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_lod.h"

namespace {

using namespace Fast::Tavro;
using Matrix = std::array<float, 16>;

// Matrices are stored by column, with row r of column c at 4 * c + r. The product a * b applies b
// first. Sums are kept in double and narrowed to float once per entry.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double{a[4 * k + r]} * b[4 * c + k];
            m[4 * c + r] = static_cast<float>(sum);
        }
    }
    return m;
}

// A GL-style perspective looking from `eye` with a yaw and pitch (radians).
Matrix Perspective(const std::array<float, 3>& eye, float yaw, float pitch, float fovY, float aspect) {
    const float f = 1.0f / std::tan(fovY / 2.0f), n = 1.0f, far = 5000.0f;
    Matrix p{};
    p[0] = f / aspect;
    p[5] = f;
    p[10] = (far + n) / (n - far);
    // This makes clip w the distance in front of the eye: the view looks along -z, so a point at z
    // = -100 has w = 100, and w is negative behind the eye.
    p[11] = -1.0f;
    p[14] = 2.0f * far * n / (n - far);
    // Rows of the view rotation: right, up, back.
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Yaw 0 and pitch 0 look along (0, 0, -1) with right at (1, 0, 0), and the cross product then
    // gives up as (0, 1, 0).
    const std::array<float, 3> forward{sy * cp, sp, -cy * cp};
    const std::array<float, 3> right{cy, 0.0f, sy};
    const std::array<float, 3> up{right[1] * forward[2] - right[2] * forward[1],
                                  right[2] * forward[0] - right[0] * forward[2],
                                  right[0] * forward[1] - right[1] * forward[0]};
    const std::array<float, 3> back{-forward[0], -forward[1], -forward[2]};
    const std::array<float, 3>* rows[3] = {&right, &up, &back};
    Matrix v{};
    for (int r = 0; r < 3; ++r) {
        const auto& row = *rows[r];
        for (int c = 0; c < 3; ++c) v[4 * c + r] = row[c];
        // The translation is minus the eye measured along each axis, which brings the eye itself
        // to the origin.
        v[12 + r] = -(row[0] * eye[0] + row[1] * eye[1] + row[2] * eye[2]);
    }
    v[15] = 1.0f;
    return Multiply(p, v);
}

TEST(GrassFrustum, RecoversThePerspectiveEyeAndNoneForOrthographicOrDegenerate) {
    const std::array<float, 3> eye{120.0f, 35.0f, -410.0f};
    const auto found = GrassCameraFromProjection(Perspective(eye, 0.7f, -0.3f, 1.0f, 16.0f / 9.0f));
    ASSERT_TRUE(found.has_value());
    // The eye has been through a rounded float matrix and back, so it is compared with a tolerance
    // and not exactly.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((*found)[k], eye[k], 0.01f);

    Matrix ortho{};
    ortho[0] = 0.01f;
    ortho[5] = 0.01f;
    ortho[10] = -0.001f;
    ortho[15] = 1.0f;  // row w = (0, 0, 0, 1)
    EXPECT_FALSE(GrassCameraFromProjection(ortho).has_value());
    Matrix nan = Perspective(eye, 0.0f, 0.0f, 1.0f, 1.0f);
    // Element 13 is the translation of row y. One NaN there is enough to refuse the whole matrix.
    nan[13] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(GrassCameraFromProjection(nan).has_value());
    Matrix flat = Perspective(eye, 0.0f, 0.0f, 1.0f, 1.0f);
    for (int c = 0; c < 3; ++c) flat[4 * c + 1] = flat[4 * c + 0];  // row y parallel to row x
    EXPECT_FALSE(GrassCameraFromProjection(flat).has_value());
}

TEST(GrassFrustum, ClassifiesTheListedSpheres) {
    Matrix identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    // Row x of the identity has length 1, and row w has no part that depends on position, hence 1
    // and 0.
    const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(identity);
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.w, 0.0f);
    // Clip w is 1 everywhere: the frustum is the column |x|, |y| <= 1.
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {0, 0, 0}, 0.5f), kGrassSphereInside);
    // This sphere spans x from 0.4 to 1.4 and crosses the side at 1. The next one starts at 1.6 -
    // 0.5 = 1.1 and misses it.
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {0.9f, 0, 0}, 0.5f), kGrassSphereIntersecting);
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {1.6f, 0, 0}, 0.5f), kGrassSphereOutside);
    // Depth has no limit of its own here, so even 1e30 is inside, but a centre that is not finite
    // is always outside.
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {0, 0, 1e30f}, 0.5f), kGrassSphereInside);
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {0, 0, std::numeric_limits<float>::infinity()}, 0.5f),
              kGrassSphereOutside);
    EXPECT_EQ(ClassifyGrassSphereInFrustum(identity, scale, {0, 0, 0}, -5.0f), kGrassSphereInside);  // radius 0

    // A sphere touching the eye plane is outside even on the axis.
    const Matrix m = Perspective({0, 0, 0}, 0.0f, 0.0f, 1.2f, 1.0f);
    const GrassFrustumRadiusScale s = BuildGrassFrustumRadiusScale(m);
    // At the eye w is 0, so even a radius of 0 does not make the sphere visible.
    EXPECT_EQ(ClassifyGrassSphereInFrustum(m, s, {0, 0, 0}, 0.0f), kGrassSphereOutside);
    EXPECT_EQ(ClassifyGrassSphereInFrustum(m, s, {0, 0, -100}, 1.0f), kGrassSphereInside);
    EXPECT_TRUE(GrassSphereIntersectsFrustum(m, {0, 0, -100}, 1.0f));
    EXPECT_FALSE(GrassSphereIntersectsFrustum(m, {0, 0, 100}, 1.0f));  // behind the eye
}

TEST(GrassFrustum, ASphereWithASampledPointInsideIsNeverOutside) {
    // The fixed seed repeats the same sweep on every run of a build, so a reported pair of indices
    // can be found again.
    std::mt19937 random(188);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int inside = 0;
    for (int n = 0; n < 400; ++n) {
        // The eye varies along with yaw, pitch, field of view and aspect. Pitch stays within 1.2
        // radians, short of looking straight up or down.
        const std::array<float, 3> eye{unit(random) * 500, unit(random) * 50, unit(random) * 500};
        const Matrix m = Perspective(eye, unit(random) * 3.1f, unit(random) * 1.2f, 0.6f + unit(random) * 0.4f,
                                     1.0f + unit(random) * 0.8f);
        const GrassFrustumRadiusScale s = BuildGrassFrustumRadiusScale(m);
        for (int k = 0; k < 50; ++k) {
            const std::array<float, 3> c{eye[0] + unit(random) * 800, eye[1] + unit(random) * 300,
                                         eye[2] + unit(random) * 800};
            const float radius = std::fabs(unit(random)) * 150.0f;
            bool pointInside = false;
            for (int p = 0; p < 40 && !pointInside; ++p) {
                std::array<float, 3> q{unit(random), unit(random), unit(random)};
                const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                // Points are drawn from a cube and those outside the unit ball are dropped, about
                // half of them. The rest are scaled by the radius and so lie within the sphere.
                if (len > 1.0f) continue;
                for (float& v : q) v *= radius;
                const double x = double{m[0]} * (c[0] + q[0]) + m[4] * (c[1] + q[1]) + m[8] * (c[2] + q[2]) + m[12];
                const double y = double{m[1]} * (c[0] + q[0]) + m[5] * (c[1] + q[1]) + m[9] * (c[2] + q[2]) + m[13];
                const double w = double{m[3]} * (c[0] + q[0]) + m[7] * (c[1] + q[1]) + m[11] * (c[2] + q[2]) + m[15];
                // The factor 0.999 and the lower limit on w accept only points clearly inside, so
                // rounding at a side cannot cause a false failure.
                pointInside = w > 1e-3 && std::fabs(x) <= 0.999 * w && std::fabs(y) <= 0.999 * w;
            }
            // Missing the frustum with 40 samples proves nothing about the sphere, so such spheres
            // are skipped.
            if (!pointInside) continue;
            ++inside;
            // The check goes one way only: a visible sphere must not be called outside, while a
            // sphere reported as intersecting without need is allowed.
            ASSERT_NE(ClassifyGrassSphereInFrustum(m, s, c, radius), kGrassSphereOutside) << n << "/" << k;
        }
    }
    EXPECT_GT(inside, 500);  // the sweep did look at spheres inside
}

// With a draw distance of 200, thinning starts at 100, the end fraction falls at 120 and the
// change to tufts is complete at 160. The tuft density of 2 is above 1, which keeps the upper
// bound distinct from the retention.
GrassLodPolicy TuftPolicy() {
    GrassLodPolicy p;
    p.drawDistance = 200.0f;
    p.lodStartFraction = 0.5f;
    p.lodEndFraction = 0.6f;
    p.tuftTransitionFraction = 0.2f;
    p.farDensity = 0.2f;
    p.farTufts = true;
    p.farTuftBlades = 5;
    p.farTuftDensity = 2.0f;
    return p;
}

TEST(GrassLod, RetentionAndBoundMatchTheListedValues) {
    GrassLodPolicy plain;
    plain.drawDistance = 200.0f;
    plain.lodStartFraction = 0.5f;
    plain.lodEndFraction = 0.5f;
    plain.farDensity = 0.2f;
    // The draw distance itself is still accepted and -0 counts as 0. Floats near 200 are about
    // 0.000015 apart, so 200.0001 really is a larger number. Negative, infinite and NaN distances
    // keep nothing.
    struct Plain {
        float d, retention;
    } const plainCases[] = {{0.0f, 1.0f}, {-0.0f, 1.0f},  {100.0f, 1.0f},  {150.0f, 0.25f}, {200.0f, 0.2f},
                            {200.0001f, 0.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
                            {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Plain& c : plainCases) EXPECT_NEAR(GrassLodRetention(plain, c.d), c.retention, 1e-6f) << c.d;

    const GrassLodPolicy tufts = TuftPolicy();
    // The bound has to cover every farther distance as well, so it lies above the retention while
    // the change to tufts is under way. At 160, where the change ends, the two meet.
    struct Tuft {
        float d, retention, bound;
    } const tuftCases[] = {{120.0f, 0.527680f, 1.0f},
                           {130.0f, 0.431102f, 0.745690f},
                           {140.0f, 0.282282f, 0.376376f},
                           {160.0f, 0.088192f, 0.088192f}};
    for (const Tuft& c : tuftCases) {
        EXPECT_NEAR(GrassLodRetention(tufts, c.d), c.retention, 2e-6f) << c.d;
        EXPECT_NEAR(GrassLodRetentionUpperBound(tufts, c.d), c.bound, 2e-6f) << c.d;
    }
    GrassLodPolicy thin = tufts;
    thin.farTuftDensity = 0.8f;  // the bound is then the exact retention
    for (float d = 0.0f; d <= 200.0f; d += 7.5f) {
        EXPECT_EQ(GrassLodRetentionUpperBound(thin, d), GrassLodRetention(thin, d)) << d;
    }
    GrassLodPolicy noDraw = tufts;
    // A draw distance of 0 keeps nothing even at distance 0, although 0 is not beyond it.
    noDraw.drawDistance = 0.0f;
    EXPECT_EQ(GrassLodRetention(noDraw, 0.0f), 0.0f);
    EXPECT_EQ(GrassLodRetentionUpperBound(noDraw, 0.0f), 0.0f);
}

TEST(GrassLod, StableValuesAreTheListedMixes) {
    EXPECT_EQ(GrassStableVisibilityValue(0), 0.0f);
    // The value is a whole number below 2^24 times 2^-24. A float holds that exactly, so equality
    // can be tested without a tolerance.
    EXPECT_EQ(GrassStableVisibilityValue(1), 6850960.0f * 0x1p-24f);
    EXPECT_EQ(GrassStableVisibilityValue(2), 13701921.0f * 0x1p-24f);
    for (std::uint32_t id = 0; id < 100000; id += 7) {
        // The multiplication wraps around at 32 bits and spreads the ids over the whole range.
        const float v = GrassStableVisibilityValue(id * 2654435761u);
        // The upper end is excluded: the largest possible value is 1 - 2^-24, and rounding up to 1
        // would break the range.
        ASSERT_TRUE(v >= 0.0f && v < 1.0f);
        ASSERT_EQ(v * 16777216.0f, std::trunc(v * 16777216.0f));  // 24 significant bits
    }
}

TEST(GrassLod, ResolutionFollowsTheListedBands) {
    GrassLodPolicy p = TuftPolicy();
    p.nearSegments = 6;
    p.farSegments = 2;
    // Beyond the draw distance, or not accepted: the defaults.
    for (const float d : {200.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const GrassLodResolution r = ResolveGrassLodWithStableVisibility(p, d, 0.0f);
        EXPECT_FALSE(r.visible);
        EXPECT_EQ(r.segments, 1);
        EXPECT_EQ(r.planes, 2);
        // An invisible result still carries a retention of 1, so that number means something only
        // when visible is set.
        EXPECT_EQ(r.retention, 1.0f);
        EXPECT_FALSE(r.tuft);
    }
    // A stable value of 0 survives at every accepted distance within the draw distance.
    for (float d = 0.0f; d <= 200.0f; d += 12.5f) EXPECT_TRUE(ResolveGrassLodWithStableVisibility(p, d, 0.0f).visible);
    // Near: full segments, two planes.
    const GrassLodResolution nearBlade = ResolveGrassLodWithStableVisibility(p, 10.0f, 0.3f);
    EXPECT_EQ(nearBlade.segments, 6);
    EXPECT_EQ(nearBlade.planes, 2);
    // A transition of 0 makes a step at the end fraction: every blade at or beyond it is distant.
    p.tuftTransitionFraction = 0.0f;
    // The stable values run from low to high to show that with a step the switch depends on
    // distance alone. Just before the end, at 119.99, each of these blades still has two planes.
    for (const float v : {0.0f, 0.1f, 0.5f, 0.99f}) {
        const GrassLodResolution r = ResolveGrassLodWithStableVisibility(p, 120.0f, v);
        EXPECT_EQ(r.planes, 1);
        EXPECT_TRUE(r.tuft);
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(p, 119.99f, v).planes, 2);
    }
    // An empty segment band jumps from near to far just beyond the start.
    p.segmentLodStartDistance = 50.0f;
    p.segmentLodEndDistance = 50.0f;
    // The start distance belongs to the near side, so 50 keeps all 6 segments and the first
    // distance beyond it has 2.
    EXPECT_EQ(ResolveGrassLodWithStableVisibility(p, 50.0f, 0.3f).segments, 6);
    EXPECT_EQ(ResolveGrassLodWithStableVisibility(p, 50.001f, 0.3f).segments, 2);
}

TEST(GrassLod, PolicyFromSettingsAndEquality) {
    InteractiveGrassSettings settings;
    settings.Budget.DrawDistance = 3000.0f;
    // A reference distance of 0 falls back to the draw distance, here 3000.
    settings.Performance.LodReferenceDistance = 0.0f;
    // The fractions are limited to the range 0 to 1, so -0.5 becomes 0 and 1.5 becomes 1.
    settings.Performance.LodStartFraction = -0.5f;
    settings.Performance.LodEndFraction = 1.5f;
    // The far count may not exceed the near count, so 5 is cut to the 3 segments of a near blade.
    settings.Performance.FarBladeSegments = 5;
    settings.Appearance.BladeSegments = 3;
    settings.Performance.FarTuftsEnabled = true;
    // With midrange clusters on as well, the policy leaves far tufts off although the settings ask
    // for them.
    settings.Performance.MidrangeClustersEnabled = true;
    GrassLodPolicy p = BuildGrassLodPolicy(settings);
    EXPECT_EQ(p.drawDistance, 3000.0f);
    EXPECT_EQ(p.lodReferenceDistance, 3000.0f);
    EXPECT_EQ(p.lodStartFraction, 0.0f);
    EXPECT_EQ(p.lodEndFraction, 1.0f);
    EXPECT_EQ(p.nearSegments, 3);
    EXPECT_EQ(p.farSegments, 3);
    EXPECT_FALSE(p.farTufts);
    settings.Performance.LodStartFraction = 0.7f;
    settings.Performance.LodEndFraction = 0.2f;  // below the start: the start
    EXPECT_EQ(BuildGrassLodPolicy(settings).lodEndFraction, 0.7f);

    GrassLodPolicy q = p;
    EXPECT_TRUE(q == p);
    // Equality has no tolerance: the next float up already makes a different policy.
    q.segmentLodSoftness = std::nextafter(q.segmentLodSoftness, 1.0f);
    EXPECT_FALSE(q == p);
    q = p;
    q.farTuftBlades = 6;
    EXPECT_FALSE(q == p);
    q = p;
    q.farDensity = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(q == q);  // IEEE equality
    q = p;
    // Negative zero equals the 0 that clamping stored in p, although the bits differ.
    q.lodStartFraction = -0.0f;
    EXPECT_TRUE(q == p);
}

// Retention is compared by its bits, which is stricter than ==, as that would accept 0 for -0. A
// failed ASSERT leaves only this helper, so the sweep goes on and reports further mismatches.
void ExpectSame(const GrassLodResolution& a, const GrassLodResolution& b, const GrassLodPolicy& p, float d, float v) {
    ASSERT_TRUE(a.visible == b.visible && a.segments == b.segments && a.planes == b.planes && a.tuft == b.tuft &&
                std::bit_cast<std::uint32_t>(a.retention) == std::bit_cast<std::uint32_t>(b.retention))
        << "d=" << d << " v=" << v << " draw=" << p.drawDistance << " ref=" << p.lodReferenceDistance
        << " soft=" << p.segmentLodSoftness << " retention " << a.retention << " vs " << b.retention;
}

// Values are random but keep the order a policy needs: start before end in both bands, and no more
// far segments than near ones. Special cases come up often on purpose, such as no reference
// distance, an empty segment band or a transition of 0.
GrassLodPolicy RandomPolicy(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GrassLodPolicy p;
    p.drawDistance = 100.0f + unit(random) * 4000.0f;
    p.lodReferenceDistance = unit(random) < 0.3f ? 0.0f : 50.0f + unit(random) * 4000.0f;
    p.lodStartFraction = unit(random);
    // The end is the start plus a share of what is left up to 1: a start of 0.6 and a share of 0.5
    // give 0.8.
    p.lodEndFraction = p.lodStartFraction + (1.0f - p.lodStartFraction) * unit(random);
    p.farDensity = 0.01f + 0.99f * unit(random);
    p.segmentLodStartDistance = unit(random) * 1000.0f;
    p.segmentLodEndDistance = p.segmentLodStartDistance + (unit(random) < 0.2f ? 0.0f : unit(random) * 2000.0f);
    p.nearSegments = static_cast<std::uint8_t>(1 + random() % 12);
    // The near count is at least 1, so the remainder is defined, and the result lies between 1 and
    // the near count.
    p.farSegments = static_cast<std::uint8_t>(1 + random() % p.nearSegments);
    p.farTufts = unit(random) < 0.6f;
    p.farTuftBlades = static_cast<std::uint8_t>(2 + random() % 8);
    p.tuftTransitionFraction = unit(random) < 0.2f ? 0.0f : unit(random);
    // The range 0.1 to 4 covers tuft densities on both sides of 1.
    p.farTuftDensity = 0.1f + 3.9f * unit(random);
    p.segmentLodSoftness = unit(random) < 0.5f ? unit(random) * 0.3f : unit(random);
    return p;
}

TEST(GrassLodEvaluator, ResolvesBitForBitLikeTheFullResolution) {
    std::mt19937 random(1880);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int fast = 0;
    for (int n = 0; n < 300; ++n) {
        const GrassLodPolicy p = RandomPolicy(random);
        const GrassLodEvaluator evaluator(p);
        fast += evaluator.FastPath() ? 1 : 0;
        // The fixed distances cover both zeros, the draw distance and the next float beyond it,
        // and two values that must be refused.
        std::vector<float> distances = {0.0f, -0.0f, p.drawDistance, std::nextafter(p.drawDistance, 1e9f),
                                        std::numeric_limits<float>::infinity(), -1.0f};
        // These are the distances where the evaluator may change its branch. Each is tried with
        // its nearest float on either side, where a wrong < or <= would show.
        for (const float edge : {p.segmentLodEndDistance, p.segmentLodStartDistance,
                                 evaluator.SaturationFraction() * evaluator.ReferenceDistance()}) {
            distances.push_back(edge);
            distances.push_back(std::nextafter(edge, 0.0f));
            distances.push_back(std::nextafter(edge, 1e9f));
        }
        // The factor 1.05 puts some of the random distances beyond the draw distance.
        for (int k = 0; k < 200; ++k) distances.push_back(unit(random) * p.drawDistance * 1.05f);
        for (const float d : distances) {
            for (int k = 0; k < 4; ++k) {
                const float v = GrassStableVisibilityValue(static_cast<std::uint32_t>(random()));
                ExpectSame(evaluator.Resolve(d, v), ResolveGrassLodWithStableVisibility(p, d, v), p, d, v);
            }
        }
    }
    EXPECT_GT(fast, 30);  // the sweep did reach the fast path
}

// In exact arithmetic the bound is at least the retention at every farther distance. In single
// precision the two are rounded along different paths: the tuft scale is divided before it meets
// the density in the retention and after it in the bound, so the bound may land up to two units in
// the last place below (one rounding each); never further.
TEST(GrassLod, BoundIsNeverMoreThanTwoUlpsBelowAnyFartherRetention) {
    std::mt19937 random(18800);
    for (int n = 0; n < 400; ++n) {
        GrassLodPolicy p = RandomPolicy(random);
        // This overrides the random choice so that exactly 300 of the 400 policies use tufts.
        p.farTufts = n % 4 != 0;
        std::vector<float> distances;
        for (int k = 0; k <= 600; ++k) distances.push_back(p.drawDistance * static_cast<float>(k) / 600.0f);
        float farther = 0.0f;  // the largest retention at or beyond the current distance
        // The walk goes from the draw distance inwards, so one running maximum covers every
        // farther distance without a second loop. Testing k before lowering it lets the unsigned
        // index reach 0 and stop there.
        for (std::size_t k = distances.size(); k-- > 0;) {
            // The maximum is updated before the bound is checked, so the retention at the current
            // distance counts too.
            farther = std::max(farther, GrassLodRetention(p, distances[k]));
            const float bound = GrassLodRetentionUpperBound(p, distances[k]);
            // Each nextafter towards 0 steps down by one unit in the last place, so two of them
            // give exactly the allowed shortfall.
            ASSERT_GE(bound, std::nextafter(std::nextafter(farther, 0.0f), 0.0f))
                << "policy " << n << " d=" << distances[k] << " tufts=" << p.farTufts << " ftd=" << p.farTuftDensity
                << " B=" << int{p.farTuftBlades};
        }
    }
}

}  // namespace
