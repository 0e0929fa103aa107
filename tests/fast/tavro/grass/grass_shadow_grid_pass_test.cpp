// The grass shadow grid pass on lavapipe with validation and synchronization validation on, over a
// synthetic directional shadow history (the shared test atlases, views and sampler, receiver
// blocks from the directional packer): lit, shadowed, half-shadowed and checkered atlases at every coarse and
// refined point, the patch lookup for no, one and many patches, the choice of set per range, the
// dissolving history's cached views, buffer growth, invocations per slot and frame, the upload
// accounting, and the receiver-input checks.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/grass/grass_shadow_grid.h"
#include "fast/tavro/grass/grass_shadow_grid_pass_impl.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "grass_shader_cache_folder.h"
#include "grass_vulkan_options.h"
#include "tavro_test/grass_shadow_history.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {

// Runs the grass shadow grid pass on a Vulkan device over small made-up shadow atlases and
// compares the visibility it writes with what the layout implies. MakeGround supplies surfaces,
// points and references; the fixture's Run records one Execute, copies the visibility buffer back
// and returns the coarse results followed by the refined ones. Layout, CheckerTable and CheckerLit
// describe the same pages for the GPU and for the expected values and have to be changed together.
// GrassShadowGridPassAccess opens the pass's Impl, so that tests can look at slots, buffer
// capacities and device limits.
struct GrassShadowGridPassAccess {
    static GrassShadowGridPass::Impl& Of(GrassShadowGridPass& pass) { return *pass.impl_; }
};

namespace {

using Renderer3ds::ShadowBounds;
using Focus = std::array<ShadowBounds, 2>;

constexpr std::uint32_t kResolution = grass_test::kShadowResolution;
using grass_test::kLitPage;
using grass_test::kShadowedPage;
constexpr float kPageWorld = 64.0f;          // level 0
// The filter's weights sum to 1 within rounding.
constexpr float kTolerance = 1e-5f;

using grass_test::SynchronizationChecked;

// The plan lists what the pass may read and write. Without the history resource it is still a
// valid plan, but Execute refuses it, which ReceiverInputsAreChecked relies on.
EffectGeometryProviderPlan Plan(bool shadowHistory = true) {
    CompiledEffectGraph graph;
    CompiledEffectPass pass;
    pass.name = "grass";
    pass.stage = Renderer::ExtensionStage::LateGeometry;
    pass.kind = Renderer::ExtensionContractKind::GeometryProvider;
    pass.uses = {{EffectResource::SceneFrame, EffectResourceAccess::Read},
                 {EffectResource::SceneView, EffectResourceAccess::Read},
                 {EffectResource::PublishedDirectionalShadowMap, EffectResourceAccess::Read},
                 {EffectResource::ExtensionGeometry, EffectResourceAccess::Write}};
    if (shadowHistory) pass.uses.push_back({EffectResource::PublishedDirectionalShadowHistory, EffectResourceAccess::Read});
    graph.order.push_back(pass.name);
    graph.passes.push_back(std::move(pass));
    graph.exports.push_back(EffectResource::ExtensionGeometry);
    return BuildEffectGeometryProviderPlan(graph, "grass");
}

// World x, y map to light x, y; depth is 0.001 z + 0.5, so the ground receives at depth 0.5.
Renderer3ds::VirtualShadowLayout Layout() {
    Renderer3ds::VirtualShadowLayout layout;
    // Only z is scaled: 0.001 sits in element 10 and 0.5 in element 14, so a point 100 units above
    // the ground lands at depth 0.6. x and y stay in world units, which lets the tests find a
    // point's page by dividing by 64.
    layout.worldToLight = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0.5f, 1};
    layout.cameraLight = {0, 0, 0.5f};
    layout.levelCount = 5;
    // Page sizes double from 64 to 1024, and each level starts at cell -4. With eight cells a side
    // level 0 spans -256 to 256, more than the ground's -140 to 140.
    for (std::uint32_t i = 0; i < 5; ++i) layout.levels[i] = {{-4, -4}, kPageWorld * static_cast<float>(1u << i)};
    layout.resolution = kResolution;
    layout.extent = 1000.0f;
    return layout;
}

// A level takes 64 entries, row by row: level 1, x 2, y 3 is entry 64 + 24 + 2 = 90.
std::size_t PageEntry(std::uint32_t level, std::uint32_t x, std::uint32_t y) { return level * 64 + y * 8 + x; }

// Level 0 cells, world 64 units square: a checkerboard of shadowed and lit pages with cell (0, 0)
// lit, or (`half`) lit from x = 0 on.
bool CellLit(long cx, long cy, bool half) { return half ? cx >= 0 : ((cx + cy) & 1) == 0; }

bool CheckerLit(double x, double y, bool half = false) {
    // floor, not a bare cast, finds the cell: x = -1 belongs to cell -1, while truncation would
    // put it in cell 0 and merge the two cells around the axis.
    return CellLit(static_cast<long>(std::floor(x / kPageWorld)), static_cast<long>(std::floor(y / kPageWorld)), half);
}

std::array<std::uint32_t, 640> CheckerTable(bool half = false) {
    std::array<std::uint32_t, 640> table{};
    // Everything outside level 0 stays shadowed, so a lit result can come only from a lookup in
    // the finest level.
    table.fill(kShadowedPage);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // The layout begins at cell -4, hence the shift: table column 0 is cell -4 and column
            // 4 is cell 0.
            table[PageEntry(0, x, y)] = CellLit(static_cast<long>(x) - 4, static_cast<long>(y) - 4, half) ? kLitPage
                                                                                                       : kShadowedPage;
        }
    }
    return table;
}

using Atlas = grass_test::ShadowAtlas;
using grass_test::MakeShadowAtlas;

constexpr float kLit = grass_test::kShadowLit;
constexpr float kShadowed = grass_test::kShadowShadowed;

// Ground triangles in z = 0 over [-140, 140]^2: `cells` x `cells` squares of two triangles each.
struct Ground {
    std::vector<GrassShadowSurface> surfaces;
    std::vector<GrassShadowGridPoint> points;
    std::vector<GrassShadowGridReference> references;
};

// With `firstOnly`, the first triangle alone.
Ground MakeGround(int cells, bool firstOnly = false) {
    Ground g;
    const float size = 280.0f / static_cast<float>(cells);
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const float x0 = -140.0f + size * static_cast<float>(i), y0 = -140.0f + size * static_cast<float>(j);
            const float x1 = x0 + size, y1 = y0 + size;
            g.surfaces.push_back({{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x0, y1, 0, 0}, {0, 0, 1, 0}});
            g.surfaces.push_back({{x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}, {0, 0, 1, 0}});
        }
    }
    // Cut before the points are made, so no point refers to a surface that is gone.
    if (firstOnly) g.surfaces.resize(1);
    // Coarse points inside each triangle, off the checker boundaries.
    for (std::uint32_t s = 0; s < g.surfaces.size(); ++s) {
        const GrassShadowSurface& t = g.surfaces[s];
        // Each weight triple sums to 1 with all parts positive, so the point lies strictly inside
        // the triangle. In a single 280-unit square the first point has x = -84 + 28 - 28 = -84,
        // well off a multiple of 64.
        for (const std::array<float, 3> w : {std::array<float, 3>{0.6f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.2f, 0.2f, 0.6f}}) {
            GrassShadowGridPoint p;
            for (int k = 0; k < 3; ++k) p.position[k] = w[0] * t.a[k] + w[1] * t.b[k] + w[2] * t.c[k];
            p.normal = {0, 0, 1};
            p.surface = s;
            g.points.push_back(p);
        }
    }
    // Consecutive points are paired, (0, 1), (2, 3) and so on; the bound i + 1 leaves out the last
    // point of an odd count, as with the three points of a single triangle.
    for (std::uint32_t i = 0; i + 1 < g.points.size(); i += 2) g.references.push_back({i, i + 1, 0.25f});
    return g;
}

// The world point the kernel evaluates for a refined point, in double precision.
std::array<double, 3> RefinedPoint(const GrassShadowRefinement& r, std::uint32_t index) {
    // Finds the last patch whose first point is not after index. address[0] holds that first point
    // and rises from patch to patch, so the scan can stop at the first patch beyond.
    std::size_t j = 0;
    while (j + 1 < r.refinementPatches.size() && r.refinementPatches[j + 1].address[0] <= index) ++j;
    const GrassShadowRefinementPatch& p = r.refinementPatches[j];
    const std::uint32_t local = index - p.address[0];
    // address[1] is the row length and a[3] the cell size. With a first point of 100 and rows of
    // 8, index 119 is local 19: column 3, row 2.
    const double qu = p.grid[0] + static_cast<double>(local % p.address[1]) * p.a[3];
    const double qv = p.grid[1] + static_cast<double>(local / p.address[1]) * p.a[3];
    // Ground patches project on axis 2: plane (x, y).
    const std::array<std::array<double, 2>, 3> s = {{{p.a[0], p.a[1]}, {p.b[0], p.b[1]}, {p.c[0], p.c[1]}}};
    const double e1u = s[1][0] - s[0][0], e1v = s[1][1] - s[0][1], e2u = s[2][0] - s[0][0], e2v = s[2][1] - s[0][1];
    const double du = qu - s[0][0], dv = qv - s[0][1];
    // Cramer's rule gives the weights b and c of the grid point; det is twice the signed area, so
    // the division needs a triangle that is not flat.
    const double det = e1u * e2v - e1v * e2u;
    const double b = (du * e2v - dv * e2u) / det, c = (e1u * dv - e1v * du) / det;
    if (b >= 0 && c >= 0 && b + c <= 1) return {s[0][0] + b * e1u + c * e2u, s[0][1] + b * e1v + c * e2v, 0.0};
    // A grid point outside the triangle is moved to the nearest point of its outline: it is
    // projected onto each edge, k is held to 0 to 1 so that the result stays on the edge, and the
    // closest of the three wins.
    double best = 3.402823e38;
    std::array<double, 3> out{s[0][0], s[0][1], 0};
    for (int e = 0; e < 3; ++e) {
        const auto& from = s[static_cast<std::size_t>(e)];
        const auto& to = s[static_cast<std::size_t>((e + 1) % 3)];
        const double eu = to[0] - from[0], ev = to[1] - from[1];
        const double len2 = eu * eu + ev * ev;
        // An edge of length 0 uses its start point, which avoids dividing by 0.
        const double k = len2 > 0 ? std::clamp(((qu - from[0]) * eu + (qv - from[1]) * ev) / len2, 0.0, 1.0) : 0.0;
        const double ou = from[0] + k * eu - qu, ov = from[1] + k * ev - qv;
        if (ou * ou + ov * ov < best) {
            best = ou * ou + ov * ov;
            out = {from[0] + k * eu, from[1] + k * ev, 0.0};
        }
    }
    return out;
}

bool NearCheckerEdge(double x, double y) {
    // Takes the distance to the nearest multiple of 64: 127.995 is 0.005 from 128 and counts as
    // near. Rounding alone could put such a point on either side, so its visibility is not
    // predicted.
    const auto near = [](double v) { return std::fabs(v - kPageWorld * std::round(v / kPageWorld)) < 0.01; };
    return near(x) || near(y);
}

// Mirrors one 8-byte result as the shader writes it, since Run copies the buffer over an array of
// these. For a coarse point patches packs the surface's patch range; for a refined one it is 0.
struct Visibility {
    float visibility;
    std::uint32_t patches;
};

class GrassShadowGridPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        ASSERT_NO_THROW(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE));
        ASSERT_TRUE(pass.Available());
        // One MiB has room for 131,072 results; a test with more points needs a larger buffer, as
        // Run copies the full visibility size.
        readback = context.CreateHostBuffer(1 << 20, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        SetAtlases(kLit, kLit);
    }
    void TearDown() override {
        // The pass and the atlases go before the context that owns the device. Messages are
        // checked after Teardown, so complaints raised while the device is destroyed count as
        // well.
        pass.Shutdown();
        EXPECT_FALSE(pass.Available());
        shadow.Destroy();
        context.DestroyBuffer(readback);
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    void SetAtlases(float composedDepth, float currentDepth) { shadow.SetAtlases(composedDepth, currentDepth); }
    void SetCheckerAtlases() { shadow.SetCheckerAtlases(); }
    static Atlas MakeAtlas(tavro_test::VulkanTestContext& c, std::uint32_t tiles,
                           const std::function<float(std::uint32_t, std::uint32_t)>& depth) {
        return MakeShadowAtlas(c, tiles, depth);
    }

    // Every page is physical page 0.
    NriDirectionalShadowHistorySnapshot History(std::uint64_t frame) const {
        return shadow.Snapshot(frame, Layout(), {0, 0, 1});
    }

    // Runs one Execute in its own submission and reads the visibility back.
    std::vector<Visibility> Run(const Ground& g, const NriDirectionalShadowHistorySnapshot& history,
                                std::uint64_t frame, const Focus& focus, GrassShadowGridResult& result,
                                std::uint64_t version = 1, std::uint32_t slot = 0) {
        // The work must have finished when Submit returns, as the results are read from mapped
        // memory straight after it. That also leaves the slot's buffers free for the next call.
        context.Submit([&](VkCommandBuffer cb) {
            result = pass.Execute(cb, slot, frame, version, g.points, g.references, g.surfaces, focus, plan, history);
            VkBufferMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
            // The copy may start only once the shader's writes are done and visible to transfers;
            // without this barrier it could read old data.
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = result.visibilityBuffer;
            barrier.size = result.visibilitySize;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 1, &barrier, 0, nullptr);
            const VkBufferCopy copy{0, 0, result.visibilitySize};
            vkCmdCopyBuffer(cb, result.visibilityBuffer, readback.buffer, 1, &copy);
        });
        std::vector<Visibility> out(result.visibilitySize / 8);
        std::memcpy(out.data(), readback.mapped, result.visibilitySize);
        return out;
    }

    tavro_test::VulkanTestContext context{SynchronizationChecked()};
    Renderer::CachedPassShaderCompiler compiler;
    GrassShadowGridPass pass;
    grass_test::SyntheticShadowHistory shadow{context};
    // These are aliases into shadow: a test that assigns to composed replaces the atlas inside
    // shadow, from which History takes its snapshot. They must stand after shadow, since members
    // are initialised in order.
    Atlas& composed = shadow.composed;
    Atlas& current = shadow.current;
    Atlas& older = shadow.older;
    tavro_test::VulkanTestBuffer readback;
    EffectGeometryProviderPlan plan = Plan();
};

// A valid box 5 to 10 units above the ground, near enough to cause refinement under it. A default
// ShadowBounds lacks the flag and counts as no focus.
const ShadowBounds kPlayer{{-30, -20, 5}, {30, 20, 10}, true};

TEST_F(GrassShadowGridPassTest, LitAndShadowedAtlasesAtEveryPoint) {
    const Ground g = MakeGround(5);
    for (const float depth : {kLit, kShadowed}) {
        SetAtlases(depth, depth);
        GrassShadowGridResult result;
        const std::vector<Visibility> v = Run(g, History(4), 4, {kPlayer, ShadowBounds{}}, result);
        ASSERT_EQ(result.coarsePoints, g.points.size());
        ASSERT_GT(result.refinedPoints, 0u);
        ASSERT_EQ(v.size(), result.coarsePoints + result.refinedPoints);
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i].visibility, depth == kLit ? 1.0f : 0.0f, kTolerance) << i;
    }
}

TEST_F(GrassShadowGridPassTest, CheckeredAtlasSplitsCoarseAndRefinedPointsBySide) {
    SetCheckerAtlases();
    struct Case {
        const char* what;
        int cells;
        bool firstOnly;
        Focus focus;
        int patches;  // -1: many
        bool half = false;
    };
    // Inside the first triangle, its widened shadow across the checker edge at y = -64.
    const ShadowBounds corner{{-100, -60, 5}, {-98, -58, 6}, true};
    const ShadowBounds wide{{-120, -120, 5}, {120, 120, 10}, true};
    const Case cases[] = {
        {"no patches", 5, false, {ShadowBounds{}, ShadowBounds{}}, 0},
        {"one patch", 1, true, {corner, ShadowBounds{}}, 1},
        {"many patches", 7, false, {wide, kPlayer}, -1},
        {"half-shadowed, many patches", 7, false, {wide, kPlayer}, -1, true},
    };
    for (const Case& c : cases) {
        const Ground g = MakeGround(c.cells, c.firstOnly);
        NriDirectionalShadowHistorySnapshot history = History(9);
        history.state.pageTable = CheckerTable(c.half);
        GrassShadowRefinement expected;
        // The same refinement is computed on the CPU from the same surfaces, focus and light, and
        // serves as the reference for counts, ranges and the positions of refined points.
        BuildGrassShadowRefinement(g.surfaces, c.focus, history.state.lightDirection, expected);
        GrassShadowGridResult result;
        const std::vector<Visibility> v = Run(g, history, 9, c.focus, result);
        SCOPED_TRACE(c.what);
        ASSERT_EQ(result.patchCount, expected.refinementPatches.size());
        EXPECT_EQ(result.refinedPoints, expected.refinedPoints);
        EXPECT_EQ(result.cellSize, expected.cellSize);
        // Even without patches the buffer holds one 112-byte entry, since Vulkan does not allow a
        // buffer or a bound range of size 0.
        EXPECT_EQ(result.patchSize, std::max<std::size_t>(result.patchCount, 1) * 112);
        EXPECT_EQ(result.referenceSize, g.references.size() * 12);
        if (c.patches < 0) {
            EXPECT_GT(result.patchCount, 40u);
        } else {
            EXPECT_EQ(result.patchCount, static_cast<std::uint32_t>(c.patches));
        }
        std::size_t lit = 0, shadowed = 0;
        for (std::uint32_t i = 0; i < result.coarsePoints; ++i) {
            const GrassShadowGridPoint& p = g.points[i];
            const auto range = expected.surfaceRanges[p.surface];
            // range[0] sits in the low 16 bits and range[1] in the high 16: (3, 2) gives 3 + 2 x
            // 65536 = 131075. This is checked before the edge test, as the range does not depend
            // on the side of the checker the point is on.
            EXPECT_EQ(v[i].patches, range[0] | (range[1] << 16)) << "coarse " << i;
            if (NearCheckerEdge(p.position[0], p.position[1])) continue;
            const bool on = CheckerLit(p.position[0], p.position[1], c.half);
            EXPECT_NEAR(v[i].visibility, on ? 1.0f : 0.0f, kTolerance) << "coarse " << i;
            ++(on ? lit : shadowed);
        }
        for (std::uint32_t r = 0; r < result.refinedPoints; ++r) {
            const Visibility& got = v[result.coarsePoints + r];
            EXPECT_EQ(got.patches, 0u) << "refined " << r;
            const std::array<double, 3> w = RefinedPoint(expected, r);
            if (NearCheckerEdge(w[0], w[1])) continue;
            const bool on = CheckerLit(w[0], w[1], c.half);
            EXPECT_NEAR(got.visibility, on ? 1.0f : 0.0f, kTolerance) << "refined " << r << " at " << w[0] << ", " << w[1];
            ++(on ? lit : shadowed);
        }
        // Both sides must have been met, or a constant answer could pass unnoticed.
        EXPECT_GT(lit, 0u);
        EXPECT_GT(shadowed, 0u);
        if (result.refinedPoints > 0) {
            EXPECT_GT(lit + shadowed, result.refinedPoints / 2) << "most points are away from the edges";
        }
    }
}

TEST_F(GrassShadowGridPassTest, CoarsePointsReadTheCachedAtlasAndRefinedOnesTheComposed) {
    // The environment variable can make coarse points use the composed atlas too, so the
    // expectation goes through the same parser instead of assuming a default.
    const bool composedCoarse = GrassShadowCoarseComposedValue(std::getenv("CORVANE_GRASS_COARSE_COMPOSED"));
    // With the composed atlas dark and the cached one lit, each result tells which atlas it was
    // read from.
    SetAtlases(kShadowed, kLit);
    const Ground g = MakeGround(3);
    GrassShadowGridResult result;
    const std::vector<Visibility> v = Run(g, History(2), 2, {kPlayer, ShadowBounds{}}, result);
    ASSERT_GT(result.refinedPoints, 0u);
    for (std::uint32_t i = 0; i < result.coarsePoints; ++i) EXPECT_NEAR(v[i].visibility, composedCoarse ? 0.0f : 1.0f, kTolerance) << i;
    for (std::uint32_t i = result.coarsePoints; i < v.size(); ++i) EXPECT_NEAR(v[i].visibility, 0.0f, kTolerance) << i;
}

TEST_F(GrassShadowGridPassTest, DissolvingHistoryKeepsEachKeyframeInItsOwnAtlas) {
    // The composed atlas holds the current keyframe in tile 0 and the older one in tile 1; the cached
    // atlases hold one keyframe each at tile 0.
    for (Atlas* a : {&composed, &current}) context.DestroyImage(a->image);
    composed = MakeAtlas(context, 2, [](std::uint32_t tile, std::uint32_t) { return tile == 0 ? kLit : kShadowed; });
    current = MakeAtlas(context, 1, [](std::uint32_t, std::uint32_t) { return kLit; });
    // Page 0 shadowed, page 1 lit: read one tile over, the older keyframe would look lit.
    older = MakeAtlas(context, 1, [](std::uint32_t, std::uint32_t page) { return page == 1 ? kLit : kShadowed; });
    NriDirectionalShadowHistorySnapshot history = History(6);
    history.state.atlasTiles = 2;
    auto previous = std::make_shared<PicaDirectionalShadowOlderLayout>();
    previous->layout = Layout();
    previous->pageTable.fill(kShadowedPage);
    // Tile 1 is right for the composed atlas but not for the older keyframe's own atlas, which has
    // a single tile. The pass has to use tile 0 there without writing it into this record, which
    // is shared through a pointer; the checks at the end confirm that.
    previous->atlasTile = 1;
    history.state.older = previous;
    history.state.keyframeWeight = 0.25f;
    history.previousKeyframeView = older.image.view;
    const Ground g = MakeGround(3);
    GrassShadowGridResult result;
    const std::vector<Visibility> v = Run(g, history, 6, {kPlayer, ShadowBounds{}}, result);
    ASSERT_GT(result.refinedPoints, 0u);
    // The current keyframe is lit with weight 0.25 and the older one shadowed with the remaining
    // 0.75: 0.25 x 1 + 0.75 x 0 = 0.25. Reading the older one as lit would give 1, and the current
    // one as shadowed 0.
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i].visibility, 0.25f, kTolerance) << i;
    EXPECT_EQ(previous->atlasTile, 1u) << "the history's own record is left alone";
    EXPECT_EQ(history.state.older.get(), previous.get());
}

TEST_F(GrassShadowGridPassTest, BuffersGrowByPowersOfTwo) {
    GrassShadowGridPass::Impl& impl = GrassShadowGridPassAccess::Of(pass);
    Ground g = MakeGround(1);
    const GrassShadowGridPoint point = g.points[0];
    g.points.assign(4095, point);
    GrassShadowGridResult result;
    Run(g, History(1), 1, {ShadowBounds{}, ShadowBounds{}}, result);
    // The slot's list holds pointers, so this reference stays good for the checks after later
    // runs.
    GrassShadowGridPass::Impl::Invocation& first = *impl.slots[0].invocations.at(0);
    EXPECT_EQ(first.points.capacity, 131072u) << "4,095 points need 131,040 bytes";
    // 4,095 results of 8 bytes are 32,760, rounded up to 2^15. The empty patch list still gets
    // 4096, the smallest size.
    EXPECT_EQ(first.visibility.capacity, 32768u);
    EXPECT_EQ(first.patches.capacity, 4096u);
    EXPECT_EQ(result.patchSize, 112u);
    EXPECT_EQ(result.refinedPoints, 0u);
    EXPECT_EQ(first.composedUniforms.capacity, 8192u);
    // A single point in the other slot gets the smallest buffer; back in slot 0 the large one stays.
    g.points.assign(1, point);
    Run(g, History(2), 2, {ShadowBounds{}, ShadowBounds{}}, result, 2, 1);
    EXPECT_EQ(impl.slots[1].invocations.at(0)->points.capacity, 4096u);
    // Buffers belong to a slot and are kept when less is needed: 32 bytes fit into the 131,072
    // already there. The result reports 8 bytes, the size in use and not the capacity.
    Run(g, History(3), 3, {ShadowBounds{}, ShadowBounds{}}, result, 3, 0);
    EXPECT_EQ(first.points.capacity, 131072u);
    EXPECT_EQ(result.visibilitySize, 8u);

    // Ensure itself: nothing for a covered request, the next power of two otherwise.
    GrassShadowGridPass::Impl::Buffer b;
    impl.Ensure(b, 5000, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    EXPECT_EQ(b.capacity, 8192u);
    EXPECT_NE(b.mapped, nullptr);
    const VkBuffer before = b.buffer;
    // A request equal to the capacity counts as covered, so the handle must stay; one byte more
    // doubles the buffer. The last argument asks for mapped memory, and without it mapped ends up
    // null, even though the replaced buffer was mapped.
    impl.Ensure(b, 8192, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    EXPECT_EQ(b.buffer, before);
    impl.Ensure(b, 8193, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
    EXPECT_EQ(b.capacity, 16384u);
    EXPECT_EQ(b.mapped, nullptr);
    // b belongs to no slot, so it has to be released here, before the device goes.
    impl.Destroy(b);
}

TEST_F(GrassShadowGridPassTest, InvocationsPerSlotAndFrameAndTheUploads) {
    GrassShadowGridPass::Impl& impl = GrassShadowGridPassAccess::Of(pass);
    const Ground g = MakeGround(3);
    const Focus focus{kPlayer, ShadowBounds{}};
    // 32 bytes a point and 12 a reference: 18 triangles give 54 points and 27 references, 1728 +
    // 324 = 2052 bytes.
    const std::uint64_t pointBytes = g.points.size() * 32 + g.references.size() * 12;
    GrassShadowGridResult one, two;
    context.Submit([&](VkCommandBuffer cb) {
        // The commands of the first call have not run yet when the second is recorded, so the
        // second needs buffers of its own. That is why a slot holds a list of invocations and
        // counts those used within a frame.
        one = pass.Execute(cb, 0, 10, 5, g.points, g.references, g.surfaces, focus, plan, History(10));
        two = pass.Execute(cb, 0, 10, 5, g.points, g.references, g.surfaces, focus, plan, History(10));
    });
    EXPECT_NE(one.visibilityBuffer, two.visibilityBuffer);
    EXPECT_NE(one.patchBuffer, two.patchBuffer);
    EXPECT_EQ(impl.slots[0].invocations.size(), 2u);
    EXPECT_EQ(impl.slots[0].used, 2u);
    const std::uint64_t rangeBytes = g.surfaces.size() * 8;
    const std::uint64_t patchBytes = std::uint64_t{one.patchCount} * 112;
    ASSERT_GT(one.patchCount, 0u);
    for (const GrassShadowGridResult& r : {one, two}) {
        EXPECT_EQ(r.pointUploadBytes, pointBytes);
        EXPECT_EQ(r.otherUploadBytes, rangeBytes + 11456 + patchBytes);
    }

    // The next frame of slot 0 starts again at the first invocation: the same version uploads no
    // points, the same ranges are not rewritten, and the visibility is the same.
    GrassShadowGridResult again;
    SetCheckerAtlases();
    NriDirectionalShadowHistorySnapshot history = History(12);
    history.state.pageTable = CheckerTable();
    const std::vector<Visibility> kept = Run(g, history, 12, focus, again, 5, 0);
    EXPECT_EQ(impl.slots[0].used, 1u);
    EXPECT_EQ(again.visibilityBuffer, one.visibilityBuffer);
    EXPECT_EQ(again.pointUploadBytes, 0u);
    // The patches and the fixed 11456 bytes are written again; the 144 bytes of ranges, 18 x 8,
    // drop out because they have not changed.
    EXPECT_EQ(again.otherUploadBytes, 11456 + patchBytes);
    // Points changed behind the same version are not uploaded: the GPU keeps the old ones.
    Ground moved = g;
    // One checker cell toward the middle, where the finest level still covers every point.
    for (GrassShadowGridPoint& p : moved.points) p.position[0] += p.position[0] < 0 ? kPageWorld : -kPageWorld;
    GrassShadowGridResult stale;
    // The pass goes by the version and not by the contents: a caller that edits points has to pass
    // a new one, or the results stay those of the old positions. Equality is exact, as the GPU
    // repeats the same work.
    const std::vector<Visibility> same = Run(moved, history, 14, focus, stale, 5, 0);
    EXPECT_EQ(stale.pointUploadBytes, 0u);
    for (std::uint32_t i = 0; i < g.points.size(); ++i) EXPECT_EQ(same[i].visibility, kept[i].visibility) << i;
    // A new version uploads them, and one page over the checker flips every coarse point.
    GrassShadowGridResult fresh;
    const std::vector<Visibility> flipped = Run(moved, history, 16, focus, fresh, 6, 0);
    EXPECT_EQ(fresh.pointUploadBytes, pointBytes);
    std::size_t compared = 0;
    for (std::uint32_t i = 0; i < g.points.size(); ++i) {
        const auto& p = g.points[i].position;
        if (NearCheckerEdge(p[0], p[1])) continue;
        // A shift of 64 along x changes the cell number by one, which turns lit into shadowed and
        // back, so the new value is 1 minus the old.
        EXPECT_NEAR(flipped[i].visibility, 1.0f - kept[i].visibility, kTolerance) << i;
        ++compared;
    }
    EXPECT_GT(compared, 10u);
}

TEST_F(GrassShadowGridPassTest, ReceiverInputsAreChecked) {
    const Ground g = MakeGround(2);
    const Focus focus{kPlayer, ShadowBounds{}};
    const std::vector<GrassShadowGridPoint> noPoints;
    const std::vector<GrassShadowGridReference> noReferences;
    const std::vector<GrassShadowSurface> noSurfaces;
    const EffectGeometryProviderPlan invalid;
    const EffectGeometryProviderPlan mapOnly = Plan(false);
    // The plan has to be valid in itself, so that its refusal below can come only from the missing
    // history resource.
    ASSERT_TRUE(mapOnly.Valid());
    struct Case {
        const char* what;
        std::function<void(NriDirectionalShadowHistorySnapshot&)> history;
        const EffectGeometryProviderPlan* plan;
        bool commandBuffer;
        std::uint64_t version;
        const std::vector<GrassShadowGridPoint>* points;
        const std::vector<GrassShadowGridReference>* references;
        const std::vector<GrassShadowSurface>* surfaces;
    };
    const auto keep = [](NriDirectionalShadowHistorySnapshot&) {};
    // Sets up a dissolve but no older view, which must be refused. The same lambda is used further
    // down with the view added.
    const auto dissolving = [](NriDirectionalShadowHistorySnapshot& h) {
        auto o = std::make_shared<PicaDirectionalShadowOlderLayout>();
        o->layout = Layout();
        h.state.older = o;
        h.state.keyframeWeight = 0.5f;
    };
    const Case cases[] = {
        {"invalid plan", keep, &invalid, true, 1, &g.points, &g.references, &g.surfaces},
        {"plan without the shadow history", keep, &mapOnly, true, 1, &g.points, &g.references, &g.surfaces},
        {"no atlas image", [](auto& h) { h.atlasImage = nullptr; }, &plan, true, 1, &g.points, &g.references, &g.surfaces},
        {"no atlas view", [](auto& h) { h.atlasView = nullptr; }, &plan, true, 1, &g.points, &g.references, &g.surfaces},
        {"no sampler", [](auto& h) { h.sampler = nullptr; }, &plan, true, 1, &g.points, &g.references, &g.surfaces},
        {"no frame", [](auto& h) { h.state.frameId = 0; }, &plan, true, 1, &g.points, &g.references, &g.surfaces},
        {"no levels", [](auto& h) { h.state.layout.levelCount = 0; }, &plan, true, 1, &g.points, &g.references,
         &g.surfaces},
        {"no cached atlas view", [](auto& h) { h.currentKeyframeView = nullptr; }, &plan, true, 1, &g.points,
         &g.references, &g.surfaces},
        {"dissolving without the older view", dissolving, &plan, true, 1, &g.points, &g.references, &g.surfaces},
        {"a history of a later frame", [](auto& h) { h.state.frameId = 9; }, &plan, true, 1, &g.points, &g.references,
         &g.surfaces},
        {"no strength", [](auto& h) { h.state.strength = 0.0f; }, &plan, true, 1, &g.points, &g.references,
         &g.surfaces},
        {"no command buffer", keep, &plan, false, 1, &g.points, &g.references, &g.surfaces},
        {"no points", keep, &plan, true, 1, &noPoints, &g.references, &g.surfaces},
        {"no references", keep, &plan, true, 1, &g.points, &noReferences, &g.surfaces},
        {"points but no surfaces", keep, &plan, true, 1, &g.points, &g.references, &noSurfaces},
        {"version 0", keep, &plan, true, 0, &g.points, &g.references, &g.surfaces},
    };
    VkCommandBuffer cb = context.BeginOneTimeCommands();
    for (const Case& c : cases) {
        NriDirectionalShadowHistorySnapshot history = History(8);
        c.history(history);
        try {
            // The pass runs as frame 8, so a history of frame 9 lies ahead of it and is refused,
            // while one of frame 7 is accepted further down.
            pass.Execute(c.commandBuffer ? cb : VK_NULL_HANDLE, 0, 8, c.version, *c.points, *c.references, *c.surfaces,
                         focus, *c.plan, history);
            ADD_FAILURE() << c.what << ": no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "grass shadow grid invocation lacks declared receiver inputs") << c.what;
        }
    }
    EXPECT_TRUE(GrassShadowGridPassAccess::Of(pass).slots[0].invocations.empty()) << "nothing acquired";
    // A dissolving history with its older view, and one of an earlier frame, are accepted; the
    // earlier one without its focus.
    NriDirectionalShadowHistorySnapshot withOlder = History(8);
    dissolving(withOlder);
    withOlder.previousKeyframeView = current.image.view;
    EXPECT_GT(pass.Execute(cb, 0, 8, 1, g.points, g.references, g.surfaces, focus, plan, withOlder).patchCount, 0u);
    const GrassShadowGridResult earlier =
        pass.Execute(cb, 1, 8, 1, g.points, g.references, g.surfaces, focus, plan, History(7));
    EXPECT_EQ(earlier.patchCount, 0u);
    EXPECT_EQ(earlier.refinedPoints, 0u);
    context.EndOneTimeCommands(cb);

    // Not initialised: the same message.
    GrassShadowGridPass idle;
    EXPECT_FALSE(idle.Available());
    cb = context.BeginOneTimeCommands();
    try {
        idle.Execute(cb, 0, 8, 1, g.points, g.references, g.surfaces, focus, plan, History(8));
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "grass shadow grid invocation lacks declared receiver inputs");
    }
    context.EndOneTimeCommands(cb);
}

TEST_F(GrassShadowGridPassTest, InputsBeyondTheStorageRangeThrow) {
    GrassShadowGridPass::Impl& impl = GrassShadowGridPassAccess::Of(pass);
    const Ground g = MakeGround(1);
    // Only the count is read before the throw.
    const std::span<const GrassShadowGridPoint> many(g.points.data(), impl.maxStorageBufferRange / 32 + 1);
    // Integer division gives the most entries that fit, and one more exceeds the range: at a limit
    // of 2^27 bytes, 11,184,810 references of 12 bytes fit, so the span claims 11,184,811. The
    // count follows the device's own limit instead of a fixed number.
    const std::span<const GrassShadowGridReference> manyReferences(g.references.data(),
                                                                   impl.maxStorageBufferRange / 12 + 1);
    VkCommandBuffer cb = context.BeginOneTimeCommands();
    // One list at a time is too long, so each limit check is met on its own.
    for (const bool points : {true, false}) {
        try {
            pass.Execute(cb, 0, 1, 1, points ? many : std::span<const GrassShadowGridPoint>(g.points),
                         points ? std::span<const GrassShadowGridReference>(g.references) : manyReferences, g.surfaces,
                         {}, plan, History(1));
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "grass shadow grid exceeds device storage range");
        }
    }
    context.EndOneTimeCommands(cb);
}

TEST(GrassShadowGridSwitch, CoarseComposedValues) {
    struct Case {
        const char* value;
        bool on;
    };
    // The first character decides: a leading 0 means off whatever follows, so 0ff is off, while a
    // space before the 0 or the word false switches it on. An unset variable is off.
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"0ff", false}, {"1", true},
                          {"yes", true},    {" 0", true}, {"false", true}};
    for (const Case& c : cases) EXPECT_EQ(GrassShadowCoarseComposedValue(c.value), c.on) << (c.value ? c.value : "unset");
}

TEST(GrassShadowGridPassSetup, InitializeAndShutdownLeaveNothingBehind) {
    tavro_test::VulkanTestContext context;
    Renderer::CachedPassShaderCompiler compiler;
    compiler.Configure(grass_test::SharedShaderCacheFolder());
    GrassShadowGridPass pass;
    EXPECT_FALSE(pass.Available());
    pass.Shutdown();  // before any device: nothing to do
    pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE);
    EXPECT_TRUE(pass.Available());
    GrassShadowGridPass::Impl& impl = GrassShadowGridPassAccess::Of(pass);
    EXPECT_GT(impl.maxStorageBufferRange, 0u);
    EXPECT_GT(impl.dispatchLimit, 0u);
    // 4294967232 is 2^32 - 64, the largest multiple of 64 that fits in 32 bits, so a limit capped
    // there still passes the divisibility check below.
    EXPECT_LE(impl.dispatchLimit, 4294967232ull);
    EXPECT_EQ(impl.dispatchLimit % 64, 0u);
    // A second Initialize must release the objects of the first; any left over could surface as
    // validation messages when the device is destroyed below.
    pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE);  // again: shut down first
    EXPECT_TRUE(pass.Available());
    pass.Shutdown();
    EXPECT_FALSE(pass.Available());
    context.Teardown();
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Tavro
