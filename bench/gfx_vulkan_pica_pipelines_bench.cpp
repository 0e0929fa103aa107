// Native PICA pipelines on the software device under a private X display, validation off: a draw whose
// record already holds its pipeline, and the creation of a plain Vulkan pipeline.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <string>
#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaPipelineTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mDevice; }
    static std::vector<std::uint32_t> Compile(R& r, const std::string& text, bool vertex) {
        return r.CompileShaderSpirv(text, vertex, "pipeline_bench");
    }
    static void ResetPipelines(R& r) { r.DestroyNativePicaPipelines(); }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaPipelineTestAccess;
using Renderer = Fast::GfxRenderingAPIVulkan;

constexpr const char* kVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
constexpr const char* kFragmentText =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";

template <typename Body>
void WithDraw(Body body) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica pipeline bench", [&](Renderer& renderer) {
        std::array<std::uint8_t, 48> bytes{};
        const Fast::Renderer3ds::PicaVertexBindingView binding{0, 16, false, bytes};
        const Fast::Renderer3ds::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};
        Fast::Renderer3ds::PicaDrawView view;
        view.fragment_source = kFragmentText;
        view.vertex_bindings = {&binding, 1};
        view.vertex_attributes = {&attribute, 1};
        view.color_write_mask = 0x0F;
        Renderer::NativePicaShaderProgram program;
        program.vertex_spirv = Access::Compile(renderer, kVertexText, true);
        program.vertex_source = Fast::Tavro::IdentifyPicaAotShaderSource(kVertexText);
        program.fragment_source = Fast::Tavro::IdentifyPicaAotShaderSource(kFragmentText);
        body(renderer, view, program);
        Access::ResetPipelines(renderer);
        vkDestroyShaderModule(Access::Device(renderer), program.vertex_module, nullptr);
        vkDestroyShaderModule(Access::Device(renderer), program.fragment_module, nullptr);
    });
}

const Fast::Renderer3ds::PicaDevicePipelineRecord* Acquire(Renderer& renderer,
                                                            const Fast::Renderer3ds::PicaDrawView& view,
                                                            Renderer::NativePicaShaderProgram& program) {
    return renderer.GetOrCreateNativePicaPipeline(view, program, false, Fast::Tavro::PicaShaderDomain::Canonical, {},
                                                  {}, false, false, true,
                                                  Renderer::NativePicaPipelineAcquisition::Blocking, nullptr);
}

// One state conversion, one identity build and one lookup.
void BM_ExistingRecord(benchmark::State& state) {
    WithDraw([&](Renderer& renderer, Fast::Renderer3ds::PicaDrawView& view, Renderer::NativePicaShaderProgram& program) {
        Acquire(renderer, view, program);
        for (auto _ : state) benchmark::DoNotOptimize(Acquire(renderer, view, program));
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_ExistingRecord)->Unit(benchmark::kNanosecond);

// A new plain Vulkan pipeline per iteration (the table is reset outside the timing).
void BM_CreatePlainPipeline(benchmark::State& state) {
    WithDraw([&](Renderer& renderer, Fast::Renderer3ds::PicaDrawView& view, Renderer::NativePicaShaderProgram& program) {
        Acquire(renderer, view, program);
        for (auto _ : state) {
            state.PauseTiming();
            Access::ResetPipelines(renderer);
            state.ResumeTiming();
            benchmark::DoNotOptimize(Acquire(renderer, view, program));
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_CreatePlainPipeline)->Unit(benchmark::kMillisecond);

}  // namespace
