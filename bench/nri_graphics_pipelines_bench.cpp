// The layer's graphics pipeline costs on the software Vulkan device without validation: a pipeline
// linked from library parts that all exist already, on one and on eight threads, beside the same
// pipeline compiled whole (the link should cost a small fraction of it); recording the dynamic state of
// a bound pipeline; and finding a cached render pass.

#include "fast/nri/commands.h"
#include "fast/nri/corvane_nri/dynamic_pipeline_state.h"
#include "fast/nri/corvane_nri/render_pass_cache.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kVertex = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() { gl_Position = position; v_color = color; }
)";

// Enough arithmetic that compiling it costs what a real fragment program does.
constexpr const char* kFragment = R"(#version 450
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
vec3 Shade(vec3 n, vec3 l, float k) {
    float d = max(dot(n, l), 0.0);
    vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
    return vec3(d) + pow(max(dot(n, h), 0.0), k) * vec3(0.8, 0.7, 0.6);
}
void main() {
    vec3 n = normalize(v_color.xyz * 2.0 - 1.0);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 24; ++i) {
        float a = float(i) * 0.2617994;
        vec3 l = normalize(vec3(cos(a), sin(a), 0.5 + 0.02 * float(i)));
        sum += Shade(n, l, 8.0 + float(i)) * (0.5 + 0.5 * sin(a * 3.0 + v_color.w));
    }
    out_color = vec4(sum / 24.0, v_color.a);
}
)";

struct BenchDevice {
    BenchDevice() {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        options.graphics_pipeline_library = true;
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        const std::vector<const char*> extensions{
            VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME, VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
            VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME, VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME};
        family.familyIndex = vulkan->QueueFamily();
        nri::DeviceCreationVKDesc desc;
        desc.vkExtensions.deviceExtensions = extensions.data();
        desc.vkExtensions.deviceExtensionNum = static_cast<std::uint32_t>(extensions.size());
        desc.vkInstance = vulkan->Instance();
        desc.vkPhysicalDevice = vulkan->PhysicalDevice();
        desc.vkDevice = vulkan->Device();
        desc.queueFamilies = &family;
        desc.queueFamilyNum = 1;
        if (nri::nriCreateDeviceFromVKDevice(desc, device) != nri::Result::SUCCESS ||
            nri::nriGetInterface(device, "CoreInterface", sizeof(core), &core) != nri::Result::SUCCESS) {
            throw std::runtime_error("the layer's device could not be made");
        }
        nri::PipelineLayoutDesc layoutDesc{};
        if (core.CreatePipelineLayout(device, layoutDesc, layout) != nri::Result::SUCCESS) {
            throw std::runtime_error("no pipeline layout");
        }
        vertex = tavro_test::CompileGlsl(kVertex, tavro_test::GlslStage::Vertex);
        fragment = tavro_test::CompileGlsl(kFragment, tavro_test::GlslStage::Fragment);
    }
    ~BenchDevice() {
        core.DestroyPipelineLayout(layout);
        nri::nriDestroyDevice(device);
    }

    nri::Pipeline* Create(nri::PipelineBits flags, nri::CompareFunc depth = nri::CompareFunc::LESS) {
        const nri::VertexAttributeDesc attributes[] = {{0, 0, nri::Format::RGBA32_SFLOAT, 0},
                                                       {1, 16, nri::Format::RGBA32_SFLOAT, 0}};
        const nri::VertexStreamDesc stream{32, 0, nri::VertexStreamStepRate::PER_VERTEX};
        const nri::VertexInputDesc input{attributes, 2, &stream, 1};
        nri::ColorAttachmentDesc target;
        target.format = nri::Format::RGBA8_UNORM;
        target.blendEnabled = true;
        target.colorBlend = {nri::BlendFactor::SRC_ALPHA, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
        const nri::ShaderDesc shaders[] = {
            {nri::Stage::VERTEX_SHADER, vertex.data(), vertex.size() * 4, nullptr},
            {nri::Stage::FRAGMENT_SHADER, fragment.data(), fragment.size() * 4, nullptr}};
        nri::GraphicsPipelineDesc desc;
        desc.pipelineLayout = layout;
        desc.vertexInput = &input;
        desc.outputMerger.colors = &target;
        desc.outputMerger.colorNum = 1;
        desc.outputMerger.depth.compareFunc = depth;
        desc.outputMerger.depthStencilFormat = nri::Format::D32_SFLOAT;
        desc.shaders = shaders;
        desc.shaderNum = 2;
        desc.creationFlags = flags;
        nri::Pipeline* pipeline = nullptr;
        if (core.CreateGraphicsPipeline(device, desc, pipeline) != nri::Result::SUCCESS) {
            throw std::runtime_error("pipeline creation failed");
        }
        return pipeline;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    nri::QueueFamilyVKDesc family;
    nri::Device* device = nullptr;
    nri::CoreInterface core{};
    nri::PipelineLayout* layout = nullptr;
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
};

BenchDevice* g_device = nullptr;
std::once_flag g_once;
std::mutex g_queue;

// The software device frees a destroyed pipeline only when its queue next goes idle, which a frame loop
// does every frame. Without this, each create works in freshly grown heap (about half a megabyte of new
// pages a pipeline) and the figures measure page faults instead of the creation. Not timed.
void RetireDestroyedPipelines(benchmark::State& state, BenchDevice& device) {
    state.PauseTiming();
    {
        std::lock_guard lock(g_queue);  // the queue is shared by the benchmark's threads
        vkQueueWaitIdle(device.vulkan->Queue());
    }
    state.ResumeTiming();
}

BenchDevice& Device() {
    std::call_once(g_once, [] { g_device = new BenchDevice(); });  // lives for the process
    return *g_device;
}

void BM_CreateLinkedFromCachedParts(benchmark::State& state) {
    BenchDevice& device = Device();
    if (state.thread_index() == 0) device.core.DestroyPipeline(device.Create(nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES));
    const corvane_nri::GraphicsPipelineLibraries::Statistics before = device.layout->libraries.Stats();
    for (auto _ : state) {
        // Another compare op: the same parts, a new link.
        nri::Pipeline* pipeline =
            device.Create(nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES, nri::CompareFunc::GREATER_EQUAL);
        device.core.DestroyPipeline(pipeline);
        RetireDestroyedPipelines(state, device);
    }
    // The driver's share: the link call alone, as the cache times it.
    const corvane_nri::GraphicsPipelineLibraries::Statistics after = device.layout->libraries.Stats();
    if (state.thread_index() == 0 && after.linkCount > before.linkCount) {
        state.counters["link_us"] = static_cast<double>(after.linkNs - before.linkNs) /
                                    static_cast<double>(after.linkCount - before.linkCount) / 1000.0;
    }
    state.counters["us_per_create"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateLinkedFromCachedParts)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CreateWhole(benchmark::State& state) {
    BenchDevice& device = Device();
    for (auto _ : state) {
        device.core.DestroyPipeline(device.Create(nri::PipelineBit::NONE));
        RetireDestroyedPipelines(state, device);
    }
}
BENCHMARK(BM_CreateWhole)->UseRealTime()->Unit(benchmark::kMicrosecond);

VKAPI_ATTR void VKAPI_CALL SetFlags(VkCommandBuffer, std::uint32_t) {}
VKAPI_ATTR void VKAPI_CALL SetFace(VkCommandBuffer, VkFrontFace) {}
VKAPI_ATTR void VKAPI_CALL SetOp(VkCommandBuffer, VkCompareOp) {}
VKAPI_ATTR void VKAPI_CALL SetStencilOp(VkCommandBuffer, VkStencilFaceFlags, VkStencilOp, VkStencilOp, VkStencilOp,
                                        VkCompareOp) {}
VKAPI_ATTR void VKAPI_CALL SetMask(VkCommandBuffer, VkStencilFaceFlags, std::uint32_t) {}

// Commands that record nothing: the cost measured is the layer's own.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL Lookup(VkDevice, const char* name) {
    if (std::strcmp(name, "vkCmdSetFrontFaceEXT") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&SetFace);
    if (std::strcmp(name, "vkCmdSetDepthCompareOpEXT") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&SetOp);
    if (std::strcmp(name, "vkCmdSetStencilOpEXT") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&SetStencilOp);
    if (std::strncmp(name, "vkCmdSetStencil", 15) == 0 && std::strcmp(name, "vkCmdSetStencilTestEnableEXT") != 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(&SetMask);
    }
    return reinterpret_cast<PFN_vkVoidFunction>(&SetFlags);
}

void BM_ApplyDynamicState(benchmark::State& state) {
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    corvane_nri::DynamicPipelineState dynamic;
    if (!dynamic.Capture(VK_NULL_HANDLE, &Lookup, rasterization, depthStencil)) {
        state.SkipWithError("capture failed");
        return;
    }
    for (auto _ : state) {
        dynamic.Apply(VK_NULL_HANDLE);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyDynamicState);

void BM_CachedRenderPassLookup(benchmark::State& state) {
    BenchDevice& device = Device();
    corvane_nri::RenderPassCache cache;
    cache.Configure(device.vulkan->Device(), nullptr);
    // Eight passes, the one looked up last in the scan.
    std::vector<corvane_nri::RenderPassDesc> descs(8);
    for (std::size_t i = 0; i < descs.size(); ++i) {
        descs[i].colors.resize(1 + i % 4);
        for (corvane_nri::RenderPassAttachmentDesc& color : descs[i].colors) {
            color.format = VK_FORMAT_R8G8B8A8_UNORM;
            color.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            color.loadOp = i < 4 ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
        }
        descs[i].hasDepth = true;
        descs[i].depth.format = VK_FORMAT_D32_SFLOAT;
        descs[i].depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        if (cache.GetOrCreateRenderPass(descs[i]) == VK_NULL_HANDLE) {
            state.SkipWithError("render pass creation failed");
            return;
        }
    }
    const corvane_nri::RenderPassDesc& wanted = descs.back();
    for (auto _ : state) benchmark::DoNotOptimize(cache.GetOrCreateRenderPass(wanted));
    cache.DestroyAll();
}
BENCHMARK(BM_CachedRenderPassLookup);

}  // namespace
