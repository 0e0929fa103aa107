// Throughput of repacking one guest vertex binding into the render-interface layout (a 32-byte stride with
// four attributes, each widened to four floats) beside a plain copy of the same source bytes. Both report
// source bytes per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_nri_vertex_layout.h"

namespace {

using namespace Fast::Renderer3ds;

constexpr std::uint32_t kStride = 32;
constexpr std::size_t kVertices = 65536;

// Position (3 floats), normal (3 shorts), colour (4 unsigned bytes), texture coordinate (2 floats).
const PicaNriSourceVertexAttribute kAttributes[] = {
    {0, 0, 3, 3, 0}, {1, 0, 2, 3, 12}, {2, 0, 1, 4, 18}, {3, 0, 3, 2, 24}};

std::vector<std::uint8_t> SourceBytes() {
    std::vector<std::uint8_t> bytes(kVertices * kStride);
    for (std::size_t v = 0; v < kVertices; ++v) {
        std::uint8_t* vertex = bytes.data() + v * kStride;
        const float position[3] = {float(v), 0.5f * float(v), -1.0f};
        std::memcpy(vertex, position, sizeof position);
        for (std::size_t i = 12; i < 24; ++i) vertex[i] = static_cast<std::uint8_t>(v + i);
        const float coordinate[2] = {0.25f, 0.75f};
        std::memcpy(vertex + 24, coordinate, sizeof coordinate);
    }
    return bytes;
}

void BM_RepackPicaNriVertexBinding(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = SourceBytes();
    const PicaNriSourceVertexBinding binding{0, kStride, false};
    const PicaNriVertexInputLayout layout = Fast::Tavro::BuildPicaNriVertexInputLayout({&binding, 1}, kAttributes);
    std::vector<std::uint8_t> out;
    std::string error;
    for (auto _ : state) {
        if (!Fast::Tavro::RepackPicaNriVertexBinding(binding, layout.attributes, layout.bindings[0].packed_stride,
                                                     bytes, out, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RepackPicaNriVertexBinding);

void BM_CopySameVertexBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = SourceBytes();
    std::vector<std::uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CopySameVertexBytes);

}  // namespace
