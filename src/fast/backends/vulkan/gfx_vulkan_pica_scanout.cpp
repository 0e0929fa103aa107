/*
 * Builds, hands out descriptor sets for, and destroys the two pipelines that draw a PICA picture
 * into the swap-chain image. Both share one shader pair and one layout: entry 0 overwrites in the
 * main render pass and entry 1 blends in the overlay render pass. The render passes, the layouts
 * and the frame slot's descriptor pool must exist before they are used here. Vulkan failures leave
 * as exceptions through CheckNativeVk.
 */
#include <array>
#include <optional>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"

namespace Fast {

// May be called again at any time: it builds only the entries that are null. If the second
// creation fails, the first pipeline stays in the array and the next call makes just the missing
// one.
void GfxRenderingAPIVulkan::CreateNativePicaScanoutPipeline() {
    std::array<VkPipeline, 2>& pipelines = mNativePicaScanoutPipelines;
    if (pipelines[0] != VK_NULL_HANDLE && pipelines[1] != VK_NULL_HANDLE) return;
    // A pipeline is created against a render pass, so both must be there even when only one entry
    // is missing.
    if (mMainRenderPass == VK_NULL_HANDLE || mOverlayRenderPass == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA scanout requires swapchain base and overlay render passes");
    }
    const std::vector<std::uint32_t> vertexWords =
        ResolveNativePicaShaderSpirv(Tavro::BuildPicaScanoutVertexShader(), Tavro::PicaAotShaderStage::Vertex, true,
                                     "tavro_native_pica_scanout.vert");
    const VkShaderModule vertex = CreateShaderModuleFromSpirv(vertexWords);
    VkShaderModule fragment = VK_NULL_HANDLE;
    // The vertex module already exists, so a failure while resolving or creating the fragment
    // shader has to release it before the exception goes on.
    try {
        const std::vector<std::uint32_t> fragmentWords = ResolveNativePicaShaderSpirv(
            Tavro::BuildPicaScanoutFragmentShader(false, std::nullopt, Tavro::PicaScanoutOrientation::Display),
            Tavro::PicaAotShaderStage::Fragment, false, "tavro_native_pica_scanout.frag");
        fragment = CreateShaderModuleFromSpirv(fragmentWords);
    } catch (...) {
        vkDestroyShaderModule(mDevice, vertex, nullptr);
        throw;
    }

    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    // No bindings or attributes: a draw needs no vertex buffer, and the vertex shader has to make
    // its own positions.
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given. The rectangles are dynamic state, so they must be set on the
    // command buffer before a draw.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With culling off, the winding of the triangles does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Left at zero, which switches off the depth and stencil tests and depth writes.
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Blending starts off, so the first pipeline replaces what the image held.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    // Kept as a pointer: changing the attachment further down also changes what the second
    // creation reads, without filling the structure again.
    blend.pAttachments = &attachment;
    const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = mScanoutPipelineLayout;
    info.subpass = 0;

    // Kept instead of checked at once, so that the shader modules are released on failure too.
    VkResult result = VK_SUCCESS;
    if (pipelines[0] == VK_NULL_HANDLE) {
        info.renderPass = mMainRenderPass;
        result = vkCreateGraphicsPipelines(mDevice, mPipelineCache, 1, &info, nullptr, &pipelines[0]);
    }
    if (result == VK_SUCCESS && pipelines[1] == VK_NULL_HANDLE) {
        // Blended over what an earlier presentation left, as the NRI overlay pipeline does.
        attachment.blendEnable = VK_TRUE;
        // A source of 0.4 with alpha 0.25 over 0.8 gives 0.4 x 0.25 + 0.8 x 0.75 = 0.7. Alpha uses
        // ONE for the source: 0.25 over an opaque 1.0 gives 0.25 + 0.75 = 1.0, so an opaque image
        // stays opaque.
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        info.renderPass = mOverlayRenderPass;
        result = vkCreateGraphicsPipelines(mDevice, mPipelineCache, 1, &info, nullptr, &pipelines[1]);
    }
    // Pipelines do not need their modules once created. Both are destroyed before the check, which
    // may throw.
    vkDestroyShaderModule(mDevice, fragment, nullptr);
    vkDestroyShaderModule(mDevice, vertex, nullptr);
    CheckNativeVk(result, "vkCreateGraphicsPipelines(native PICA scanout)");
}

// The set comes from the pool of the current frame slot and is not freed singly here, so it lasts
// no longer than that pool's contents. It must be written before use. An exhausted pool throws.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaScanoutDescriptorSet() {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = mFrameResources[mFrameSlot].descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &mScanoutDescriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckNativeVk(vkAllocateDescriptorSets(mDevice, &info, &set), "vkAllocateDescriptorSets(native PICA scanout)");
    return set;
}

// Nulling the entries lets CreateNativePicaScanoutPipeline build them again, for instance against
// new render passes. No pending command buffer may still use them.
void GfxRenderingAPIVulkan::DestroyNativePicaScanoutPipelines() {
    for (VkPipeline& pipeline : mNativePicaScanoutPipelines) {
        if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(mDevice, pipeline, nullptr);
        pipeline = VK_NULL_HANDLE;
    }
}

}  // namespace Fast
