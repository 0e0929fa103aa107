// The host side of a native draw's uniform upload over a 1,000-draw frame: segment sizing, the copies
// into a mapped arena with the shared surface-lighting block, and the descriptor write list. Reports the
// time per draw, with every draw sharing one lighting block and with the block alternating between two.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"

namespace {

namespace R = Fast::Renderer3ds;

constexpr int kDraws = 1000;
constexpr std::uint64_t kAlignment = 64;

void UploadFrame(benchmark::State& state) {
    const bool alternating = state.range(0) != 0;
    const std::vector<std::uint8_t> vertex(96 * 16, 0x11);
    const std::vector<std::uint8_t> fragment(2480, 0x22);
    std::array<R::PicaSurfaceLightingUniforms, 2> lighting{};
    lighting[1].environment_parameters[0] = 1.0f;
    Fast::PicaDrawEffectsBlock effects;

    std::vector<std::uint8_t> bytes(64u << 20);
    std::uint64_t used = 0;
    Fast::NativePicaSurfaceLightingMemory memory;
    Fast::NativePicaUniformArena arena{reinterpret_cast<VkBuffer_T*>(0x1000), bytes.size(), bytes.data(), &used,
                                       &memory};
    Fast::NativePicaDrawDescriptorInputs images;

    std::uint64_t shared = 0;
    for (auto _ : state) {
        used = 0;
        memory.Forget();
        for (int draw = 0; draw < kDraws; ++draw) {
            Fast::NativePicaDrawUniformInputs inputs;
            inputs.vertex_uniforms = vertex;
            inputs.previous_vertex_uniforms = vertex;
            inputs.fragment_uniforms = fragment;
            inputs.effects = &effects;
            inputs.surface_lighting_requested = true;
            inputs.surface_lighting = &lighting[alternating ? draw & 1 : 0];
            const Fast::NativePicaDrawUniformSegments segments =
                Fast::WriteNativePicaDrawUniforms(arena, inputs, kAlignment);
            shared += segments.surface_lighting_shared ? 1 : 0;
            benchmark::DoNotOptimize(Fast::PlanNativePicaDrawDescriptorWrites(segments, images));
        }
    }
    state.counters["shared_per_frame"] = static_cast<double>(shared) / static_cast<double>(state.iterations());
    // Seconds per draw.
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(UploadFrame)->Arg(0)->Arg(1)->ArgName("alternating_lighting")->Unit(benchmark::kMicrosecond);

}  // namespace
