// ns per Read32 / Write32 through the bus interface compiled code uses, on a fast page and on pages
// that take the slow path (observed, shared between two regions, unmapped).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using TavroNativeGame::NativeA32Memory;

// Builds one guest memory with three kinds of mapped page, leaves a fourth address unmapped, and
// times word accesses to each. The benchmark argument is a Page value that PageBase turns into an
// address, and the loops walk the first 2 KiB from there. Each run calls MakeMemory for itself, so
// writes from one run do not reach another.
constexpr std::uint32_t kFastBase = 0x00100000;
constexpr std::uint32_t kObservedBase = 0x00200000;
constexpr std::uint32_t kSharedPage = 0x00300000;
constexpr std::uint32_t kUnmapped = 0x00800000;

std::unique_ptr<NativeA32Memory> MakeMemory() {
    auto memory = std::make_unique<NativeA32Memory>();
    auto map = [&](const char* name, std::uint32_t base, std::uint64_t size) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = true;
        std::string error;
        if (!memory->MapRegion(config, &error)) {
            throw std::runtime_error(error);
        }
    };
    map("fast", kFastBase, 0x10000);
    map("observed", kObservedBase, 0x10000);
    map("shared_low", kSharedPage - 0x1000, 0x1800);
    // The low region ends at 0x00300800, where this one begins, so the page at 0x00300000 belongs
    // to both. The timed offsets stay below 0x800 and thus fall in the low region.
    map("shared_high", kSharedPage + 0x800, 0x1000);
    // The callback is empty, so it adds no work of its own to the observed writes.
    memory->SetWriteObserver([](std::uint32_t, std::uint64_t) {});
    memory->ObserveWrites(kObservedBase, 0x10000);
    return memory;
}

// Pages loops from kFast to kNone, so the values must stay contiguous with kNone last.
enum Page : int { kFast, kObserved, kShared, kNone };

std::uint32_t PageBase(int page) {
    switch (page) {
        case kFast: return kFastBase;
        case kObserved: return kObservedBase;
        case kShared: return kSharedPage;
        default: return kUnmapped;
    }
}

void BM_Read32(benchmark::State& state) {
    auto memory = MakeMemory();
    tavro::recomp::a32::MemoryBus& bus = *memory;
    const std::uint32_t base = PageBase(static_cast<int>(state.range(0)));
    std::uint32_t offset = 0;
    for (auto _ : state) {
        std::uint32_t value = 0;
        benchmark::DoNotOptimize(bus.Read32(base + offset, &value));
        benchmark::DoNotOptimize(value);
        // Steps through 512 words: after 0x7FC the sum is 0x800, which the mask turns back to 0.
        offset = (offset + 4) & 0x7FC;
    }
}

void BM_Write32(benchmark::State& state) {
    auto memory = MakeMemory();
    tavro::recomp::a32::MemoryBus& bus = *memory;
    const std::uint32_t base = PageBase(static_cast<int>(state.range(0)));
    std::uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.Write32(base + offset, offset));
        offset = (offset + 4) & 0x7FC;
    }
}

void Pages(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("page");  // 0 fast, 1 observed, 2 shared, 3 unmapped
    for (int page = kFast; page <= kNone; ++page) {
        benchmark->Arg(page);
    }
}

BENCHMARK(BM_Read32)->Apply(Pages);
BENCHMARK(BM_Write32)->Apply(Pages);

}  // namespace
