// Host audio output costs: one 160-frame pass of the surround matrix decoder (target under 20 us in
// the release build), and one refresh's 1,120 stereo frames queued into the SDL player's ring
// (target under 5 us), on SDL's dummy audio driver unless SDL_AUDIODRIVER names another. Only a driver
// this SDL does not have skips the second; a player that does not start is an error.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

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

// Whether this SDL has the audio driver asked for: the one thing a machine may lack here, asked before
// the player starts. The dummy driver unless the caller names another.
std::string MissingAudioDriver() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string asked = std::getenv("SDL_AUDIODRIVER");
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        if (SDL_strcasecmp(SDL_GetAudioDriver(i), asked.c_str()) == 0) return {};
    }
    return "SDL has no audio driver \"" + asked + "\"";
}

void SdlPlayRefresh(benchmark::State& state) {
    if (bench_skip::SkipWithout(state, MissingAudioDriver())) return;
    Vorn::SDLAudioPlayer player(Vorn::AudioSettings{32728, 160, 3273, 0});
    if (!player.Init()) {
        state.SkipWithError((std::string("the SDL player did not start: ") + SDL_GetError()).c_str());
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
