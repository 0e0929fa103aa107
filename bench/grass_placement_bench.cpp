// Grass placement on a placement worker: anchors per second for extraction, the placement set and
// the world build (no midrange clusters, which are built on one thread) at 100,000 and 1,000,000 anchors with 1 and 16 threads, and the spacing filter
// over 1,000,000 candidates in ms.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "fast/tavro/grass/grass_anchor_spacing.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_surface_extractor.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace {

using namespace Fast::Tavro;

// A 10 m x 10 m field of 32 x 32 quads at the density that gives `anchors` blades, spacing off;
// enough triangles for every sampling chunk to have work.
struct Field {
    std::vector<GrassSourceVertex> vertices;
    std::vector<std::uint32_t> indices;
    GrassGenerationSettings settings;
    GrassPlacementRule rule;
    GrassScalarMask mask;

    // Makes 33 x 33 = 1,089 shared vertices and 2,048 triangles. One metre is 100 units, so the
    // 1,000 unit side covers 10 m and the area is 100 square metres, which is why the density is
    // the anchor count divided by 100.
    explicit Field(std::uint32_t anchors) {
        constexpr std::uint32_t kSide = 32;
        for (std::uint32_t z = 0; z <= kSide; ++z) {
            for (std::uint32_t x = 0; x <= kSide; ++x) {
                GrassSourceVertex v;
                v.position = {1000.0f * static_cast<float>(x) / kSide, 0.0f, 1000.0f * static_cast<float>(z) / kSide};
                v.uv = {static_cast<float>(x) / kSide, static_cast<float>(z) / kSide};
                vertices.push_back(v);
            }
        }
        for (std::uint32_t z = 0; z < kSide; ++z) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                // Corners run around the quad, and both triangles share the diagonal from a to c.
                // The first quad has a = 0, b = 1, c = 34 and d = 33, giving triangles 0, 1, 34
                // and 0, 34, 33.
                const std::uint32_t a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
        }
        // Counts round up per triangle, so the budget trims the few extra.
        settings.InstancesPerSquareMeter = static_cast<float>(anchors) / 100.0f;
        settings.MinimumSpacing = 0.0f;
        rule.InputBlack = 0.0f;
        // The 16 values have to match the 4 x 4 size; all are at full value, so the mask thins
        // nothing out.
        mask.width = mask.height = 4;
        mask.values.assign(16, 255);
    }
    GrassSourceSurface Surface() const {
        GrassSourceSurface surface;
        surface.identity = true;
        surface.vertices = vertices;
        surface.indices = indices;
        return surface;
    }
    // The budget caps what the density asks for. At 1,000,000 anchors a triangle is due 488.28
    // blades, which rounds up to 489, and 2,048 triangles then ask for 1,001,472, so 1,472 are
    // trimmed.
    std::vector<GrassAnchor> Extract(std::uint32_t budget) const {
        return GrassSurfaceExtractor::Extract(Surface(), rule, settings, mask, budget);
    }
};

// Sets the process-wide thread override for one scope. The destructor stores 0 instead of the
// earlier value, so two of these must not be nested: the inner one would end the outer one's
// setting.
class Threads {
public:
    explicit Threads(std::int64_t threads) { GrassHardwareThreadOverride().store(static_cast<unsigned>(threads)); }
    ~Threads() { GrassHardwareThreadOverride().store(0); }
};

void BM_Extract(benchmark::State& state) {
    const auto anchors = static_cast<std::uint32_t>(state.range(0));
    const Field field(anchors);
    const Threads threads(state.range(1));
    std::size_t made = 0;
    for (auto _ : state) {
        std::vector<GrassAnchor> out = field.Extract(anchors);
        // The rate uses the number of anchors really produced, taken from the last iteration; the
        // input is the same each time.
        made = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * made));
}

void BM_PlacementSet(benchmark::State& state) {
    const auto anchors = static_cast<std::uint32_t>(state.range(0));
    // The anchors are extracted before the override is set, so this set-up runs with the default
    // thread count and only the loop uses the requested one.
    const std::vector<GrassAnchor> input = Field(anchors).Extract(anchors);
    const Threads threads(state.range(1));
    for (auto _ : state) {
        // input is const, so no iteration can consume it and each one groups the same anchors.
        GrassPlacementSet set = BuildGrassPlacementSet(input, 300.0f);
        benchmark::DoNotOptimize(set.clusters.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_WorldPlacement(benchmark::State& state) {
    const auto anchors = static_cast<std::uint32_t>(state.range(0));
    const GrassPlacementSet set = BuildGrassPlacementSet(Field(anchors).Extract(anchors), 300.0f);
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    // The flag is off and the matrix moves x by 50 and z by -20, so the build has a transform to
    // apply instead of the identity.
    request.identityTransform = false;
    request.transform = {1, 0, 0, 50, 0, 1, 0, 0, 0, 0, 1, -20, 0, 0, 0, 1};
    const Threads threads(state.range(1));
    for (auto _ : state) {
        GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        benchmark::DoNotOptimize(placement.anchors.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.anchors.size()));
}

void BM_SpacingFilter(benchmark::State& state) {
    // A fixed seed repeats the same points on every run, so both stripe counts filter identical
    // input.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(0.0f, 10000.0f);
    std::vector<std::array<float, 3>> positions(1000000);
    // A braced list is evaluated from left to right, so x always takes the earlier random number
    // and z the later one.
    for (auto& p : positions) p = {coordinate(random), 0.0f, coordinate(random)};
    const auto parts = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        // At one point per 100 square units, a circle of radius 8 holds about 2 other points on
        // average, so the filter has many conflicts to settle. The stripe count is passed directly
        // and does not go through the thread override.
        std::vector<std::uint8_t> alive = ResolveGrassMinimumSpacing(positions, 8.0f, parts);
        benchmark::DoNotOptimize(alive.data());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"anchors", "threads"});
    for (const std::int64_t anchors : {100000, 1000000}) {
        for (const std::int64_t threads : {1, 16}) b->Args({anchors, threads});
    }
    // Wall time is needed because the work can run on other threads, whose share the calling
    // thread's CPU time would miss.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Extract)->Apply(Sizes);
BENCHMARK(BM_PlacementSet)->Apply(Sizes);
BENCHMARK(BM_WorldPlacement)->Apply(Sizes);
BENCHMARK(BM_SpacingFilter)->ArgName("stripes")->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
