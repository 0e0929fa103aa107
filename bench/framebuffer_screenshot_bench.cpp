// Writing one 1280 x 720 screenshot: the BMP from RGB8 rows and from RGBA5551 pixels, into a file in
// the system's temporary folder. The time per write is shown in milliseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "tavro_native/launcher/harness/tavro_demo_host_context.h"

namespace {

// Times two BMP writers on synthetic 720p images. Pixels and path are prepared before the loop,
// every iteration writes the same file again, and the file is removed once the timing is over.
constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;

// The process id keeps benchmark processes running at the same time from writing to one file.
std::filesystem::path BenchFile() {
    return std::filesystem::temp_directory_path() / ("framebuffer_screenshot_bench_" + std::to_string(getpid()) + ".bmp");
}

void BM_WriteBmpFromRgb8(benchmark::State& state) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    const std::filesystem::path path = BenchFile();
    for (auto _ : state) benchmark::DoNotOptimize(WriteBmpFromRgb8Framebuffer(path, kWidth, kHeight, rgb));
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rgb.size()));
}
BENCHMARK(BM_WriteBmpFromRgb8)->Unit(benchmark::kMillisecond);

void BM_WriteBmpFromRgba5551(benchmark::State& state) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    // The multiplier is odd, so the low 16 bits take all 65536 values in each run of 65536 pixels,
    // and every possible pixel pattern gets converted.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(i * 2654435761u);
    const std::filesystem::path path = BenchFile();
    for (auto _ : state) benchmark::DoNotOptimize(WriteBmpFromRgba5551Framebuffer(path, kWidth, kHeight, pixels));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteBmpFromRgba5551)->Unit(benchmark::kMillisecond);

}  // namespace
