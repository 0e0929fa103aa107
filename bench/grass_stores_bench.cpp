// The grass stores on the renderer's paths: every decoded texture is observed by the texture source
// cache (first, identical again, and with changed content), and a grass source of 65,536 vertices is
// extracted by the geometry registry. A repeated identical observation must cost one comparison and
// no copy or allocation, far below a first observation.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_allocation_counter.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace {

using namespace Fast::Tavro;

std::vector<std::uint8_t> Texels(std::uint32_t side, std::uint8_t seed) {
    std::vector<std::uint8_t> texels(std::size_t{side} * side * 4);
    for (std::size_t n = 0; n < texels.size(); ++n) texels[n] = static_cast<std::uint8_t>(n * 31 + seed);
    return texels;
}

void BM_ObserveDecodedFirst(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> texels = Texels(side, 1);
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        cache.Clear();
        state.ResumeTiming();
        cache.ObserveDecoded(1, side, side, texels);
    }
    cache.Clear();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texels.size()));
}
BENCHMARK(BM_ObserveDecodedFirst)->Arg(256)->Arg(1024);

void BM_ObserveDecodedRepeated(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> texels = Texels(side, 1);
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    cache.Clear();
    cache.ObserveDecoded(1, side, side, texels);
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) cache.ObserveDecoded(1, side, side, texels);
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
    cache.Clear();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texels.size()));
}
BENCHMARK(BM_ObserveDecodedRepeated)->Arg(256)->Arg(1024);

// The stored bytes stay; the new content only becomes an alias of the key.
void BM_ObserveDecodedChanged(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> first = Texels(side, 1);
    const std::vector<std::uint8_t> second = Texels(side, 2);
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    cache.Clear();
    cache.ObserveDecoded(1, side, side, first);
    for (auto _ : state) cache.ObserveDecoded(1, side, side, second);
    cache.Clear();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * second.size()));
}
BENCHMARK(BM_ObserveDecodedChanged)->Arg(256)->Arg(1024);

// 65,536 vertices (float positions, s16 texture coordinates) as a strip of 16-bit indices.
void BM_RegistryBuild65536Vertices(benchmark::State& state) {
    constexpr std::uint32_t kVertices = 65536;
    std::vector<std::uint8_t> vertices(std::size_t{kVertices} * 16);
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        const float position[3] = {static_cast<float>(v % 256), 0.0f, static_cast<float>(v / 256)};
        const std::int16_t uv[2] = {static_cast<std::int16_t>(v % 256), static_cast<std::int16_t>(v / 256)};
        std::memcpy(vertices.data() + v * 16, position, sizeof position);
        std::memcpy(vertices.data() + v * 16 + 12, uv, sizeof uv);
    }
    std::vector<std::uint8_t> indices(std::size_t{kVertices} * 2);
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        indices[2 * i] = static_cast<std::uint8_t>(i);
        indices[2 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    }
    GrassGeometryRequest request;
    request.geometryId = 1;
    request.contentHash = 2;
    request.cacheable = 0;  // built on every resolution
    request.position = {vertices, {16, 3, 3, 0}};
    request.texcoord = {vertices, {16, 2, 2, 12}};
    request.indices = indices;
    request.indexed = 1;
    request.indexType = 1;
    request.topology = 1;
    GrassGeometryRegistry registry(2048);
    for (auto _ : state) {
        const GrassGeometryResolution result = registry.Resolve(request);
        if (result.geometry == nullptr) state.SkipWithError("the fixture did not build");
        benchmark::DoNotOptimize(result.geometry);
    }
}
BENCHMARK(BM_RegistryBuild65536Vertices)->Unit(benchmark::kMillisecond);

}  // namespace
