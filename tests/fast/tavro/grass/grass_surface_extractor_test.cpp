// Grass surface extraction: unusable input, counts and targets, agreement with a float32 model of
// sampling, clustering and spacing, thread independence, the spacing filter across stripes, the
// subdivision of a focused surface, and positions outside the cell range.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_anchor_spacing.h"
#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_surface_extractor.h"
#include "fast/tavro/grass/grass_surface_subdivision.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;
using Vec3 = std::array<float, 3>;

// Sets the process-wide thread count for one scope. The destructor also runs when a failed ASSERT
// leaves the test early, so later tests do not inherit the count. It stores 0, not the earlier
// value, so two of these must not be nested.
class ThreadOverride {
public:
    explicit ThreadOverride(unsigned threads) { GrassHardwareThreadOverride().store(threads); }
    ~ThreadOverride() { GrassHardwareThreadOverride().store(0); }
};

GrassSourceVertex Vertex(Vec3 position, std::array<float, 2> uv = {}) {
    GrassSourceVertex v;
    v.position = position;
    v.uv = uv;
    return v;
}

// A uniform mask at the highest value, so that together with OpenRule the expected counts depend
// on area, slope, budget and spacing and not on the texture coordinates.
GrassScalarMask FullMask() {
    GrassScalarMask mask;
    mask.width = 4;
    mask.height = 4;
    mask.values.assign(16, 255);
    return mask;
}

// A surface over caller-owned lists.
struct ExtractorMesh {
    std::vector<GrassSourceVertex> vertices;
    std::vector<std::uint32_t> indices;
    GrassSourceSurface Surface() const {
        GrassSourceSurface surface;
        surface.geometry = 0x5151;
        surface.identity = true;
        surface.vertices = vertices;
        surface.indices = indices;
        return surface;
    }
};

ExtractorMesh Quad(float size) {
    return {{Vertex({0, 0, 0}, {0, 0}), Vertex({size, 0, 0}, {1, 0}), Vertex({size, 0, size}, {1, 1}),
             Vertex({0, 0, size}, {0, 1})},
            {0, 1, 2, 0, 2, 3}};
}

// A tilted four-sided roof around a ridge point.
ExtractorMesh Roof() {
    // Each face rises 150 units to the ridge point, over 300 units from the long sides (about 27
    // degrees) and 400 from the short ones (about 21). The test therefore covers tilted triangles
    // that are far from any wall limit.
    return {{Vertex({0, 0, 0}, {0, 0}), Vertex({800, 0, 0}, {2, 0}), Vertex({800, 0, 600}, {2, 2}),
             Vertex({0, 0, 600}, {0, 2}), Vertex({400, 150, 300}, {1, 1})},
            {0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0}};
}

// Black point 0 and a limit of 90 degrees let the rule accept even walls. A test about slopes has
// to lower the limit again.
GrassPlacementRule OpenRule() {
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    rule.MaximumSlopeDegrees = 90.0f;
    return rule;
}

std::uint64_t AnchorHash(const std::vector<GrassAnchor>& anchors) {
    // Hashing the raw bytes makes the value depend on the order of the anchors as well as on each
    // bit of them, which is what the thread test needs.
    return GrassFnv1a64(kGrassFnvStandardBasis,
                        std::span(reinterpret_cast<const std::uint8_t*>(anchors.data()), anchors.size() * sizeof(GrassAnchor)));
}

// A surface reference packs three 16-bit vertex indices from the lowest bit up, then the weights
// of the second and third corners as one byte each in bits 48 and 56. The first corner's weight is
// not stored, since it is what remains of 255.
std::uint32_t FirstIndex(const GrassAnchor& a) { return static_cast<std::uint32_t>(a.surfaceReference & 0xFFFF); }

TEST(GrassSurfaceExtractor, UnusableInputGivesNoAnchors) {
    const ExtractorMesh quad = Quad(100.0f);
    GrassGenerationSettings settings;
    // Without spacing, an empty result can only come from the input each case spoils.
    settings.MinimumSpacing = 0.0f;
    struct Case {
        const char* what;
        float density;
        std::uint32_t budget;
        bool emptyMask;
        std::size_t indices;
    } const cases[] = {
        {"budget 0", 8.0f, 0, false, 6},         {"density 0", 0.0f, 100, false, 6},
        {"negative density", -1.0f, 100, false, 6}, {"empty mask", 8.0f, 100, true, 6},
        {"fewer than three indices", 8.0f, 100, false, 2},
    };
    for (const Case& c : cases) {
        GrassSourceSurface surface = quad.Surface();
        // The vertices stay complete and only the index list is shortened, so the two-index case
        // differs from the others in that alone.
        surface.indices = std::span(quad.indices).first(c.indices);
        settings.InstancesPerSquareMeter = c.density;
        const GrassScalarMask mask = c.emptyMask ? GrassScalarMask{} : FullMask();
        EXPECT_TRUE(GrassSurfaceExtractor::Extract(surface, OpenRule(), settings, mask, c.budget).empty()) << c.what;
    }
}

TEST(GrassSurfaceExtractor, CountsFollowAreaSlopeAndBudget) {
    GrassGenerationSettings settings;
    settings.MinimumSpacing = 0.0f;
    GrassPlacementRule rule = OpenRule();
    rule.MaximumSlopeDegrees = 48.0f;
    // 10,000 square units at density 1, one square unit at density 0.5 (both one sample), a wall
    // (skipped below 90 degrees) and a floor facing down (flat).
    struct Case {
        const char* what;
        ExtractorMesh mesh;
        float density;
        // The one-unit triangle covers 0.0001 square metres, which at density 0.5 is far below one
        // candidate, and still yields one anchor. The floor facing down also yields one, so the
        // slope does not depend on winding.
        std::size_t anchors;
    } const cases[] = {
        {"one square metre", {{Vertex({0, 0, 0}), Vertex({100, 0, 0}), Vertex({0, 0, 200})}, {0, 1, 2}}, 1.0f, 1},
        {"one square unit", {{Vertex({0, 0, 0}), Vertex({1, 0, 0}), Vertex({0, 0, 2})}, {0, 1, 2}}, 0.5f, 1},
        {"wall", {{Vertex({0, 0, 0}), Vertex({0, 100, 0}), Vertex({0, 0, 200})}, {0, 1, 2}}, 1.0f, 0},
        {"floor facing down", {{Vertex({0, 0, 0}), Vertex({0, 0, 200}), Vertex({100, 0, 0})}, {0, 1, 2}}, 1.0f, 1},
    };
    for (const Case& c : cases) {
        settings.InstancesPerSquareMeter = c.density;
        // The budget of 1000 lies far above the expected counts, so it cannot be what limits them.
        EXPECT_EQ(GrassSurfaceExtractor::Extract(c.mesh.Surface(), rule, settings, FullMask(), 1000).size(), c.anchors)
            << c.what;
    }

    // Counts 3, 3 and 4 (C = 10) with budget 4: the floor differences of the running sums, 1, 1, 2.
    ExtractorMesh three;
    // Each triangle has a base of 100 and a height of 2 * area / 100. An area of 30000 gives a
    // height of 600, three square metres and three candidates at density 1.
    const float areas[] = {30000.0f, 30000.0f, 40000.0f};
    for (std::uint32_t t = 0; t < 3; ++t) {
        const float x = 1000.0f * static_cast<float>(t);
        three.vertices.push_back(Vertex({x, 0, 0}));
        three.vertices.push_back(Vertex({x + 100.0f, 0, 0}));
        three.vertices.push_back(Vertex({x, 0, areas[t] * 2.0f / 100.0f}));
        // Each triangle has its own three vertices, so the first index 0, 3 or 6 identifies it
        // when the anchors are counted below.
        three.indices.insert(three.indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    settings.InstancesPerSquareMeter = 1.0f;
    EXPECT_EQ(GrassSurfaceExtractor::Extract(three.Surface(), rule, settings, FullMask(), 1000).size(), 10u);
    // The running sums 3, 6 and 10 scaled by 4 / 10 are 1.2, 2.4 and 4.0, with floors 1, 2 and 4.
    // Differences of running sums always add up to the budget, which rounding each triangle by
    // itself would not ensure.
    const std::vector<GrassAnchor> four = GrassSurfaceExtractor::Extract(three.Surface(), rule, settings, FullMask(), 4);
    ASSERT_EQ(four.size(), 4u);
    std::map<std::uint32_t, int> perTriangle;
    for (const GrassAnchor& a : four) ++perTriangle[FirstIndex(a)];
    EXPECT_EQ(perTriangle, (std::map<std::uint32_t, int>{{0, 1}, {3, 1}, {6, 2}}));
}

// The fixed surface of extraction_reference.py.
struct ReferenceSurface {
    // The vertices, transform, settings and mask must match the constants in the script; changing
    // one side alone breaks the comparison.
    std::vector<GrassSourceVertex> vertices{Vertex({0, 0, 0}, {0, 0}), Vertex({300, 5, 0}, {1.5f, 0}),
                                            Vertex({300, 0, 250}, {1.5f, 1.2f}), Vertex({0, -5, 260}, {-0.2f, 1.1f})};
    std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    GrassSourceSurface Surface() const {
        GrassSourceSurface surface;
        surface.geometry = 0x123456789ABCDEF0ull;
        surface.transform = {2, 0, 0, 10, 0, 1, 0, 0, 0, 0, 2, -5, 0, 0, 0, 1};
        surface.vertices = vertices;
        surface.indices = indices;
        return surface;
    }
    static GrassGenerationSettings Settings(bool clustering) {
        GrassGenerationSettings settings;
        settings.InstancesPerSquareMeter = 20.0f;
        settings.MinimumSpacing = 8.0f;
        settings.Seed = 7;
        settings.IndividualRandomness = 0.6f;
        // Only the strength follows the flag. Scale and coverage stay set, so a strength of 0 must
        // be enough to switch clustering off.
        settings.ClusterStrength = clustering ? 0.8f : 0.0f;
        settings.ClusterScale = 100.0f;
        settings.ClusterCoverage = 0.5f;
        return settings;
    }
    static GrassPlacementRule Rule() {
        GrassPlacementRule rule = OpenRule();
        return rule;
    }
    static GrassScalarMask Mask() {
        GrassScalarMask mask;
        mask.width = 16;
        mask.height = 16;
        // 73 is odd, so the 256 products modulo 256 are all different and the mask holds each byte
        // value exactly once: 19, 92, 165, 238, 55 and so on.
        for (std::uint32_t i = 0; i < 256; ++i) mask.values.push_back(static_cast<std::uint8_t>((i * 73 + 19) & 255));
        return mask;
    }
};

TEST(GrassSurfaceExtractor, AgreesWithTheFloat32Model) {
    const ReferenceSurface reference;
    for (const bool clustering : {false, true}) {
        // The scaled surface covers roughly 30 square metres, or about 600 candidates at density
        // 20. The first budget therefore never binds, while 37 forces the targets to be scaled
        // down.
        for (const std::uint32_t budget : {100000u, 37u}) {
            SCOPED_TRACE(std::string(clustering ? "clustering" : "no clustering") + ", budget " + std::to_string(budget));
            const std::string text = grass_test::RunReference(std::string(TAVRO_GRASS_EXTRACTION_REFERENCE) + " " +
                                                              (clustering ? "1 " : "0 ") + std::to_string(budget));
            ASSERT_FALSE(text.empty());
            std::istringstream lines(text);
            std::string line;
            std::getline(lines, line);
            // The header line has to be consumed here, because the loop below reads each remaining
            // line as an anchor.
            ASSERT_EQ(line.rfind("targets ", 0), 0u);
            std::vector<GrassAnchor> expected;
            while (std::getline(lines, line)) {
                std::istringstream in(line);
                // Inside this loop the string hides the surface of the same name declared at the
                // top of the test. Its text is hexadecimal, hence the base 16 in the conversion
                // below.
                std::string seed, reference, x, y, z;
                in >> seed >> reference >> x >> y >> z;
                GrassAnchor a;
                a.seed = static_cast<std::uint32_t>(std::stoul(seed));
                a.surfaceReference = std::stoull(reference, nullptr, 16);
                a.position = {std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                              std::strtof(z.c_str(), nullptr)};
                expected.push_back(a);
            }
            // A lower bound on the model's own output keeps the comparison from passing on a
            // nearly empty list.
            ASSERT_GT(expected.size(), budget < 100 ? 10u : 100u);
            const std::vector<GrassAnchor> got = GrassSurfaceExtractor::Extract(
                reference.Surface(), ReferenceSurface::Rule(), ReferenceSurface::Settings(clustering),
                ReferenceSurface::Mask(), budget);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                // Seeds and surface references must match exactly and in order, while positions
                // may differ by one part in 100,000: 0.006 at a coordinate of 600, and never less
                // than 0.00001.
                ASSERT_EQ(got[i].seed, expected[i].seed) << i;
                ASSERT_EQ(got[i].surfaceReference, expected[i].surfaceReference) << i;
                for (std::size_t k = 0; k < 3; ++k) {
                    ASSERT_NEAR(got[i].position[k], expected[i].position[k],
                                1e-5 * std::max(1.0f, std::fabs(expected[i].position[k])))
                        << i;
                }
            }
        }
    }
}

TEST(GrassSurfaceExtractor, OverlaysRemoveTheGrassTheyCover) {
    const ReferenceSurface reference;
    const GrassGenerationSettings settings = ReferenceSurface::Settings(false);
    const std::vector<GrassAnchor> open = GrassSurfaceExtractor::Extract(
        reference.Surface(), ReferenceSurface::Rule(), settings, ReferenceSurface::Mask(), 100000);
    // An opaque overlay over the first triangle only, in placement space.
    auto set = std::make_shared<GrassOverlaySet>();
    GrassSourceSurface surface = reference.Surface();
    GrassOverlayTriangle overlay;
    for (std::size_t k = 0; k < 3; ++k) {
        // Overlay corners go through the surface's own transform, because the raw source
        // coordinates would put the overlay somewhere else and leave the grass uncovered.
        overlay.vertices[k].position = GrassSurfaceToPlacement(surface, reference.vertices[k].position);
    }
    // The triangle is prepared before it is copied into the set, so the set holds the prepared
    // values.
    ASSERT_TRUE(PrepareGrassOverlayTriangle(overlay));
    set->triangles.push_back(overlay);
    surface.overlays = set;
    const std::vector<GrassAnchor> covered =
        GrassSurfaceExtractor::Extract(surface, ReferenceSurface::Rule(), settings, ReferenceSurface::Mask(), 100000);
    const auto onFirst = [](const std::vector<GrassAnchor>& anchors) {
        return std::count_if(anchors.begin(), anchors.end(), [](const GrassAnchor& a) {
            // The low 48 bits are the three vertex indices, here 0, 1 and 2. Masking off the
            // weight bytes makes anchors anywhere on the first triangle compare equal; the second
            // triangle has 0, 2 and 3.
            return (a.surfaceReference & 0xFFFFFFFFFFFFull) == (std::uint64_t{1} << 16 | std::uint64_t{2} << 32);
        });
    };
    EXPECT_GT(onFirst(open), 50);
    EXPECT_LT(onFirst(covered), onFirst(open) / 10);
    // The uncovered triangle must keep its grass, so an overlay that cleared the whole surface
    // would fail here.
    EXPECT_GT(covered.size() - static_cast<std::size_t>(onFirst(covered)), 50u);
}

TEST(GrassSurfaceExtractor, AnchorsDoNotDependOnTheThreadCount) {
    const ExtractorMesh quad = Quad(1000.0f);
    const ExtractorMesh roof = Roof();
    struct Case {
        const char* what;
        const ExtractorMesh* mesh;
        float density;
        float spacing;
        // The lower bound stops a case from shrinking unnoticed until it no longer exercises the
        // path it is named for. The dense quad has 100 square metres * 1000 = 100,000 candidates
        // and must keep at least 65536 of them.
        std::size_t minimum;
    } const cases[] = {
        {"quad at density 1", &quad, 1.0f, 8.0f, 90},
        {"quad above the parallel threshold", &quad, 1000.0f, 1.0f, 65536},
        {"roof above the parallel threshold", &roof, 3000.0f, 1.0f, 65536},
    };
    for (const Case& c : cases) {
        GrassGenerationSettings settings;
        settings.InstancesPerSquareMeter = c.density;
        settings.MinimumSpacing = c.spacing;
        settings.ClusterStrength = 0.5f;
        std::vector<std::uint64_t> hashes;
        for (const unsigned threads : {1u, 2u, 16u}) {
            // Declared before the extraction and alive until the end of the iteration, so the
            // count applies to the whole build and is reset before the next one.
            const ThreadOverride override(threads);
            const std::vector<GrassAnchor> anchors =
                GrassSurfaceExtractor::Extract(c.mesh->Surface(), OpenRule(), settings, FullMask(), 10000000);
            EXPECT_GE(anchors.size(), c.minimum) << c.what;
            for (const GrassAnchor& a : anchors) {
                ASSERT_NE(a.seed, 0u) << c.what;
                // The two stored weights may not exceed 255 together, or the first corner's share
                // would be negative. With a second weight of 200, the third can be at most 55.
                const std::uint64_t second = (a.surfaceReference >> 48) & 0xFF, third = a.surfaceReference >> 56;
                ASSERT_LE(third, 255 - second) << c.what;
            }
            hashes.push_back(AnchorHash(anchors));
        }
        // One thread is the baseline; two and sixteen must reproduce it bit for bit, including the
        // order.
        EXPECT_EQ(hashes[0], hashes[1]) << c.what;
        EXPECT_EQ(hashes[0], hashes[2]) << c.what;
    }
}

// The sequential rule the filter must equal: keep a candidate when no earlier kept one is strictly
// closer than the spacing.
std::vector<std::uint8_t> SequentialSpacing(const std::vector<Vec3>& p, float s) {
    // The quadratic version of the rule, simple enough to serve as the expected result.
    std::vector<std::uint8_t> alive(p.size(), 1);
    for (std::size_t m = 0; m < p.size(); ++m) {
        for (std::size_t l = 0; l < m && alive[m]; ++l) {
            const float x = p[l][0] - p[m][0], y = p[l][1] - p[m][1], z = p[l][2] - p[m][2];
            // Only kept points suppress others. With spacing 1 and points at 0, 0.8 and 1.6, the
            // second falls to the first, and the third stays because its close neighbour is
            // already gone. The strict comparison keeps pairs exactly one spacing apart.
            if (alive[l] && x * x + y * y + z * z < s * s) alive[m] = 0;
        }
    }
    return alive;
}

TEST(GrassAnchorSpacing, EqualsTheSequentialRuleAcrossStripes) {
    // Cells -3 .. 2 in two stripes, [-3, 0) and [0, 3): the pair in cells -1 and 0 is compared
    // whichever of the two comes first; a pair exactly one spacing apart keeps both.
    const std::vector<std::vector<Vec3>> fixed = {
        {{-2.5f, 0, 0}, {-0.1f, 0, 0}, {0.1f, 0, 0}, {2.5f, 0, 0}},
        {{-2.5f, 0, 0}, {0.1f, 0, 0}, {-0.1f, 0, 0}, {2.5f, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}},
    };
    // The points at -0.1 and 0.1 are 0.2 apart and sit in different stripes. In both orders the
    // later one, index 2, is dropped; a filter that resolved each stripe alone would keep both.
    const std::vector<std::vector<std::uint8_t>> expected = {{1, 1, 0, 1}, {1, 1, 0, 1}, {1, 1}};
    for (std::size_t c = 0; c < fixed.size(); ++c) {
        for (const std::uint64_t parts : {1u, 2u}) EXPECT_EQ(ResolveGrassMinimumSpacing(fixed[c], 1.0f, parts), expected[c]) << c;
    }

    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    std::vector<Vec3> points(3000);
    // The points fill a slab 80 by 8 by 80 units, which gives each of the 3000 roughly two
    // neighbours within the spacing of 2. Chains of conflicts then cross the stripe borders, where
    // the order of decisions matters.
    for (Vec3& p : points) p = {coordinate(random), coordinate(random) * 0.1f, coordinate(random)};
    const std::vector<std::uint8_t> sequential = SequentialSpacing(points, 2.0f);
    for (const std::uint64_t parts : {1u, 3u, 16u}) EXPECT_EQ(ResolveGrassMinimumSpacing(points, 2.0f, parts), sequential) << parts;
}

TEST(GrassSurfaceSubdivision, CutsLongEdgesAndKeepsParentWeights) {
    const std::vector<GrassSourceVertex> vertices{Vertex({0, 0, 0}, {0, 0}), Vertex({1000, 0, 0}, {1, 0}),
                                                  Vertex({0, 0, 300}, {0, 1})};
    const std::vector<std::uint32_t> indices{0, 1, 2};
    GrassSourceSurface surface;
    surface.identity = true;
    surface.vertices = vertices;
    surface.indices = indices;
    // Holds the lists the divided surface refers to, so it has to stay in scope for as long as
    // that surface is used.
    GrassSurfaceSubdivision storage;
    const GrassSourceSurface divided = SubdivideGrassSurface(surface, storage);
    ASSERT_GT(divided.indices.size(), 3u);
    ASSERT_EQ(divided.parentTriangles.size(), divided.indices.size() / 3);
    for (std::size_t t = 0; t < divided.parentTriangles.size(); ++t) {
        // A parent entry holds the three vertex indices of the original triangle, not a triangle
        // number.
        EXPECT_EQ(divided.parentTriangles[t], (std::array<std::uint32_t, 3>{0, 1, 2}));
        for (std::size_t k = 0; k < 3; ++k) {
            const GrassSourceVertex& a = divided.vertices[divided.indices[3 * t + k]];
            const GrassSourceVertex& b = divided.vertices[divided.indices[3 * t + (k + 1) % 3]];
            const float dx = a.position[0] - b.position[0], dz = a.position[2] - b.position[2];
            // The limit applies to the horizontal length. The source edges of 1000 and about 1044
            // units exceed it and must be cut, while the 300 unit edge already fits.
            EXPECT_LE(std::sqrt(dx * dx + dz * dz), 400.0f);
            // The corner weights rebuild the vertex from the parent's corners.
            for (std::size_t axis = 0; axis < 3; ++axis) {
                float rebuilt = 0.0f;
                // A vertex at (500, 0, 0), for example, needs the weights 0.5, 0.5 and 0, because
                // the parent's corners lie at x = 0, 1000 and 0.
                for (std::size_t c = 0; c < 3; ++c) rebuilt += a.auxiliary[c] * vertices[c].position[axis];
                EXPECT_NEAR(rebuilt, a.position[axis], 1e-3f);
            }
        }
    }

    // A focused extraction references the parent triangle; its weights place the anchor to within
    // the 1/255 quantisation.
    GrassSourceSurface focused = surface;
    focused.view.focused = true;
    focused.view.viewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    focused.view.focusDistance = 100000.0f;
    focused.view.referenceDistance = 100.0f;
    focused.view.minimumWeight = 0.1f;
    focused.view.margin = 100000.0f;
    GrassGenerationSettings settings;
    settings.InstancesPerSquareMeter = 20.0f;
    const std::vector<GrassAnchor> anchors = GrassSurfaceExtractor::Extract(focused, OpenRule(), settings, FullMask(), 100);
    ASSERT_FALSE(anchors.empty());
    EXPECT_LE(anchors.size(), 100u);
    for (const GrassAnchor& a : anchors) {
        // Although the focused extraction works on smaller pieces, the reference must name the
        // original vertices 0, 1 and 2, which are the ones the caller's lists contain.
        ASSERT_EQ(a.surfaceReference & 0xFFFFFFFFFFFFull, std::uint64_t{1} << 16 | std::uint64_t{2} << 32);
        const float w1 = static_cast<float>((a.surfaceReference >> 48) & 0xFF) / 255.0f;
        const float w2 = static_cast<float>(a.surfaceReference >> 56) / 255.0f;
        // The first corner is the origin and the others lie on the x and z axes, so each weight
        // gives one coordinate directly. One step of 1/255 is about 3.9 units along x and 1.2
        // along z.
        EXPECT_NEAR(w1 * 1000.0f, a.position[0], 1000.0f / 255.0f);
        EXPECT_NEAR(w2 * 300.0f, a.position[2], 300.0f / 255.0f);
    }
    GrassPlacementView moved = focused.view;
    EXPECT_FALSE(GrassPlacementViewNeedsRefresh(focused.view, focused.view));
    // The move of 60,000 units exceeds half the margin of 100,000, so a refresh is due.
    moved.camera = {0, 0, 60000.0f};
    EXPECT_TRUE(GrassPlacementViewNeedsRefresh(focused.view, moved));
}

TEST(GrassSurfaceExtractor, IndicesAbove65535CarryNoAnchors) {
    ExtractorMesh mesh = Quad(100.0f);
    mesh.vertices.resize(65537, Vertex({0, 0, 0}));
    // Index 65536 is the first that does not fit the reference's 16 bits; cut to them it would
    // read as vertex 0. The vertex lies on the quad's far corner, so the first triangle has a
    // normal area and is left out only for its index.
    mesh.vertices[65536] = Vertex({100, 0, 100});
    mesh.indices = {0, 1, 65536, 0, 2, 3};
    GrassGenerationSettings settings;
    settings.MinimumSpacing = 0.0f;
    const std::vector<GrassAnchor> anchors = GrassSurfaceExtractor::Extract(mesh.Surface(), OpenRule(), settings, FullMask(), 1000);
    ASSERT_FALSE(anchors.empty());
    // All anchors must come from the second triangle, whose indices 0, 2 and 3 fit.
    for (const GrassAnchor& a : anchors) EXPECT_EQ(a.surfaceReference & 0xFFFFFFFFFFFFull, std::uint64_t{2} << 16 | std::uint64_t{3} << 32);
}

TEST(GrassSurfaceExtractor, PositionsOutsideTheCellRangeFailTheBuild) {
    // Near 1e12 neighbouring floats are 65536 apart, so the legs of 1e6 are long enough for the
    // triangle to keep an area after rounding.
    const ExtractorMesh far{{Vertex({1e12f, 0, 0}), Vertex({1e12f + 1e6f, 0, 0}), Vertex({1e12f, 0, 1e6f})}, {0, 1, 2}};
    // The same error has to appear with clustering off and on.
    for (const float cluster : {0.0f, 1.0f}) {
        GrassGenerationSettings settings;
        settings.InstancesPerSquareMeter = 1.0f;
        settings.ClusterStrength = cluster;
        try {
            (void)GrassSurfaceExtractor::Extract(far.Surface(), OpenRule(), settings, FullMask(), 100);
            // Returning normally counts as a failure, so an extraction that quietly returned
            // anchors here would be noticed.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "grass anchor position exceeds the cell range");
        }
    }
}

}  // namespace

namespace {

TEST(GrassPlacementView, RefreshFollowsSettingsCameraAndRows) {
    GrassPlacementView base;
    base.focused = true;
    base.viewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};  // clip w = z
    base.camera = {0, 0, 0};
    base.focusDistance = 1000.0f;
    base.referenceDistance = 100.0f;
    base.minimumWeight = 0.1f;
    base.margin = 100.0f;
    struct Case {
        const char* what;
        void (*edit)(GrassPlacementView&);
        // Most cases come in pairs on both sides of a limit. The camera pair, 49 and 51 units,
        // brackets half of the margin of 100.
        bool refresh;
    } const cases[] = {
        {"same view", [](GrassPlacementView&) {}, false},
        {"focus distance", [](GrassPlacementView& v) { v.focusDistance = 900.0f; }, true},
        {"margin", [](GrassPlacementView& v) { v.margin = 90.0f; }, true},
        {"camera within half the margin", [](GrassPlacementView& v) { v.camera = {49, 0, 0}; }, false},
        {"camera beyond half the margin", [](GrassPlacementView& v) { v.camera = {51, 0, 0}; }, true},
        {"row x turned by 2 degrees", [](GrassPlacementView& v) {
             // Elements 0, 4 and 8 form the x row. Setting two of them to a cosine and a sine
             // turns the row without changing its length, so only the direction is tested: 0.035
             // radians is about 2 degrees.
             v.viewProjection[0] = std::cos(0.035f);
             v.viewProjection[8] = std::sin(0.035f);
         }, false},
        {"row x turned by 10 degrees", [](GrassPlacementView& v) {
             v.viewProjection[0] = std::cos(0.17f);
             v.viewProjection[8] = std::sin(0.17f);
         }, true},
        {"zoomed by 1 %", [](GrassPlacementView& v) { v.viewProjection[0] = v.viewProjection[5] = 1.01f; }, false},
        {"zoomed by 5 %", [](GrassPlacementView& v) { v.viewProjection[0] = v.viewProjection[5] = 1.05f; }, true},
        {"not focused", [](GrassPlacementView& v) { v.focused = false; }, true},
    };
    for (const Case& c : cases) {
        // Each edit works on a fresh copy of the base view, so the cases do not add up.
        GrassPlacementView changed = base;
        c.edit(changed);
        EXPECT_EQ(GrassPlacementViewNeedsRefresh(base, changed), c.refresh) << c.what;
    }
    // Unfocused views with equal settings never refresh, whatever their cameras.
    GrassPlacementView a, b;
    b.camera = {1e6f, 0, 0};
    EXPECT_FALSE(GrassPlacementViewNeedsRefresh(a, b));
}

}  // namespace
