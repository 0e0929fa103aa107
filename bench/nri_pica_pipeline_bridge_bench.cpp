// Pipeline creation through the PICA pipeline bridge on lavapipe, monolithic and from pipeline libraries
// (relative figures only: the software device compiles on the CPU), an owned-pipeline request served from
// the device pipeline pool, and the recording cost of one owned draw with and without the upload arena.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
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

// The software device without validation, an interop context over it and a trivial program pair.
struct Kit {
    Kit(benchmark::State& state, bool libraries) {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        options.graphics_pipeline_library = libraries;
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        if (!context.Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(), vulkan->QueueFamily(),
                                true, true, false, false, false, nullptr, libraries)) {
            state.SkipWithError("no interop context");
            return;
        }
        vertex = tavro_test::CompileGlsl("#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n",
                                         tavro_test::GlslStage::Vertex);
        fragment = tavro_test::CompileGlsl(
            "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n",
            tavro_test::GlslStage::Fragment);
        ready = true;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    Fast::Tavro::NriInteropContext context;
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
    bool ready = false;
};

void CreatePipelines(benchmark::State& state, NriPicaPipelineFactory factory) {
    Kit kit(state, true);
    if (!kit.ready) return;
    Fast::Tavro::NriInteropContext& context = kit.context;
    const std::vector<std::uint32_t>& vertex = kit.vertex;
    const std::vector<std::uint32_t>& fragment = kit.fragment;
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

// One owned draw with seven uniform ranges and three distinct textures, recorded on the kit over lavapipe;
// every 256 draws the command buffer is reset and a new frame starts (outside the timing).
void BindOwnedDraws(benchmark::State& state, bool uploads) {
    Kit kit(state, false);
    if (!kit.ready) return;
    tavro_test::VulkanTestContext& vulkan = *kit.vulkan;
    Fast::Tavro::NriInteropContext& context = kit.context;
    const std::vector<std::uint32_t>& vertex = kit.vertex;
    const std::vector<std::uint32_t>& fragment = kit.fragment;
    std::array<tavro_test::VulkanTestImage, 3> textures;
    for (auto& texture : textures) {
        texture = vulkan.CreateImage(4, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    }
    tavro_test::VulkanTestImage shadow =
        vulkan.CreateImage(4, 4, VK_FORMAT_R32_UINT, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    tavro_test::VulkanTestBuffer uniforms =
        vulkan.CreateHostBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    tavro_test::VulkanTestBuffer geometry =
        vulkan.CreateHostBuffer(1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    std::memset(uniforms.mapped, 0, 4096);
    std::memset(geometry.mapped, 0, 1024);
    if (uploads) setenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS", "1", 1);
    {
        Fast::Tavro::NriPicaPipelineBridge bridge;
        bridge.Initialize(context, false, false);
        unsetenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS");
        const auto id = static_cast<Fast::Renderer3ds::NriPicaPipelineId>(1);
        NriPicaGraphicsPipelineDesc desc = Described(vertex, fragment);
        bridge.CreateOwnedPipeline(id, desc, NriPicaPipelineFactory::Default);

        const std::array<Fast::Renderer3ds::NriPicaOwnedDrawStream, 1> streams{{{0, 0, 48, 16}}};
        Fast::Renderer3ds::NriPicaOwnedDrawDesc draw;
        draw.pipeline = id;
        draw.uniform_buffer = uniforms.buffer;
        draw.uniform_size = 4096;
        draw.uniform_data = static_cast<std::uint8_t*>(uniforms.mapped);
        for (std::size_t i = 0; i < draw.uniform_ranges.size(); ++i) draw.uniform_ranges[i] = {256 * i, 128};
        draw.vertex_buffer = geometry.buffer;
        draw.vertex_size = 1024;
        draw.vertex_data = static_cast<std::uint8_t*>(geometry.mapped);
        draw.streams = streams;
        draw.indexed = 1;
        draw.index_offset = 512;
        draw.count = 3;
        for (std::size_t i = 0; i < draw.textures.size(); ++i) {
            draw.textures[i] = {textures[i % 3].image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 4, 4, 1, {}};
            draw.textures[i].sampler.address_u = static_cast<std::uint32_t>(i % 3);
        }
        draw.storage_image = shadow.image;
        draw.storage_width = 4;
        draw.storage_height = 4;
        draw.viewport = {0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 1.0f};
        draw.scissor = {0, 0, 4, 4};

        VkCommandBuffer commands = vulkan.BeginOneTimeCommands();
        context.WrapFrameCommandBuffer(0, commands);
        std::uint64_t draws = 0;
        for (auto _ : state) {
            if (draws % 256 == 0) {
                state.PauseTiming();
                vkEndCommandBuffer(commands);
                vkResetCommandBuffer(commands, 0);
                VkCommandBufferBeginInfo begin{};
                begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
                vkBeginCommandBuffer(commands, &begin);
                context.WrapFrameCommandBuffer(0, commands);
                ++draw.frame_serial;
                state.ResumeTiming();
            }
            ++draws;
            if (!bridge.BindOwnedDraw(draw)) {
                state.SkipWithError("owned draw refused");
                break;
            }
        }
        state.counters["uploads_owned"] = bridge.LastDrawUploadsOwnedByNri() ? 1 : 0;
        vkEndCommandBuffer(commands);
        vkFreeCommandBuffers(vulkan.Device(), vulkan.CommandPool(), 1, &commands);
        bridge.Shutdown();
    }
    context.Shutdown();
    vulkan.DestroyBuffer(uniforms);
    vulkan.DestroyBuffer(geometry);
    for (auto& texture : textures) vulkan.DestroyImage(texture);
    vulkan.DestroyImage(shadow);
}

void BM_BindOwnedDraw(benchmark::State& state) { BindOwnedDraws(state, false); }
void BM_BindOwnedDrawThroughTheUploadArena(benchmark::State& state) { BindOwnedDraws(state, true); }
BENCHMARK(BM_BindOwnedDraw);
BENCHMARK(BM_BindOwnedDrawThroughTheUploadArena);

}  // namespace
