// One 1024 x 1024 YUV-to-RGB conversion from guest buffers into a guest buffer: 4:2:0 planes to
// RGBA (linear) and YUYV to RGB565 (turned and tiled), the title's video-frame shapes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/y2r/y2r_conversion.h"

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::CtrServices::Y2rBuffer;
using TavroNativeGame::CtrServices::Y2rState;

// Lays out source planes and output in one mapped 8 MiB guest region, fills the sources with
// repeatable noise, and times the same conversion over and over. The offsets fit the largest use
// of each area: packed YUYV takes 2 MiB and ends exactly where kU starts, and RGBA output takes 4
// MiB from kOut and ends at the region's end.
constexpr std::uint32_t kBase = 0x14000000;
constexpr std::uint32_t kSide = 1024;
constexpr std::uint32_t kPixels = kSide * kSide;
constexpr std::uint32_t kY = kBase;
constexpr std::uint32_t kU = kBase + 0x00200000;
constexpr std::uint32_t kV = kBase + 0x00300000;
constexpr std::uint32_t kOut = kBase + 0x00400000;

void ConvertFrame(benchmark::State& bench, std::uint32_t input, std::uint32_t output, std::uint32_t rotation,
                  std::uint32_t tiled) {
    NativeA32Memory memory;
    TavroNativeGame::NativeA32MemoryRegionConfig region{"linear", kBase, 0x00800000, true, false, {}};
    std::string error;
    if (!memory.MapRegion(region, &error)) {
        throw std::runtime_error("Y2R benchmark: " + error);
    }
    std::vector<std::uint8_t> noise(2 * kPixels);
    std::uint32_t seed = 1;
    for (auto& b : noise) {
        // A linear congruential step modulo 2^32. The top byte is taken because the low bits of
        // such a generator repeat after very short periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    memory.WriteBytes(kY, noise);
    memory.WriteBytes(kU, std::span<const std::uint8_t>(noise).first(kPixels / 4));
    memory.WriteBytes(kV, std::span<const std::uint8_t>(noise).last(kPixels / 4));

    Y2rState state;
    state.input = input;
    state.output = output;
    state.rotation = rotation;
    state.tiled = tiled;
    state.alpha = 0xFF;
    state.coefficients = TavroNativeGame::CtrServices::Y2rCoefficients[0];
    // Video decoders hand the planes over line by line.
    state.buffers[0] = Y2rBuffer{kY, kPixels, kSide, 0};
    state.buffers[1] = Y2rBuffer{kU, kPixels / 4, kSide / 2, 0};
    state.buffers[2] = Y2rBuffer{kV, kPixels / 4, kSide / 2, 0};
    // The packed source shares kY with the luma plane, so both input forms are described at once
    // and the noise written there serves either.
    state.buffers[3] = Y2rBuffer{kY, 2 * kPixels, 2 * kSide, 0};
    // Bytes per pixel follow the output format: 0 gives 4 (4,194,304 bytes in all), 1 gives 3, and
    // the others 2, as for format 3 with 2,097,152 bytes.
    const std::uint32_t out_bytes = kPixels * (output == 0 ? 4 : output == 1 ? 3 : 2);
    state.buffers[4] = Y2rBuffer{kOut, out_bytes, 8 * kSide, 0};
    for (auto _ : bench) {
        if (!TavroNativeGame::CtrServices::ConvertY2r(state, memory)) {
            bench.SkipWithError("conversion failed");
            break;
        }
    }
    // Items are pixels, so the reported rate is pixels per second.
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * kPixels);
}

void BM_Y2rPlanar420ToRgbaLinear(benchmark::State& bench) { ConvertFrame(bench, 1, 0, 0, 0); }
void BM_Y2rYuyvToRgb565TurnedTiled(benchmark::State& bench) { ConvertFrame(bench, 4, 3, 1, 1); }

BENCHMARK(BM_Y2rPlanar420ToRgbaLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Y2rYuyvToRgb565TurnedTiled)->Unit(benchmark::kMillisecond);

}  // namespace
