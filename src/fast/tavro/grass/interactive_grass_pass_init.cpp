// The grass pass's start-up and teardown: the descriptor layout and pools and the shared index
// buffer at start-up; the shader modules, the six blade pipelines and the compute passes when grass
// first runs, on the backend's preparation workers.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vorn/utils/ThreadPool.h>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_blade_shaders.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

namespace {

using Renderer::SpirvStage;

// Shader modules made so far; any left when an error leaves `Initialize` are destroyed here.
class ModuleSet {
public:
    explicit ModuleSet(VkDevice device) : device_(device) {}
    // Modules still held when a Compile call or a pipeline creation throws are destroyed as the
    // stack unwinds. Copying is deleted below because two sets holding the same handles would
    // destroy them twice.
    ~ModuleSet() { Release(); }
    ModuleSet(const ModuleSet&) = delete;
    ModuleSet& operator=(const ModuleSet&) = delete;

    // Resolves the text to SPIR-V words and wraps them in a module that this set owns, so callers
    // use the handle but must not destroy it. The define is passed on only when both its name and
    // its value are given. Throws if the words are empty or the driver refuses them; null is never
    // returned.
    VkShaderModule Compile(Renderer::CachedPassShaderCompiler& compiler, const std::string& text, SpirvStage stage,
                           const char* name, const char* defineName = nullptr, const char* defineValue = nullptr) {
        Renderer::ShaderDefines defines;
        if (defineName != nullptr && defineValue != nullptr) defines.emplace_back(defineName, defineValue);
        const std::vector<std::uint32_t> words = compiler.Resolve(text, stage, name, defines);
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // Vulkan wants the size in bytes, not words: 100 words give 400.
        info.codeSize = words.size() * sizeof(std::uint32_t);
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        // The empty test comes first so that the driver is not called with a code size of zero,
        // which Vulkan forbids.
        if (words.empty() || vkCreateShaderModule(device_, &info, nullptr, &module) != VK_SUCCESS) {
            throw std::runtime_error(std::string("cannot create ") + name);
        }
        modules_.push_back(module);
        return module;
    }

    // Clearing the list makes a second call do nothing, so MakePipelines can release early and the
    // destructor can still run afterwards. Vulkan allows a module to be destroyed once the
    // pipelines that use it have been created.
    void Release() {
        for (VkShaderModule module : modules_) vkDestroyShaderModule(device_, module, nullptr);
        modules_.clear();
    }

private:
    VkDevice device_;
    std::vector<VkShaderModule> modules_;
};

// Answers for the combined depth-stencil formats only; a depth-only format such as
// VK_FORMAT_D32_SFLOAT gives false. MakePipelines uses it to choose the stencil format under
// dynamic rendering.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// The index is the colour attachment number. Pipelines take the first 1, 7 or 8 entries, so the
// order matters as much as the formats, and AttachmentBlends must keep the same order. Entry 6 is
// an integer format, which cannot be blended.
constexpr std::array<VkFormat, 8> kAttachmentFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,     VK_FORMAT_R8G8B8A8_UNORM,  VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,     VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

// Gives one blend state for each entry of kAttachmentFormats. The states differ between
// attachments, which Vulkan accepts only on a device with the independentBlend feature enabled.
std::array<VkPipelineColorBlendAttachmentState, 8> AttachmentBlends() {
    constexpr VkColorComponentFlags kAll = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                           VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    std::array<VkPipelineColorBlendAttachmentState, 8> blends{};
    // The zeroed states have blending off, which is wanted, but also an empty write mask, which
    // would discard the output. The mask is therefore filled in first and narrowed below.
    for (VkPipelineColorBlendAttachmentState& blend : blends) blend.colorWriteMask = kAll;
    // Rigid motion: the blade's own motion, alpha the larger coverage.
    blends[3].blendEnable = VK_TRUE;
    // Factors one and zero replace the stored colour. Alpha keeps the maximum: 0.25 stored and
    // 0.75 written gives 0.75, and so does the reverse order. Vulkan ignores the blend factors for
    // a maximum operation.
    blends[3].srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    blends[3].colorBlendOp = VK_BLEND_OP_ADD;
    blends[3].srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].alphaBlendOp = VK_BLEND_OP_MAX;
    // A zero mask keeps what the attachment already holds. The entry cannot simply be dropped,
    // since attachment 6 behind it is written.
    blends[5].colorWriteMask = 0;
    // Red and alpha of attachment 6 keep their stored values. A write mask can do this on an
    // integer format, where blending is not available.
    blends[6].colorWriteMask = VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    // This entry is reached only by the variant with eight attachments, and it too is left
    // unchanged there.
    blends[7].colorWriteMask = 0;
    return blends;
}

}  // namespace

InteractiveGrassPass::Impl::Impl() = default;

InteractiveGrassPass::Impl::~Impl() = default;

// Makes what every later step builds on and keeps the handles that MakePipelines needs. The
// compiler is kept by address, so it must outlive this object's use of it, up to the next
// Shutdown. A failure on the way throws to the handler at the end, which releases what was made,
// records the reason and returns false.
bool InteractiveGrassPass::Impl::Initialize(VkPhysicalDevice physical, VkDevice logical,
                                            Renderer::CachedPassShaderCompiler& shaderCompiler,
                                            VkRenderPass canonicalPass, VkRenderPass instrumentedPass,
                                            VkSampleCountFlagBits samples, bool dynamic, VkFormat depthFormat,
                                            VkPipelineCache cache) {
    // Has to run before any member is overwritten, because objects left from an earlier start must
    // be destroyed with the device that made them.
    Shutdown();
    try {
        // Without a device nothing below can be made, nor released again.
        if (physical == VK_NULL_HANDLE || logical == VK_NULL_HANDLE) {
            throw std::runtime_error("interactive grass device is unavailable");
        }
        physicalDevice = physical;
        pipelineCache = cache;
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // The device's storage buffer limit divided by 48, rounded down, and capped by the fixed
        // budget. A limit of 134217728 bytes gives 2796202 before the cap.
        placementCache.budget =
            std::min<std::uint32_t>(properties.limits.maxStorageBufferRange / 48, kGrassAnchorBudget);
        // From here on Shutdown has a device to release with; it skips its destroy calls while
        // this member is null.
        device = logical;
        compiler = &shaderCompiler;
        dynamicRendering = dynamic;

        std::array<VkDescriptorSetLayoutBinding, 9> bindings{};
        // Binding 0 is a storage buffer seen by both stages, binding 1 is the combined image
        // sampler, and bindings 2 to 8 are storage buffers for the vertex stage alone.
        for (std::uint32_t b = 0; b < bindings.size(); ++b) {
            bindings[b] = corvane_nri::VulkanSetBinding(
                b, b == 1 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                b == 0 ? VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT : VK_SHADER_STAGE_VERTEX_BIT);
        }
        if (corvane_nri::CreateVulkanSetLayout(device, bindings, setLayout) != VK_SUCCESS) {
            throw std::runtime_error("cannot create interactive grass descriptor layout");
        }

        // Room for exactly two sets of the layout above: each has eight storage buffers and one
        // sampler, hence 16 and 2. A binding added to the layout needs twice its count added here.
        const std::array<VkDescriptorPoolSize, 2> sizes = {{{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16},
                                                            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2}}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 2;
        poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
        poolInfo.pPoolSizes = sizes.data();
        if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool) != VK_SUCCESS) {
            // Vulkan leaves the output undefined when creation fails. Without this reset, the
            // Shutdown in the handler could try to destroy a meaningless handle.
            descriptorPool = VK_NULL_HANDLE;
            throw std::runtime_error("cannot create interactive grass descriptor pool");
        }
        // The allocation reads one layout per set, so the same handle is listed twice.
        const std::array<VkDescriptorSetLayout, 2> layouts = {setLayout, setLayout};
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = descriptorPool;
        allocate.descriptorSetCount = 2;
        allocate.pSetLayouts = layouts.data();
        if (vkAllocateDescriptorSets(device, &allocate, baseSets.data()) != VK_SUCCESS) {
            baseSets = {};
            throw std::runtime_error("cannot allocate interactive grass descriptors");
        }

        // One range serves both stages, so a command that pushes these constants has to name the
        // vertex and the fragment stage together.
        const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                        sizeof(GrassStatePushConstants)};
        VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
        pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &setLayout;
        pipelineLayoutInfo.pushConstantRangeCount = 1;
        pipelineLayoutInfo.pPushConstantRanges = &range;
        if (vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS) {
            pipelineLayout = VK_NULL_HANDLE;
            throw std::runtime_error("cannot create interactive grass pipeline layout");
        }

        // The pipelines are made when grass first runs; what they need is checked now.
        if (dynamic && depthFormat == VK_FORMAT_UNDEFINED) {
            throw std::runtime_error("interactive grass dynamic depth format is invalid");
        }
        // MakePipelines uses the canonical pass for variant 0 and the instrumented one for variant
        // 1, so both must exist. With dynamic rendering neither is read and both may be null.
        if (!dynamic && (canonicalPass == VK_NULL_HANDLE || instrumentedPass == VK_NULL_HANDLE)) {
            throw std::runtime_error("interactive grass render pass is unavailable");
        }
        // Held for MakePipelines, which may run many frames later and on another thread, when
        // these arguments are long gone.
        canonicalRenderPass = canonicalPass;
        instrumentedRenderPass = instrumentedPass;
        sampleCount = samples;
        depthAttachmentFormat = depthFormat;

        topology = BuildGrassIndexedTopology();
        const std::uint64_t indexBytes = topology.indices.size() * sizeof(std::uint32_t);
        // The indices are 32-bit, so 300 of them take 1200 bytes. The copy goes through the
        // buffer's mapped pointer, so the buffer must be big enough and mapped before the next
        // line.
        EnsureBuffer(indexBuffer, indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kGrassIndexMinimumBytes);
        std::memcpy(indexBuffer.mapped, topology.indices.data(), indexBytes);
    } catch (const std::exception& error) {
        std::string message = error.what();
        // Copes with a half-finished start: handles not reached yet are still null and are
        // skipped. The reason is stored afterwards, when the object is back in its empty state.
        Shutdown();
        unavailableReason = std::move(message);
        return false;
    }
    unavailableReason.clear();
    return true;
}

// Returns true once the blade pipelines exist. The first call starts their making, either on the
// queue or on the spot; calls during the making return false at once, unless a fixed number of
// frames was set and has passed. After a failed attempt it returns false until Shutdown allows
// another try.
bool InteractiveGrassPass::Impl::EnsurePipelines(std::uint64_t frameIndex) {
    if (pipelineTask != nullptr) {
        // Several calls with the same frame number count as one frame. The test for zero makes the
        // first call count even if its number equals one left over from an earlier preparation.
        if (preparingFrames == 0 || frameIndex != preparingFrame) ++preparingFrames;
        preparingFrame = frameIndex;
        if (fixedPreparationFrames != 0) {
            // Makes the first grass frame independent of compile speed. With a fixed count of 3,
            // frames one to three return false even if the work is done, and the fourth completes
            // the task, waiting if it must.
            if (preparingFrames <= fixedPreparationFrames) return false;
            pipelineQueue->Complete(*pipelineTask);
        } else if (!pipelineQueue->Finished(*pipelineTask)) {
            return false;
        }
        // With the task gone, later calls take the other branch. This call goes on to the common
        // check of the result below.
        pipelineTask.reset();
    } else {
        // The pipelines are looked at only when no task is pending, because a running task writes
        // them from another thread.
        if (pipelines[0] != VK_NULL_HANDLE) return true;
        // One attempt per start: without the flag, a shader that fails to compile would be
        // compiled again on each frame.
        if (pipelinesAttempted || device == VK_NULL_HANDLE || compiler == nullptr) return false;
        pipelinesAttempted = true;
        pipelineFailure.clear();
        if (preparationQueue != nullptr) {
            // The frames go on without grass meanwhile rather than wait for the compiler.
            preparingFrames = 0;
            pipelineQueue = preparationQueue;
            pipelineTask = pipelineQueue->Submit([this] { MakePipelines(); });
            // Goes round once more, now with a task pending, so that this frame is counted as the
            // first one of the preparation and the usual test decides whether it waits.
            return EnsurePipelines(frameIndex);
        }
        // Without a queue the work is done inside this call, and the frame waits for it.
        MakePipelines();
    }
    if (pipelines[0] != VK_NULL_HANDLE) return true;
    // The failure text was written by whichever thread made the pipelines. It is copied to the
    // public reason here, on the calling thread, after the task has ended.
    unavailableReason = pipelineFailure.empty() ? "interactive grass pipelines unavailable" : pipelineFailure;
    return false;
}

// Runs on a preparation worker or directly in EnsurePipelines. It has no result to return: success
// shows as pipelines[0] being set, failure as pipelineFailure. Standard exceptions are caught
// here. The blade pipelines come first, then the compute passes, then the shadow grid.
void InteractiveGrassPass::Impl::MakePipelines() {
    pipelineThread = std::this_thread::get_id();
    try {
        {
            const std::string vertexText = BuildGrassVertexShader();
            const std::string explicitText = BuildGrassFragmentShader(false);
            const std::string rasterText = BuildGrassFragmentShader(true);
            // Lives in an inner block, so a throw from a compile or a pipeline below releases the
            // modules before the handler runs.
            ModuleSet modules(device);
            const VkShaderModule vertex =
                modules.Compile(*compiler, vertexText, SpirvStage::Vertex, "interactive_grass.vert");
            // The order is relied on when a fragment module is picked below: the explicit-depth
            // pair first, then the raster-depth pair, each with auxiliary outputs off and then on.
            // Two texts give four modules because the define changes what each one compiles to.
            const std::array<VkShaderModule, 4> fragments = {
                modules.Compile(*compiler, explicitText, SpirvStage::Fragment, "interactive_grass_canonical.frag",
                                "GRASS_AUXILIARY_OUTPUTS", "0"),
                modules.Compile(*compiler, explicitText, SpirvStage::Fragment,
                                "interactive_grass_instrumented.frag", "GRASS_AUXILIARY_OUTPUTS", "1"),
                modules.Compile(*compiler, rasterText, SpirvStage::Fragment,
                                "interactive_grass_canonical_raster_depth.frag", "GRASS_AUXILIARY_OUTPUTS", "0"),
                modules.Compile(*compiler, rasterText, SpirvStage::Fragment,
                                "interactive_grass_instrumented_raster_depth.frag", "GRASS_AUXILIARY_OUTPUTS", "1"),
            };

            // Fixed state of every variant.
            const VkVertexInputBindingDescription binding{0, kGrassInstanceBytes, VK_VERTEX_INPUT_RATE_INSTANCE};
            // The offsets are packed without gaps: 16, 16, 8, 16, 4 and 8 bytes, ending at byte
            // 68. They describe the instance record, so a change to its layout must be made here,
            // in the vertex shader and in the code that writes the records.
            const std::array<VkVertexInputAttributeDescription, 6> attributes = {{
                {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
                {2, 0, VK_FORMAT_R32G32_SFLOAT, 32},
                {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 40},
                {4, 0, VK_FORMAT_R32_UINT, 56},
                {5, 0, VK_FORMAT_R32G32_UINT, 60},
            }};
            const std::array<VkPipelineColorBlendAttachmentState, 8> blends = AttachmentBlends();
            // One description is reused for all variants, and the loop replaces only what differs.
            // It refers to the local arrays above, so these must stay alive until the last
            // pipeline is made.
            corvane_nri::VulkanGraphicsPipelineDesc desc;
            desc.vertex = vertex;
            desc.layout = pipelineLayout;
            desc.bindings = {&binding, 1};
            desc.attributes = attributes;
            desc.samples = sampleCount;
            desc.depthStencil = corvane_nri::VulkanPassDepth(true, true, VK_COMPARE_OP_LESS_OR_EQUAL);

            constexpr std::array<std::uint32_t, 3> kAttachmentCounts = {1, 7, 8};
            for (std::uint32_t index = 0; index < kGrassPipelineCount; ++index) {
                // The remainder picks the attachment set, the half picks the depth path. With
                // three variants in each half, index 4 is variant 1 with raster depth: seven
                // attachments and fragment module 3.
                const std::uint32_t variant = index % kGrassRasterDepthPipelines;
                const bool rasterDepth = index >= kGrassRasterDepthPipelines;
                const std::uint32_t attachmentCount = kAttachmentCounts[variant];
                if (dynamicRendering) {
                    desc.colorFormats = {kAttachmentFormats.data(), attachmentCount};
                    desc.depthFormat = depthAttachmentFormat;
                    // Naming a stencil format that has no stencil part is invalid, so a depth-only
                    // format leaves this undefined.
                    desc.stencilFormat =
                        HasStencil(depthAttachmentFormat) ? depthAttachmentFormat : VK_FORMAT_UNDEFINED;
                } else {
                    // The skipped entries stay null, so code that draws with the eight-attachment
                    // variant has to check for that when render passes are in use.
                    if (variant == 2) continue;  // render passes carry at most seven attachments
                    desc.renderPass = variant == 0 ? canonicalRenderPass : instrumentedRenderPass;
                }
                // Variants 1 and 2 share the module with auxiliary outputs. The extra attachment
                // of variant 2 has an empty write mask, so it needs no shader of its own.
                desc.fragment = fragments[(rasterDepth ? 2 : 0) + (variant == 0 ? 0 : 1)];
                desc.blends = {blends.data(), attachmentCount};
                if (corvane_nri::CreateVulkanGraphicsPipeline(device, pipelineCache, desc, pipelines[index]) !=
                    VK_SUCCESS) {
                    throw std::runtime_error("cannot create interactive grass pipeline");
                }
            }
            // The pipelines no longer need the modules, so they go before the compute passes start
            // compiling.
            modules.Release();
        }

        // A false result here is not a failure of the grass pass: the blade pipelines stay and
        // only the flag records it. An exception, in contrast, takes the whole set down in the
        // handler below.
        compactorAvailable = compactor.Initialize(physicalDevice, device, *compiler, pipelineCache);
        selectorAvailable =
            compactorAvailable && selector.Initialize(physicalDevice, device, *compiler, pipelineCache);
        // The selector is not tried without the compactor, so its reason is printed only when the
        // selector itself failed.
        if (compactorAvailable && !selectorAvailable) {
            std::fprintf(stderr, "[grass] GPU selection unavailable: %s\n", selector.UnavailableReason().c_str());
        }
    } catch (const std::exception& error) {
        // All or nothing: pipelines[0] is made first, and EnsurePipelines reads it as the sign
        // that the set is ready. If it were left standing after a later failure, an incomplete set
        // would pass for a finished one. Nulling each handle also keeps Shutdown from destroying
        // it again.
        for (VkPipeline& pipeline : pipelines) {
            if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
            pipeline = VK_NULL_HANDLE;
        }
        selector.Shutdown();
        compactor.Shutdown();
        selectorAvailable = false;
        compactorAvailable = false;
        pipelineFailure = error.what();
        return;
    }
    // A separate block, so that a failure of the shadow grid does not reach the handler above and
    // destroy blade pipelines that work.
    try {
        // Needed only by frames with shadows; a failure here is met again, and reported, by the first one.
        shadowGrid.Initialize(physicalDevice, device, *compiler, pipelineCache);
    } catch (const std::exception&) {
    }
}

// Works from the users of the resources down to the resources: the preparation task, the GPU's
// pending work, the passes, then buffers, pipelines, layouts and pools, and last the device handle
// itself. Initialize calls it first, on an object that may hold nothing, so each Vulkan handle is
// tested before it is destroyed.
void InteractiveGrassPass::Impl::Shutdown() {
    // A preparation still queued runs here; one running is waited for.
    if (pipelineTask != nullptr) pipelineQueue->Complete(*pipelineTask);
    // The task captures this object and uses its device, compiler and pipelines, so it has to be
    // over before any of them is touched below.
    pipelineTask.reset();
    // The last frame may still read what is released below.
    if (idleWait) {
        // When set, this replaces the device-wide wait, so it must likewise return only when the
        // GPU has finished with the grass resources.
        idleWait();
    } else if (device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device);
    }
    workers.reset();

    // The reverse of the order in MakePipelines, where the selector is started only after the
    // compactor.
    selector.Shutdown();
    selectorAvailable = false;
    compactor.Shutdown();
    for (Renderer3ds::PicaSurfaceLightingPass& pass : surfaceLighting) pass.Shutdown();
    shadowGrid.Shutdown();
    compactorAvailable = false;

    if (device != VK_NULL_HANDLE) {
        ReleaseBuffer(indexBuffer);
        for (std::array<std::vector<BufferSlot>, 2>& kind : streams) {
            for (std::vector<BufferSlot>& parity : kind) {
                for (BufferSlot& slot : parity) ReleaseBuffer(slot);
            }
        }
        for (VkPipeline& pipeline : pipelines) {
            if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
        }
        if (pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        // Each invocation owns a pool of its own. Destroying a pool frees the sets allocated from
        // it, so no set is freed singly here or for the base pool.
        for (DescriptorFrame& frame : descriptorFrames) {
            for (const DescriptorInvocation& invocation : frame.invocations) {
                if (invocation.pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, invocation.pool, nullptr);
            }
        }
        if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        if (setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    }
    // Outside the device check, so the slots are dropped even when there was no device to release
    // them with.
    for (std::array<std::vector<BufferSlot>, 2>& kind : streams) {
        for (std::vector<BufferSlot>& parity : kind) parity.clear();
    }
    indexBuffer = {};
    descriptorFrames = {};
    // EnsurePipelines takes a non-null first entry as ready, so stale handles here would be drawn
    // with after a restart.
    pipelines = {};
    pipelineLayout = VK_NULL_HANDLE;
    descriptorPool = VK_NULL_HANDLE;
    setLayout = VK_NULL_HANDLE;
    baseSets = {};
    frameDescriptorSet = VK_NULL_HANDLE;

    drawBatches.clear();
    staticSet.Clear();
    frameInstanceBuffer = VK_NULL_HANDLE;
    frameIndirectBuffer = VK_NULL_HANDLE;
    prepared = false;
    placementCache.Clear();
    // Lets go of the texture sources that Prepare pinned for the last grass frame.
    frameSources.reset();

    ResetTemporalState();
    GrassRenderTelemetry::Instance().Reset();

    physicalDevice = VK_NULL_HANDLE;
    // Cleared only now, as the destroy calls above need it. A null device also makes
    // EnsurePipelines refuse until the next successful start.
    device = VK_NULL_HANDLE;
    pipelineCache = VK_NULL_HANDLE;
    compiler = nullptr;
    canonicalRenderPass = VK_NULL_HANDLE;
    instrumentedRenderPass = VK_NULL_HANDLE;
    // Allows the next start one new attempt, even if the last one failed.
    pipelinesAttempted = false;
}

// Empties the arrays together with their count, since they describe the same anchors. With the
// count at zero, WriteCpuInstances rejects every root index.
void InteractiveGrassPass::Impl::StaticSet::Clear() {
    placements.clear();
    rootOffsets.clear();
    anchors.clear();
    anchorCount = 0;
    shadowGridPoints.clear();
    shadowGridReferences.clear();
    shadowSurfaces.clear();
}

}  // namespace Fast::Tavro
