/*
 * Creates, on demand, the pipelines that draw the final picture to the swap chain, and hands out
 * descriptor sets for them. Pipelines are cached in the display path state by shader switch
 * combination, as pairs: index 0 for the main render pass, index 1 for the overlay pass. Both
 * pipelines of a pair share their shaders and layout and differ in render pass and blending. The
 * cache holds them until DestroyNativePicaScanoutPipelines empties it.
 */
#include <array>
#include <optional>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

void GfxRenderingAPIVulkan::CreateNativePicaScanoutPipeline(Tavro::PicaScanoutProgramSwitches switches) {
    std::array<VkPipeline, 2>& pipelines = mDisplayPath->mNativePicaScanoutPipelines[switches.Index()];
    // A pair with one pipeline missing goes on, and the null checks further down build just the
    // absent one.
    if (pipelines[0] != VK_NULL_HANDLE && pipelines[1] != VK_NULL_HANDLE) return;
    // Checked before a shader module exists, so this throw has nothing to release.
    if (mSwapchainState->mMainRenderPass == VK_NULL_HANDLE || mSwapchainState->mOverlayRenderPass == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA scanout requires swapchain base and overlay render passes");
    }
    const std::vector<std::uint32_t> vertexWords =
        ResolveNativePicaShaderSpirv(Tavro::BuildPicaScanoutVertexShader(), Tavro::PicaAotShaderStage::Vertex, true,
                                     "tavro_native_pica_scanout.vert");
    const VkShaderModule vertex = CreateShaderModuleFromSpirv(vertexWords);
    VkShaderModule fragment = VK_NULL_HANDLE;
    // If building the fragment shader throws, the vertex module would be lost; it is destroyed
    // here and the exception passed on.
    try {
        const std::vector<std::uint32_t> fragmentWords = ResolveNativePicaShaderSpirv(
            Tavro::SpecializePicaScanoutFragmentShader(
                Tavro::BuildPicaScanoutFragmentShader(false, std::nullopt, Tavro::PicaScanoutOrientation::Display),
                switches),
            Tavro::PicaAotShaderStage::Fragment, false, "tavro_native_pica_scanout.frag");
        fragment = CreateShaderModuleFromSpirv(fragmentWords);
    } catch (...) {
        vkDestroyShaderModule(mCore->mDevice, vertex, nullptr);
        throw;
    }

    // Opaque into the base pass; blended over what an earlier presentation left in the overlay pass, as
    // the NRI overlay pipeline does.
    std::array<VkPipelineColorBlendAttachmentState, 1> attachment{corvane_nri::VulkanOpaqueBlend()};
    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = vertex;
    desc.fragment = fragment;
    desc.layout = mDisplayPath->mScanoutPipelineLayout;
    desc.blends = attachment;

    // Starts as success so that an existing base pipeline does not stop the overlay one from being
    // built.
    VkResult result = VK_SUCCESS;
    if (pipelines[0] == VK_NULL_HANDLE) {
        desc.renderPass = mSwapchainState->mMainRenderPass;
        result = corvane_nri::CreateVulkanGraphicsPipeline(mCore->mDevice, mCore->mPipelineCache, desc, pipelines[0]);
    }
    if (result == VK_SUCCESS && pipelines[1] == VK_NULL_HANDLE) {
        attachment[0] = corvane_nri::VulkanStraightAlphaBlend();
        desc.renderPass = mSwapchainState->mOverlayRenderPass;
        result = corvane_nri::CreateVulkanGraphicsPipeline(mCore->mDevice, mCore->mPipelineCache, desc, pipelines[1]);
    }
    // Vulkan lets shader modules go once pipeline creation has returned. They are destroyed before
    // the result is checked, so a failure does not leak them.
    vkDestroyShaderModule(mCore->mDevice, fragment, nullptr);
    vkDestroyShaderModule(mCore->mDevice, vertex, nullptr);
    CheckNativeVk(result, "vkCreateGraphicsPipelines(native PICA scanout)");
}

// The set comes from the pool in the current frame's resources and is not freed here, so its life
// is tied to that pool.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaScanoutDescriptorSet() {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = mFrame->Resources().descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &mDisplayPath->mScanoutDescriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckNativeVk(vkAllocateDescriptorSets(mCore->mDevice, &info, &set),
                  "vkAllocateDescriptorSets(native PICA scanout)");
    return set;
}

// Vulkan requires that the device has finished with these pipelines before this call. Handles are
// nulled afterwards, so a second call does nothing and the create method would build them anew.
void VulkanDisplayGraphSteps::DestroyNativePicaScanoutPipelines(VkDevice device, VulkanDisplayPathState& display) {
    for (std::array<VkPipeline, 2>& pair : display.mNativePicaScanoutPipelines) {
        for (VkPipeline& pipeline : pair) {
            if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
            pipeline = VK_NULL_HANDLE;
        }
    }
}

}  // namespace Fast
