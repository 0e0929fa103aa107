#pragma once

// Pipelines and descriptor-set layouts of the passes that record on Vulkan directly. A description holds
// what every such pass shares (vertex and fragment from "main", triangle lists, one dynamic viewport and
// scissor, filled polygons without culling, one sample, depth and stencil off, one opaque colour target);
// a pass changes only the members it needs otherwise.

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <span>

namespace corvane_nri {

inline constexpr std::array<VkDynamicState, 2> kVulkanViewportScissorStates{VK_DYNAMIC_STATE_VIEWPORT,
                                                                           VK_DYNAMIC_STATE_SCISSOR};

// All four channels written, blending off.
VkPipelineColorBlendAttachmentState VulkanOpaqueBlend();
// Straight (not premultiplied) alpha over what the target holds; alpha accumulates coverage.
VkPipelineColorBlendAttachmentState VulkanStraightAlphaBlend();
// Filled polygons, no culling, counter-clockwise front faces, lines one pixel wide.
VkPipelineRasterizationStateCreateInfo VulkanPassRasterization();
// Depth as asked, stencil and depth bounds off.
VkPipelineDepthStencilStateCreateInfo VulkanPassDepth(bool test, bool write, VkCompareOp compare);

struct VulkanGraphicsPipelineDesc {
  VkShaderModule vertex = VK_NULL_HANDLE;
  VkShaderModule fragment = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::span<const VkVertexInputBindingDescription> bindings{};
  std::span<const VkVertexInputAttributeDescription> attributes{};
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // A fixed viewport and scissor, for a pass that leaves them out of `dynamicStates`.
  const VkViewport* viewport = nullptr;
  const VkRect2D* scissor = nullptr;
  VkPipelineRasterizationStateCreateInfo rasterization = VulkanPassRasterization();
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  VkBool32 alphaToCoverage = VK_FALSE;
  VkPipelineDepthStencilStateCreateInfo depthStencil = VulkanPassDepth(false, false, VK_COMPARE_OP_NEVER);
  // One state per colour target; empty means the one opaque target.
  std::span<const VkPipelineColorBlendAttachmentState> blends{};
  VkBool32 logicOpEnable = VK_FALSE;
  VkLogicOp logicOp = VK_LOGIC_OP_CLEAR;
  // Empty: no dynamic state at all.
  std::span<const VkDynamicState> dynamicStates = kVulkanViewportScissorStates;
  // A render pass; without one the pipeline renders dynamically onto the formats below.
  VkRenderPass renderPass = VK_NULL_HANDLE;
  std::uint32_t subpass = 0;
  std::span<const VkFormat> colorFormats{};
  VkFormat depthFormat = VK_FORMAT_UNDEFINED;
  VkFormat stencilFormat = VK_FORMAT_UNDEFINED;
  // Read only with VK_PIPELINE_CREATE_DERIVATIVE_BIT; some passes name no base with -1.
  std::int32_t basePipelineIndex = 0;
};

// Every structure of one graphics pipeline's create info, filled from a description whose spans and
// pointers must outlive it. The create info points into the object, so it is neither copied nor moved.
class VulkanGraphicsPipelineStates {
 public:
  explicit VulkanGraphicsPipelineStates(const VulkanGraphicsPipelineDesc& desc);
  VulkanGraphicsPipelineStates(const VulkanGraphicsPipelineStates&) = delete;
  VulkanGraphicsPipelineStates& operator=(const VulkanGraphicsPipelineStates&) = delete;

  const VkGraphicsPipelineCreateInfo& Info() const { return info_; }

 private:
  std::array<VkPipelineShaderStageCreateInfo, 2> stages_{};
  VkPipelineVertexInputStateCreateInfo vertexInput_{};
  VkPipelineInputAssemblyStateCreateInfo inputAssembly_{};
  VkPipelineViewportStateCreateInfo viewport_{};
  VkPipelineRasterizationStateCreateInfo rasterization_{};
  VkPipelineMultisampleStateCreateInfo multisample_{};
  VkPipelineDepthStencilStateCreateInfo depthStencil_{};
  VkPipelineColorBlendAttachmentState opaque_{};
  VkPipelineColorBlendStateCreateInfo colorBlend_{};
  VkPipelineDynamicStateCreateInfo dynamic_{};
  VkPipelineRenderingCreateInfo rendering_{};
  VkGraphicsPipelineCreateInfo info_{};
};

// On failure `pipeline` is VK_NULL_HANDLE.
VkResult CreateVulkanGraphicsPipeline(VkDevice device, VkPipelineCache cache, const VulkanGraphicsPipelineDesc& desc,
                                      VkPipeline& pipeline);

// A compute pipeline of the module's "main".
VkComputePipelineCreateInfo VulkanComputePipelineInfo(VkShaderModule module, VkPipelineLayout layout);
// On failure `pipeline` is VK_NULL_HANDLE.
VkResult CreateVulkanComputePipeline(VkDevice device, VkPipelineCache cache, VkShaderModule module,
                                     VkPipelineLayout layout, VkPipeline& pipeline);

// One descriptor of `type` at `binding`, no immutable samplers.
VkDescriptorSetLayoutBinding VulkanSetBinding(std::uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages);
// On failure `layout` is VK_NULL_HANDLE.
VkResult CreateVulkanSetLayout(VkDevice device, std::span<const VkDescriptorSetLayoutBinding> bindings,
                               VkDescriptorSetLayout& layout);

}  // namespace corvane_nri
