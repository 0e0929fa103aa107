// Host audio output costs: one 160-frame pass of the surround matrix decoder (target under 20 us in
// the release build), and one refresh's 1,120 stereo frames queued into the SDL player's ring
// (target under 5 us), on SDL's dummy audio driver.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_skip.h"
#include "vorn/audio/SDLAudioPlayer.h"
#include "vorn/audio/SoundMatrixDecoder.h"

namespace {

std::vector<int16_t> Tone(int frames) {
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f) {
        samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(f * 0.0843))));
        samples.push_back(static_cast<int16_t>(std::lround(9000.0 * std::sin(f * 0.0517))));
    }
    return samples;
}

void MatrixDecode160(benchmark::State& state) {
    Vorn::SoundMatrixDecoder decoder(32728);
    const std::vector<int16_t> input = Tone(160);
    for (auto _ : state) {
        const auto out = decoder.Process(reinterpret_cast<const uint8_t*>(input.data()), input.size() * 2);
        benchmark::DoNotOptimize(out.first);
    }
    state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(MatrixDecode160)->Unit(benchmark::kMicrosecond);

void SdlPlayRefresh(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Vorn::SDLAudioPlayer player(Vorn::AudioSettings{32728, 160, 3273, 0});
    if (!player.Init()) {
        bench_skip::SkipForMachine(state, "no SDL audio device");
        return;
    }
    const std::vector<int16_t> refresh = Tone(1120);
    for (auto _ : state) {
        player.Play(reinterpret_cast<const uint8_t*>(refresh.data()), refresh.size() * 2);
    }
    state.SetItemsProcessed(state.iterations() * 1120);
}
BENCHMARK(SdlPlayRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
