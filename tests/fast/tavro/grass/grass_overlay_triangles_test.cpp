// Overlay triangles over grass: preparation, which overlays lie on a grass triangle, the survival
// of grass under one or several draws, the footprint measurement (against a python3 clipping model)
// and resolving the overlays' texture fillers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "grass_python_reference.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using Vec3 = std::array<float, 3>;
using Triangle = std::array<Vec3, 3>;

constexpr float kPi = 3.14159265358979f;

// A translucent draw whose alpha is the constant `coverage` (quantised to 1/255).
std::shared_ptr<const GrassOverlayAlpha> ConstantAlpha(float coverage) {
    // The filled stages get the same value and only stage 0 differs, so the record's alpha comes
    // from constantColors[0], whose fourth component is the coverage. A coverage of 0.6 is exactly
    // 153/255, so the quantisation does not shift the 0.4 and 0.16 the tests expect.
    auto alpha = std::make_shared<GrassOverlayAlpha>();
    alpha->translucent = true;
    alpha->stages.fill(GrassCombinerStage{15u << 16, 0, 0, 0});
    alpha->stages[0].source = 14u << 16;
    alpha->constantColors[0] = {0, 0, 0, coverage};
    return alpha;
}

// Builds a prepared triangle with uv taken from x and z. Leaving `alpha` out gives a triangle
// without an alpha record, which the survival test expects to cover the grass fully.
GrassOverlayTriangle Overlay(const Triangle& corners, std::uint64_t drawOrder,
                             std::shared_ptr<const GrassOverlayAlpha> alpha = nullptr) {
    GrassOverlayTriangle t;
    for (std::size_t i = 0; i < 3; ++i) {
        t.vertices[i].position = corners[i];
        t.vertices[i].uv = {corners[i][0], corners[i][2]};
    }
    t.drawOrder = drawOrder;
    t.alpha = std::move(alpha);
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function
    // returns a triangle. After a failed preparation the test is marked as failed but goes on with
    // the unprepared triangle.
    EXPECT_TRUE(PrepareGrassOverlayTriangle(t));
    return t;
}

// A large ground triangle in the xz plane, facing up.
const Triangle kGround{{{-10, 0, -10}, {-10, 0, 30}, {30, 0, -10}}};

TEST(GrassOverlayTriangles, PrepareRejectsUnusableTriangles) {
    GrassOverlayTriangle good;
    good.vertices[0].position = {0, 0, 0};
    good.vertices[1].position = {2, 0, 0};
    good.vertices[2].position = {0, 0, 3};
    ASSERT_TRUE(PrepareGrassOverlayTriangle(good));
    EXPECT_EQ(good.edge1, (Vec3{2, 0, 0}));
    EXPECT_EQ(good.edge2, (Vec3{0, 0, 3}));
    // The normal is edge1 x edge2 scaled to length 1: (2, 0, 0) x (0, 0, 3) = (0, -6, 0), so this
    // winding faces down.
    EXPECT_EQ(good.normal, (Vec3{0, -1, 0}));
    EXPECT_EQ(good.d00, 4.0f);
    EXPECT_EQ(good.d01, 0.0f);
    EXPECT_EQ(good.d11, 9.0f);
    // The determinant is d00 * d11 - d01 * d01 = 4 * 9 - 0 = 36. It becomes 0 when the corners lie
    // on one line, which is why such triangles have no usable weights.
    EXPECT_FLOAT_EQ(good.inverseDeterminant, 1.0f / 36.0f);
    EXPECT_EQ(good.boundsMin, (Vec3{0, 0, 0}));
    EXPECT_EQ(good.boundsMax, (Vec3{2, 0, 3}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<void(GrassOverlayTriangle&)>>> broken = {
        {"position NaN", [nan](GrassOverlayTriangle& t) { t.vertices[1].position[2] = nan; }},
        {"uv infinite", [](GrassOverlayTriangle& t) { t.vertices[2].uv[0] = std::numeric_limits<float>::infinity(); }},
        {"alpha NaN", [nan](GrassOverlayTriangle& t) { t.vertices[0].primaryAlpha = nan; }},
        {"collinear",
         [](GrassOverlayTriangle& t) {
             // The edges become (2, 0, 0) and (4, 0, 0), so d00 = 4, d01 = 8, d11 = 16 and the
             // determinant is 64 - 64 = 0.
             t.vertices[2].position = {4, 0, 0};
         }},
        {"a point",
         [](GrassOverlayTriangle& t) {
             t.vertices[1].position = t.vertices[2].position = {0, 0, 0};
         }},
        {"overflowing",
         [](GrassOverlayTriangle& t) {
             // 3e38 is still a finite float, so a check of the input values alone would pass. The
             // squared edge lengths overflow to infinity, so the derived values have to be checked
             // too.
             t.vertices[1].position = {3e38f, 0, 0}, t.vertices[2].position = {0, 0, 3e38f};
         }},
    };
    for (const auto& [name, change] : broken) {
        // The copy already carries the derived values of the good triangle, so a false result has
        // to come from checking the changed vertices again.
        GrassOverlayTriangle t = good;
        change(t);
        EXPECT_FALSE(PrepareGrassOverlayTriangle(t)) << name;
    }
}

TEST(GrassOverlayTriangles, SelectsParallelOverlaysNearTheGround) {
    const Triangle flat{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
    const auto lifted = [&](float height) {
        Triangle t = flat;
        for (Vec3& v : t) v[1] += height;
        return t;
    };
    const auto tilted = [&](float degrees) {
        const float a = degrees * kPi / 180.0f;
        Triangle t = flat;
        // The braces are evaluated completely before the assignment, so both products read the old
        // x. The old y is dropped, which is right only because `flat` lies at y = 0.
        for (Vec3& v : t) v = {v[0] * std::cos(a), v[0] * std::sin(a), v[2]};
        return t;
    };
    GrassOverlaySet set;
    // The accepted cases are 0.9 above, 0.5 below and 0.5 degrees of tilt; the refused ones are
    // 1.5 above and 2 degrees. The limits therefore lie between these values. The draw orders are
    // mixed so that set order alone cannot give the expected result.
    set.triangles = {Overlay(lifted(1.5f), 1), Overlay(tilted(2.0f), 1),  Overlay(lifted(0.9f), 5),
                     Overlay(tilted(0.5f), 3), Overlay(lifted(-0.5f), 5), Overlay(flat, 2)};
    // Far away in x: the bounds do not meet even with a unit of slack.
    Triangle far = flat;
    // The overlay now spans x = 20 to 21 while the grass triangle ends at x = 2. Its draw order 0
    // would put it first in the result if it were kept by mistake.
    for (Vec3& v : far) v[0] += 20.0f;
    set.triangles.push_back(Overlay(far, 0));
    // Flipped winding still counts as parallel.
    set.triangles.push_back(Overlay({flat[0], flat[2], flat[1]}, 2));

    const std::vector<const GrassOverlayTriangle*> kept =
        GrassOverlaysForTriangle({{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}}, set);
    std::vector<std::size_t> indices;
    // The result points into set.triangles, so subtracting the start of the vector gives the
    // index. The set must not grow between the query and this line, as a reallocation would leave
    // the pointers dangling.
    for (const GrassOverlayTriangle* t : kept) indices.push_back(static_cast<std::size_t>(t - set.triangles.data()));
    // Ordered by draw order, set order within one draw.
    EXPECT_EQ(indices, (std::vector<std::size_t>{5, 7, 3, 2, 4}));

    // Three corners on a line, and below three equal corners, give no normal to compare with, so
    // no overlay is selected, not even those that touch the triangle.
    EXPECT_TRUE(GrassOverlaysForTriangle({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, set).empty());
    EXPECT_TRUE(GrassOverlaysForTriangle({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, set).empty());
}

TEST(GrassOverlayTriangles, SurvivalUnderOneAndSeveralDraws) {
    const auto sixty = ConstantAlpha(0.6f);
    const GrassOverlayTriangle a = Overlay(kGround, 1, sixty);
    const GrassOverlayTriangle b = Overlay(kGround, 1, sixty);
    const GrassOverlayTriangle c = Overlay(kGround, 2, sixty);
    const GrassOverlayTriangle opaque = Overlay(kGround, 3);
    const Vec3 point{1, 0, 1};
    struct Case {
        const char* name;
        std::vector<const GrassOverlayTriangle*> overlays;
        float expected;
    };
    // Triangles of one draw count once where they overlap, so `a` and `b` together leave 1 - 0.6 =
    // 0.4. Separate draws multiply, so `a` and `c` leave 0.4 * 0.4 = 0.16. The cases hold pointers
    // to the overlays above, which must stay alive until the loop is done.
    const std::vector<Case> cases = {
        {"none", {}, 1.0f},
        {"one draw", {&a}, 0.4f},
        {"one draw, two triangles", {&a, &b}, 0.4f},
        {"two draws", {&a, &c}, 0.16f},
        {"no alpha record covers fully", {&a, &opaque}, 0.0f},
        {"fully covered first stops", {&opaque, &a}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(GrassOverlaySurvival(point, c.overlays), c.expected, 1e-6f) << c.name;

    // A point outside the overlay is untouched.
    const GrassOverlayTriangle small = Overlay({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}, 1, sixty);
    // The edges of `small` have length 1 along z and x, so the weight of its second corner is
    // simply the point's z. That lets the checks below set a weight directly through the
    // coordinate.
    const std::vector<const GrassOverlayTriangle*> one{&small};
    EXPECT_EQ(GrassOverlaySurvival({5, 0, 5}, one), 1.0f);
    // On the edge z = 0: a weight of -0.000005 still counts, -0.00002 does not.
    EXPECT_NEAR(GrassOverlaySurvival({0.5f, 0, -0.000005f}, one), 0.4f, 1e-6f);
    EXPECT_EQ(GrassOverlaySurvival({0.5f, 0, -0.00002f}, one), 1.0f);
}

TEST(GrassOverlayTriangles, FootprintOfInnerEdgeAndOverlappingTriangles) {
    // The grass triangle has two sides of length 4 along x and z and thus an area of 8. The
    // overlays below are placed against its edge x = 0 or wholly inside it.
    const Triangle grass{{{0, 0, 0}, {0, 0, 4}, {4, 0, 0}}};
    GrassOverlayFootprint inner;
    MeasureGrassOverlayFootprint(grass, Overlay({{{1, 0, 1}, {1, 0, 2}, {2, 0, 1}}}, 1), inner);
    EXPECT_DOUBLE_EQ(inner.area, 0.5);
    // Without an alpha record the coverage is 1, so the effective area equals the plain area.
    EXPECT_DOUBLE_EQ(inner.effective, 0.5);
    // Full coverage falls into the last bin: 1 + floor(14 x 1) = 15. The histograms add up area,
    // not a number of samples.
    EXPECT_NEAR(inner.nativeHistogram[15], 0.5, 1e-12);
    EXPECT_NEAR(inner.textureHistogram[15], 0.5, 1e-12);
    // The overlay lies wholly inside, so clipping leaves it as the single triangle it was.
    ASSERT_EQ(inner.coveredTriangles.size(), 1u);

    // Touching the grass triangle's edge x = 0 from outside adds nothing.
    GrassOverlayFootprint touching;
    MeasureGrassOverlayFootprint(grass, Overlay({{{0, 0, 1}, {-1, 0, 2}, {-1, 0, 1}}}, 1), touching);
    // The comparison is exact: a contact without area must not leave even a tiny rounding
    // remainder or an empty piece in the list.
    EXPECT_EQ(touching.area, 0.0);
    EXPECT_TRUE(touching.coveredTriangles.empty());

    // Half inside, with a 0.6 alpha: the histograms put the texture alpha (no sampler: 1) and the
    // native coverage in their bins, and the covered area is weighted by the coverage.
    GrassOverlayFootprint half;
    // The slanted side runs from (-1, 3) to (1, 1) in x and z and crosses x = 0 at z = 2. What
    // remains is the triangle (0, 1), (0, 2), (1, 1) with area 0.5, so the effective area is 0.6 x
    // 0.5 = 0.3.
    MeasureGrassOverlayFootprint(grass, Overlay({{{-1, 0, 1}, {-1, 0, 3}, {1, 0, 1}}}, 1, ConstantAlpha(0.6f)), half);
    EXPECT_NEAR(half.area, 0.5, 1e-6);
    EXPECT_NEAR(half.effective, 0.6 * half.area, 1e-6);
    EXPECT_NEAR(half.textureHistogram[15], half.area, 1e-9);
    EXPECT_NEAR(half.nativeHistogram[1 + 8], half.area, 1e-9);  // 0.6: 1 + floor(14 x 0.6)

    // A degenerate grass triangle measures nothing.
    GrassOverlayFootprint none;
    MeasureGrassOverlayFootprint({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, Overlay(grass, 1), none);
    EXPECT_EQ(none.area, 0.0);

    // At most 4,096 pieces are kept while the area keeps growing.
    GrassOverlayFootprint many;
    const GrassOverlayTriangle piece = Overlay({{{1, 0, 1}, {1, 0, 2}, {2, 0, 1}}}, 1);
    // Measuring adds to the footprint it is given, so one footprint can gather many overlays. The
    // last four calls still add their 0.5 each: the area reaches 2050, while the 4,096 kept pieces
    // stand for only 2048.
    for (int i = 0; i < 4100; ++i) MeasureGrassOverlayFootprint(grass, piece, many);
    EXPECT_EQ(many.coveredTriangles.size(), 4096u);
    EXPECT_NEAR(many.area, 0.5 * 4100, 1e-6);
}

TEST(GrassOverlayTriangles, ClippedAreaMatchesPythonModel) {
    std::mt19937 random(1890);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    const auto randomTriangle = [&] {
        Triangle t;
        // The heights are scaled down to -1 to 1, so the triangles are mostly flatter than they
        // are wide but rarely lie in one plane.
        for (Vec3& v : t) v = {coordinate(random), 0.25f * coordinate(random), coordinate(random)};
        return t;
    };
    std::vector<double> areas;
    std::ostringstream lines;
    // Nine significant digits are enough to read back the same float, so both sides clip the same
    // corners and differ only in their arithmetic.
    lines.precision(9);
    std::size_t partial = 0;
    while (areas.size() < 300) {
        const Triangle grass = randomTriangle();
        GrassOverlayTriangle overlay;
        const Triangle corners = randomTriangle();
        for (std::size_t i = 0; i < 3; ++i) overlay.vertices[i].position = corners[i];
        // A refused overlay is skipped before its area or text line is stored. Otherwise area i
        // would no longer belong to line i of the file.
        if (!PrepareGrassOverlayTriangle(overlay)) continue;
        GrassOverlayFootprint footprint;
        MeasureGrassOverlayFootprint(grass, overlay, footprint);
        // The footprint is new for this pair, so more than one piece means that this one clip left
        // a shape with more than three corners.
        if (footprint.coveredTriangles.size() > 1) ++partial;
        areas.push_back(footprint.area);
        for (const Triangle& t : {grass, corners}) {
            for (const Vec3& v : t) lines << ' ' << v[0] << ' ' << v[1] << ' ' << v[2];
        }
        lines << '\n';
    }
    // Guards the strength of the test: if nearly all pairs missed each other or were nested, the
    // comparison would hardly exercise the clipping.
    EXPECT_GT(partial, 30u);
    tavro_test::TempDir dir;
    const std::filesystem::path input = dir.Path() / "pairs.txt";
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before python3 opens it.
    std::ofstream(input) << lines.str();
    std::istringstream reference(
        grass_test::RunReference(std::string(TAVRO_GRASS_CLIP_REFERENCE) + " " + input.string()));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        double model = -1.0;
        reference >> model;
        ASSERT_TRUE(reference) << "python3 stopped at pair " << i;
        // The tolerance is relative with a floor: an area of 8 may differ by 8e-6, while areas
        // below 0.001, including 0, may differ by 1e-9.
        EXPECT_NEAR(areas[i], model, 1e-6 * std::max(model, 1e-3)) << "pair " << i;
    }
}

TEST(GrassOverlayTriangles, ResolvingRunsEachFillerOnceOnACopy) {
    int runs = 0;
    // ConstantAlpha returns a record that is const, so it is copied to be able to set the filler.
    auto shared = std::make_shared<GrassOverlayAlpha>(*ConstantAlpha(0.5f));
    shared->filler = [&runs](GrassOverlayAlpha& alpha) {
        ++runs;
        auto mask = std::make_shared<GrassScalarMask>();
        mask->width = mask->height = 1;
        mask->values = {200};
        alpha.samplers[3] = mask;
    };
    auto set = std::make_shared<GrassOverlaySet>();
    set->version = 42;
    // Two triangles share one record and the third has none. The filler must run once for the
    // record, not once for each triangle that uses it.
    set->triangles = {Overlay(kGround, 1, shared), Overlay(kGround, 2, shared), Overlay(kGround, 3)};
    const std::shared_ptr<const GrassOverlaySet> input = set;

    const std::shared_ptr<const GrassOverlaySet> resolved = ResolveGrassOverlayTextures(input);
    ASSERT_NE(resolved, input);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(resolved->version, 42u);
    ASSERT_EQ(resolved->triangles.size(), 3u);
    // The two triangles shared a record before and must share the resolved copy as well.
    EXPECT_EQ(resolved->triangles[0].alpha, resolved->triangles[1].alpha);
    // The copy drops its filler. That marks it as resolved and is why a second call can hand back
    // the same set.
    EXPECT_FALSE(resolved->triangles[0].alpha->filler);
    EXPECT_NE(resolved->triangles[0].alpha->samplers[3], nullptr);
    EXPECT_EQ(resolved->triangles[2].alpha, nullptr);
    // The input and its record are untouched.
    EXPECT_EQ(input->triangles[0].alpha, shared);
    EXPECT_TRUE(shared->filler);
    EXPECT_EQ(shared->samplers[3], nullptr);

    // The second time there is nothing to resolve.
    EXPECT_EQ(ResolveGrassOverlayTextures(resolved), resolved);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ResolveGrassOverlayTextures(nullptr), nullptr);
    const auto empty = std::make_shared<const GrassOverlaySet>();
    EXPECT_EQ(ResolveGrassOverlayTextures(empty), empty);
}

}  // namespace
