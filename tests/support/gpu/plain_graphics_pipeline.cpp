/*
 * Supplies the fixed-function half of a simple colour-only draw: a pipeline for filled triangles
 * with one sample and one unblended colour attachment, and the start of a render pass over the
 * same kind of target. Callers bring the shaders, vertex input, layout and render pass, and own
 * the pipeline they get back. Viewport and scissor are baked into the pipeline, so a target of
 * another size needs a new one.
 */
#include "tavro_test/plain_graphics_pipeline.h"

namespace tavro_test {

// Hands back the raw VkResult instead of throwing, which lets a caller release its shader modules
// before it reacts to a failure.
VkResult CreatePlainGraphicsPipeline(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[2],
                                     const VkPipelineVertexInputStateCreateInfo& vertex_input,
                                     VkPipelineLayout layout, VkRenderPass render_pass, std::uint32_t width,
                                     std::uint32_t height, VkPipeline* pipeline, const VkViewport* viewport) {
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  const VkViewport whole{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
  const VkRect2D scissor{{0, 0}, {width, height}};
  VkPipelineViewportStateCreateInfo viewport_state{};
  viewport_state.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  viewport_state.viewportCount = 1;
  // A caller's viewport replaces only the coordinate mapping; the scissor still spans the full
  // width x height.
  viewport_state.pViewports = viewport != nullptr ? viewport : &whole;
  viewport_state.scissorCount = 1;
  viewport_state.pScissors = &scissor;
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Without culling, a triangle is drawn whichever way its vertices wind.
  raster.cullMode = VK_CULL_MODE_NONE;
  // The width is static state, and the zero left by initialisation would not be a valid value
  // without the wide lines feature.
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineColorBlendAttachmentState blend_attachment{};
  // A zeroed mask would write no channel at all, so all four are named. Blending stays disabled,
  // so fragment output replaces the stored value.
  blend_attachment.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  // This count must equal the number of colour attachments in the render pass's subpass, so
  // render_pass has to have exactly one.
  blend.attachmentCount = 1;
  blend.pAttachments = &blend_attachment;
  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport_state;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blend;
  info.layout = layout;
  info.renderPass = render_pass;
  return vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, pipeline);
}

void BeginPlainRenderPass(VkCommandBuffer cb, VkRenderPass render_pass, VkFramebuffer framebuffer,
                          std::uint32_t width, std::uint32_t height) {
  // The zero clear value belongs to attachment 0 and takes effect only if the render pass loads
  // that attachment by clearing.
  const VkClearValue clear{};
  VkRenderPassBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass = render_pass;
  begin.framebuffer = framebuffer;
  begin.renderArea = {{0, 0}, {width, height}};
  begin.clearValueCount = 1;
  begin.pClearValues = &clear;
  vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

}  // namespace tavro_test
