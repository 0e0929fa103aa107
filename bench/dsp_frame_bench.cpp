// One DSP frame in its worst case: 24 voices each playing a looping ADPCM buffer with linear
// interpolation at rate 2.0 and both filters on, both auxiliary buses routed through the guest, over
// a memory access that copies the two shared-memory regions in and out. A frame holds 4.9 ms of audio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/audio/dsp_shared_memory_layout.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"

namespace {

namespace Layout = TavroNativeGame::DspSharedMemory;

// Measures one whole DSP frame over guest memory built by hand. The setup fills a block with ADPCM
// noise, then writes voice and mixer settings at fixed offsets into the second of two
// shared-region vectors. The DSP reaches them through three callbacks: one copies a region out,
// one copies a region back, and one turns a guest address into a pointer into the noise. An
// untimed frame has to run first, so that the timed loop sees voices already playing.
constexpr std::uint32_t kBase = 0x20000000;
constexpr std::uint32_t kSamples = 32728;  // one second per voice
// An ADPCM frame packs 14 samples into 8 bytes, and the + 13 rounds a part-filled frame up: 32741
// / 14 gives 2338 frames, so 18704 bytes per voice.
constexpr std::size_t kVoiceBytes = 8 * ((kSamples + 13) / 14);

// A view that stores values low byte first, whatever the host's byte order. It neither owns the
// bytes nor checks offsets, so the vector behind it must outlive it and keep its size.
struct Writer {
    std::span<std::uint8_t> bytes;
    void U16(std::size_t at, std::uint16_t v) const {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void U32(std::size_t at, std::uint32_t v) const {
        U16(at, static_cast<std::uint16_t>(v));
        U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Puts the high half first, while each half stays low byte first: 0x20004910, the address of
    // voice 1, becomes the bytes 00 20 10 49.
    void Swapped(std::size_t at, std::uint32_t v) const {
        U16(at, static_cast<std::uint16_t>(v >> 16));
        U16(at + 2, static_cast<std::uint16_t>(v));
    }
    void F32(std::size_t at, float v) const { U32(at, std::bit_cast<std::uint32_t>(v)); }
};

void FrameWorstCase(benchmark::State& state) {
    std::vector<std::uint8_t> memory(kVoiceBytes * Layout::kVoiceCount);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < memory.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        memory[i] = static_cast<std::uint8_t>(seed >> 24);
        // A voice's size is a multiple of 8, so this test hits every frame header in the block.
        // The mask keeps both nibbles within 0 to 7, matching the eight coefficient pairs: the
        // first byte, 0x3C, becomes 0x34.
        if (i % 8 == 0) {
            memory[i] &= 0x77;  // small shifts, every predictor
        }
    }
    std::array<std::vector<std::uint8_t>, 2> regions{std::vector<std::uint8_t>(Layout::kRegionSize),
                                                     std::vector<std::uint8_t>(Layout::kRegionSize)};
    const std::int16_t coeffs[16] = {0, 0, 2048, 0, 3840, -1920, 3680, -1720, 1960, -400, 3000, -1200, 1200, 300, 3900, -1950};
    const std::int16_t biquad[5] = {-3277, 9830, 4096, 8192, 4096};  // a2 a1 b2 b1 b0
    const Writer region{regions[1]};
    for (std::size_t i = 0; i < Layout::kVoiceCount; ++i) {
        const Writer v{std::span(regions[1]).subspan(Layout::kSourceConfiguration + Layout::kSourceConfigurationStride * i,
                                                     Layout::kSourceConfigurationStride)};
        for (std::size_t g = 0; g < 12; ++g) {
            v.F32(0x04 + 4 * g, 0.25f);
        }
        v.F32(0x34, 2.0f);
        v.U16(0x3A, 3);
        v.U16(0x3C, 20000);
        v.U16(0x3E, 8000);
        for (std::size_t k = 0; k < 5; ++k) {
            v.U16(0x40 + 2 * k, static_cast<std::uint16_t>(biquad[k]));
        }
        v.bytes[0xA0] = 1;
        v.Swapped(0xAC, static_cast<std::uint32_t>(kBase + kVoiceBytes * i));
        v.Swapped(0xB0, kSamples);
        v.U16(0xB4, 1 | (2 << 2));
        v.bytes[0xBC] = 3;  // ADPCM history from the buffer, looping
        // Format, mono, coefficients, enable, interpolation, rate, filters, gains, embedded buffer.
        v.U32(0x00, 0x7u | (0x7u << 16) | (0x7u << 22) | (0x7u << 25) | (1u << 30));
        for (std::size_t c = 0; c < 16; ++c) {
            // The coefficient tables lie outside the per-voice blocks, so they go through the
            // whole-region view with their own stride.
            region.U16(Layout::kAdpcmCoefficients + Layout::kAdpcmCoefficientsStride * i + 2 * c,
                       static_cast<std::uint16_t>(coeffs[c]));
        }
    }
    const Writer mixer{std::span(regions[1]).subspan(Layout::kDspConfiguration, Layout::kDspConfigurationSize)};
    mixer.F32(0x04, 1.0f);
    mixer.F32(0x08, 1.0f);
    mixer.F32(0x0C, 1.0f);
    mixer.U16(0x28, 1);
    mixer.U16(0x2A, 1);
    mixer.U32(0x00, (1u << 8) | (1u << 9) | (1u << 16) | (1u << 24) | (1u << 25));

    const TavroNativeGame::NativeDspMemoryAccess access{
        [&regions](std::uint32_t address, std::span<std::uint8_t> out) {
            const std::vector<std::uint8_t>& r = regions[address == Layout::kRegionAddress[0] ? 0 : 1];
            std::copy(r.begin(), r.end(), out.begin());
            return true;
        },
        [&regions](std::uint32_t address, std::span<const std::uint8_t> bytes) {
            std::copy(bytes.begin(), bytes.end(), regions[address == Layout::kRegionAddress[0] ? 0 : 1].begin());
            return true;
        },
        [&memory](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
            // Comparing size with what is left avoids an overflow in address + size. The last
            // voice starts at offset 430192 with exactly 18704 bytes left, so its full buffer
            // still passes.
            if (address < kBase || address - kBase >= memory.size() || size > memory.size() - (address - kBase)) {
                return nullptr;
            }
            return memory.data() + (address - kBase);
        },
    };
    TavroNativeGame::NativeA32DspHle dsp({{kBase, 0x14000000, memory.size()}});
    std::vector<std::int16_t> samples;
    samples.reserve(640);
    dsp.ProcessFrame(access, samples, nullptr);  // every voice starts its buffer
    for (auto _ : state) {
        // Clearing keeps the reserved capacity, so a frame of up to 640 values causes no
        // allocation inside the timing.
        samples.clear();
        if (!dsp.ProcessFrame(access, samples, nullptr)) {
            state.SkipWithError("the frame failed");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 160));
}
BENCHMARK(FrameWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
