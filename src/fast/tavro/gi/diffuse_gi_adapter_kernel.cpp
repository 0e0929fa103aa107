// The adapter's pipeline and its recording.

#include <chrono>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

namespace {

// First word of a SPIR-V module; one stored in the other byte order does not match.
constexpr std::uint32_t kSpirvMagic = 0x07230203u;

constexpr VkDescriptorType I = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
constexpr VkDescriptorType S = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
// Entry b is the type of binding b: images at 0 to 3 and 10, storage buffers elsewhere. Both the
// set layout and the descriptor writes read this table, so it has to stay in step with kImage and
// kBuffer below and with the shader's bindings.
constexpr std::array<VkDescriptorType, kDiffuseGiAdapterBindingCount> kBindingTypes = {I, I, I, I, S, S, S,
                                                                                       S, S, S, I, S, S};

// Leaves the handles as they are, which is enough for the destructor; a kernel that lives on must
// go through Destroy.
void DestroyHandles(DiffuseGiAdapterKernel& k) {
    if (k.device == VK_NULL_HANDLE) return;
    if (k.pipeline != VK_NULL_HANDLE) vkDestroyPipeline(k.device, k.pipeline, nullptr);
    if (k.pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(k.device, k.pipelineLayout, nullptr);
    if (k.setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(k.device, k.setLayout, nullptr);
}

}  // namespace

DiffuseGiAdapterKernel::~DiffuseGiAdapterKernel() { DestroyHandles(*this); }

// Clearing the handles makes a second call, or the destructor after it, find nothing to release.
// The device is kept. Vulkan requires that submitted work using the pipeline has finished by then.
void DiffuseGiAdapterKernel::Destroy() {
    DestroyHandles(*this);
    pipeline = VK_NULL_HANDLE;
    pipelineLayout = VK_NULL_HANDLE;
    setLayout = VK_NULL_HANDLE;
}

bool DiffuseGiAdapterKernel::Create(VkDevice target, const std::vector<std::uint32_t>& spirv) {
    // The old handles belong to the old device, so they go before `device` is replaced.
    if (device != VK_NULL_HANDLE) Destroy();
    device = target;
    const auto start = std::chrono::steady_clock::now();
    if (device == VK_NULL_HANDLE) return false;
    // A SPIR-V header alone takes five words. Nothing has been created yet, so this exit needs no
    // cleanup.
    if (spirv.size() < 5 || spirv[0] != kSpirvMagic) return false;

    std::array<VkDescriptorSetLayoutBinding, kDiffuseGiAdapterBindingCount> bindings{};
    for (std::uint32_t b = 0; b < kDiffuseGiAdapterBindingCount; ++b)
        bindings[b] = corvane_nri::VulkanSetBinding(b, kBindingTypes[b], VK_SHADER_STAGE_COMPUTE_BIT);
    if (corvane_nri::CreateVulkanSetLayout(device, bindings, setLayout) != VK_SUCCESS) {
        Destroy();
        return false;
    }

    // One range covers the whole 64-byte block, within the 128 bytes that Vulkan guarantees for
    // push constants.
    const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(DiffuseGiAdapterParams)};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS) {
        // Vulkan leaves the output of a failed create call undefined, so it is nulled before
        // Destroy could pass it on.
        pipelineLayout = VK_NULL_HANDLE;
        Destroy();
        return false;
    }

    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is in bytes, while the vector counts words.
    moduleInfo.codeSize = spirv.size() * sizeof(std::uint32_t);
    moduleInfo.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
        Destroy();
        return false;
    }
    VkComputePipelineCreateInfo info = corvane_nri::VulkanComputePipelineInfo(module, pipelineLayout);
    info.basePipelineIndex = -1;
    const VkResult result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    // The module is needed only while the pipeline is being created, so it is released before the
    // result is checked and neither path leaks it.
    vkDestroyShaderModule(device, module, nullptr);
    if (result != VK_SUCCESS) {
        Destroy();
        return false;
    }
    createMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return true;
}

// Every check comes before the first write to `set` or `commands`, so a false return leaves both
// as they were. The set must not be in use by pending GPU work, because it is rewritten on the
// host.
bool RecordDiffuseGiAdapter(VkDevice device, VkCommandBuffer commands, const DiffuseGiAdapterKernel& kernel,
                            VkDescriptorSet set, const DiffuseGiGuideViews& guides, const DG::DiffuseGiPass& pass,
                            const DiffuseGiAdapterParams& params) {
    const bool shading = (params.scale[3] & kDiffuseGiAdapterShading) != 0u;
    if (set == VK_NULL_HANDLE || kernel.pipeline == VK_NULL_HANDLE || guides.depth == nullptr ||
        guides.geometry == nullptr || guides.surface == nullptr || guides.motion == nullptr ||
        (shading && guides.normal == nullptr))
        return false;

    // The order matters: kBuffer refers to these entries by index.
    constexpr std::array<DG::PassResourceId, 8> kBuffers = {
        DG::PassResourceId::Depth,       DG::PassResourceId::Class,         DG::PassResourceId::Radiance,
        DG::PassResourceId::Normal,      DG::PassResourceId::Motion,        DG::PassResourceId::OutputGuide,
        DG::PassResourceId::ShadingNormal, DG::PassResourceId::OutputShadingGuide};
    std::array<VkDescriptorBufferInfo, 8> bufferInfos{};
    const DG::PassBufferRef placeholder = pass.Buffer(DG::PassResourceId::Placeholder);
    for (std::size_t i = 0; i < kBuffers.size(); ++i) {
        DG::PassBufferRef ref = pass.Buffer(kBuffers[i]);
        // The set layout is fixed, so a resource the pass does not hold still needs a buffer at
        // its binding. The placeholder fills the gap, and without one the recording is refused.
        if (ref.buffer == VK_NULL_HANDLE) ref = placeholder;
        if (ref.buffer == VK_NULL_HANDLE) return false;
        bufferInfos[i] = {ref.buffer, 0, VK_WHOLE_SIZE};
    }
    // Reached without a normal guide only when shading is off; the surface view then merely keeps
    // binding 10 filled.
    VkImageView_T* normal = guides.normal != nullptr ? guides.normal : guides.surface;
    const std::array<VkImageView, 5> views = {guides.depth, guides.geometry, guides.surface, guides.motion, normal};
    std::array<VkDescriptorImageInfo, 5> imageInfos{};
    // No image transition is recorded here, so the guides must already be in this layout when the
    // dispatch runs.
    for (std::size_t i = 0; i < views.size(); ++i)
        imageInfos[i] = {VK_NULL_HANDLE, views[i], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};

    // Binding b reads image i or buffer i.
    constexpr std::array<int, kDiffuseGiAdapterBindingCount> kImage = {0, 1, 2, 3, -1, -1, -1, -1, -1, -1, 4, -1, -1};
    // For each binding exactly one of the two tables is not -1. Binding 10 takes image 4, the
    // normal guide, and binding 11 takes buffer 6, ShadingNormal.
    constexpr std::array<int, kDiffuseGiAdapterBindingCount> kBuffer = {-1, -1, -1, -1, 0, 1, 2, 3, 4, 5, -1, 6, 7};
    std::array<VkWriteDescriptorSet, kDiffuseGiAdapterBindingCount> writes{};
    for (std::uint32_t b = 0; b < kDiffuseGiAdapterBindingCount; ++b) {
        VkWriteDescriptorSet& w = writes[b];
        w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w.dstSet = set;
        w.dstBinding = b;
        w.descriptorCount = 1;
        w.descriptorType = kBindingTypes[b];
        if (kImage[b] >= 0) w.pImageInfo = &imageInfos[static_cast<std::size_t>(kImage[b])];
        if (kBuffer[b] >= 0) w.pBufferInfo = &bufferInfos[static_cast<std::size_t>(kBuffer[b])];
    }
    vkUpdateDescriptorSets(device, kDiffuseGiAdapterBindingCount, writes.data(), 0, nullptr);

    // The buffers may still be read or written by the previous frame's kernels.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // Reads are listed beside writes because this dispatch overwrites the buffers: it has to wait
    // for earlier readers as well as earlier writers.
    barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                         &barrier, 0, nullptr, 0, nullptr);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, kernel.pipeline);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, kernel.pipelineLayout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(commands, kernel.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(DiffuseGiAdapterParams),
                       &params);
    // One group per 8 by 8 guide pixels, rounded up so that the border is covered: a width of 400
    // gives 50 groups, 401 gives 51. No barrier follows, so a later reader of the buffers needs
    // its own.
    vkCmdDispatch(commands, (params.extent[0] + 7) / 8, (params.extent[1] + 7) / 8, 1);
    return true;
}

}  // namespace Fast::Tavro
