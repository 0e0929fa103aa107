// The shadow refinement: hand-built cases for the focus rules, the bounded selection, the shared grid
// of nested patches and the spacing doubling, then random surfaces and boxes against the python3
// model of the candidates, order, layout and range numbers.

#include "fast/tavro/grass/grass_shadow_refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "grass_python_reference.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::ShadowBounds;
using Focus = std::array<ShadowBounds, 2>;

constexpr std::array<float, 3> kUp{0.0f, 0.0f, 1.0f};  // toward the light

GrassShadowSurface Ground(std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c, float z = 0.0f) {
    return {{a[0], a[1], z, 0.0f}, {b[0], b[1], z, 0.0f}, {c[0], c[1], z, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
}

ShadowBounds Box(std::array<float, 3> min, std::array<float, 3> max) { return {min, max, true}; }

GrassShadowRefinement Build(const std::vector<GrassShadowSurface>& surfaces, const Focus& focus,
                            std::array<float, 3> light = kUp) {
    GrassShadowRefinement out;
    BuildGrassShadowRefinement(surfaces, focus, light, out);
    return out;
}

std::uint32_t PointsOfDistinctGrids(const GrassShadowRefinement& r) {
    std::uint32_t total = 0;
    for (std::size_t j = 0; j < r.refinementPatches.size(); ++j) {
        const auto& p = r.refinementPatches[j];
        if (j > 0 && r.refinementPatches[j - 1].address[0] == p.address[0]) continue;  // a shared grid
        total += p.address[1] * p.address[2];
    }
    return total;
}

TEST(GrassShadowRefinement, FocusRules) {
    const std::vector<GrassShadowSurface> ground = {Ground({-50, -50}, {50, -50}, {-50, 50}),
                                                    Ground({50, -50}, {50, 50}, {-50, 50})};
    const ShadowBounds above = Box({-5, -5, 2}, {5, 5, 10});
    const ShadowBounds below = Box({-5, -5, -10}, {5, 5, -2});
    const ShadowBounds invalid = {{-5, -5, 2}, {5, 5, 10}, false};
    struct Case {
        const char* what;
        Focus focus;
        std::array<float, 3> light;
        std::size_t patches;
    };
    const Case cases[] = {
        {"both foci invalid", {invalid, ShadowBounds{}}, kUp, 0},
        {"a box behind every surface", {below, ShadowBounds{}}, kUp, 0},
        {"a box behind, one above", {below, above}, kUp, 2},
        {"light parallel to the surfaces", {above, above}, {1.0f, 0.0f, 0.0f}, 0},
        {"light almost parallel", {above, ShadowBounds{}}, {1.0f, 0.0f, 5e-7f}, 0},
        {"one box above", {above, ShadowBounds{}}, kUp, 2},
    };
    for (const Case& c : cases) {
        const GrassShadowRefinement r = Build(ground, c.focus, c.light);
        EXPECT_EQ(r.refinementPatches.size(), c.patches) << c.what;
        EXPECT_EQ(r.surfaceRanges.size(), ground.size()) << c.what;
        if (c.patches == 0) {
            EXPECT_EQ(r.refinedPoints, 0u) << c.what;
            EXPECT_EQ(r.cellSize, 4.0f) << c.what;
            for (const auto& range : r.surfaceRanges) EXPECT_EQ(range, (std::array<std::uint32_t, 2>{0, 0})) << c.what;
        }
    }
    // The box behind is focus 0 and yields nothing; the one above is focus 1 on both triangles.
    const GrassShadowRefinement mixed = Build(ground, {below, above});
    EXPECT_EQ(mixed.surfaceRanges[0], (std::array<std::uint32_t, 2>{0, 1}));
    EXPECT_EQ(mixed.surfaceRanges[1], (std::array<std::uint32_t, 2>{0, 2}));
    EXPECT_EQ(mixed.refinementPatches[0].c[3], 1.0f);
    // No surfaces at all: nothing, whatever the boxes.
    EXPECT_TRUE(Build({}, {above, above}).refinementPatches.empty());
}

TEST(GrassShadowRefinement, PatchRecordAndShadowFootprint) {
    // A slanted light moves the shadow of a box at height 10..20 by 10..20 along -x.
    const std::vector<GrassShadowSurface> ground = {Ground({-100, -100}, {100, -100}, {-100, 100})};
    const GrassShadowRefinement r = Build(ground, {Box({0, 0, 10}, {4, 4, 20}), ShadowBounds{}}, {1.0f, 0.0f, 1.0f});
    ASSERT_EQ(r.refinementPatches.size(), 1u);
    const GrassShadowRefinementPatch& p = r.refinementPatches[0];
    EXPECT_EQ(p.footprint, (std::array<float, 4>{-20.0f, 0.0f, -6.0f, 4.0f}));
    EXPECT_EQ(p.a, (std::array<float, 4>{-100, -100, 0, 4.0f}));
    EXPECT_EQ(p.b, (std::array<float, 4>{100, -100, 0, 8.0f}));
    EXPECT_EQ(p.c, (std::array<float, 4>{-100, 100, 0, 0.0f}));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.normal[3]), 2u);
    // The footprint's centre (-13, 2) lies inside the triangle's rectangle.
    EXPECT_EQ(p.grid[3], 0.0f);
    // Widened footprint [-28, 2] x [-8, 12] at spacing 4: columns -7..1, rows -2..3.
    EXPECT_EQ(p.grid[0], -28.0f);
    EXPECT_EQ(p.grid[1], -8.0f);
    EXPECT_EQ(p.grid[2], 0.25f);
    EXPECT_EQ(p.address, (std::array<std::uint32_t, 4>{0, 9, 6, 0}));
    EXPECT_EQ(r.refinedPoints, 54u);
    EXPECT_EQ(r.surfaceRanges[0], (std::array<std::uint32_t, 2>{1, 0}));
}

TEST(GrassShadowRefinement, NestedPatchesOfOneSurfaceShareOneGrid) {
    // Surface 1 is hit by both boxes, the second one's widened footprint holding the first's; surface
    // 0 only by the small one, surface 2 by neither.
    const std::vector<GrassShadowSurface> surfaces = {
        Ground({-300, 0}, {-200, 0}, {-300, 100}),
        Ground({-100, -100}, {100, -100}, {-100, 100}),
        Ground({500, 500}, {510, 500}, {500, 510}),
    };
    const ShadowBounds small = Box({0, 0, 1}, {10, 10, 5});
    const ShadowBounds large = Box({-20, -20, 1}, {30, 30, 5});
    const std::vector<GrassShadowSurface> also = {surfaces[1], Ground({-215, 0}, {-150, 0}, {-215, 20})};
    for (const bool smallFirst : {true, false}) {
        const Focus focus = smallFirst ? Focus{small, large} : Focus{large, small};
        const GrassShadowRefinement r = Build(surfaces, focus);
        ASSERT_EQ(r.refinementPatches.size(), 2u);
        const auto& first = r.refinementPatches[0];
        const auto& second = r.refinementPatches[1];
        EXPECT_EQ(first.c[3], 0.0f);
        EXPECT_EQ(second.c[3], 1.0f);
        EXPECT_EQ(first.address, second.address);
        EXPECT_EQ(first.grid[0], second.grid[0]);
        EXPECT_EQ(first.grid[1], second.grid[1]);
        EXPECT_EQ(first.a[3], second.a[3]);
        EXPECT_NE(first.footprint, second.footprint) << "each keeps its own footprint";
        // The larger rectangle [-28, 38] x [-28, 38]: 18 x 18 points, once.
        EXPECT_EQ(first.address[1], 18u);
        EXPECT_EQ(first.address[2], 18u);
        EXPECT_EQ(r.refinedPoints, 324u);
        EXPECT_EQ(r.surfaceRanges[1], (std::array<std::uint32_t, 2>{1, 2}));
        EXPECT_EQ(r.surfaceRanges[0], (std::array<std::uint32_t, 2>{0, 0}));
    }
    // Overlapping rectangles that do not nest keep two grids.
    const GrassShadowRefinement apart = Build(surfaces, {small, Box({5, 5, 1}, {40, 40, 5})});
    ASSERT_EQ(apart.refinementPatches.size(), 2u);
    EXPECT_NE(apart.refinementPatches[0].address[0], apart.refinementPatches[1].address[0]);
    EXPECT_EQ(apart.refinedPoints, PointsOfDistinctGrids(apart));
    // Patches of different surfaces never share, even when adjacent in order.
    const GrassShadowRefinement two = Build(also, {Box({-215, 0, 1}, {100, 20, 5}), ShadowBounds{}});
    ASSERT_EQ(two.refinementPatches.size(), 2u);
    EXPECT_NE(two.refinementPatches[0].address[0], two.refinementPatches[1].address[0]);
}

TEST(GrassShadowRefinement, EachFocusKeepsItsBestCandidates) {
    // 200 strips at distances d = 0, 0.5, ..., 4.5 from the footprint's centre, each distance twenty
    // times: scores d^2, ties decided by the surface index.
    std::vector<GrassShadowSurface> strips;
    std::vector<std::pair<float, std::uint32_t>> order;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const float d = static_cast<float>((i * 7) % 10) * 0.5f;
        strips.push_back(Ground({d, -0.5f}, {d + 1.0f, -0.5f}, {d, 0.5f}));
        order.push_back({d * d, i});
    }
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> best;
    for (std::size_t k = 0; k < 128; ++k) best.push_back(order[k].second);
    std::sort(best.begin(), best.end());

    const ShadowBounds box = Box({-1, -1, 1}, {1, 1, 2});
    for (const bool twice : {false, true}) {
        const GrassShadowRefinement r = Build(strips, {box, twice ? box : ShadowBounds{}});
        ASSERT_EQ(r.refinementPatches.size(), twice ? 256u : 128u);
        std::vector<std::uint32_t> kept[2];
        for (const auto& p : r.refinementPatches) {
            const std::uint32_t k = p.c[3] != 0.0f ? 1 : 0;
            kept[k].push_back(p.address[3]);
            const float d = static_cast<float>((p.address[3] * 7) % 10) * 0.5f;
            EXPECT_EQ(p.grid[3], d * d) << p.address[3];
        }
        EXPECT_EQ(kept[0], best);
        if (twice) {
            EXPECT_EQ(kept[1], best);
        }
        // Sorted by surface, then focus; consecutive patch numbers per surface.
        for (std::size_t j = 1; j < r.refinementPatches.size(); ++j) {
            const auto& a = r.refinementPatches[j - 1];
            const auto& b = r.refinementPatches[j];
            EXPECT_TRUE(a.address[3] < b.address[3] || (a.address[3] == b.address[3] && a.c[3] < b.c[3])) << j;
        }
        for (std::size_t j = 0; j < r.refinementPatches.size(); ++j) {
            const auto& p = r.refinementPatches[j];
            EXPECT_EQ(r.surfaceRanges[p.address[3]][p.c[3] != 0.0f ? 1 : 0], j + 1);
        }
        EXPECT_LE(r.refinedPoints, 4096u);
        EXPECT_EQ(r.refinedPoints, PointsOfDistinctGrids(r));
    }
}

TEST(GrassShadowRefinement, SpacingDoublesUntilThePointsFit) {
    struct Case {
        const char* what;
        std::vector<GrassShadowSurface> surfaces;
        ShadowBounds box;
        float spacing;
        std::uint32_t points;
    };
    const ShadowBounds wide = Box({-500, -500, 1}, {500, 500, 2});
    const Case cases[] = {
        // [0, 252] at 4: 64 x 64 points, exactly the limit.
        {"exactly 4,096 points", {Ground({0, 0}, {252, 0}, {0, 252})}, wide, 4.0f, 4096},
        // [0, 256]: 65 x 65 at 4, 33 x 33 at 8.
        {"one column more", {Ground({0, 0}, {256, 0}, {0, 256})}, wide, 8.0f, 1089},
        // [-508, 508]: 255, 129 and 65 columns at 4, 8 and 16, then 33 at 32; the tiny triangle
        // inside one cell still gets 2 x 2.
        {"large footprint",
         {Ground({-1000, -1000}, {1000, -1000}, {-1000, 1000}), Ground({1000, -1000}, {1000, 1000}, {-1000, 1000}),
          Ground({100.1f, 100.1f}, {100.2f, 100.1f}, {100.1f, 100.2f})},
         wide,
         32.0f,
         33 * 33 + 33 * 33 + 4},
    };
    for (const Case& c : cases) {
        const GrassShadowRefinement r = Build(c.surfaces, {c.box, ShadowBounds{}});
        EXPECT_EQ(r.cellSize, c.spacing) << c.what;
        EXPECT_EQ(r.refinedPoints, c.points) << c.what;
        for (const auto& p : r.refinementPatches) {
            EXPECT_EQ(p.a[3], c.spacing) << c.what;
            EXPECT_EQ(p.grid[2], 1.0f / c.spacing) << c.what;
            EXPECT_GE(p.address[1], 2u) << c.what;
            EXPECT_GE(p.address[2], 2u) << c.what;
        }
    }
    // 256 patches, every one large: the doubling still ends with all of them laid out.
    std::vector<GrassShadowSurface> many;
    for (int i = 0; i < 200; ++i) many.push_back(Ground({-3000, -3000}, {3000, -3000}, {-3000, 3000}));
    const ShadowBounds huge = Box({-2000, -2000, 1}, {2000, 2000, 2});
    const GrassShadowRefinement r = Build(many, {huge, Box({-1999, -1999, 1}, {1999, 1999, 2})});
    EXPECT_EQ(r.refinementPatches.size(), 256u);
    EXPECT_LE(r.refinedPoints, 4096u);
    EXPECT_GT(r.refinedPoints, 0u);
    EXPECT_EQ(r.refinedPoints, PointsOfDistinctGrids(r));
}

TEST(GrassShadowRefinement, ProjectionAxisPrefersTheEarlierComponentOnTies) {
    struct Case {
        std::array<float, 3> normal;
        std::uint32_t axis;
    };
    const Case cases[] = {{{0.7f, 0.7f, 0.1f}, 0}, {{-0.7f, 0.7f, 0.0f}, 0}, {{0.1f, 0.7f, 0.7f}, 1},
                          {{0.5f, -0.5f, -0.5f}, 0}, {{0.1f, 0.2f, -0.3f}, 2}, {{0.0f, 0.0f, 0.0f}, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GrassShadowProjectionAxis(c.normal), c.axis) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
    }
    // Through the build: a wall whose normal has equal x and y, lit along that normal.
    const float s = 0.70710677f;
    const GrassShadowSurface wall{{0, 0, -50, 0}, {-50, 50, -50, 0}, {0, 0, 50, 0}, {s, s, 0, 0}};
    const GrassShadowRefinement r = Build({wall}, {Box({5, 5, -1}, {6, 6, 1}), ShadowBounds{}}, {s, s, 0.0f});
    ASSERT_EQ(r.refinementPatches.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.refinementPatches[0].normal[3]), 0u);
    // Axis 0 plane coordinates are (y, z): the box's shadow lands at y - x = 0 on the wall.
    EXPECT_EQ(r.refinementPatches[0].footprint[1], -1.0f);
    EXPECT_EQ(r.refinementPatches[0].footprint[3], 1.0f);
}

TEST(GrassShadowRefinement, WorkspaceIsReusedWithoutGrowing) {
    std::vector<GrassShadowSurface> strips;
    for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>(i % 20) * 3.0f, y = static_cast<float>(i / 20) * 3.0f;
        strips.push_back(Ground({x, y}, {x + 2, y}, {x, y + 2}));
    }
    const Focus focus{Box({10, 10, 1}, {20, 20, 4}), Box({0, 0, 1}, {5, 5, 2})};
    GrassShadowRefinement r;
    BuildGrassShadowRefinement(strips, focus, kUp, r);
    EXPECT_GE(r.refinementPatches.capacity(), 256u);
    const auto* patches = r.refinementPatches.data();
    const auto* ranges = r.surfaceRanges.data();
    const GrassShadowRefinement first = r;
    // A build with fewer patches, then the first again: the same storage, the same answer.
    BuildGrassShadowRefinement(strips, {focus[1], ShadowBounds{}}, kUp, r);
    BuildGrassShadowRefinement(strips, focus, kUp, r);
    EXPECT_EQ(r.refinementPatches.data(), patches);
    EXPECT_EQ(r.surfaceRanges.data(), ranges);
    EXPECT_EQ(r.refinedPoints, first.refinedPoints);
    EXPECT_EQ(r.surfaceRanges, first.surfaceRanges);
    ASSERT_EQ(r.refinementPatches.size(), first.refinementPatches.size());
    for (std::size_t j = 0; j < r.refinementPatches.size(); ++j) {
        EXPECT_EQ(r.refinementPatches[j].address, first.refinementPatches[j].address) << j;
    }
}

TEST(GrassShadowRefinement, TooManySurfacesThrowBeforeAnyTable) {
    // Only the count is read before the throw.
    const GrassShadowSurface one{};
    const std::span<const GrassShadowSurface> huge(&one, std::size_t{1} << 32);
    GrassShadowRefinement r;
    try {
        BuildGrassShadowRefinement(huge, {}, kUp, r);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "grass refinement surfaces exceed uint32 addressing");
    }
    EXPECT_TRUE(r.surfaceRanges.empty());
}

float Hex(std::istream& in) {
    std::string word;
    in >> word;
    return static_cast<float>(std::strtod(word.c_str(), nullptr));
}

std::array<float, 3> Hex3(std::istream& in) { return {Hex(in), Hex(in), Hex(in)}; }

TEST(GrassShadowRefinement, MatchesThePythonModelOnRandomSurfaces) {
    const std::string output = grass_test::RunReference(std::string(TAVRO_GRASS_REFINEMENT_REFERENCE) + " 40");
    ASSERT_FALSE(output.empty());
    std::istringstream lines(output);
    std::string line;
    int cases = 0, withPatches = 0, doubled = 0, shared = 0, full = 0;
    std::array<float, 3> light{};
    Focus focus{};
    std::size_t focusIndex = 0, at = 0, rangeLines = 0, nonZeroRanges = 0;
    std::vector<GrassShadowSurface> surfaces;
    GrassShadowRefinement r;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        const std::string where = "case " + std::to_string(cases);
        if (tag == "case") {
            light = Hex3(in);
            surfaces.clear();
            focusIndex = at = rangeLines = 0;
        } else if (tag == "focus") {
            ASSERT_LT(focusIndex, 2u);
            int valid = 0;
            in >> valid;
            focus[focusIndex].valid = valid != 0;
            focus[focusIndex].min = Hex3(in);
            focus[focusIndex].max = Hex3(in);
            ++focusIndex;
        } else if (tag == "surface") {
            GrassShadowSurface s;
            for (auto* v : {&s.a, &s.b, &s.c, &s.normal}) {
                const std::array<float, 3> p = Hex3(in);
                *v = {p[0], p[1], p[2], 0.0f};
            }
            surfaces.push_back(s);
        } else if (tag == "expect") {
            BuildGrassShadowRefinement(surfaces, focus, light, r);
            const float spacing = Hex(in);
            std::uint32_t points = 0;
            std::size_t count = 0;
            in >> points >> count;
            EXPECT_EQ(r.cellSize, spacing) << where;
            EXPECT_EQ(r.refinedPoints, points) << where;
            ASSERT_EQ(r.refinementPatches.size(), count) << where;
            withPatches += count > 0 ? 1 : 0;
            doubled += spacing > 4.0f ? 1 : 0;
            full += count == 256 ? 1 : 0;
            nonZeroRanges = static_cast<std::size_t>(std::count_if(
                r.surfaceRanges.begin(), r.surfaceRanges.end(),
                [](const std::array<std::uint32_t, 2>& range) { return range[0] != 0 || range[1] != 0; }));
        } else if (tag == "patch") {
            std::uint32_t surface = 0, k = 0, first = 0, columns = 0, rows = 0;
            in >> surface >> k >> first >> columns >> rows;
            const float spacing = Hex(in), u = Hex(in), v = Hex(in), inverse = Hex(in), score = Hex(in);
            const std::array<float, 4> footprint{Hex(in), Hex(in), Hex(in), Hex(in)};
            ASSERT_LT(at, r.refinementPatches.size()) << where;
            const GrassShadowRefinementPatch& p = r.refinementPatches[at];
            const std::string which = where + " patch " + std::to_string(at);
            EXPECT_EQ(p.address, (std::array<std::uint32_t, 4>{first, columns, rows, surface})) << which;
            EXPECT_EQ(p.c[3], static_cast<float>(k)) << which;
            EXPECT_EQ(p.a[3], spacing) << which;
            EXPECT_EQ(p.grid, (std::array<float, 4>{u, v, inverse, score})) << which;
            EXPECT_EQ(p.footprint, footprint) << which;
            if (at > 0 && r.refinementPatches[at - 1].address[0] == first) ++shared;
            ++at;
        } else if (tag == "range") {
            std::uint32_t s = 0, a = 0, b = 0;
            in >> s >> a >> b;
            ASSERT_LT(s, r.surfaceRanges.size()) << where;
            EXPECT_EQ(r.surfaceRanges[s], (std::array<std::uint32_t, 2>{a, b})) << where << " surface " << s;
            ++rangeLines;
        } else if (tag == "end") {
            EXPECT_EQ(at, r.refinementPatches.size()) << where;
            EXPECT_EQ(rangeLines, nonZeroRanges) << where;
            ++cases;
        }
    }
    EXPECT_EQ(cases, 40);
    // The random cases reach every branch that matters.
    EXPECT_GT(withPatches, 20);
    EXPECT_GT(doubled, 5);
    EXPECT_GT(shared, 10);
    EXPECT_GE(full, 1);
}

}  // namespace
}  // namespace Fast::Tavro
