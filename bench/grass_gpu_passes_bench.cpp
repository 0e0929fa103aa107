// CPU time to record one frame's GPU grass selection and instance compaction with unchanged keys,
// for 100,000 and 1,000,000 static anchors, on the headless device without validation. The
// counters show the bytes the host writes per frame: none of the static anchors, and no more for
// ten times the anchors.

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_gpu_instance_compactor.h"
#include "fast/tavro/grass/grass_interaction_field.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

// Lays side x side anchors on a grid 4 units apart, groups them into a placement set and turns
// that into a world placement. A side of 317 gives 100,489 anchors and a side of 1,000 gives
// 1,000,000.
GrassWorldPlacement Field(int side) {
    std::vector<GrassAnchor> anchors;
    anchors.reserve(static_cast<std::size_t>(side) * side);
    std::uint32_t seed = 1;
    for (int x = 0; x < side; ++x) {
        for (int z = 0; z < side; ++z) {
            GrassAnchor a;
            a.position = {4.0f * static_cast<float>(x), 0, 4.0f * static_cast<float>(z)};
            a.normal = {0, 1, 0};
            // Multiplying by an odd constant modulo 2^32 maps different counters to different
            // seeds, so no two anchors share one; counter 1 gives 2654435761 and counter 2 wraps
            // to 1013904226.
            a.seed = (seed++) * 2654435761u;
            a.height = 6;
            a.width = 0.8f;
            a.widthAxis = {1, 0};
            anchors.push_back(a);
        }
    }
    const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 40.0f);
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.world = 1;
    request.transformVersion = 1;
    return BuildGrassWorldPlacement(request);
}

// Only the Compact call is timed. The device, the shaders, the anchors and the first uploads are
// prepared beforehand, and one request is reused with just its command buffer and frame numbers
// changing.
void BM_RecordSelectionAndCompaction(benchmark::State& state) {
    tavro_test::PrepareGpuTestEnvironment();
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    tavro_test::VulkanTestContext context(options);
    Fast::Renderer::CachedPassShaderCompiler compiler;
    GrassGpuSelector selector;
    GrassGpuInstanceCompactor compactor;
    if (!selector.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE) ||
        !compactor.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE)) {
        state.SkipWithError("the GPU passes are unavailable");
        return;
    }
    const GrassWorldPlacement placement = Field(static_cast<int>(state.range(0)));
    // Clusters are copied raw as 8 words of 4 bytes, so the cluster record has to stay 32 bytes;
    // another size would misalign every cluster after the first.
    std::vector<std::uint32_t> clusterWords(placement.clusters.size() * 8);
    std::memcpy(clusterWords.data(), placement.clusters.data(), clusterWords.size() * 4);
    const float side = 4.0f * static_cast<float>(state.range(0));
    GrassGpuSelectionSource source;
    source.clusters = clusterWords.data();
    source.clusterCount = placement.clusters.size();
    // The eye stands 50 units above the middle of the grid, at (2000, 50, 2000) for a side of
    // 1,000.
    source.eye = {0.5f * side, 50.0f, 0.5f * side};
    const GrassGpuSelectionSlot slots[2] = {{0, 3, 0}, {1, 6, 3}};
    GrassInteractionField field(64, 600.0f);
    InteractiveGrassSettings settings;
    // The segment points into placement and the request points at the segment, so both locals have
    // to outlive the last recorded frame.
    const GrassStaticAnchorSegment segment{placement.anchors.data(), placement.anchors.size()};

    GrassGpuInstanceCompactionRequest request;
    // This key and clusterKey below stay at 1 for every frame, which marks the static data as
    // unchanged; a key that changed per frame would bring the upload back into the timing.
    request.anchorKey = 1;
    request.anchorSegments = std::span(&segment, 1);
    request.anchorCount = placement.anchors.size();
    request.field = &field;
    request.settings = &settings;
    request.selector = &selector;
    request.selection.clusterKey = 1;
    request.selection.sources = &source;
    request.selection.sourceCount = 1;
    request.selection.slots = slots;
    request.selection.slotCount = 2;
    request.selection.policy.drawDistance = 1500.0f;
    request.selection.policy.farDensity = 0.2f;
    // This repeats the policy's draw distance in squared form, 2,250,000, so the two have to be
    // changed together.
    request.selection.drawDistanceSquared = 1500.0f * 1500.0f;
    // With frustum culling off, distance decides the range. The small grid's corners are about 898
    // units from the eye, inside 1,500, while the large grid reaches 2,000 units to each side and
    // so extends past the limit.
    request.selection.frustumCulling = false;
    request.selection.capacity = 262144;

    std::uint64_t frame = 1, hostBytes = 0, staticBytes = 0;
    // Records one frame and submits it outside the clock. The warm-up frames pass false, so
    // neither their time nor their upload sizes reach the results.
    auto record = [&](bool timed) {
        VkCommandBuffer cb = context.BeginOneTimeCommands();
        request.commandBuffer = cb;
        request.frameIndex = static_cast<std::uint32_t>(frame);
        // frameIndex and frameStamp take the same number, and the increment comes last, so every
        // recording, warm-up included, has a fresh stamp.
        request.frameStamp = frame++;
        GrassGpuInstanceCompactionResult result;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = compactor.Compact(request, result);
        const auto stop = std::chrono::steady_clock::now();
        context.EndOneTimeCommands(cb);
        // The throw comes after the command buffer has been ended, so a failed frame does not
        // leave it open; the catch below turns the exception into a skipped benchmark and the
        // shutdown still runs.
        if (!ok) throw std::runtime_error(compactor.UnavailableReason());
        if (timed) {
            // UseManualTime makes the benchmark depend on this call in each timed iteration.
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
            hostBytes = result.uploadedBytes;
            staticBytes = result.staticUploadBytes;
        }
    };
    try {
        record(false);  // uploads the anchors and cluster words once
        record(false);
        for (auto _ : state) record(true);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    state.counters["host_bytes"] = static_cast<double>(hostBytes);
    state.counters["static_bytes"] = static_cast<double>(staticBytes);
    // The compactor goes first because its request refers to the selector, and both are shut down
    // while context, declared before them, still holds the device.
    compactor.Shutdown();
    selector.Shutdown();
}
BENCHMARK(BM_RecordSelectionAndCompaction)->ArgName("side")->Arg(317)->Arg(1000)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
