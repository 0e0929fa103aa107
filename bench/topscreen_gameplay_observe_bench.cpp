// ns per gameplay-extras ShouldObserve, asked at every arrival at a hook PC from compiled code: at each
// of the eleven hook PCs (with the default switches, a dash running and a scaled reticle, so every
// field test is reached) and at an address that is no hook PC.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

namespace {

void BM_GameplayShouldObserve(benchmark::State& state) {
    TavroNativeGame::NativeA32Memory memory;
    TavroNativeGame::TopScreenGameplayRuntime runtime(memory, {});
    runtime.dashActive = true;
    runtime.dashSpeedScale = 1.18f;
    runtime.reticleScale = 0.5f;
    const auto pcs = TavroNativeGame::TopScreenGameplayRuntime::HookPcs();
    const auto index = static_cast<std::size_t>(state.range(0));
    std::uint32_t pc = index < pcs.size() ? pcs[index] : 0x3C49D0;
    state.SetLabel(index < pcs.size() ? "hook" : "other");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc);
        benchmark::DoNotOptimize(runtime.ShouldObserve(pc));
    }
}
BENCHMARK(BM_GameplayShouldObserve)->DenseRange(0, 11);

}  // namespace
