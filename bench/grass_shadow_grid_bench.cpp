// The grass shadow refinement for 1,000 and 10,000 ground triangles with two focus boxes, and the
// CPU time to record one shadow grid evaluation whose points version is unchanged, on the headless
// device without validation. The counters show the heap allocations per call after the first and
// the point bytes uploaded per recording.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "bench_allocation_counter.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/grass/grass_shadow_grid.h"
#include "fast/tavro/grass/grass_shadow_refinement.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::ShadowBounds;

// A square field of `count` ground triangles (rounded down to pairs), 20 units per cell, around the
// origin, with three grid points per triangle.
struct Field {
    // Points refer to this list by index through their `surface` member, and references refer to
    // `points` by index, so the order of both lists matters.
    std::vector<GrassShadowSurface> surfaces;
    std::vector<GrassShadowGridPoint> points;
    std::vector<GrassShadowGridReference> references;
};

// Two triangles fill a cell, so the side is the root of half the count, rounded down. 1,000 gives
// 22 cells a side and 968 triangles; 10,000 gives 70 and 9,800.
Field MakeField(std::int64_t count) {
    Field f;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count) / 2.0));
    // Starting half the total width below zero centres the field: 70 cells of 20 units run from
    // -700 to 700 on both axes.
    const float cell = 20.0f, origin = -0.5f * cell * static_cast<float>(side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float x0 = origin + cell * static_cast<float>(i), y0 = origin + cell * static_cast<float>(j);
            const float x1 = x0 + cell, y1 = y0 + cell;
            // The cell is split along the diagonal from (x1, y0) to (x0, y1). Both triangles list
            // their corners counterclockwise seen from +z, in agreement with the normal (0, 0, 1).
            f.surfaces.push_back({{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x0, y1, 0, 0}, {0, 0, 1, 0}});
            f.surfaces.push_back({{x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}, {0, 0, 1, 0}});
        }
    }
    for (std::uint32_t s = 0; s < f.surfaces.size(); ++s) {
        const GrassShadowSurface& t = f.surfaces[s];
        for (const float w : {0.2f, 0.4f, 0.6f}) {
            GrassShadowGridPoint p;
            // The three weights add up to 1 and are all positive, so each point lies inside its
            // triangle. With w = 0.2 they are 0.2, 0.6 and 0.2, which in the first triangle of a
            // cell is 12 units along x and 4 along y from its corner.
            for (int k = 0; k < 3; ++k) p.position[k] = w * t.a[k] + (0.8f - w) * t.b[k] + 0.2f * t.c[k];
            p.normal = {0, 0, 1};
            p.surface = s;
            f.points.push_back(p);
        }
    }
    // Each point is paired with its successor, so n points give n - 1 references. Writing the test
    // as `i + 1 < size` also keeps an empty list from wrapping below zero.
    for (std::uint32_t i = 0; i + 1 < f.points.size(); ++i) f.references.push_back({i, i + 1, 0.5f});
    return f;
}

// The player and an actor near the middle, under a light slanted along x.
const std::array<ShadowBounds, 2> kFocus = {ShadowBounds{{-20, -20, 1}, {20, 20, 60}, true},
                                            ShadowBounds{{30, -10, 1}, {50, 10, 40}, true}};
// Close to unit length, as the squares add up to 1.0025. The refinement and the shadow history use
// the same direction.
const std::array<float, 3> kLight = {0.3f, 0.1f, 0.95f};

void BM_BuildRefinement(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    const Field field = MakeField(state.range(0));
    GrassShadowRefinement workspace;
    BuildGrassShadowRefinement(field.surfaces, kFocus, kLight, workspace);  // sizes the workspace
    // The baseline is taken after the sizing call, so the workspace's first growth is not counted.
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        BuildGrassShadowRefinement(field.surfaces, kFocus, kLight, workspace);
        benchmark::DoNotOptimize(workspace.refinedPoints);
    }
    const std::uint64_t allocations = bench_allocations::Count() - before;
    // The lower bound of 1 keeps the division defined if no iteration ran.
    state.counters["allocations_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["patches"] = static_cast<double>(workspace.refinementPatches.size());
    state.counters["refined_points"] = static_cast<double>(workspace.refinedPoints);
    // Uses the real number of triangles, 968 for an argument of 1,000, so the rate is not
    // overstated by the rounding.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(field.surfaces.size()));
}
BENCHMARK(BM_BuildRefinement)->ArgName("surfaces")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Builds a graph of a single pass by hand. The name given to the plan builder must be the name of
// that pass, and the resource it writes is also the graph's export.
EffectGeometryProviderPlan ShadowedPlan() {
    CompiledEffectGraph graph;
    CompiledEffectPass pass;
    pass.name = "grass";
    pass.stage = Fast::Renderer::ExtensionStage::LateGeometry;
    pass.kind = Fast::Renderer::ExtensionContractKind::GeometryProvider;
    pass.uses = {{EffectResource::SceneFrame, EffectResourceAccess::Read},
                 {EffectResource::PublishedDirectionalShadowMap, EffectResourceAccess::Read},
                 {EffectResource::PublishedDirectionalShadowHistory, EffectResourceAccess::Read},
                 {EffectResource::ExtensionGeometry, EffectResourceAccess::Write}};
    // The name is copied into the order before the pass is moved into the list. The other way
    // round, it would be read from a moved-from object.
    graph.order.push_back(pass.name);
    graph.passes.push_back(std::move(pass));
    graph.exports.push_back(EffectResource::ExtensionGeometry);
    return BuildEffectGeometryProviderPlan(graph, "grass");
}

void BM_ExecuteUnchangedVersion(benchmark::State& state) {
    tavro_test::PrepareGpuTestEnvironment();
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    tavro_test::VulkanTestContext context(options);
    Fast::Renderer::CachedPassShaderCompiler compiler;
    GrassShadowGridPass pass;
    try {
        // Failure arrives as an exception and is turned into a skipped benchmark. At this point
        // neither the image nor the sampler exists, so the early return has none to destroy.
        pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    // The side of 268 recurs in the upload size, with four bytes per R32 texel, and in the
    // layout's resolution below. Change all of them together.
    tavro_test::VulkanTestImage atlas =
        context.CreateImage(268, 268, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
    context.UploadSampledImage(atlas, nullptr, 268 * 268 * 4);
    // Fields left at zero are valid Vulkan choices: nearest filtering and repeat addressing.
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(context.Device(), &samplerInfo, nullptr, &sampler);

    const Field field = MakeField(state.range(0));
    const EffectGeometryProviderPlan plan = ShadowedPlan();
    NriDirectionalShadowHistorySnapshot history;
    history.atlasImage = atlas.image;
    history.atlasView = atlas.view;
    // One image view serves as both the atlas and the current keyframe.
    history.currentKeyframeView = atlas.view;
    history.sampler = sampler;
    // The translation is in the last four values. Depth becomes 0.001 * z + 0.5, so heights from
    // -500 to 500, a span equal to the extent of 1000, map to 0 to 1, and z = 60 gives 0.56. x and
    // y are unchanged.
    history.state.layout.worldToLight = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0.5f, 1};
    history.state.layout.levelCount = 5;
    // The second value doubles with each level: 64, 128, 256, 512 and 1024. The loop bound must
    // match `levelCount`.
    for (std::uint32_t i = 0; i < 5; ++i) history.state.layout.levels[i] = {{-4, -4}, 64.0f * float(1u << i)};
    history.state.layout.resolution = 268;
    history.state.layout.extent = 1000.0f;
    history.state.pageTable.fill(0xFFFFFFFFu);
    history.state.strength = 1.0f;
    history.state.lightDirection = kLight;

    std::uint64_t frame = 1, pointBytes = 0, otherBytes = 0, allocations = 0, timed = 0;
    // Records one evaluation and moves the frame number on, measured or not. The points and the
    // literal 1 passed to `Execute` stay the same between calls, while the history's frame id
    // follows the counter.
    auto record = [&](bool measure) {
        VkCommandBuffer cb = context.BeginOneTimeCommands();
        history.state.frameId = frame;
        // The allocation count is read outside the two clock readings, so reading it adds nothing
        // to the measured time.
        const std::uint64_t before = bench_allocations::Count();
        const auto start = std::chrono::steady_clock::now();
        const GrassShadowGridResult result = pass.Execute(cb, static_cast<std::uint32_t>(frame), frame, 1, field.points,
                                                          field.references, field.surfaces, kFocus, plan, history);
        const auto stop = std::chrono::steady_clock::now();
        const std::uint64_t made = bench_allocations::Count() - before;
        context.EndOneTimeCommands(cb);
        ++frame;
        if (measure) {
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
            // The byte counts are overwritten and end up describing the last measured call, while
            // allocations are summed and divided by `timed` afterwards.
            pointBytes = result.pointUploadBytes;
            otherBytes = result.otherUploadBytes;
            allocations += made;
            ++timed;
        }
    };
    try {
        record(false);  // both slots upload the points once
        record(false);
        // The two calls above use frames 1 and 2, so the first measured frame is 3.
        for (auto _ : state) record(true);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    state.counters["point_bytes"] = static_cast<double>(pointBytes);
    state.counters["other_bytes"] = static_cast<double>(otherBytes);
    // `timed` is still zero if a warm-up call threw, and the counter then reads 0 instead of the
    // result of 0 / 0.
    state.counters["allocations_per_call"] = timed == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(timed);
    // The handler above does not return, so this cleanup also runs after a failed recording. The
    // pass is shut down before the sampler and the atlas it was given are destroyed.
    pass.Shutdown();
    vkDestroySampler(context.Device(), sampler, nullptr);
    context.DestroyImage(atlas);
}
BENCHMARK(BM_ExecuteUnchangedVersion)->ArgName("surfaces")->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
