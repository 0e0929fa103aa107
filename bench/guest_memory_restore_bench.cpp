// Restore time of a memory state document by the number of regions it holds (one page each, a page
// apart): the cost should follow the mapped pages, not regions times the page table.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using TavroNativeGame::NativeA32Memory;

nlohmann::json DocumentWithRegions(std::int64_t count) {
    NativeA32Memory memory;
    for (std::int64_t i = 0; i < count; ++i) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = "r" + std::to_string(i);
        config.base = 0x00100000u + static_cast<std::uint32_t>(i) * 0x2000u;
        config.size = 0x1000;
        config.writable = true;
        std::string error;
        if (!memory.MapRegion(config, &error)) {
            throw std::runtime_error(error);
        }
    }
    return memory.CaptureState();
}

void BM_RestoreRegions(benchmark::State& state) {
    const nlohmann::json document = DocumentWithRegions(state.range(0));
    NativeA32Memory memory;
    std::string error;
    for (auto _ : state) {
        if (!memory.RestoreState(document, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RestoreRegions)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
