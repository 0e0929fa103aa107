/*
 * Owns the Vulkan objects that run the grass shadow grid compute shader: a pipeline with its
 * layouts, plus buffers and descriptor sets that are recycled from frame to frame. Initialize
 * builds the pipeline, and Execute passes each call on to the private Impl. Acquire picks a bundle
 * of resources for a call from one of two frame slots, and Ensure grows the buffers inside such a
 * bundle. Failures leave as exceptions, with the half-built state released first. Nothing here
 * waits for the GPU, so callers must know that earlier work has finished before a slot is reused
 * or the pass is shut down.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <stdexcept>
#include <vector>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_gpu_pass_device.h"
#include "fast/tavro/grass/grass_shadow_grid_pass_impl.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kResourceFailure = "grass shadow grid Vulkan resource failure";

// Turns every result but VK_SUCCESS into an exception, so the creation code can run straight down
// and leave cleanup to the enclosing catch blocks.
void Check(VkResult result) {
    if (result != VK_SUCCESS) throw std::runtime_error(kResourceFailure);
}

}  // namespace

// Looks at the first character alone: null, "" and "0" are off, "1" is on, and so is a word such
// as "off", while "01" counts as off.
bool GrassShadowCoarseComposedValue(const char* value) {
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

GrassShadowGridPass::GrassShadowGridPass() : impl_(std::make_unique<Impl>()) {}

GrassShadowGridPass::~GrassShadowGridPass() { impl_->DestroyAll(); }

// The pipeline is the last object Initialize makes, so a non-null handle implies that both layouts
// exist as well.
bool GrassShadowGridPass::Available() const { return impl_->pipeline != VK_NULL_HANDLE; }

// DestroyAll leaves its handles as they were, so the state must be replaced at once, or a second
// teardown would destroy the same objects twice. The fresh Impl has a null device, which makes a
// further Shutdown or the destructor do nothing.
void GrassShadowGridPass::Shutdown() {
    impl_->DestroyAll();
    impl_ = std::make_unique<Impl>();
}

void GrassShadowGridPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                     Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache_T* pipelineCache) {
    // Must come before the reference is taken, because Shutdown replaces the object that impl_
    // points to.
    Shutdown();
    Impl& s = *impl_;
    s.physical = physicalDevice;
    // Stored before anything is created: DestroyAll returns early on a null device and would leak
    // whatever a failed start had already made.
    s.device = device;
    try {
        vkGetPhysicalDeviceMemoryProperties(physicalDevice, &s.memory);
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        s.maxStorageBufferRange = properties.limits.maxStorageBufferRange;
        // A group covers 64 items, so a device limit of 65,535 groups allows 4,194,240 items. The
        // cap is 2^32 - 64, the largest multiple of 64 that fits in 32 bits, which is the width of
        // the kernel's indices.
        s.dispatchLimit =
            std::min<std::uint64_t>(std::uint64_t{properties.limits.maxComputeWorkGroupCount[0]} * 64, 4294967232ull);

        const VkShaderStageFlags stage = VK_SHADER_STAGE_COMPUTE_BIT;
        // Bindings 0 to 3 must agree with the kernel's points, visibility, surface ranges and
        // patches. A change in the number or type of bindings also changes the pool sizes in
        // Acquire.
        const std::array<VkDescriptorSetLayoutBinding, 7> bindings{
            corvane_nri::VulkanSetBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, stage),
            corvane_nri::VulkanSetBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, stage),
            corvane_nri::VulkanSetBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, stage),
            corvane_nri::VulkanSetBinding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, stage),
            corvane_nri::VulkanSetBinding(10, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, stage),
            corvane_nri::VulkanSetBinding(11, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, stage),
            corvane_nri::VulkanSetBinding(12, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, stage),
        };
        Check(corvane_nri::CreateVulkanSetLayout(device, bindings, s.setLayout));
        // 16 bytes are the four uints of the kernel's GridDispatch block: count, first,
        // coarse_count and patch_count.
        const VkPushConstantRange push{stage, 0, 16};
        VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
        pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &s.setLayout;
        pipelineLayoutInfo.pushConstantRangeCount = 1;
        pipelineLayoutInfo.pPushConstantRanges = &push;
        Check(vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &s.pipelineLayout));

        std::vector<std::uint32_t> spirv;
        try {
            spirv = compiler.Resolve(GrassShadowGridShaderText(), Renderer::SpirvStage::Compute,
                                     "grass_shadow_grid.comp", {});
        } catch (const std::exception&) {
            // A shader that fails to compile does not end Initialize here; the pipeline helper is
            // handed empty code instead.
            spirv.clear();
        }
        s.pipeline = CreateGrassComputePipeline(device, pipelineCache, s.pipelineLayout, spirv, kResourceFailure,
                                                kResourceFailure);
    } catch (...) {
        // This frees the Impl that s refers to, so s must not be touched afterwards.
        Shutdown();
        throw;
    }
}

GrassShadowGridResult GrassShadowGridPass::Execute(
    VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, std::uint64_t pointsVersion,
    std::span<const GrassShadowGridPoint> points, std::span<const GrassShadowGridReference> references,
    std::span<const GrassShadowSurface> surfaces, const std::array<Renderer3ds::ShadowBounds, 2>& focus,
    const EffectGeometryProviderPlan& plan, const NriDirectionalShadowHistorySnapshot& history) {
    return impl_->Execute(commandBuffer, frameSlot, frameSerial, pointsVersion, points, references, surfaces, focus,
                          plan, history);
}

// Accepts a partly made buffer, since each handle is tested by itself. Resetting the struct at the
// end makes a repeated call harmless and sets the capacity to 0.
void GrassShadowGridPass::Impl::Destroy(Buffer& b) {
    if (b.mapped != nullptr) vkUnmapMemory(device, b.memory);
    if (b.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, b.buffer, nullptr);
    if (b.memory != VK_NULL_HANDLE) vkFreeMemory(device, b.memory, nullptr);
    b = {};
}

void GrassShadowGridPass::Impl::Destroy(Invocation& i) {
    for (Buffer* b : {&i.points, &i.references, &i.visibility, &i.composedUniforms, &i.separateUniforms,
                      &i.surfaceRanges, &i.patches}) {
        Destroy(*b);
    }
    // Destroying the pool also frees both descriptor sets, so they need no call of their own.
    if (i.pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, i.pool, nullptr);
    i = {};
}

// Releases what exists after a full or a partial Initialize. The objects must no longer be in use
// by pending command buffers.
void GrassShadowGridPass::Impl::DestroyAll() {
    if (device == VK_NULL_HANDLE) return;
    for (Slot& slot : slots) {
        for (std::unique_ptr<Invocation>& invocation : slot.invocations) Destroy(*invocation);
    }
    if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
    if (pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    if (setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
}

GrassShadowGridPass::Impl::Invocation& GrassShadowGridPass::Impl::Acquire(std::uint32_t frameSlot,
                                                                          std::uint64_t frameSerial) {
    // The low bit selects the slot, so frame slots 0 and 2 share one. A new serial rewinds the
    // slot and hands out its invocations again in the same order, which overwrites what the slot's
    // previous frame used.
    Slot& slot = slots[frameSlot & 1];
    if (slot.frameSerial != frameSerial) {
        slot.frameSerial = frameSerial;
        slot.used = 0;
    }
    // Invocations are held by pointer, so references returned earlier in the frame stay valid when
    // the vector grows.
    if (slot.used == slot.invocations.size()) slot.invocations.push_back(std::make_unique<Invocation>());
    Invocation& invocation = *slot.invocations[slot.used++];
    if (invocation.pool == VK_NULL_HANDLE) {
        // Room for two sets of the layout above: 2 x 4 storage buffers, 2 x 2 image samplers and 2
        // x 1 uniform buffer.
        const VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                               {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 2;
        poolInfo.poolSizeCount = 3;
        poolInfo.pPoolSizes = sizes;
        Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &invocation.pool));
        const VkDescriptorSetLayout layouts[2] = {setLayout, setLayout};
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = invocation.pool;
        allocate.descriptorSetCount = 2;
        allocate.pSetLayouts = layouts;
        VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
        const VkResult allocated = vkAllocateDescriptorSets(device, &allocate, sets);
        if (allocated != VK_SUCCESS) {
            // Without its sets the pool is of no use: made again on the next attempt.
            vkDestroyDescriptorPool(device, invocation.pool, nullptr);
            invocation.pool = VK_NULL_HANDLE;
        }
        Check(allocated);
        invocation.composedSet = sets[0];
        invocation.separateSet = sets[1];
    }
    return invocation;
}

void GrassShadowGridPass::Impl::Ensure(Buffer& b, std::uint64_t size, VkBufferUsageFlags usage, bool hostVisible) {
    // A kept buffer also keeps its old usage and memory kind, so a given Buffer must be requested
    // with the same ones each time. Growing discards the contents, and descriptors that name the
    // old handle must be written again.
    if (b.buffer != VK_NULL_HANDLE && b.capacity >= size) return;
    Destroy(b);
    // Rounding up keeps slowly rising sizes from reallocating each time: 5,000 bytes give 8,192,
    // and 0 to 4,096 bytes give 4,096.
    const std::uint64_t capacity = std::bit_ceil(std::max<std::uint64_t>(size, 4096));
    try {
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = capacity;
        info.usage = usage;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        Check(vkCreateBuffer(device, &info, nullptr, &b.buffer));
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, b.buffer, &requirements);
        // Coherent memory lets CPU writes through the mapping reach the device without explicit
        // flushes.
        const VkMemoryPropertyFlags wanted =
            hostVisible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                        : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        std::uint32_t type = UINT32_MAX;
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            // The type must be allowed for this buffer and have all the wanted properties; the
            // first match wins.
            if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
                (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
                type = i;
                break;
            }
        }
        if (type == UINT32_MAX) throw std::runtime_error("grass shadow grid memory type unavailable");
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        Check(vkAllocateMemory(device, &allocate, nullptr, &b.memory));
        Check(vkBindBufferMemory(device, b.buffer, b.memory, 0));
        if (hostVisible) Check(vkMapMemory(device, b.memory, 0, capacity, 0, &b.mapped));
    } catch (...) {
        // A half-made buffer would pass the capacity test next time.
        Destroy(b);
        throw;
    }
    b.capacity = capacity;
}

}  // namespace Fast::Tavro
