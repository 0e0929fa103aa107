// Cost of watching one mixed DSP frame (160 stereo pairs) for clicks, as the guest refresh does for
// every frame it mixes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tavro_native/launcher/harness/native_pcm_dump.h"

namespace {

void BM_ObserveFrame320Samples(benchmark::State& state) {
    std::vector<std::int16_t> frame;
    for (int i = 0; i < 160; ++i) {
        const double tone = std::sin(i * 0.07);
        frame.push_back(static_cast<std::int16_t>(tone * 12000));
        frame.push_back(static_cast<std::int16_t>(-tone * 9000));
    }
    // Every join is a large jump, so the event list fills and stays full.
    std::vector<std::int16_t> inverted = frame;
    for (std::int16_t& sample : inverted) sample = static_cast<std::int16_t>(-sample);
    frame.front() = 20000;
    inverted.front() = -20000;

    TavroNativeGame::NativePcmContinuityDiagnostics diagnostics;
    std::uint64_t index = 0;
    for (auto _ : state) {
        diagnostics.ObserveFrame(index, index % 2 == 0 ? frame : inverted);
        ++index;
    }
    benchmark::DoNotOptimize(diagnostics);
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_ObserveFrame320Samples);

}  // namespace
