// Pipeline creation through the PICA pipeline bridge on lavapipe, monolithic and from pipeline libraries
// (relative figures only: the software device compiles on the CPU), and an owned-pipeline request served
// from the device pipeline pool.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "tavro_test/fake_nri_pica_kit.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using Fast::Renderer3ds::NriPicaGraphicsPipelineDesc;
using Fast::Renderer3ds::NriPicaPipelineFactory;

const VkVertexInputBindingDescription kBinding{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
const VkVertexInputAttributeDescription kAttribute{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};

NriPicaGraphicsPipelineDesc Described(const std::vector<std::uint32_t>& vertex,
                                      const std::vector<std::uint32_t>& fragment) {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = vertex;
    desc.fragment_spirv = fragment;
    desc.bindings = {&kBinding, 1};
    desc.attributes = {&kAttribute, 1};
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend[0].colorWriteMask = 0xF;
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    desc.depth_stencil_format = VK_FORMAT_D32_SFLOAT;
    return desc;
}

void CreatePipelines(benchmark::State& state, NriPicaPipelineFactory factory) {
    tavro_test::PrepareGpuTestEnvironment();
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    options.graphics_pipeline_library = true;
    tavro_test::VulkanTestContext vulkan(options);
    Fast::Tavro::NriInteropContext context;
    if (!context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(), vulkan.QueueFamily(), true,
                            true, false, false, false, nullptr, true)) {
        state.SkipWithError("no interop context");
        return;
    }
    const std::vector<std::uint32_t> vertex = tavro_test::CompileGlsl(
        "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n",
        tavro_test::GlslStage::Vertex);
    const std::vector<std::uint32_t> fragment = tavro_test::CompileGlsl(
        "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n",
        tavro_test::GlslStage::Fragment);
    {
        Fast::Tavro::NriPicaPipelineBridge::InteropAdapter adapter(context);
        Fast::Renderer3ds::NriPicaPipelineBridge bridge;
        Fast::Renderer3ds::NriPicaExecutionConfig config;
        config.pipeline_libraries = true;
        bridge.Initialize(adapter, config);
        const NriPicaGraphicsPipelineDesc desc = Described(vertex, fragment);
        for (auto _ : state) {
            if (!bridge.PreparePipeline(desc, factory)) {
                state.SkipWithError("creation failed");
                break;
            }
        }
        state.counters["ms_per_pipeline"] = benchmark::Counter(
            static_cast<double>(bridge.PipelineStatistics().creation_nanoseconds) / 1e6 /
            static_cast<double>(state.iterations()));
        bridge.Shutdown();
    }
    context.Shutdown();
}

void BM_CreatePipelineMonolithic(benchmark::State& state) { CreatePipelines(state, NriPicaPipelineFactory::Monolithic); }
void BM_CreatePipelineFromLibraries(benchmark::State& state) {
    CreatePipelines(state, NriPicaPipelineFactory::PreferLibraries);
}
BENCHMARK(BM_CreatePipelineMonolithic)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CreatePipelineFromLibraries)->Unit(benchmark::kMillisecond)->Iterations(20);

// A forgotten id asked for again: identity bytes, pool lookup, adoption; then forgotten for the next round.
void BM_OwnedRequestFromThePool(benchmark::State& state) {
    tavro_test::FakeNriPicaKit kit;
    Fast::Renderer3ds::NriPicaPipelineBridge bridge;
    bridge.Initialize(kit, Fast::Renderer3ds::NriPicaExecutionConfig{});
    const std::vector<std::uint32_t> vertex(600, 0x07230203);
    const std::vector<std::uint32_t> fragment(900, 0x00010000);
    const NriPicaGraphicsPipelineDesc desc = Described(vertex, fragment);
    Fast::Renderer3ds::PicaPreparationQueue queue(0);
    const auto id = static_cast<Fast::Renderer3ds::NriPicaPipelineId>(1);
    bridge.RequestOwnedPipeline(id, desc, NriPicaPipelineFactory::Default, queue);
    for (auto _ : state) {
        bridge.ForgetOwned(id);
        benchmark::DoNotOptimize(bridge.RequestOwnedPipeline(id, desc, NriPicaPipelineFactory::Default, queue));
    }
    bridge.Shutdown();
}
BENCHMARK(BM_OwnedRequestFromThePool);

}  // namespace
