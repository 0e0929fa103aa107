// Throughput of the guest framebuffer codecs and guest-extent resamplers at a 1080x1920 picture, and
// the cost of building tiled copy regions for a whole surface and for 240 unaligned row spans.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "fast/pica/pica_framebuffer_codec.h"
#include "fast/pica/pica_guest_resample.h"
#include "fast/pica/pica_tiled_copy_regions.h"

namespace {

using namespace Fast::Renderer3ds;

constexpr std::uint32_t kWidth = 1080;
constexpr std::uint32_t kHeight = 1920;

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::mt19937 random(84);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

void BM_DecodePicaFramebuffer(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    // Widening kWidth first makes the whole product std::size_t. The buffer follows the format:
    // 2,073,600 pixels times its bytes per pixel.
    const std::vector<std::uint8_t> guest = RandomBytes(std::size_t{kWidth} * kHeight * PicaColorFormatBytesPerPixel(format));
    for (auto _ : state) benchmark::DoNotOptimize(DecodePicaFramebuffer(guest, kWidth, kHeight, format));
    // Counts guest bytes, so at an equal time per picture a format with fewer bytes per pixel
    // shows a lower rate. Compare formats by time, not by throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * guest.size()));
}
BENCHMARK(BM_DecodePicaFramebuffer)->DenseRange(0, 4);

void BM_EncodePicaFramebuffer(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    const std::vector<std::uint8_t> picture = RandomBytes(std::size_t{kWidth} * kHeight * 4);
    for (auto _ : state) {
        // Source and target extents are the same, so the encoder is asked for no change of size.
        benchmark::DoNotOptimize(EncodePicaFramebuffer(picture, kWidth, kHeight, kWidth, kHeight, format));
    }
    // Counts the four-byte input picture, 8,294,400 bytes for each format, unlike the decode
    // benchmark, which counts the guest side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_EncodePicaFramebuffer)->DenseRange(0, 4);

void BM_DecodePicaDepthStencil(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    const std::vector<std::uint8_t> guest = RandomBytes(std::size_t{kWidth} * kHeight * PicaDepthFormatBytesPerPixel(format));
    // Both outputs live outside the loop, so later iterations can reuse the storage of the first.
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
    for (auto _ : state) {
        DecodePicaDepthStencil(guest, kWidth, kHeight, format, depth, stencil);
        benchmark::DoNotOptimize(depth.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * guest.size()));
}
BENCHMARK(BM_DecodePicaDepthStencil)->Arg(0)->Arg(2)->Arg(3);

void BM_EncodePicaDepthStencil(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    std::vector<float> depth(std::size_t{kWidth} * kHeight);
    // A repeating ramp that reaches both ends of the range: index 0 gives 0.0, index 999 gives 1.0
    // and index 1000 starts again at 0.0.
    for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<float>(i % 1000) / 999.0f;
    // Only format 3 gets stencil bytes, one per pixel; the other formats pass an empty vector.
    const std::vector<std::uint8_t> stencil = RandomBytes(format == 3 ? depth.size() : 0);
    for (auto _ : state) benchmark::DoNotOptimize(EncodePicaDepthStencil(depth, stencil, kWidth, kHeight, format));
    // Four bytes per depth value. The stencil bytes of format 3 are not counted.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * depth.size() * 4));
}
BENCHMARK(BM_EncodePicaDepthStencil)->Arg(0)->Arg(2)->Arg(3);

// Arguments: target width and height (half: a box shrink, double: a linear enlargement).
void BM_ResamplePicaRgba8(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = RandomBytes(std::size_t{kWidth} * kHeight * 4);
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(ResamplePicaRgba8(picture, kWidth, kHeight, width, height));
    // Counts the source picture for both sizes. The doubled target of 2160 x 3840 has 16 times the
    // pixels of the halved one, while the byte count per iteration stays at 8,294,400.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_ResamplePicaRgba8)->Args({kWidth / 2, kHeight / 2})->Args({kWidth * 2, kHeight * 2})->Unit(benchmark::kMillisecond);

void BM_ResamplePicaNearestFloat(benchmark::State& state) {
    const std::vector<float> depth(std::size_t{kWidth} * kHeight, 0.5f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResamplePicaNearest<float>(depth, kWidth, kHeight, kWidth / 2, kHeight / 2));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * depth.size() * 4));
}
BENCHMARK(BM_ResamplePicaNearestFloat);

void BM_ResamplePicaNearestU8(benchmark::State& state) {
    const std::vector<std::uint8_t> stencil = RandomBytes(std::size_t{kWidth} * kHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResamplePicaNearest<std::uint8_t>(stencil, kWidth, kHeight, kWidth / 2, kHeight / 2));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stencil.size()));
}
BENCHMARK(BM_ResamplePicaNearestU8);

void BM_TiledCopyRegionsWholeSurface(benchmark::State& state) {
    const PicaTiledCopySurface source{0x18000000, 400, 240, 4, 0};
    const PicaTiledCopySurface destination{0x18100000, 400, 240, 4, 0};
    // One span covers the surface: 400 * 240 * 4 = 384,000 bytes, which ends well before the
    // destination's base, 0x100000 higher.
    const std::vector<PicaRawCopySpan> spans{{source.physical_address, destination.physical_address, 400 * 240 * 4}};
    std::vector<PicaTextureCopyRegion> regions;
    for (auto _ : state) {
        BuildPicaTiledTextureCopyRegions(spans, source, destination, regions, nullptr);
        benchmark::DoNotOptimize(regions.data());
    }
}
BENCHMARK(BM_TiledCopyRegionsWholeSurface)->Unit(benchmark::kMicrosecond);

// Each row-sized span starts three texels off its destination: no whole tile lines up, every texel
// is its own unit before the merges.
void BM_TiledCopyRegionsUnalignedRows(benchmark::State& state) {
    // The source has 248 rows because the shifted spans reach past row 240: the last one ends at
    // byte 384,012, while 240 rows hold only 384,000.
    const PicaTiledCopySurface source{0x18000000, 400, 248, 4, 0};
    const PicaTiledCopySurface destination{0x18100000, 400, 240, 4, 0};
    std::vector<PicaRawCopySpan> spans;
    for (std::uint32_t row = 0; row < 240; ++row) {
        // The shift of three texels is 12 bytes, so row 1 reads from offset 1,612 and writes to
        // offset 1,600. Each span is one row long, so neighbouring spans touch on both sides
        // without overlapping.
        spans.push_back({source.physical_address + (row * 400 + 3) * 4, destination.physical_address + row * 400 * 4,
                         400 * 4});
    }
    // Kept across iterations, so later builds can write into storage that already exists.
    std::vector<PicaTextureCopyRegion> regions;
    for (auto _ : state) {
        BuildPicaTiledTextureCopyRegions(spans, source, destination, regions, nullptr);
        benchmark::DoNotOptimize(regions.data());
    }
}
BENCHMARK(BM_TiledCopyRegionsUnalignedRows)->Unit(benchmark::kMicrosecond);

}  // namespace
