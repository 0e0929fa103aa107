// The CPU stages of one grass frame preparation for 8 placements with everything cached: gathering
// the requests (with their overlay sets), resolving them through the placement cache, attaching the
// placements, the active list comparison and the motion history. The surface lighting step records
// GPU work and is left out.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_grass_field.h"
#include "fast/tavro/grass/grass_frame_gathering.h"
#include "fast/tavro/grass/grass_motion_history.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace {

using namespace Fast::Tavro;

// The decoded texels, the published fields and the settings source all carry this hash; it ties a
// source to its fields and its texture, so the three uses have to change together.
constexpr std::uint64_t kTexture = 0x7E;
// The fields are published for this frame and the gathering scope names the same one, so the scope
// stays in step with the published data through the whole run.
constexpr std::uint64_t kFrame = 10;

// Set-up fills the two shared stores once, then each iteration runs the stages in frame order,
// every stage reading what the one before left in lists.
void BM_PrepareStagesEightPlacements(benchmark::State& state) {
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
    // Both stores are process-wide singletons, so whatever another benchmark left there would
    // otherwise join the gathered placements.
    bridge.Clear();
    textures.Clear();
    // 4 x 4 texels at 4 bytes each make the 64 bytes, all 0xFF.
    textures.ObserveDecoded(kTexture, 4, 4, std::vector<std::uint8_t>(64, 0xFF));
    for (std::uint64_t key = 1; key <= 8; ++key) bridge.Publish(grass_bench::Field(key, kFrame, kTexture));

    InteractiveGrassSettings settings;
    settings.Budget.MaxInstancesPerRoom = 40000;
    settings.Sources.resize(1);
    settings.Sources[0].RuleId = 1;
    settings.Sources[0].Target.Rgba8Hash = kTexture;
    ToonSurfaceParameters toon;
    GrassGatherInputs inputs;
    inputs.frame.settings = &settings;
    inputs.frame.toon = &toon;
    inputs.scope = {kFrame, 0xA, 1};
    inputs.cameraPositionToClip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    GrassStaticPlacementCache cache(32, 2, 805306368);
    cache.builder.SetCacheDirectory({});
    GrassGatherLists lists;
    std::vector<GrassActivePlacement> kept;
    GrassMotionHistory history;
    std::vector<GrassEnvironmentRecord> environments;
    std::uint64_t frame = kFrame;
    std::size_t placed = 0;
    for (auto _ : state) {
        GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
        const std::vector<GrassAsyncPlacementResult> results = cache.Resolve(lists.requests);
        AttachGrassPlacements(results, lists.prepared);
        std::uint64_t anchors = 0;
        std::vector<GrassActivePlacement> active = BuildGrassActiveList(lists.prepared, anchors);
        // kept is replaced only when the list differs, so once the placements settle an iteration
        // pays for building and comparing the list and not for the move.
        if (!SameGrassActiveList(active, kept)) kept = std::move(active);
        environments.clear();
        for (const GrassPreparedPlacement& prepared : lists.prepared) environments.push_back(prepared.environment);
        // The history gets a new frame number each iteration, 11 first, while inputs.scope stays
        // at 10; the requests therefore repeat unchanged although the history moves on.
        UpdateGrassMotionHistory(history, lists.prepared, environments, ++frame, 0xA, 1, 0.0f, true);
        placed = lists.prepared.size();
    }
    state.counters["placements"] = static_cast<double>(placed);
    // placed holds the size from the last iteration only, so the test looks at the settled state.
    if (placed != 8) state.SkipWithError("not every field was placed");
    // Waiting here lets the builder finish its work before the stores are emptied.
    cache.builder.WaitForIdle();
    bridge.Clear();
    textures.Clear();
}
BENCHMARK(BM_PrepareStagesEightPlacements)->Unit(benchmark::kMicrosecond);

}  // namespace
