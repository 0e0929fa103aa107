/*
 * Draws a set of world-space lines as pixel-wide quads, once for the parts behind scene depth and
 * once for the parts in front. Draw is the working path: it builds the pipelines on first use,
 * expands the lines to vertices, appends them to the buffer of the current frame slot and records
 * both draws. The helpers below it report failure by throwing, and Draw turns an exception into a
 * stored reason that blocks later draws. Initialize must run before Draw, and Shutdown releases
 * what the draws created.
 */
#include "fast/tavro/interop/passes/world_debug_line_pass.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kVertexName = "tavro_world_debug_lines.vert";
constexpr const char* kFragmentName = "tavro_world_debug_lines.frag";

// Each vertex carries both ends of its line, and corner picks the end (x) and the side (y). The
// offset is worked out in pixels, then multiplied by clip.w so that the perspective divide cancels
// and the width stays constant at any depth. On a target 1280 wide, a 1 pixel offset in x becomes
// 1/640 in normalized coordinates. The distance is interpolated without perspective, so dashes are
// also measured in screen pixels.
constexpr const char* kVertexText = R"(#version 450
layout(location = 0) in vec4 clip_from;
layout(location = 1) in vec4 clip_to;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 corner;
layout(push_constant) uniform LineState {
    vec4 viewport;  // width, height, half line width in pixels, hidden pass
    vec4 style;     // hidden opacity, dash length in pixels
} state;
layout(location = 0) out vec4 v_color;
layout(location = 1) noperspective out float v_distance;
void main() {
    vec2 half_extent = 0.5 * state.viewport.xy;
    vec2 from_px = clip_from.xy / clip_from.w * half_extent;
    vec2 to_px = clip_to.xy / clip_to.w * half_extent;
    vec2 delta = to_px - from_px;
    float len = length(delta);
    vec2 along = len > 0.0001 ? delta / len : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    bool at_to = corner.x > 0.5;
    vec4 clip = at_to ? clip_to : clip_from;
    // Square caps: half a width past each end.
    vec2 offset = (across * corner.y + along * (at_to ? 1.0 : -1.0)) * state.viewport.z;
    clip.xy += offset / half_extent * clip.w;
    gl_Position = clip;
    v_color = color;
    v_distance = at_to ? len : 0.0;
}
)";

// Only the hidden pass cuts dashes and fades. With a dash length of 6 the pattern repeats every 12
// pixels: distance 15 wraps to 3 and is drawn, distance 20 wraps to 8 and is discarded.
constexpr const char* kFragmentText = R"(#version 450
layout(push_constant) uniform LineState {
    vec4 viewport;
    vec4 style;
} state;
layout(location = 0) in vec4 v_color;
layout(location = 1) noperspective in float v_distance;
layout(location = 0) out vec4 out_color;
void main() {
    float alpha = v_color.a;
    if (state.viewport.w > 0.5) {
        if (mod(v_distance, 2.0 * state.style.y) > state.style.y) discard;
        alpha *= state.style.x;
    }
    out_color = vec4(v_color.rgb, alpha);
}
)";

// CPU copy of the push constant block in both shaders, two vec4s at offsets 0 and 16. A change
// here must be repeated in both GLSL texts.
struct LineState {
    std::array<float, 4> viewport;
    std::array<float, 4> style;
};
static_assert(sizeof(LineState) == 32);

constexpr std::uint64_t kMinimumBuffer = 64 * 1024;
// Bit of the attachments argument that selects the eight-attachment pipelines in Draw.
constexpr std::uint8_t kDiffuseAlbedoGuide = 0x40;

// Tells whether a depth format also has a stencil part. Dynamic rendering accepts a stencil format
// only if it has one, so a depth-only format must leave that field undefined.
bool DepthStencilFormat(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Doubles from 64 KiB until the size fits: 0 gives 65536 and 100000 gives 131072. Slowly growing
// line sets therefore seldom force a new buffer.
std::uint64_t PowerOfTwoAtLeast(std::uint64_t size) {
    std::uint64_t capacity = kMinimumBuffer;
    while (capacity < size) capacity <<= 1;
    return capacity;
}

// SPIR-V of one of the pass's texts as a shader module.
VkShaderModule Compile(VkDevice device, Renderer::CachedPassShaderCompiler& compiler, const char* text,
                       Renderer::SpirvStage stage, const char* name) {
    const std::vector<std::uint32_t> words = compiler.Resolve(text, stage, name, {});
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan takes the code size in bytes, not in words.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    // The empty check comes first because a module with a code size of zero is invalid to create.
    if (words.empty() || vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
        throw std::runtime_error(std::string("cannot create ") + name);
    }
    return module;
}

}  // namespace

// Scales by the shorter side relative to 720, so a wider aspect ratio alone does not thicken the
// lines. At 2560x1440 the scale is 2, and a width of 3 gives a half width of 3 and a dash of 12.
// At 320x180 the scale is 0.25, and the floors apply instead: half width 0.5, which is a full
// pixel line, and dash 2.
WorldDebugLineStyle ResolveWorldDebugLineStyle(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                               const WorldDebugLineSet& lines) {
    const float scale = static_cast<float>(std::min(targetWidth, targetHeight)) / 720.0f;
    WorldDebugLineStyle style;
    style.halfWidth = std::max(lines.width * 0.5f * scale, 0.5f);
    style.hiddenOpacity = std::clamp(lines.hiddenOpacity, 0.0f, 1.0f);
    style.dashLength = std::max(6.0f * scale, 2.0f);
    return style;
}

const char* WorldDebugLineVertexShaderText() { return kVertexText; }
const char* WorldDebugLineFragmentShaderText() { return kFragmentText; }

struct WorldDebugLinePass::Impl {
    // Nested: a member of a file-local type would give Impl parts of internal linkage.
    struct PipelinePair {
        VkPipeline visible = VK_NULL_HANDLE;
        VkPipeline hidden = VK_NULL_HANDLE;
    };
    // Vertex storage of one frame slot, mapped for as long as the buffer exists. Serial is the
    // frame that last wrote here, and used counts the bytes appended during that frame. A non-zero
    // capacity means that buffer, memory and mapping are all valid.
    struct BufferSlot {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        std::uint64_t capacity = 0;
        void* mapped = nullptr;
        std::uint64_t serial = 0;
        std::uint64_t used = 0;
    };

    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Borrowed, and first used when Draw builds the pipelines, so the compiler must still be alive
    // then.
    Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VkRenderPass plainRenderPass = VK_NULL_HANDLE;
    VkRenderPass guideRenderPass = VK_NULL_HANDLE;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool dynamicRendering = false;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    bool available = false;
    bool pipelinesBuilt = false;
    // Also acts as a latch: while it is not empty, Draw refuses to run.
    std::string reason;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // Indexed by target layout: 0 has one colour attachment, 1 has seven, 2 has eight.
    std::array<PipelinePair, 3> pairs{};
    std::vector<BufferSlot> slots;

    void BuildPipelines();
    void DestroyPipelines();
    void EnsureBuffer(BufferSlot& slot, std::uint64_t size);
    void ReleaseBuffer(BufferSlot& slot);
    VkPipeline CreatePipeline(std::size_t pair, bool hidden, VkShaderModule vertex, VkShaderModule fragment);
};

// Accepts a partly built slot, since each handle is tested on its own. The GPU must have finished
// with the buffer. Serial and used are left for Draw to manage.
void WorldDebugLinePass::Impl::ReleaseBuffer(BufferSlot& slot) {
    if (slot.mapped != nullptr) vkUnmapMemory(device, slot.memory);
    if (slot.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, slot.buffer, nullptr);
    if (slot.memory != VK_NULL_HANDLE) vkFreeMemory(device, slot.memory, nullptr);
    slot.buffer = VK_NULL_HANDLE;
    slot.memory = VK_NULL_HANDLE;
    slot.mapped = nullptr;
    slot.capacity = 0;
}

// Makes the slot hold at least size bytes, or throws and leaves it empty with capacity 0. Old
// contents are not carried over, so a buffer may be replaced only while nothing in it is needed.
void WorldDebugLinePass::Impl::EnsureBuffer(BufferSlot& slot, std::uint64_t size) {
    if (slot.capacity >= size) return;
    ReleaseBuffer(slot);
    const std::uint64_t capacity = PowerOfTwoAtLeast(size);
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = capacity;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &slot.buffer) != VK_SUCCESS) {
        slot.buffer = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create the world debug line buffer");
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, slot.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    // Coherent memory lets Draw write through the mapping without flushing.
    constexpr VkMemoryPropertyFlags kWanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = UINT32_MAX;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of memoryTypeBits says whether the buffer may live in type i, so a mask of 1010 in
        // binary allows types 1 and 3. The first allowed type with both properties wins.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & kWanted) == kWanted) {
            type = i;
            break;
        }
    }
    if (type == UINT32_MAX) {
        ReleaseBuffer(slot);
        throw std::runtime_error("world debug lines have no host-visible memory type");
    }
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &allocate, nullptr, &slot.memory) != VK_SUCCESS) slot.memory = VK_NULL_HANDLE;
    if (slot.memory == VK_NULL_HANDLE || vkBindBufferMemory(device, slot.buffer, slot.memory, 0) != VK_SUCCESS ||
        vkMapMemory(device, slot.memory, 0, VK_WHOLE_SIZE, 0, &slot.mapped) != VK_SUCCESS) {
        // Clearing the pointer keeps ReleaseBuffer from unmapping memory that was never mapped.
        slot.mapped = nullptr;
        ReleaseBuffer(slot);
        throw std::runtime_error("cannot map the world debug line buffer");
    }
    // Set last, so a failure at any earlier step leaves 0 and the slot counts as empty.
    slot.capacity = capacity;
}

// Builds one pipeline for a target layout; hidden changes nothing but the depth comparison. The
// caller owns the result.
VkPipeline WorldDebugLinePass::Impl::CreatePipeline(std::size_t pair, bool hidden, VkShaderModule vertex,
                                                    VkShaderModule fragment) {
    // Each layout uses a prefix of this list: the first entry, the first seven or all eight. The
    // formats must match the attachments of the open rendering, and are passed on only with
    // dynamic rendering.
    static constexpr std::array<VkFormat, 8> kFormats{
        VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
        VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
        VK_FORMAT_R32G32B32A32_UINT,   VK_FORMAT_R16G16B16A16_UNORM};
    const std::uint32_t colorCount = pair == 0 ? 1u : pair == 1 ? 7u : 8u;

    const VkVertexInputBindingDescription binding{0, sizeof(WorldDebugLineVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // The offsets tie the vertex struct to the shader inputs: from, to and color take 16 bytes
    // each, and corner starts at 48.
    const std::array<VkVertexInputAttributeDescription, 4> attributes{{
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
        {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
        {3, 0, VK_FORMAT_R32G32_SFLOAT, 48},
    }};
    // The lines blend into the colour target only; the guides beside it keep what the scene wrote.
    std::array<VkPipelineColorBlendAttachmentState, 8> blends{};
    // Entries 1 to 7 stay zeroed, and a zero write mask is what protects the guides. Because entry
    // 0 differs from them, the multi-attachment layouts depend on the independentBlend device
    // feature.
    blends[0] = corvane_nri::VulkanStraightAlphaBlend();
    // These factors drop the source alpha and keep the alpha already in the target.
    blends[0].srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    blends[0].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;

    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = vertex;
    desc.fragment = fragment;
    desc.layout = layout;
    desc.bindings = {&binding, 1};
    desc.attributes = attributes;
    desc.samples = samples;
    // The two comparisons are exact complements, so a fragment passes one of the two pipelines,
    // never both. Against a stored depth of 0.5, a fragment at 0.6 is hidden, while 0.5 and 0.4
    // are visible.
    desc.depthStencil =
        corvane_nri::VulkanPassDepth(true, false, hidden ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_LESS_OR_EQUAL);
    desc.depthStencil.maxDepthBounds = 1.0f;
    desc.blends = {blends.data(), colorCount};
    desc.basePipelineIndex = -1;
    if (dynamicRendering) {
        desc.colorFormats = {kFormats.data(), colorCount};
        desc.depthFormat = depthFormat;
        desc.stencilFormat = DepthStencilFormat(depthFormat) ? depthFormat : VK_FORMAT_UNDEFINED;
    } else {
        desc.renderPass = pair == 0 ? plainRenderPass : guideRenderPass;
    }
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (corvane_nri::CreateVulkanGraphicsPipeline(device, pipelineCache, desc, pipeline) != VK_SUCCESS) {
        throw std::runtime_error("cannot create a world debug line pipeline");
    }
    return pipeline;
}

// Creates the layout and the pipelines, throwing on the first failure. Whatever was already stored
// then stays in the members until DestroyPipelines frees it, and the reason set by Draw prevents a
// second build from overwriting those handles.
void WorldDebugLinePass::Impl::BuildPipelines() {
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(LineState)};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &push;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS) {
        layout = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create the world debug line pipeline layout");
    }
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    // Shader modules are needed only while pipelines are being created, so they go on both the
    // success and the failure path.
    const auto release = [&] {
        if (vertex != VK_NULL_HANDLE) vkDestroyShaderModule(device, vertex, nullptr);
        if (fragment != VK_NULL_HANDLE) vkDestroyShaderModule(device, fragment, nullptr);
    };
    try {
        vertex = Compile(device, *compiler, kVertexText, Renderer::SpirvStage::Vertex, kVertexName);
        fragment = Compile(device, *compiler, kFragmentText, Renderer::SpirvStage::Fragment, kFragmentName);
        if (dynamicRendering) {
            if (depthFormat == VK_FORMAT_UNDEFINED) {
                throw std::runtime_error("world debug lines: dynamic depth format is invalid");
            }
        } else if (plainRenderPass == VK_NULL_HANDLE || guideRenderPass == VK_NULL_HANDLE) {
            throw std::runtime_error("world debug lines: render pass is unavailable");
        }
        // The eight-attachment layout only exists with dynamic rendering.
        const std::size_t pairCount = dynamicRendering ? 3 : 2;
        // With render passes the third pair stays null, which Draw treats as nothing to draw
        // rather than as a failure.
        for (std::size_t pair = 0; pair < pairCount; ++pair) {
            pairs[pair].visible = CreatePipeline(pair, false, vertex, fragment);
            pairs[pair].hidden = CreatePipeline(pair, true, vertex, fragment);
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    pipelinesBuilt = true;
}

void WorldDebugLinePass::Impl::DestroyPipelines() {
    for (PipelinePair& pair : pairs) {
        if (pair.visible != VK_NULL_HANDLE) vkDestroyPipeline(device, pair.visible, nullptr);
        if (pair.hidden != VK_NULL_HANDLE) vkDestroyPipeline(device, pair.hidden, nullptr);
        // Resetting the handles lets this run again, or after a partial build, without destroying
        // anything twice.
        pair = {};
    }
    if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout, nullptr);
    layout = VK_NULL_HANDLE;
    pipelinesBuilt = false;
}

WorldDebugLinePass::WorldDebugLinePass() : impl_(std::make_unique<Impl>()) {}

WorldDebugLinePass::~WorldDebugLinePass() { Shutdown(); }

bool WorldDebugLinePass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass_T* plain,
                                    VkRenderPass_T* guides, std::uint32_t samples, bool dynamicRendering,
                                    std::uint32_t depthFormat, VkPipelineCache_T* pipelineCache) {
    // Must come before the new device is stored, because the old objects have to be destroyed with
    // the device that made them.
    Shutdown();
    Impl& s = *impl_;
    s.physicalDevice = physicalDevice;
    s.device = device;
    s.compiler = &compiler;
    s.plainRenderPass = plain;
    s.guideRenderPass = guides;
    s.samples = static_cast<VkSampleCountFlagBits>(samples);
    s.dynamicRendering = dynamicRendering;
    s.depthFormat = static_cast<VkFormat>(depthFormat);
    s.pipelineCache = pipelineCache;
    // Lifts the block left by an earlier failure.
    s.reason.clear();
    s.available = device != nullptr;
    return s.available;
}

// Does nothing on the device before the first Initialize, and finds nothing left to destroy when
// repeated. No submitted work may still use the pipelines or buffers.
void WorldDebugLinePass::Shutdown() {
    Impl& s = *impl_;
    if (s.device != VK_NULL_HANDLE) {
        s.DestroyPipelines();
        for (Impl::BufferSlot& slot : s.slots) s.ReleaseBuffer(slot);
    }
    s.slots.clear();
    s.available = false;
}

// A false result without a reason is an ordinary skip, such as an empty set or a full buffer, and
// a later call may succeed. Everything that can throw runs before the first recorded command, so a
// failed call leaves the command buffer unchanged.
bool WorldDebugLinePass::Draw(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                              std::uint32_t targetWidth, std::uint32_t targetHeight, const WorldDebugLineSet& lines,
                              const std::array<float, 16>& viewProjection, const std::array<float, 2>& jitter,
                              std::uint8_t attachments) {
    Impl& s = *impl_;
    if (!s.available || !s.reason.empty() || targetWidth == 0 || targetHeight == 0 || commandBuffer == nullptr ||
        lines.lines.empty()) {
        return false;
    }
    try {
        if (!s.pipelinesBuilt) s.BuildPipelines();
        // No bits gives pair 0, 0x01 gives pair 1 and 0x41 gives pair 2.
        const std::size_t pairIndex = attachments == 0 ? 0 : (attachments & kDiffuseAlbedoGuide) != 0 ? 2 : 1;
        const Impl::PipelinePair& pair = s.pairs[pairIndex];
        if (pair.visible == VK_NULL_HANDLE || pair.hidden == VK_NULL_HANDLE) return false;

        const std::vector<WorldDebugLineVertex> vertices = BuildWorldDebugLineVertices(lines, viewProjection, jitter);
        if (vertices.empty()) return false;
        const std::uint64_t bytes = vertices.size() * sizeof(WorldDebugLineVertex);

        // The resize may move the slots, so the reference is taken only afterwards.
        if (s.slots.size() <= frameSlot) s.slots.resize(std::size_t{frameSlot} + 1);
        Impl::BufferSlot& slot = s.slots[frameSlot];
        // A second draw in the same frame appends behind the first. The capacity test sends a new
        // slot to the other branch even for frame serial 0, which equals the slot's default. With
        // 65536 bytes and 44800 used, 16800 more fit, but 22400 are refused.
        if (slot.serial == frameSerial && slot.capacity != 0) {
            // A buffer this frame already draws from is never replaced.
            if (slot.used != 0 && slot.used + bytes > slot.capacity) return false;
            s.EnsureBuffer(slot, slot.used + bytes);
        } else {
            // A new serial restarts the slot at offset 0 and may replace its buffer, so the GPU
            // must be done with the slot's previous frame.
            slot.serial = frameSerial;
            slot.used = 0;
            s.EnsureBuffer(slot, bytes);
        }
        const std::uint64_t offset = slot.used;
        std::memcpy(static_cast<std::uint8_t*>(slot.mapped) + offset, vertices.data(), bytes);
        slot.used += bytes;

        const WorldDebugLineStyle style = ResolveWorldDebugLineStyle(targetWidth, targetHeight, lines);
        // Must cover the same size that is pushed to the shader, which converts pixels with it.
        const VkViewport viewport{0.0f, 0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight),
                                  0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {targetWidth, targetHeight}};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        const VkDeviceSize bufferOffset = offset;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &slot.buffer, &bufferOffset);
        const auto count = static_cast<std::uint32_t>(bytes / sizeof(WorldDebugLineVertex));
        LineState state{{static_cast<float>(targetWidth), static_cast<float>(targetHeight), style.halfWidth, 1.0f},
                        {style.hiddenOpacity, style.dashLength, 0.0f, 0.0f}};
        constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        // The hidden parts go first, so where lines cross, the visible parts blend on top of them.
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pair.hidden);
        vkCmdPushConstants(commandBuffer, s.layout, kStages, 0, sizeof(state), &state);
        vkCmdDraw(commandBuffer, count, 1, 0, 0);
        // Only the hidden flag changes; the vertices and the rest of the state serve both draws.
        state.viewport[3] = 0.0f;
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pair.visible);
        vkCmdPushConstants(commandBuffer, s.layout, kStages, 0, sizeof(state), &state);
        vkCmdDraw(commandBuffer, count, 1, 0, 0);
        return true;
    } catch (const std::exception& error) {
        s.reason = error.what();
        // An exception with an empty message would otherwise leave the latch open.
        if (s.reason.empty()) s.reason = "world debug lines failed";
        return false;
    }
}

const std::string& WorldDebugLinePass::UnavailableReason() const { return impl_->reason; }

std::uint64_t WorldDebugLinePass::SlotCapacity(std::uint32_t frameSlot) const {
    return frameSlot < impl_->slots.size() ? impl_->slots[frameSlot].capacity : 0;
}

}  // namespace Fast::Tavro
