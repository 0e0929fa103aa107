// The fixed-function state of one native pipeline, which every draw's pipeline lookup builds, and the
// throughput of repacking one guest vertex binding into the render-interface layout (a 32-byte stride with
// four attributes, each widened to four floats) beside a plain copy of the same source bytes; both of the
// latter report source bytes per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"
#include "fast/pica/pica_nri_vertex_layout.h"
#include "fast/records/pica_draw_view.h"

namespace {

using namespace Fast::Renderer3ds;

// A blended, depth-tested world draw with stencil, writing guides with blended scene-domain overlays.
void BM_BuildPicaNriPipelineState(benchmark::State& state) {
    PicaDrawView view;
    view.color_write_mask = 0xF;
    view.cull_mode = 1;
    view.blend_enabled = true;
    view.blend_source_color = 6;
    view.blend_destination_color = 7;
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    view.depth_compare = 5;
    view.stencil_enabled = true;
    view.stencil_compare = 2;
    Fast::Tavro::PicaFragmentInstrumentationOutputLayout layout;
    layout.scene_domain_blended_overlay = 1;
    layout.scene_domain_normal_overlay = 1;
    layout.writes_ambient_guide = 1;
    layout.writes_fog_guide = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fast::Tavro::BuildPicaNriPipelineState(view, layout, 0x40, VK_SAMPLE_COUNT_4_BIT,
                                                                        VK_FORMAT_D24_UNORM_S8_UINT, true, false));
    }
}
BENCHMARK(BM_BuildPicaNriPipelineState);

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
