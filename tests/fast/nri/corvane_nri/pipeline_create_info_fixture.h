/*
 * Keeps one valid set of pipeline values that tests edit directly through the public members. The
 * constructor fills the values once, and Info() then connects the structures and recomputes the
 * sizes that depend on vectors, because an edit may have moved or resized their storage.
 * Programs() hands out the shader bytes in the same order as the stages, but it only returns what
 * the last Info() call stored, so Info() has to run first.
 */
#pragma once

// A complete graphics pipeline create-info for dynamic rendering whose every structure lives in the
// fixture, so a test can change one value and hand it to the library cache.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/nri/corvane_nri/graphics_pipeline_libraries.h"

namespace corvane_nri_test {

struct PipelineCreateInfoFixture {
  PipelineCreateInfoFixture() {
    // Each program is just the five-word SPIR-V header with no instructions behind it. The two
    // differ only in the fourth word, 2 against 3, which is enough to make their contents
    // distinct.
    vertexWords = {0x07230203u, 0x00010000u, 1u, 2u, 0u};
    fragmentWords = {0x07230203u, 0x00010000u, 1u, 3u, 0u};
    // The module handles stay null from the zero initialisation. The shader code travels
    // separately, through Programs().
    for (VkPipelineShaderStageCreateInfo& stage : stages) stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].pName = "main";
    // The stride of 16 bytes matches the single attribute: four 32-bit floats starting at offset
    // 0.
    binding = {0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
    attribute = {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 1;
    vertexInput.pVertexAttributeDescriptions = &attribute;
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are set without viewport or scissor arrays, which is valid only while both are in
    // dynamicStates. A test that removes either one must supply the matching pointer.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = VK_CULL_MODE_BACK_BIT;
    rasterization.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rasterization.lineWidth = 1.0f;
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = VK_TRUE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
    depthStencil.maxDepthBounds = 1.0f;
    // All four channels are written. Blending itself stays off, because blendEnable keeps its zero
    // value.
    blendAttachment.colorWriteMask = 0xF;
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.attachmentCount = 1;
    colorBlend.pAttachments = &blendAttachment;
    dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    // This count is fixed and belongs to the single colorFormat member; Info() does not recompute
    // it. The stencil format stays undefined, so only depth is declared.
    rendering.colorAttachmentCount = 1;
    rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    // No base pipeline is named by index, and the base handle stays null. The render pass also
    // stays null, as dynamic rendering requires.
    info.basePipelineIndex = -1;
  }
  // The structures hold addresses of their sibling members, such as the one from vertexInput to
  // binding. A copy would keep pointing into the source object and dangle once that is gone.
  PipelineCreateInfoFixture(const PipelineCreateInfoFixture&) = delete;
  PipelineCreateInfoFixture& operator=(const PipelineCreateInfoFixture&) = delete;

  // Re-points every member after a change; call before each use.
  const VkGraphicsPipelineCreateInfo& Info() {
    // The count follows the vector, so a test can add or remove dynamic states without touching
    // this structure.
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();
    rendering.pColorAttachmentFormats = &colorFormat;
    // Sizes are in bytes: the five default words give 20. Resizing either word vector after this
    // call can leave the stored pointer stale.
    programs[0] = {vertexWords.data(), vertexWords.size() * 4};
    programs[1] = {fragmentWords.data(), fragmentWords.size() * 4};
    info.pNext = &rendering;
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    return info;
  }
  // Entry 0 is the vertex program and entry 1 the fragment program. Before the first Info() call
  // both entries are still value-initialised.
  const corvane_nri::ProgramBytes* Programs() const { return programs.data(); }

  std::vector<std::uint32_t> vertexWords;
  std::vector<std::uint32_t> fragmentWords;
  std::array<corvane_nri::ProgramBytes, 2> programs{};
  std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
  VkVertexInputBindingDescription binding{};
  VkVertexInputAttributeDescription attribute{};
  VkPipelineVertexInputStateCreateInfo vertexInput{};
  VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
  VkPipelineViewportStateCreateInfo viewport{};
  VkPipelineRasterizationStateCreateInfo rasterization{};
  VkPipelineMultisampleStateCreateInfo multisample{};
  VkPipelineDepthStencilStateCreateInfo depthStencil{};
  VkPipelineColorBlendAttachmentState blendAttachment{};
  VkPipelineColorBlendStateCreateInfo colorBlend{};
  std::vector<VkDynamicState> dynamicStates;
  VkPipelineDynamicStateCreateInfo dynamic{};
  VkFormat colorFormat = VK_FORMAT_UNDEFINED;
  VkPipelineRenderingCreateInfo rendering{};
  VkGraphicsPipelineCreateInfo info{};
};

}  // namespace corvane_nri_test
