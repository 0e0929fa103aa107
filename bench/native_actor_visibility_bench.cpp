// The actor visibility hook's costs: ns per observer call at a PC that is none of its sixteen, us
// per extension walk over twelve full actor lists, and us per grass interactor collection over
// twelve lists of 255 actors. The counter "allocations" is heap allocations per frame after the
// first (the walk's vectors and the collector's list keep their capacity).

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/native_actor_visibility.h"

namespace {

using namespace TavroNativeGame;

// Times the visibility hook at an address it does not handle, a full extension walk, and the
// collection of grass interactors. The last two run on a scene that BuildScene writes straight
// into guest memory: twelve linked actor lists plus the values around them. Both do one untimed
// pass first, check its result and only then read the allocation count, so growth in the first
// pass stays out of the figure.
constexpr std::uint32_t kPlayState = 0x8000000;
constexpr std::uint32_t kBlock = kPlayState + 0x208C;
constexpr std::uint32_t kActors = 0x9000000;
constexpr std::uint32_t kStride = 0x1C0;
constexpr std::uint32_t kLightHeader = 0x4F0000;

// Aborts if the write is refused, so no benchmark runs on a half-built scene.
void Put32(NativeA32Memory& m, std::uint32_t address, std::uint32_t value) {
    if (!m.WriteHostBytes(address, std::bit_cast<std::array<std::uint8_t, 4>>(value))) std::abort();
}
void PutFloat(NativeA32Memory& m, std::uint32_t address, float value) {
    Put32(m, address, std::bit_cast<std::uint32_t>(value));
}
void Map(NativeA32Memory& m, const char* name, std::uint32_t base, std::uint32_t size) {
    std::string error;
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = true;
    if (!m.MapRegion(config, &error)) std::abort();
}

// Twelve lists of `perList` actors, every one beyond the title's forward limit but inside the
// extended one, with a collision cylinder.
void BuildScene(NativeA32Memory& m, std::uint32_t perList) {
    // The fixed addresses below depend on these ranges: data spans 0x4C0000 to 0x5D0000 and code
    // 0x3A0000 to 0x3E0000. The actor region grows with perList.
    Map(m, "data", 0x4C0000, 0x110000);
    Map(m, "heap", kPlayState, 0x10000);
    Map(m, "actors", kActors, 12 * perList * kStride);
    Map(m, "code", 0x3A0000, 0x40000);
    Put32(m, 0x5043E0, kPlayState);
    PutFloat(m, 0x3AF234, 2102500.0f * 25.0f);
    PutFloat(m, 0x3B3274, 1322500.0f * 25.0f);
    Put32(m, kPlayState, kLightHeader);
    // The four words become 0x4000, 0x5656A0, 0x5656A0 and 0x5696A0. The last is the third plus
    // the first, so they have to be changed together.
    for (std::uint32_t i = 0; i < 4; ++i) Put32(m, kLightHeader + 4 * i, i == 0 ? 0x4000 : i == 3 ? 0x5696A0 : 0x5656A0);
    // Twenty bytes is a row of four floats plus one more, so the ones fall on the diagonal of a 4
    // by 4 matrix.
    for (std::uint32_t i = 0; i < 4; ++i) PutFloat(m, kPlayState + 0x5BB4 + 20 * i, 1.0f);
    m.WriteHostBytes(kPlayState + 0x2094, std::array<std::uint8_t, 1>{100});
    std::uint32_t n = 0;
    for (std::uint32_t list = 0; list < 12; ++list) {
        Put32(m, kBlock + 0xC + 8 * list, perList);
        for (std::uint32_t k = 0; k < perList; ++k, ++n) {
            // n keeps counting across the lists while k restarts in each, so all actors lie in one
            // unbroken run and no two share an address.
            const std::uint32_t a = kActors + n * kStride;
            if (k == 0) Put32(m, kBlock + 0x10 + 8 * list, a);
            Put32(m, a, 0x100 | list << 16);  // id 0x100, category byte = list
            PutFloat(m, a + 0x28, static_cast<float>(k % 7));
            // Each actor lies one unit further out than the one before: 1,020 actors reach from
            // -1000 to -2019.
            PutFloat(m, a + 0x30, -1000.0f - static_cast<float>(n));
            PutFloat(m, a + 0xFC, 400.0f);
            PutFloat(m, a + 0x100, 10.0f);
            // Packs two 16-bit values into one word: 10 at 0xB0 and 40 at 0xB2.
            Put32(m, a + 0xB0, 10 | 40 << 16);
            // The next actor is always one stride on; the last of each list gets 0 as its end
            // mark.
            Put32(m, a + 0x130, k + 1 < perList ? a + kStride : 0);
            Put32(m, a + 0x13C, 0x210000);
            Put32(m, a + 0x140, 0x200000);
        }
    }
}

void BM_ObserverAtANonHookPc(benchmark::State& state) {
    NativeA32Memory memory;
    NativeActorVisibilityState vis;
    vis.extendedDrawDistance = true;
    tavro::recomp::a32::GuestState guest{};
    std::uint32_t pc = 0x300000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApplyNativeActorVisibilityHook(pc, guest, memory, vis));
        benchmark::DoNotOptimize(pc);
    }
}
BENCHMARK(BM_ObserverAtANonHookPc);

void BM_ExtensionWalkTwelveFullLists(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    // One more actor per list would make 1,032 and go over that limit.
    BuildScene(memory, 85);  // 1,020 actors: the walk's limit is 1,024
    NativeActorVisibilityState vis;
    vis.memory = &memory;
    vis.extendedDrawDistance = true;
    tavro::recomp::a32::GuestState start{};
    start.r[0] = kPlayState;
    start.r[1] = kBlock;
    start.r[14] = 0x2E2CE0;
    tavro::recomp::a32::GuestState end{};
    auto walk = [&] {
        // Works on a copy of the registers, so a change the hook makes to them cannot alter the
        // next walk's start. The two calls form one walk and share their progress through vis.
        auto s = start;
        ApplyNativeActorVisibilityHook(0x461904, s, memory, vis);
        ApplyNativeActorVisibilityHook(0x461EC8, end, memory, vis);
    };
    // Lets the vectors reach their full size before the count is read, and shows whether the walk
    // is valid at all.
    walk();
    if (vis.invalidWalks != 0) state.SkipWithError("the walk did not complete");
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) walk();
    // Averaged over the iterations: 500 allocations in 1,000 walks would show as 0.5.
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - before),
                                                       benchmark::Counter::kAvgIterations);
    state.counters["reservations"] = static_cast<double>(vis.reservations.size());
}
BENCHMARK(BM_ExtensionWalkTwelveFullLists)->Unit(benchmark::kMicrosecond);

void BM_CollectInteractionsTwelveListsOf255(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    BuildScene(memory, 255);
    std::vector<Fast::Tavro::GrassInteractor> interactors;
    // Each call gets a new frame number: the untimed one uses 1 and the loop starts at 2.
    std::uint64_t frame = 1;
    CollectNativeActorInteractions(memory, kPlayState, frame++, interactors);
    // Anything but 3,060 collected actors means the loop would time a different amount of work, so
    // the run is marked as failed.
    if (interactors.size() != 12 * 255) state.SkipWithError("the fixture lists were not collected whole");
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        CollectNativeActorInteractions(memory, kPlayState, frame++, interactors);
        benchmark::DoNotOptimize(interactors.data());
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - before),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CollectInteractionsTwelveListsOf255)->Unit(benchmark::kMicrosecond);

}  // namespace
