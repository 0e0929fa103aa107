/*
 * Fills Vulkan create infos for graphics and compute pipelines and for descriptor-set layouts, and
 * makes the objects from them. The small state functions supply the defaults of a description; the
 * states object then turns that description into a web of structures that point at each other,
 * which the create call reads while the object is still alive. The create functions share one
 * contract: the output is cleared before the call and again on a result other than VK_SUCCESS, and
 * the result goes back to the caller unreported.
 */
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace corvane_nri {

VkPipelineColorBlendAttachmentState VulkanOpaqueBlend() {
  VkPipelineColorBlendAttachmentState attachment{};
  attachment.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  return attachment;
}

// Colour is source times its alpha plus target times the rest: source 0.8 with alpha 0.25 over
// target 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5. The write mask comes from the opaque state, as a
// zero mask would write nothing.
VkPipelineColorBlendAttachmentState VulkanStraightAlphaBlend() {
  VkPipelineColorBlendAttachmentState attachment = VulkanOpaqueBlend();
  attachment.blendEnable = VK_TRUE;
  attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  attachment.colorBlendOp = VK_BLEND_OP_ADD;
  // The source alpha enters unscaled; a factor of source alpha would square it. Source alpha 0.25
  // over target alpha 0.5 gives 0.25 + 0.5 * 0.75 = 0.625.
  attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  return attachment;
}

VkPipelineRasterizationStateCreateInfo VulkanPassRasterization() {
  VkPipelineRasterizationStateCreateInfo state{};
  state.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  state.polygonMode = VK_POLYGON_MODE_FILL;
  state.cullMode = VK_CULL_MODE_NONE;
  state.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  // Zero initialisation would leave a width of 0; widths other than 1 need the wideLines feature.
  state.lineWidth = 1.0f;
  return state;
}

// Vulkan writes depth only while the depth test is on, so a pass that writes unconditionally needs
// `test` true with VK_COMPARE_OP_ALWAYS.
VkPipelineDepthStencilStateCreateInfo VulkanPassDepth(bool test, bool write, VkCompareOp compare) {
  VkPipelineDepthStencilStateCreateInfo state{};
  state.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  state.depthTestEnable = test ? VK_TRUE : VK_FALSE;
  state.depthWriteEnable = write ? VK_TRUE : VK_FALSE;
  state.depthCompareOp = compare;
  return state;
}

VulkanGraphicsPipelineStates::VulkanGraphicsPipelineStates(const VulkanGraphicsPipelineDesc& desc) {
  for (VkPipelineShaderStageCreateInfo& stage : stages_) {
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.pName = "main";
  }
  stages_[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages_[0].module = desc.vertex;
  stages_[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages_[1].module = desc.fragment;

  vertexInput_.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vertexInput_.vertexBindingDescriptionCount = static_cast<std::uint32_t>(desc.bindings.size());
  vertexInput_.pVertexBindingDescriptions = desc.bindings.data();
  vertexInput_.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.attributes.size());
  vertexInput_.pVertexAttributeDescriptions = desc.attributes.data();
  inputAssembly_.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  inputAssembly_.topology = desc.topology;
  viewport_.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // The counts stay 1 even when the pointers are null: Vulkan ignores the pointers of states that
  // are dynamic, but still needs the counts. A pass that drops either state from `dynamicStates`
  // must give its pointer.
  viewport_.viewportCount = 1;
  viewport_.pViewports = desc.viewport;
  viewport_.scissorCount = 1;
  viewport_.pScissors = desc.scissor;
  rasterization_ = desc.rasterization;
  multisample_.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample_.rasterizationSamples = desc.samples;
  multisample_.alphaToCoverageEnable = desc.alphaToCoverage;
  depthStencil_ = desc.depthStencil;
  opaque_ = VulkanOpaqueBlend();
  colorBlend_.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  colorBlend_.logicOpEnable = desc.logicOpEnable;
  colorBlend_.logicOp = desc.logicOp;
  colorBlend_.attachmentCount = desc.blends.empty() ? 1u : static_cast<std::uint32_t>(desc.blends.size());
  // The fallback is a member and not a local, because the create info still points at it after the
  // constructor returns.
  colorBlend_.pAttachments = desc.blends.empty() ? &opaque_ : desc.blends.data();
  dynamic_.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic_.dynamicStateCount = static_cast<std::uint32_t>(desc.dynamicStates.size());
  dynamic_.pDynamicStates = desc.dynamicStates.data();

  info_.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info_.stageCount = static_cast<std::uint32_t>(stages_.size());
  info_.pStages = stages_.data();
  info_.pVertexInputState = &vertexInput_;
  info_.pInputAssemblyState = &inputAssembly_;
  info_.pViewportState = &viewport_;
  info_.pRasterizationState = &rasterization_;
  info_.pMultisampleState = &multisample_;
  info_.pDepthStencilState = &depthStencil_;
  info_.pColorBlendState = &colorBlend_;
  info_.pDynamicState = desc.dynamicStates.empty() ? nullptr : &dynamic_;
  info_.layout = desc.layout;
  info_.renderPass = desc.renderPass;
  info_.subpass = desc.subpass;
  info_.basePipelineIndex = desc.basePipelineIndex;
  // Without a render pass and without formats Vulkan reads no attachments, as the absent structure says.
  const bool formats = !desc.colorFormats.empty() || desc.depthFormat != VK_FORMAT_UNDEFINED ||
                       desc.stencilFormat != VK_FORMAT_UNDEFINED;
  // A render pass takes precedence: with one set, the formats are ignored and pNext stays null.
  // The formats are chained only for dynamic rendering.
  if (desc.renderPass == VK_NULL_HANDLE && formats) {
    rendering_.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering_.colorAttachmentCount = static_cast<std::uint32_t>(desc.colorFormats.size());
    rendering_.pColorAttachmentFormats = desc.colorFormats.data();
    rendering_.depthAttachmentFormat = desc.depthFormat;
    rendering_.stencilAttachmentFormat = desc.stencilFormat;
    info_.pNext = &rendering_;
  }
}

VkResult CreateVulkanGraphicsPipeline(VkDevice device, VkPipelineCache cache, const VulkanGraphicsPipelineDesc& desc,
                                      VkPipeline& pipeline) {
  // A named local keeps the structures alive through the create call; Vulkan does not hold on to
  // them afterwards, so they may go at return.
  const VulkanGraphicsPipelineStates states(desc);
  pipeline = VK_NULL_HANDLE;
  const VkResult result = vkCreateGraphicsPipelines(device, cache, 1, &states.Info(), nullptr, &pipeline);
  if (result != VK_SUCCESS) pipeline = VK_NULL_HANDLE;
  return result;
}

// Can be returned by value, unlike the graphics states: its only pointer into memory is the
// literal "main", which lives as long as the program.
VkComputePipelineCreateInfo VulkanComputePipelineInfo(VkShaderModule module, VkPipelineLayout layout) {
  VkComputePipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = module;
  info.stage.pName = "main";
  info.layout = layout;
  return info;
}

VkResult CreateVulkanComputePipeline(VkDevice device, VkPipelineCache cache, VkShaderModule module,
                                     VkPipelineLayout layout, VkPipeline& pipeline) {
  const VkComputePipelineCreateInfo info = VulkanComputePipelineInfo(module, layout);
  pipeline = VK_NULL_HANDLE;
  const VkResult result = vkCreateComputePipelines(device, cache, 1, &info, nullptr, &pipeline);
  if (result != VK_SUCCESS) pipeline = VK_NULL_HANDLE;
  return result;
}

VkDescriptorSetLayoutBinding VulkanSetBinding(std::uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages) {
  return {binding, type, 1, stages, nullptr};
}

// The bindings are read only during the call, so a temporary array will do. An empty span gives a
// valid layout without bindings.
VkResult CreateVulkanSetLayout(VkDevice device, std::span<const VkDescriptorSetLayoutBinding> bindings,
                               VkDescriptorSetLayout& layout) {
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  layout = VK_NULL_HANDLE;
  const VkResult result = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout);
  if (result != VK_SUCCESS) layout = VK_NULL_HANDLE;
  return result;
}

}  // namespace corvane_nri
