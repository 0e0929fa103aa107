// The DSP voice's costs: each decoder over one second of samples (32,728) as a buffer starts, and
// one GenerateFrame of a voice playing a looping PCM16 buffer with linear interpolation at rate 2.0
// and both filters on.

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tavro_native/audio/codec.h"
#include "tavro_native/audio/source.h"

namespace {

namespace Codec = AudioCore::Codec;
using AudioCore::HLE::Source;

// Times the audio decoders and a single voice on noise that is the same in every run. The decoder
// benchmarks prepare their input before the loop and convert one second of it per iteration. The
// voice benchmark writes a 192-byte configuration block by hand, gives the voice a resolver for
// guest addresses, and calls Tick once to start the buffer. After that only GenerateFrame runs, so
// the timed part holds no configuration work.
constexpr std::uint64_t kSecond = 32728;
constexpr std::uint32_t kBase = 0x20000000;

// The fixed seed makes runs comparable. The top byte is taken because the low bits of a linear
// congruential generator repeat after short periods.
std::vector<std::uint8_t> Noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t seed = 1;
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// ADPCM frames with small shifts and a realistic predictor table, so samples rarely clamp.
std::vector<std::uint8_t> AdpcmNoise(std::uint64_t samples) {
    // Rounds up to whole frames of 14 samples: one second needs 2338 of them, which hold 32732
    // samples, so the last 4 are never asked for.
    std::vector<std::uint8_t> bytes = Noise(8 * ((samples + 13) / 14));
    for (std::size_t f = 0; f < bytes.size(); f += 8) {
        bytes[f] = static_cast<std::uint8_t>((bytes[f] & 0x70) | (bytes[f] & 0x7));
    }
    return bytes;
}

const Codec::AdpcmCoefficients kCoeffs = {0,    0,     2048, 0,    3840, -1920, 3680, -1720,
                                          1960, -400,  3000, -1200, 1200, 300,  3900, -1950};

void DecodePcm8(benchmark::State& state) {
    const unsigned channels = static_cast<unsigned>(state.range(0));
    // One byte per sample and channel, so stereo needs 65456 bytes. The item count below ignores
    // channels: a left and right pair is one item.
    const std::vector<std::uint8_t> data = Noise(kSecond * channels);
    Codec::StereoBuffer16 out;
    for (auto _ : state) {
        Codec::DecodePCM8(channels, data.data(), kSecond, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}
BENCHMARK(DecodePcm8)->Arg(1)->Arg(2)->ArgName("channels");

void DecodePcm16(benchmark::State& state) {
    const unsigned channels = static_cast<unsigned>(state.range(0));
    const std::vector<std::uint8_t> data = Noise(2 * kSecond * channels);
    Codec::StereoBuffer16 out;
    for (auto _ : state) {
        Codec::DecodePCM16(channels, data.data(), kSecond, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}
BENCHMARK(DecodePcm16)->Arg(1)->Arg(2)->ArgName("channels");

// range(0): 1 decodes into the storage the voice already has, 0 into a fresh vector.
void DecodeAdpcmOneSecond(benchmark::State& state) {
    const std::vector<std::uint8_t> data = AdpcmNoise(kSecond);
    Codec::StereoBuffer16 out;
    for (auto _ : state) {
        // A new state for each decode keeps the history left by one iteration from reaching the
        // next.
        Codec::ADPCMState history;
        if (state.range(0) != 0) {
            Codec::DecodeADPCM(data.data(), kSecond, kCoeffs, history, out);
            benchmark::DoNotOptimize(out.data());
        } else {
            // The fresh buffer is also destroyed inside the iteration, so this case includes both
            // getting and releasing its storage.
            Codec::StereoBuffer16 fresh = Codec::DecodeADPCM(data.data(), kSecond, kCoeffs, history);
            benchmark::DoNotOptimize(fresh.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSecond));
}
BENCHMARK(DecodeAdpcmOneSecond)->Arg(1)->Arg(0)->ArgName("reused")->Unit(benchmark::kMicrosecond);

void GenerateFrameLinearRate2BothFilters(benchmark::State& state) {
    std::vector<std::uint8_t> memory = Noise(2 * kSecond);
    Source voice(0);
    voice.SetMemoryResolver([&memory](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
        // The subtraction is reached only when address is at least kBase, so it cannot wrap. An
        // offset equal to the memory size passes only with size 0, and the result is then a
        // one-past-the-end pointer that must not be read.
        if (address < kBase || address - kBase > memory.size() || size > memory.size() - (address - kBase)) {
            return nullptr;
        }
        return memory.data() + (address - kBase);
    });

    std::array<std::uint8_t, 192> block{};
    auto u16 = [&block](std::size_t at, std::uint16_t v) {
        block[at] = static_cast<std::uint8_t>(v);
        block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        u16(at, static_cast<std::uint16_t>(v));
        u16(at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    // Stores the high half first, each half low byte first: the length 32728, or 0x7FD8, becomes
    // 00 00 D8 7F.
    auto swapped = [&](std::size_t at, std::uint32_t v) {
        u16(at, static_cast<std::uint16_t>(v >> 16));
        u16(at + 2, static_cast<std::uint16_t>(v));
    };
    // Enable, rate, filters with both records, the embedded buffer (PCM16 mono, looping).
    u32(0x00, (1u << 16) | (1u << 18) | (1u << 22) | (1u << 23) | (1u << 24) | (1u << 30));
    u32(0x34, std::bit_cast<std::uint32_t>(2.0f));
    block[0x38] = 0;
    u16(0x3A, 3);
    u16(0x3C, 20000);
    u16(0x3E, 8000);
    const std::int16_t biquad[] = {-3277, 9830, 4096, 8192, 4096};  // a2 a1 b2 b1 b0
    for (std::size_t i = 0; i < 5; ++i) {
        u16(0x40 + 2 * i, static_cast<std::uint16_t>(biquad[i]));
    }
    block[0xA0] = 1;
    swapped(0xAC, kBase);
    swapped(0xB0, static_cast<std::uint32_t>(kSecond));
    u16(0xB4, 1 | (1 << 2));
    // Looping keeps the voice busy without another Tick. At rate 2.0 a frame of 160 outputs uses
    // about 320 input samples, so the buffer lasts only about 102 frames before it wraps.
    block[0xBC] = 2;
    // Tick takes a coefficient table whatever the format; a PCM16 buffer has no predictor to feed,
    // so zeros will do.
    const Source::AdpcmCoefficients coeffs{};
    voice.Tick(block, coeffs);  // starts the buffer

    for (auto _ : state) {
        voice.GenerateFrame();
        benchmark::DoNotOptimize(voice.CurrentFrame().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 160));
}
BENCHMARK(GenerateFrameLinearRate2BothFilters)->Unit(benchmark::kMicrosecond);

}  // namespace
