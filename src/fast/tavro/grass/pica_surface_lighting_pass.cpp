/*
 * Draws the vertices of requested draws as points into a floating-point atlas image, packing the
 * requests one after another and reporting each one's place back in the request. Initialize fills
 * a fresh Impl and lets Create make the Vulkan objects; after that each Prepare records one
 * complete render pass into the caller's command buffer and leaves the atlas ready for sampling
 * through View and Sampler. Pipelines are looked up or built on first use by Pipeline, either
 * inline or through the preparation queue, whose results the render thread collects on a later
 * lookup. Atlas images and descriptor sets exist twice, chosen by the low bit of the frame slot,
 * while the pipelines, layouts and render pass are shared. Shutdown waits for the GPU, destroys
 * everything and puts an empty Impl in place, so Initialize may follow again.
 */
#include "fast/tavro/grass/pica_surface_lighting_pass.h"

#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/pica_surface_lighting_shaders.h"

namespace Fast::Renderer3ds {

namespace {

// The exact length a draw's fragment lighting uniforms must have when present. Prepare accepts
// this length or 0, where 0 selects the pipeline variant without lighting, and skips the request
// for anything else.
constexpr std::uint64_t kLightingBlockBytes = 2992;
constexpr std::uint32_t kMaximumLayers = 3;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a failed Vulkan call into an exception, which lets Create and CreateSlot run straight
// through; Initialize catches it and releases whatever had been made so far. Codes other than
// VK_SUCCESS all count as failure.
void Check(VkResult result) {
    if (result != VK_SUCCESS) throw Failure("native surface lighting Vulkan resource failure");
}

// Tests that a range lies within `size` without computing offset + length, which could wrap around
// for huge values. With size 100, offset 90 and length 20, the second test compares 20 with 10 and
// fails. The first test must come first, as it keeps the subtraction from underflowing. An empty
// range at offset == size passes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

bool FormatUsable(VkPhysicalDevice physical, VkFormat format) {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physical, format, &properties);
    // The atlas is first rendered to and then sampled, so both features are required together;
    // comparing against the whole mask rejects a format that has just one of them. Linear
    // filtering is not asked for because the sampler uses nearest.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    return (properties.optimalTilingFeatures & needed) == needed;
}

}  // namespace

// Holds all Vulkan state of one initialised period. A non-null `device` marks the pass as
// initialised, and Shutdown replaces the whole object rather than resetting its fields.
struct PicaSurfaceLightingPass::Impl {
    using PipelineKey = std::tuple<std::uint64_t, std::uint64_t, bool>;

    // One of two atlas copies, so that one frame can write its atlas while another still samples
    // the other. Handles start out null, which lets Destroy release a slot that CreateSlot left
    // half made.
    struct Slot {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView arrayView = VK_NULL_HANDLE;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        std::array<VkImageView, kMaximumLayers> layerViews{};
        std::array<VkDescriptorSet, kPicaSurfaceSetsPerSlot> sets{};
        // The frame that last used this slot. A change of serial in Prepare makes all the sets
        // available again, so the GPU must be done with the slot's earlier frame by then.
        std::uint64_t frameSerial = 0;
        std::uint32_t setsUsed = 0;
        // Set once Prepare has recorded the move to the sampled layout; until then the image has
        // no layout or contents to preserve.
        bool initialised = false;
    };

    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    // Selects three atlas layers instead of one and also widens the push constants from 16 to 32
    // bytes with fragment stage access. Create, BuildPipeline and Prepare must all see the same
    // value, so it is fixed before Create runs.
    bool threeOutputs = false;
    std::uint32_t layers = 1;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    Fast::Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    // A pipeline the preparation workers make; its fields are read once the task is done.
    struct PipelineBuild {
        std::shared_ptr<PicaPreparationTask> task;
        VkPipeline pipeline = VK_NULL_HANDLE;
        std::string error;
    };
    // A cached pipeline in one of three states: `build` set means the result has not been
    // collected yet, a non-null `pipeline` is ready, and both null means the build failed. The
    // failed state stays in the map, so a broken program is not compiled again every frame.
    struct PipelineEntry {
        VkPipeline pipeline = VK_NULL_HANDLE;
        std::shared_ptr<PipelineBuild> build;  // set while the workers make it
    };

    std::array<Slot, 2> slots{};
    std::map<PipelineKey, PipelineEntry> pipelines;
    PicaPreparationQueue* preparationQueue = nullptr;
    // Counts requests rather than distinct pipelines: three requests waiting for the same build
    // add 3.
    std::uint32_t pendingPipelines = 0;  // of the last Prepare
    std::set<std::uint64_t> dumpedFragmentPrograms;

    void Create();
    void CreateSlot(Slot& slot);
    void Destroy();
    VkPipeline Pipeline(const PicaResolvedDrawRecord& record);
    VkPipeline BuildPipeline(const PicaResolvedVertexLayout& layout, const std::string& vertexText, bool lighting);
    // Waits for every build still with the workers and keeps what it made.
    void FinishBuilds();
    VkShaderModule Module(const std::vector<std::uint32_t>& words);
    void Dump(const PicaResolvedDrawRecord& record);
};

// Makes the shared objects first and the slots last, since CreateSlot needs the format, set
// layout, pool and render pass. Throws on the first failure and leaves the finished handles in
// place for Destroy.
void PicaSurfaceLightingPass::Impl::Create() {
    // Prefers 32 bits per channel and falls back to 16. The choice feeds the attachments, images
    // and views alike, and AtlasFormat reports it to callers that read the atlas back.
    if (FormatUsable(physical, VK_FORMAT_R32G32B32A32_SFLOAT)) {
        format = VK_FORMAT_R32G32B32A32_SFLOAT;
    } else if (FormatUsable(physical, VK_FORMAT_R16G16B16A16_SFLOAT)) {
        format = VK_FORMAT_R16G16B16A16_SFLOAT;
    } else {
        throw Failure("surface floating-point atlas unsupported");
    }

    // Bindings 0 and 16 are repeated as literals in Prepare's descriptor writes and have to stay
    // the same there.
    const std::array<VkDescriptorSetLayoutBinding, 2> bindings{
        corvane_nri::VulkanSetBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT),
        corvane_nri::VulkanSetBinding(16, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_FRAGMENT_BIT)};
    Check(corvane_nri::CreateVulkanSetLayout(device, bindings, setLayout));

    VkPushConstantRange range{};
    // The stages and size given here must match those Prepare passes to vkCmdPushConstants. The
    // first 16 bytes hold the atlas placement; the three-output variant adds 16 more for the
    // shadow direction.
    range.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | (threeOutputs ? VkShaderStageFlags{VK_SHADER_STAGE_FRAGMENT_BIT} : 0u);
    range.size = threeOutputs ? 32 : 16;
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    Check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout));

    // Two slots of kPicaSurfaceSetsPerSlot (256) sets make 512, and each set holds one uniform and
    // one storage buffer. Raising the slot count or the sets per slot means raising these literals
    // as well.
    const std::array<VkDescriptorPoolSize, 2> poolSizes{{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 512},
                                                         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 512}}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 512;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.data();
    Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool));

    std::array<VkAttachmentDescription, kMaximumLayers> attachments{};
    std::array<VkAttachmentReference, kMaximumLayers> references{};
    for (std::uint32_t i = 0; i < layers; ++i) {
        attachments[i].format = format;
        attachments[i].samples = VK_SAMPLE_COUNT_1_BIT;
        // Clearing on load means each Prepare starts from an empty atlas, including a second one
        // with the same frame slot, which drops what the first one lit.
        attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[i].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[i].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Initial and final layout are the same, so the render pass does no transition of its own.
        // The barriers Prepare records before and after the pass do that job.
        attachments[i].initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments[i].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        references[i] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = layers;
    subpass.pColorAttachments = references.data();
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = layers;
    passInfo.pAttachments = attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    Check(vkCreateRenderPass(device, &passInfo, nullptr, &renderPass));

    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Neighbouring texels belong to different vertices, perhaps of different draws, so filtering
    // between them would mix unrelated colours. Nearest also works for 32-bit float formats on
    // devices that cannot filter them linearly.
    samplerInfo.magFilter = VK_FILTER_NEAREST;
    samplerInfo.minFilter = VK_FILTER_NEAREST;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.minLod = 0.0f;
    samplerInfo.maxLod = 0.0f;
    Check(vkCreateSampler(device, &samplerInfo, nullptr, &sampler));

    for (Slot& slot : slots) CreateSlot(slot);
}

// Makes one atlas image with its memory, views, framebuffer and descriptor sets. Each handle is
// stored in the slot as soon as it exists, so a throw halfway loses nothing that Destroy has to
// release.
void PicaSurfaceLightingPass::Impl::CreateSlot(Slot& slot) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = layers;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Check(vkCreateImage(device, &imageInfo, nullptr, &slot.image));

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, slot.image, &requirements);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);
    // UINT32_MAX stands for no match. Bit i of memoryTypeBits says whether the image may live in
    // type i: with bits 0110, types 1 and 2 are candidates and the first device-local one wins.
    // There is no fallback to other memory.
    std::uint32_t type = UINT32_MAX;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0) {
            type = i;
            break;
        }
    }
    if (type == UINT32_MAX) throw Failure("native surface lighting device-local memory unavailable");
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = type;
    Check(vkAllocateMemory(device, &allocation, nullptr, &slot.memory));
    Check(vkBindImageMemory(device, slot.image, slot.memory, 0));

    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = slot.image;
    // Readers get all layers through one array view, while the render pass needs a separate
    // single-layer view for each colour attachment. The array type is used even when there is just
    // one layer, so shaders declare the same kind of image either way.
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    viewInfo.format = format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    Check(vkCreateImageView(device, &viewInfo, nullptr, &slot.arrayView));
    for (std::uint32_t i = 0; i < layers; ++i) {
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, i, 1};
        Check(vkCreateImageView(device, &viewInfo, nullptr, &slot.layerViews[i]));
    }
    VkFramebufferCreateInfo framebufferInfo{};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = layers;
    framebufferInfo.pAttachments = slot.layerViews.data();
    framebufferInfo.width = kPicaSurfaceAtlasWidth;
    framebufferInfo.height = kPicaSurfaceAtlasHeight;
    // The atlas layers are separate attachments here, not a layered framebuffer, so this stays 1
    // even with three outputs.
    framebufferInfo.layers = 1;
    Check(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &slot.framebuffer));

    // Vulkan wants one layout per set to allocate, hence the same handle repeated. The sets live
    // as long as the slot, and Prepare rewrites them instead of allocating per draw.
    std::array<VkDescriptorSetLayout, kPicaSurfaceSetsPerSlot> setLayouts;
    setLayouts.fill(setLayout);
    VkDescriptorSetAllocateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = pool;
    setInfo.descriptorSetCount = kPicaSurfaceSetsPerSlot;
    setInfo.pSetLayouts = setLayouts.data();
    Check(vkAllocateDescriptorSets(device, &setInfo, slot.sets.data()));
}

void PicaSurfaceLightingPass::Impl::FinishBuilds() {
    for (auto& [key, entry] : pipelines) {
        if (entry.build == nullptr) continue;
        // The queue cannot be null here, because Pipeline sets `build` only when it has one. A
        // failed build hands over a null pipeline, which Destroy skips.
        preparationQueue->Complete(*entry.build->task);
        entry.pipeline = entry.build->pipeline;
        entry.build.reset();
    }
}

// Releases objects in reverse order of dependence and tolerates a partly finished Create through
// the null checks. The GPU must already be idle. The shared handles keep their old values
// afterwards, so the Impl has to be discarded, as Shutdown does.
void PicaSurfaceLightingPass::Impl::Destroy() {
    if (device == VK_NULL_HANDLE) return;
    // Has to come first: running builds use this Impl, its device, pipeline layout and render
    // pass, and a pipeline finished later would never reach the map and be destroyed.
    FinishBuilds();
    for (auto& [key, entry] : pipelines) {
        if (entry.pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, entry.pipeline, nullptr);
    }
    pipelines.clear();
    for (Slot& slot : slots) {
        if (slot.framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(device, slot.framebuffer, nullptr);
        for (VkImageView view : slot.layerViews) {
            if (view != VK_NULL_HANDLE) vkDestroyImageView(device, view, nullptr);
        }
        if (slot.arrayView != VK_NULL_HANDLE) vkDestroyImageView(device, slot.arrayView, nullptr);
        if (slot.image != VK_NULL_HANDLE) vkDestroyImage(device, slot.image, nullptr);
        if (slot.memory != VK_NULL_HANDLE) vkFreeMemory(device, slot.memory, nullptr);
        slot = {};
    }
    if (sampler != VK_NULL_HANDLE) vkDestroySampler(device, sampler, nullptr);
    if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device, renderPass, nullptr);
    if (pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    // Destroying the pool frees the slots' sets.
    if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, pool, nullptr);
    if (setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
}

// Wraps SPIR-V words in a shader module that the caller must destroy. Vulkan takes the code size
// in bytes, so 100 words give 400.
VkShaderModule PicaSurfaceLightingPass::Impl::Module(const std::vector<std::uint32_t>& words) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
        throw Failure("native surface lighting shader module creation failed");
    }
    return module;
}

// Compiles both shaders and creates the point-drawing pipeline, throwing on failure. It may run on
// a preparation worker, so it works from its arguments and from fields fixed during Initialize,
// and leaves the slots, the pipeline map and the pending count to the render thread.
VkPipeline PicaSurfaceLightingPass::Impl::BuildPipeline(const PicaResolvedVertexLayout& layout,
                                                        const std::string& vertexText, bool lighting) {
    const std::vector<std::uint32_t> vertexWords =
        compiler->Resolve(vertexText, Fast::Renderer::SpirvStage::Vertex, "native_surface_lighting.vert", {});
    const std::vector<std::uint32_t> fragmentWords =
        compiler->Resolve(BuildPicaSurfaceLightingFragmentShader(lighting, threeOutputs),
                          Fast::Renderer::SpirvStage::Fragment, "native_surface_lighting.frag", {});
    if (vertexWords.empty() || fragmentWords.empty()) throw Failure("native surface lighting shader compilation failed");

    VkShaderModule vertexModule = Module(vertexWords);
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    try {
        fragmentModule = Module(fragmentWords);
    } catch (...) {
        // The vertex module already exists when the second creation fails, and nothing else holds
        // its handle.
        vkDestroyShaderModule(device, vertexModule, nullptr);
        throw;
    }

    std::vector<VkVertexInputBindingDescription> bindings;
    bindings.reserve(layout.bindings.size());
    for (const PicaNriPackedVertexBinding& b : layout.bindings) {
        bindings.push_back({b.binding, b.packed_stride,
                            b.per_instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> attributes;
    attributes.reserve(layout.attributes.size());
    for (const PicaNriPackedVertexAttribute& a : layout.attributes) {
        // Every attribute is fetched as four 32-bit floats, whatever the guest's own format was,
        // so the layout must describe the packed streams and not the guest's original data.
        attributes.push_back({a.location, a.binding, VK_FORMAT_R32G32B32A32_SFLOAT, a.packed_offset});
    }

    // Points onto the whole atlas: viewport and scissor are fixed, nothing is dynamic.
    const VkViewport viewport{0.0f, 0.0f, float(kPicaSurfaceAtlasWidth), float(kPicaSurfaceAtlasHeight), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight}};
    std::array<VkPipelineColorBlendAttachmentState, kMaximumLayers> blends{};
    blends.fill(corvane_nri::VulkanOpaqueBlend());
    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = vertexModule;
    desc.fragment = fragmentModule;
    desc.layout = pipelineLayout;
    desc.bindings = bindings;
    desc.attributes = attributes;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    desc.viewport = &viewport;
    desc.scissor = &scissor;
    desc.dynamicStates = {};
    // Vulkan requires as many blend states as the subpass has colour attachments, so just the
    // first `layers` of the three entries are passed.
    desc.blends = {blends.data(), layers};
    desc.renderPass = renderPass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = corvane_nri::CreateVulkanGraphicsPipeline(device, pipelineCache, desc, pipeline);
    // A finished pipeline no longer needs its modules, so they go before the result is checked and
    // are released on failure too.
    vkDestroyShaderModule(device, fragmentModule, nullptr);
    vkDestroyShaderModule(device, vertexModule, nullptr);
    if (result != VK_SUCCESS) throw Failure("native surface lighting pipeline creation failed");
    return pipeline;
}

// Finds or starts the pipeline for a draw. Null means it cannot be lit now, either because the
// draw or its program is unsuitable, because the build failed, or because the build is unfinished;
// just the last case raises `pendingPipelines`, which is how Prepare tells them apart.
VkPipeline PicaSurfaceLightingPass::Impl::Pipeline(const PicaResolvedDrawRecord& record) {
    const PicaSceneShaderProgram* program = record.native_vertex_program;
    if (program == nullptr || record.vertex_layout == nullptr) return VK_NULL_HANDLE;
    if (!program->VertexHooksAvailable()) return VK_NULL_HANDLE;
    const bool lighting = record.fragment_lighting_uniforms.length != 0;
    const PipelineKey key{program->shader_identity, record.vertex_layout->key, lighting};
    if (const auto found = pipelines.find(key); found != pipelines.end()) {
        PipelineEntry& entry = found->second;
        if (entry.build != nullptr) {
            if (!preparationQueue->Finished(*entry.build->task)) {
                ++pendingPipelines;
                return VK_NULL_HANDLE;
            }
            // The worker is done, so its result can be read. The entry takes over ownership of the
            // pipeline, and dropping the build means an error is printed once and not on every
            // later lookup.
            entry.pipeline = entry.build->pipeline;
            if (!entry.build->error.empty()) {
                std::fprintf(stderr, "Native surface lighting: %s\n", entry.build->error.c_str());
            }
            entry.build.reset();
        }
        return entry.pipeline;
    }

    const std::string vertexText = BuildPicaSurfaceLightingVertexShader(program->source, program->vertex_hooks, lighting);
    // No entry is stored for a program that yields no shader text, so the next request for it
    // generates the text again.
    if (vertexText.empty()) return VK_NULL_HANDLE;
    PipelineEntry& entry = pipelines[key];
    if (preparationQueue != nullptr) {
        // The frame goes on without this surface's lighting rather than wait for the compiler.
        auto build = std::make_shared<PipelineBuild>();
        // The layout and text are copied because the draw record belongs to this frame and the
        // task may outlive it. `build` is captured as a raw pointer since it owns the task; a
        // shared pointer inside the task would form a cycle. The map entry keeps it alive until
        // the task has finished.
        build->task = preparationQueue->Submit([this, build = build.get(), layout = *record.vertex_layout, vertexText,
                                                lighting] {
            try {
                build->pipeline = BuildPipeline(layout, vertexText, lighting);
            } catch (const std::exception& error) {
                build->error = error.what();
            }
        });
        entry.build = std::move(build);
        // The key is now in the map, so this second call takes the lookup branch and goes no
        // deeper. It returns the pipeline if the worker has already finished, and otherwise counts
        // the request as pending.
        return Pipeline(record);
    }
    try {
        entry.pipeline = BuildPipeline(*record.vertex_layout, vertexText, lighting);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Native surface lighting: %s\n", error.what());
    }
    return entry.pipeline;
}

// Writes a draw's shader sources and lighting response values to the folder named by the
// environment variable, and does nothing when that is unset or empty. Files are named after the
// fragment program's identity.
void PicaSurfaceLightingPass::Impl::Dump(const PicaResolvedDrawRecord& record) {
    const char* directory = std::getenv("CORVANE_SURFACE_LIGHTING_DUMP");
    if (directory == nullptr || directory[0] == '\0') return;
    const PicaSceneShaderProgram* fragment = record.native_fragment_program;
    if (fragment == nullptr) return;
    // The identity is recorded before any file is written, so each fragment program is tried once
    // per initialisation, even if the folder cannot be made. The vertex source saved is the one
    // from the first draw seen with it.
    if (!dumpedFragmentPrograms.insert(fragment->shader_identity).second) return;
    const std::filesystem::path folder(directory);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return;
    const std::string name = std::to_string(fragment->shader_identity);
    std::ofstream(folder / (name + ".frag"), std::ios::binary) << fragment->source;
    if (record.native_vertex_program != nullptr) {
        std::ofstream(folder / (name + ".vert"), std::ios::binary) << record.native_vertex_program->source;
    }
    std::ofstream(folder / (name + ".response.txt"), std::ios::binary)
        << "available=" << (record.native_lighting_response_available != 0 ? 1 : 0)
        << " packed_scales=" << record.native_lighting_packed_scales << '\n';
}

PicaSurfaceLightingPass::PicaSurfaceLightingPass() : impl_(std::make_unique<Impl>()) {}

PicaSurfaceLightingPass::~PicaSurfaceLightingPass() { Shutdown(); }

// Shutdown calls this function, also from the destructor, so whatever it captures must still be
// alive then.
void PicaSurfaceLightingPass::SetIdleWait(std::function<void()> wait) { idleWait_ = std::move(wait); }

bool PicaSurfaceLightingPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                         Fast::Renderer::CachedPassShaderCompiler& compiler, bool threeOutputs,
                                         VkPipelineCache_T* pipelineCache) {
    // Starts from a clean Impl even when the pass was already running. The compiler and pipeline
    // cache are kept as plain handles and must outlive the pass's use of them.
    Shutdown();
    impl_->physical = physicalDevice;
    impl_->threeOutputs = threeOutputs;
    impl_->layers = threeOutputs ? 3 : 1;
    impl_->device = device;
    impl_->pipelineCache = pipelineCache;
    impl_->compiler = &compiler;
    impl_->preparationQueue = preparationQueue_;
    try {
        impl_->Create();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Native surface lighting initialization: %s\n", error.what());
        // Releases what Create managed to make and clears `device`, so a later Prepare returns
        // false.
        Shutdown();
        return false;
    }
    return true;
}

std::uint32_t PicaSurfaceLightingPass::PendingPipelines() const { return impl_->pendingPipelines; }

// May be called repeatedly: without a device there is nothing to wait for or destroy. Afterwards
// View and Sampler return null until the next Initialize.
void PicaSurfaceLightingPass::Shutdown() {
    if (impl_->device != VK_NULL_HANDLE) {
        // The atlas and pipelines may still be in use by frames in flight.
        if (idleWait_) {
            idleWait_();
        } else {
            vkDeviceWaitIdle(impl_->device);
        }
        impl_->Destroy();
    }
    impl_ = std::make_unique<Impl>();
}

// Records the whole atlas update and must be called outside a render pass, as it begins its own. A
// request that cannot be lit is skipped without affecting the others, so callers have to look at
// `allocated` and not at the return value.
bool PicaSurfaceLightingPass::Prepare(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot,
                                      std::uint64_t frameSerial, const PicaResolvedDrawStreamView& draws,
                                      std::span<PicaSurfaceLightingRequest> requests,
                                      const std::array<float, 3>& shadowDirection) {
    Impl& impl = *impl_;
    impl.pendingPipelines = 0;
    if (impl.device == VK_NULL_HANDLE) return false;
    Impl::Slot& slot = impl.slots[frameSlot & 1u];
    // Several calls within one frame keep taking fresh sets, because a set already bound in a
    // recorded command buffer must not be rewritten. A new serial starts again from the first set.
    if (slot.frameSerial != frameSerial) {
        slot.frameSerial = frameSerial;
        slot.setsUsed = 0;
    }

    // The blade vertex shader samples the atlas too, so both shader stages take part in the hand-over.
    constexpr VkPipelineStageFlags kReaders = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    const corvane_nri::VulkanImageUse sampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                                              kReaders};
    const corvane_nri::VulkanImageUse drawn{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    const VkImageSubresourceRange atlasLayers = corvane_nri::VulkanColorRange(1, impl.layers);
    // On first use the image is still in its undefined layout, and naming the sampled one as the
    // old layout would be wrong; the default use stands in for it.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, slot.image, atlasLayers,
                                       slot.initialised ? sampled : corvane_nri::VulkanImageUse{}, drawn);

    std::array<VkClearValue, kMaximumLayers> clears{};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = impl.renderPass;
    begin.framebuffer = slot.framebuffer;
    begin.renderArea = {{0, 0}, {kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight}};
    begin.clearValueCount = impl.layers;
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);

    std::uint32_t offset = 0;
    for (PicaSurfaceLightingRequest& request : requests) {
        // Results are cleared before any test can skip the request, so values from an earlier
        // frame never look current.
        request.allocated = false;
        request.packedScales = 0;
        request.responseAvailable = false;
        request.pipelinePending = false;
        // The atlas holds 256 * 1024 = 262144 texels and `offset` never exceeds that, so the
        // subtraction cannot wrap. At offset 262000 there are 144 left: a request for 200 vertices
        // is skipped, yet a later one for 100 still fits.
        if (request.vertexCount == 0 || request.vertexCount > kPicaSurfaceAtlasTexels - offset) continue;
        if (slot.setsUsed >= kPicaSurfaceSetsPerSlot) continue;

        const PicaResolvedDrawRecord* record = nullptr;
        for (const PicaResolvedDrawRecord& candidate : draws.draws) {
            if (candidate.draw_identity == request.drawIdentity && candidate.submission_id == request.submissionId) {
                record = &candidate;
                break;
            }
        }
        if (record == nullptr || record->translation_status[0] != 1 || record->translation_status[1] != 0) continue;

        // Comes before the checks below, so programs of draws that end up unlit are dumped as
        // well.
        impl.Dump(*record);

        if (record->vertex_layout == nullptr || record->uniform_buffer == nullptr || record->vertex_buffer == nullptr)
            continue;
        if (record->vertex_uniforms.length == 0 ||
            !Inside(record->vertex_uniforms.offset, record->vertex_uniforms.length, record->uniform_buffer_size))
            continue;
        const PicaUniformRange& lightingBlock = record->fragment_lighting_uniforms;
        if (lightingBlock.length != 0 && (lightingBlock.length != kLightingBlockBytes ||
                                          !Inside(lightingBlock.offset, lightingBlock.length,
                                                  record->uniform_buffer_size)))
            continue;
        // The range has to be checked before subspan, which does no checking of its own.
        if (record->vertex_binding_count == 0 ||
            !Inside(record->vertex_binding_first, record->vertex_binding_count, draws.vertex_bindings.size()))
            continue;
        const auto streams = draws.vertex_bindings.subspan(record->vertex_binding_first, record->vertex_binding_count);
        bool streamsFit = true;
        for (const PicaSceneVertexBufferBinding& stream : streams) {
            const PicaNriPackedVertexBinding* declared = nullptr;
            for (const PicaNriPackedVertexBinding& b : record->vertex_layout->bindings) {
                if (b.binding == stream.binding) {
                    declared = &b;
                    break;
                }
            }
            // The draw has a single instance, so a per-instance stream needs one element and a
            // per-vertex stream one for each vertex. With stride 16 and size 1600 there are 100
            // elements, so a request for 101 vertices is refused.
            const std::uint64_t needed = declared != nullptr && declared->per_instance ? 1 : request.vertexCount;
            // The order matters: the null test guards the stride comparison, and the zero test
            // guards the division at the end.
            if (declared == nullptr || declared->packed_stride != stream.stride || stream.stride == 0 ||
                !Inside(stream.offset, stream.size, record->vertex_buffer_size) || stream.size / stream.stride < needed) {
                streamsFit = false;
                break;
            }
        }
        if (!streamsFit) continue;

        const std::uint32_t pendingBefore = impl.pendingPipelines;
        const VkPipeline pipeline = impl.Pipeline(*record);
        if (pipeline == VK_NULL_HANDLE) {
            // A changed count means the pipeline is still being made and is worth asking for
            // again; an unchanged one means this draw cannot be lit.
            request.pipelinePending = impl.pendingPipelines != pendingBefore;
            continue;
        }

        // Taken only after every check has passed, so skipped requests use up no sets.
        const VkDescriptorSet set = slot.sets[slot.setsUsed++];
        std::array<VkDescriptorBufferInfo, 2> buffers{};
        buffers[0] = {record->uniform_buffer, record->vertex_uniforms.offset, record->vertex_uniforms.length};
        buffers[1] = {record->uniform_buffer, lightingBlock.offset, lightingBlock.length};
        std::array<VkWriteDescriptorSet, 2> writes{};
        for (std::uint32_t i = 0; i < 2; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = i == 0 ? 0 : 16;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &buffers[i];
        }
        // Without lighting uniforms the second write is left out, because Vulkan does not allow a
        // buffer range of 0.
        vkUpdateDescriptorSets(impl.device, lightingBlock.length != 0 ? 2 : 1, writes.data(), 0, nullptr);

        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, impl.pipelineLayout, 0, 1, &set, 0,
                                nullptr);
        for (const PicaSceneVertexBufferBinding& stream : streams) {
            VkBuffer buffer = record->vertex_buffer;
            const VkDeviceSize streamOffset = stream.offset;
            vkCmdBindVertexBuffers(commandBuffer, stream.binding, 1, &buffer, &streamOffset);
        }
        // Mirrors the push constant block of the shaders: 16 bytes of placement, then 16 of
        // direction. With one output only the first half is sent.
        struct {
            std::uint32_t allocation[4];
            float shadowDirection[4];
        } push{{offset, kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight, 0},
               {shadowDirection[0], shadowDirection[1], shadowDirection[2], 0.0f}};
        const VkShaderStageFlags pushStages =
            VK_SHADER_STAGE_VERTEX_BIT | (impl.threeOutputs ? VkShaderStageFlags{VK_SHADER_STAGE_FRAGMENT_BIT} : 0u);
        vkCmdPushConstants(commandBuffer, impl.pipelineLayout, pushStages, 0, impl.threeOutputs ? 32 : 16, &push);
        // The first vertex is 0, so the vertex index runs from 0 to vertexCount - 1 and the pushed
        // offset alone separates the requests.
        vkCmdDraw(commandBuffer, request.vertexCount, 1, 0, 0);

        request.atlasOffset = offset;
        request.allocated = true;
        request.packedScales = record->native_lighting_packed_scales;
        request.responseAvailable = record->native_lighting_response_available != 0;
        // Advances for drawn requests alone, so skipped ones leave no gap. Requests of 300 and 500
        // vertices get offsets 0 and 300, and the next starts at 800.
        offset += request.vertexCount;
    }

    vkCmdEndRenderPass(commandBuffer);
    // Makes the colour writes visible to later vertex and fragment shader reads. It is recorded
    // even when nothing was drawn, so the atlas can be sampled regardless and holds just the zero
    // clear values.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, slot.image, atlasLayers, drawn, sampled);
    slot.initialised = true;
    return true;
}

// Uses the same low-bit mapping as Prepare, so passing the same frame slot yields the atlas that
// call filled.
VkImageView_T* PicaSurfaceLightingPass::View(std::uint32_t frameSlot) const {
    return impl_->slots[frameSlot & 1u].arrayView;
}

VkSampler_T* PicaSurfaceLightingPass::Sampler() const { return impl_->sampler; }

std::uint32_t PicaSurfaceLightingPass::AtlasFormat() const { return static_cast<std::uint32_t>(impl_->format); }

}  // namespace Fast::Renderer3ds
