// The texture catalogue on the draw path: one observation of an already listed texture among 1,000
// and 50,000 entries, and the settings page's sorted copy of 10,000 entries.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace {

using Fast::Tavro::TextureCatalogRuntime;

std::uint64_t HashOf(std::uint64_t i) { return (i + 1) * 0x9E3779B97F4A7C15ull; }

void Fill(TextureCatalogRuntime& catalog, std::int64_t entries) {
    catalog.Clear();
    for (std::int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<std::uint64_t>(i);
        // Uneven counts, so the snapshot has real sorting to do.
        for (std::uint64_t k = 0; k <= index % 3; ++k) {
            catalog.Observe(HashOf(index), 0x14000000u, 64, 64, static_cast<std::uint8_t>(index % 14));
        }
    }
}

void BM_ObserveListedTexture(benchmark::State& state) {
    TextureCatalogRuntime& catalog = TextureCatalogRuntime::Instance();
    const std::int64_t entries = state.range(0);
    Fill(catalog, entries);
    std::uint64_t next = 0;
    for (auto _ : state) {
        const std::uint64_t index = next;
        next = (next + 7919) % static_cast<std::uint64_t>(entries);
        catalog.Observe(HashOf(index), 0x14000000u, 64, 64, static_cast<std::uint8_t>(index % 14));
    }
    catalog.Clear();
}
BENCHMARK(BM_ObserveListedTexture)->Arg(1000)->Arg(50000)->Unit(benchmark::kNanosecond);

void BM_SnapshotOf10000(benchmark::State& state) {
    TextureCatalogRuntime& catalog = TextureCatalogRuntime::Instance();
    Fill(catalog, 10000);
    for (auto _ : state) {
        auto entries = catalog.Snapshot();
        benchmark::DoNotOptimize(entries.data());
    }
    catalog.Clear();
}
BENCHMARK(BM_SnapshotOf10000)->Unit(benchmark::kMicrosecond);

}  // namespace
