// The grass decoders on their hot paths: the survival test under 1, 8 and 64 overlay triangles (run
// for every candidate blade, so it must grow linearly and allocate nothing), the native coverage of
// one overlay pipeline, the twin score of two signatures, and the twin rules' Configured for a
// directly configured texture (a scan of the caller's rules, no lock) and for a memoised twin.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_allocation_counter.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/grass/grass_twin_rules.h"

namespace {

using namespace Fast::Tavro;

// A translucent pipeline: texture alpha times a constant, alpha-tested, bilinear over 64 x 64.
std::shared_ptr<const GrassOverlayAlpha> Pipeline() {
    auto alpha = std::make_shared<GrassOverlayAlpha>();
    alpha->translucent = true;
    alpha->alphaTestEnabled = true;
    alpha->alphaTestFunction = 6;
    alpha->alphaTestReference = 8;
    alpha->linear = true;
    alpha->stages.fill(GrassCombinerStage{15u << 16, 0, 0, 0});
    alpha->stages[0] = {3u << 16 | 14u << 20, 0, 1u << 16, 0};
    alpha->constantColors[0] = {0, 0, 0, 0.75f};
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = mask->height = 64;
    mask->values.resize(64 * 64);
    for (std::size_t n = 0; n < mask->values.size(); ++n) mask->values[n] = static_cast<std::uint8_t>(n * 37);
    alpha->samplers[3] = mask;
    return alpha;
}

void BM_OverlaySurvival(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::shared_ptr<const GrassOverlayAlpha> alpha = Pipeline();
    std::vector<GrassOverlayTriangle> triangles(count);
    for (std::size_t i = 0; i < count; ++i) {
        GrassOverlayTriangle& t = triangles[i];
        const float y = 0.001f * static_cast<float>(i);
        t.vertices[0].position = {-10, y, -10};
        t.vertices[1].position = {-10, y, 30};
        t.vertices[2].position = {30, y, -10};
        t.vertices[1].uv = {0, 1};
        t.vertices[2].uv = {1, 0};
        t.drawOrder = i;  // every triangle its own draw: the transmissions multiply
        t.alpha = alpha;
        PrepareGrassOverlayTriangle(t);
    }
    std::vector<const GrassOverlayTriangle*> overlays;
    for (const GrassOverlayTriangle& t : triangles) overlays.push_back(&t);
    std::array<float, 3> point{1.0f, 0.0f, 1.0f};
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GrassOverlaySurvival(point, overlays));
        point[0] = point[0] > 8.0f ? 1.0f : point[0] + 0.37f;
    }
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
    state.counters["ns_per_triangle"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OverlaySurvival)->Arg(1)->Arg(8)->Arg(64);

void BM_NativeCoverage(benchmark::State& state) {
    const std::shared_ptr<const GrassOverlayAlpha> alpha = Pipeline();
    std::array<float, 2> uv{0.1f, 0.2f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvaluateGrassOverlayNativeCoverage(*alpha, uv, 0.8f));
        uv[0] += 0.013f;
    }
}
BENCHMARK(BM_NativeCoverage);

std::vector<std::uint8_t> Texels(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::size_t n = 0; n < rgba.size(); ++n) rgba[n] = static_cast<std::uint8_t>((n * 2654435761u) >> 13);
    return rgba;
}

void BM_TwinScore(benchmark::State& state) {
    const GrassTextureSignature a = ComputeGrassTextureSignature(256, 128, Texels(256, 128));
    const GrassTextureSignature b = ComputeGrassTextureSignature(128, 64, Texels(128, 64));
    for (auto _ : state) benchmark::DoNotOptimize(GrassTextureTwinScore(a, b));
}
BENCHMARK(BM_TwinScore);

class FixedSignatures : public GrassTextureSignatureSource {
public:
    FixedSignatures()
        : signature_(
              std::make_shared<const GrassTextureSignature>(ComputeGrassTextureSignature(64, 32, Texels(64, 32)))) {}
    std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t, bool) override { return signature_; }
    std::uint64_t Generation() const override { return 1; }

private:
    std::shared_ptr<const GrassTextureSignature> signature_;
};

std::vector<GrassPlacementRule> Rules() {
    std::vector<GrassPlacementRule> rules(16);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i].RuleId = static_cast<std::uint32_t>(i + 1);
        rules[i].Target.Rgba8Hash = 1000 + i;
        rules[i].Target.Width = 64;
        rules[i].Target.Height = 32;
    }
    return rules;
}

// The last rule of 16 names the texture: the whole scan, and no lock. Run on several threads at
// once, a lock would show as contention.
struct SharedTwins {
    SharedTwins() { twins.SetSource(&source); }
    FixedSignatures source;
    GrassTwinRules twins;
};

void BM_ConfiguredDirect(benchmark::State& state) {
    static SharedTwins shared;
    const std::vector<GrassPlacementRule> rules = Rules();
    for (auto _ : state) benchmark::DoNotOptimize(shared.twins.Configured(rules, 1015, 64, 32, 0));
}
BENCHMARK(BM_ConfiguredDirect)->Threads(1)->Threads(4);

// A twin of the first rule's texture, resolved once and then answered from the memo.
void BM_ConfiguredMemoisedTwin(benchmark::State& state) {
    FixedSignatures source;
    GrassTwinRules twins;
    twins.SetSource(&source);
    const std::vector<GrassPlacementRule> rules = Rules();
    if (!twins.Configured(rules, 42, 64, 32, 0)) state.SkipWithError("the twin does not inherit");
    for (auto _ : state) benchmark::DoNotOptimize(twins.Configured(rules, 42, 64, 32, 0));
}
BENCHMARK(BM_ConfiguredMemoisedTwin);

}  // namespace
