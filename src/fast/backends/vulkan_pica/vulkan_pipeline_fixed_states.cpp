/*
 * Builds the fixed-function half of a Vulkan graphics pipeline description. The builder turns the
 * caller's samples, vertex layout, blend and dynamic states into one record of state structs, and
 * ApplyTo then hooks that record into a pipeline create info. Nothing is deep-copied along the
 * way: the record points at the caller's arrays and the create info points at the record, so both
 * must stay alive until the pipeline is created.
 */
#include "fast/backends/vulkan_pica/vulkan_pipeline_fixed_states.h"

#include <cstdint>

namespace Fast::Renderer3ds {

// Shader stages, layout, render pass and tessellation state are not touched, so the caller fills
// those in itself.
void VulkanPipelineFixedStates::ApplyTo(VkGraphicsPipelineCreateInfo& info) const {
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
}

VulkanPipelineFixedStates BuildVulkanPipelineFixedStates(const VulkanPipelineFixedInputs& inputs) {
    VulkanPipelineFixedStates states;
    states.vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    states.vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(inputs.bindings.size());
    states.vertexInput.pVertexBindingDescriptions = inputs.bindings.data();
    states.vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(inputs.attributes.size());
    states.vertexInput.pVertexAttributeDescriptions = inputs.attributes.data();
    states.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    states.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    states.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are set without viewport or scissor arrays, which Vulkan accepts while both are
    // dynamic states. Inputs that replace the default dynamic states must keep those two or supply
    // the arrays.
    states.viewport.viewportCount = 1;
    states.viewport.scissorCount = 1;
    states.rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    states.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    states.rasterization.cullMode = VK_CULL_MODE_NONE;
    states.rasterization.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // Line width is not among the default dynamic states, so the zero left by value initialisation
    // would be an invalid width.
    states.rasterization.lineWidth = 1.0f;
    states.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    states.multisample.rasterizationSamples = inputs.samples;
    states.depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    states.colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    states.colorBlend.attachmentCount = static_cast<std::uint32_t>(inputs.blend.size());
    states.colorBlend.pAttachments = inputs.blend.data();
    states.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    states.dynamic.dynamicStateCount = static_cast<std::uint32_t>(inputs.dynamicStates.size());
    states.dynamic.pDynamicStates = inputs.dynamicStates.data();
    return states;
}

VkPipelineColorBlendAttachmentState VulkanOpaqueBlendAttachment() {
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    return attachment;
}

// Colour is weighted by source alpha, while alpha uses a factor of one so that coverage is not
// scaled twice. Source alpha 0.5 over a stored 0.5 gives 0.5 + 0.5 * (1 - 0.5) = 0.75.
VkPipelineColorBlendAttachmentState VulkanStraightAlphaBlendAttachment() {
    VkPipelineColorBlendAttachmentState attachment = VulkanOpaqueBlendAttachment();
    attachment.blendEnable = VK_TRUE;
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    return attachment;
}

}  // namespace Fast::Renderer3ds
