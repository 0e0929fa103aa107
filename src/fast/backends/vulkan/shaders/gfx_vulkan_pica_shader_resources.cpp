/*
 * Creates and destroys the Vulkan objects shared by native PICA draws and the scanout pass, and
 * allocates the descriptor sets for those draws. Creation builds each group of layouts, and the
 * sampler, only while its handle is null, so a repeated call keeps what exists. Teardown releases
 * textures, targets, images, pipelines and shader modules before the layouts, then nulls the
 * handles so that creation can run again. Descriptor sets are allocated against the PICA set
 * layout and therefore need creation to have run first.
 */
#include <array>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache_calls.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {
namespace {

// A short name for the binding tables below.
constexpr auto Binding = corvane_nri::VulkanSetBinding;

}  // namespace

void GfxRenderingAPIVulkan::CreateNativePicaShaderResources() {
    CreateNativePicaRenderPass();

    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(mCore->mPhysicalDevice, &features);
    // This records what the physical device supports. Using geometry shaders also requires the
    // feature to have been enabled when the logical device was created.
    mAdapter->mGeometryShaderSupported = features.geometryShader == VK_TRUE;

    // The set layout handle stands for the pipeline layout too: both are made in this block, and
    // teardown resets both together.
    if (mPicaPipelines->mNativePicaDescriptorSetLayout == VK_NULL_HANDLE) {
        constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        constexpr VkDescriptorType kSampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // The surface lighting and material blocks are storage buffers: the software device inlines
        // uniform blocks, overruns its own tables on one of the lighting block's size, and compiles and
        // keeps a new program at every draw whose material values it can fold.
        constexpr VkDescriptorType kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        constexpr VkShaderStageFlags kVertex = VK_SHADER_STAGE_VERTEX_BIT;
        constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;
        // The numbers are sparse, with 7 to 9, 11, 14 and 22 to 25 left out, which Vulkan allows.
        // Number, type and stage must agree with the shaders and with the descriptor writes, so
        // changing a block between uniform and storage means changing all three places. Only
        // bindings 0 and 6 are visible to the vertex stage; reading another one there would need
        // its stage flags widened.
        const std::array bindings{
            Binding(0, kUniform, kVertex),    Binding(1, kSampler, kFragment),  Binding(2, kSampler, kFragment),
            Binding(3, kSampler, kFragment),  Binding(4, kUniform, kFragment),
            Binding(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kFragment),            Binding(6, kUniform, kVertex),
            Binding(10, kSampler, kFragment), Binding(12, kUniform, kFragment), Binding(13, kSampler, kFragment),
            Binding(15, kUniform, kFragment), Binding(16, kStorage, kFragment), Binding(17, kStorage, kFragment),
            Binding(18, kSampler, kFragment), Binding(19, kSampler, kFragment), Binding(20, kSampler, kFragment),
            Binding(21, kSampler, kFragment), Binding(26, kStorage, kFragment),
        };
        CheckNativeVk(corvane_nri::CreateVulkanSetLayout(mCore->mDevice, bindings,
                                                         mPicaPipelines->mNativePicaDescriptorSetLayout),
                      "vkCreateDescriptorSetLayout(native PICA)");

        // One range of 32 bytes, or eight 32-bit values, is shared by both stages. A
        // vkCmdPushConstants call that updates any of it must name both stage flags, even if only
        // one stage reads the value.
        VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
        VkPipelineLayoutCreateInfo pipeline{};
        pipeline.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipeline.setLayoutCount = 1;
        pipeline.pSetLayouts = &mPicaPipelines->mNativePicaDescriptorSetLayout;
        pipeline.pushConstantRangeCount = 1;
        pipeline.pPushConstantRanges = &push;
        CheckNativeVk(
            vkCreatePipelineLayout(mCore->mDevice, &pipeline, nullptr, &mPicaPipelines->mNativePicaPipelineLayout),
            "vkCreatePipelineLayout(native PICA)");
    }

    if (mDisplayPath->mScanoutDescriptorSetLayout == VK_NULL_HANDLE) {
        // The scanout set is dense: bindings 0 to 10 are all combined image samplers for the
        // fragment stage, so the index serves directly as the binding number. A further input
        // means raising the array size here and matching it in the shaders and descriptor writes.
        std::array<VkDescriptorSetLayoutBinding, 11> bindings{};
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            bindings[i] = Binding(i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT);
        }
        CheckNativeVk(
            corvane_nri::CreateVulkanSetLayout(mCore->mDevice, bindings, mDisplayPath->mScanoutDescriptorSetLayout),
            "vkCreateDescriptorSetLayout(native PICA scanout)");

        // Vulkan guarantees at least 128 bytes of push constants on every device, and this range
        // uses all of that. A larger block would need a check of the device limit or a buffer
        // instead.
        VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 128};
        VkPipelineLayoutCreateInfo pipeline{};
        pipeline.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipeline.setLayoutCount = 1;
        pipeline.pSetLayouts = &mDisplayPath->mScanoutDescriptorSetLayout;
        pipeline.pushConstantRangeCount = 1;
        pipeline.pPushConstantRanges = &push;
        CheckNativeVk(vkCreatePipelineLayout(mCore->mDevice, &pipeline, nullptr, &mDisplayPath->mScanoutPipelineLayout),
                      "vkCreatePipelineLayout(native PICA scanout)");
    }

    if (mDisplayPath->mScanoutSampler == VK_NULL_HANDLE) {
        // Clamping keeps linear filtering at the image border from blending in texels of the
        // opposite edge. The fields not set here stay zero, which leaves anisotropy and depth
        // comparison off.
        VkSamplerCreateInfo sampler{};
        sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        sampler.magFilter = VK_FILTER_LINEAR;
        sampler.minFilter = VK_FILTER_LINEAR;
        sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.minLod = 0.0f;
        // A limit of 1000 lies far above any real mip count, so the level is in effect not clamped
        // from above.
        sampler.maxLod = 1000.0f;
        CheckNativeVk(vkCreateSampler(mCore->mDevice, &sampler, nullptr, &mDisplayPath->mScanoutSampler),
                      "vkCreateSampler(native PICA scanout)");
    }
}

// Undoes CreateNativePicaShaderResources and also releases the objects built on top of it. Vulkan
// requires that submitted work using these objects has finished before they are destroyed.
void GfxRenderingAPIVulkan::DestroyNativePicaShaderResources() {
    // An open render pass has to end first, because the targets it draws into are destroyed below.
    EndNativePicaRenderPass();
    // Before the targets: live shadow textures sample their storage images.
    VulkanPicaTextureCacheCalls::Destroy(
        *mPicaTextures, mTextureTables->mDeferredTextureDestroys,
        [this](TextureRecord& record) { DestroyTexture(record); },
        [this](BufferAllocation& allocation) { DestroyBuffer(allocation); });
    VulkanPicaTargetSteps::DestroyAllNativePicaRenderTargets(*this);
    DestroyNativePicaDisplayImages();
    DestroyLoadPicture();
    // Retired display images are kept in separate slots, so every slot is emptied here and not
    // just the one in current use.
    for (std::uint32_t slot = 0; slot < mPicaTargets->mRetiredNativePicaDisplayImages.size(); ++slot) {
        ReleaseRetiredNativePicaDisplayImages(slot);
    }
    DestroyNativePicaSceneBeforeUiImages();
    VulkanDisplayGraphSteps::DestroyNativePicaScanoutPipelines(mCore->mDevice, *mDisplayPath);
    // Both domains are walked, which covers programs added by the prewarm as well. Vulkan lets a
    // shader module go once pipeline creation with it has finished, so no pipeline has to be
    // destroyed before this. Either handle may be null, so each is tested by itself.
    for (Renderer3ds::NativePicaProgramTable* table : {&mShaderStores->mNativePicaPrograms.canonical, &mShaderStores->mNativePicaPrograms.instrumented}) {
        for (auto& [key, program] : *table) {
            if (program.vertex_module != VK_NULL_HANDLE)
                vkDestroyShaderModule(mCore->mDevice, program.vertex_module, nullptr);
            if (program.fragment_module != VK_NULL_HANDLE) {
                vkDestroyShaderModule(mCore->mDevice, program.fragment_module, nullptr);
            }
        }
        // Clearing drops the destroyed handles, so a second teardown cannot destroy them twice.
        // Pointers to programs in the table are invalid from here on.
        table->clear();
    }

    if (mDisplayPath->mScanoutSampler != VK_NULL_HANDLE)
        vkDestroySampler(mCore->mDevice, mDisplayPath->mScanoutSampler, nullptr);
    // Each pipeline layout goes before the set layout it was made from, the reverse of the order
    // of creation.
    if (mDisplayPath->mScanoutPipelineLayout != VK_NULL_HANDLE)
        vkDestroyPipelineLayout(mCore->mDevice, mDisplayPath->mScanoutPipelineLayout, nullptr);
    if (mDisplayPath->mScanoutDescriptorSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(mCore->mDevice, mDisplayPath->mScanoutDescriptorSetLayout, nullptr);
    }
    if (mPicaPipelines->mNativePicaPipelineLayout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(mCore->mDevice, mPicaPipelines->mNativePicaPipelineLayout, nullptr);
    }
    if (mPicaPipelines->mNativePicaDescriptorSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(mCore->mDevice, mPicaPipelines->mNativePicaDescriptorSetLayout, nullptr);
    }
    // The null checks in creation and in this function depend on these resets. A stale handle
    // would make creation skip its block and leave later calls using a destroyed object.
    mDisplayPath->mScanoutSampler = VK_NULL_HANDLE;
    mDisplayPath->mScanoutPipelineLayout = VK_NULL_HANDLE;
    mDisplayPath->mScanoutDescriptorSetLayout = VK_NULL_HANDLE;
    mPicaPipelines->mNativePicaPipelineLayout = VK_NULL_HANDLE;
    mPicaPipelines->mNativePicaDescriptorSetLayout = VK_NULL_HANDLE;
    // The render passes are released only after the render targets destroyed earlier in this
    // function.
    VulkanPicaTargetSteps::DestroyNativePicaRenderPasses(mCore->mDevice, *mPicaTargets);
}

// Takes one set from the pool in the frame's resources. It is not freed singly here: resetting or
// destroying the pool releases its sets, so a set must not be kept beyond that.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaDescriptorSet() {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = mFrame->Resources().descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &mPicaPipelines->mNativePicaDescriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // The result covers an exhausted pool too, so a frame with many draws needs a pool sized for
    // them. The new set's contents are undefined, and the bindings a shader uses must be written
    // before the draw.
    CheckNativeVk(vkAllocateDescriptorSets(mCore->mDevice, &info, &set), "vkAllocateDescriptorSets(native PICA)");
    return set;
}

}  // namespace Fast
