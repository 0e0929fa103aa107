#pragma once

// The fixed state the render-pass test pipelines share: triangle lists, one viewport and scissor over
// the whole target, filled polygons without culling, one sample, and one colour attachment written
// whole without blending or depth; and the render pass they draw in, begun with a cleared target.

#include <cstdint>

#include <vulkan/vulkan.h>

namespace tavro_test {

// `stages` holds the vertex and the fragment stage; the pipeline draws in subpass 0 of `render_pass`.
// `viewport`, when given, replaces the top-left one over the whole target.
VkResult CreatePlainGraphicsPipeline(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[2],
                                     const VkPipelineVertexInputStateCreateInfo& vertex_input,
                                     VkPipelineLayout layout, VkRenderPass render_pass, std::uint32_t width,
                                     std::uint32_t height, VkPipeline* pipeline,
                                     const VkViewport* viewport = nullptr);

// Begins `render_pass` on `framebuffer` over the whole target, its colour attachment cleared to zero.
void BeginPlainRenderPass(VkCommandBuffer cb, VkRenderPass render_pass, VkFramebuffer framebuffer,
                          std::uint32_t width, std::uint32_t height);

}  // namespace tavro_test
