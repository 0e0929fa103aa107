#pragma once

// Cull mode, front face and the whole depth-stencil state of a graphics pipeline kept as dynamic state:
// captured when the pipeline is made and recorded every time it is bound, so pipelines differing only
// in them can share their library parts.

#include <vulkan/vulkan.h>

#include <array>

namespace corvane_nri {

class DynamicPipelineState {
 public:
  // The dynamic states this covers, in the order pipeline creation appends them.
  static constexpr std::array<VkDynamicState, 11> States{
      VK_DYNAMIC_STATE_CULL_MODE_EXT,
      VK_DYNAMIC_STATE_FRONT_FACE_EXT,
      VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT,
      VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT,
      VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT,
      VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT,
      VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT,
      VK_DYNAMIC_STATE_STENCIL_OP_EXT,
      VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,
      VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
      VK_DYNAMIC_STATE_STENCIL_REFERENCE,
  };

  // Resolves the commands and copies the values (also when a command is missing); true when every
  // command was found.
  bool Capture(VkDevice device, PFN_vkGetDeviceProcAddr getDeviceProcAddr,
               const VkPipelineRasterizationStateCreateInfo& rasterization,
               const VkPipelineDepthStencilStateCreateInfo& depthStencil);
  // The values of one pipeline on the commands `resolved` captured before (one lookup per device, not
  // eleven by name per pipeline); true when `resolved` found every command.
  bool Capture(const DynamicPipelineState& resolved, const VkPipelineRasterizationStateCreateInfo& rasterization,
               const VkPipelineDepthStencilStateCreateInfo& depthStencil);
  // Fifteen commands in a fixed order; nothing when the capture was incomplete.
  void Apply(VkCommandBuffer commandBuffer) const;

  bool Valid() const { return valid_; }
  VkCullModeFlags CullMode() const { return cullMode_; }
  VkFrontFace FrontFace() const { return frontFace_; }
  const VkPipelineDepthStencilStateCreateInfo& DepthStencil() const { return depthStencil_; }

 private:
  void Keep(const VkPipelineRasterizationStateCreateInfo& rasterization,
            const VkPipelineDepthStencilStateCreateInfo& depthStencil);

  bool valid_ = false;
  VkCullModeFlags cullMode_ = VK_CULL_MODE_NONE;
  VkFrontFace frontFace_ = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  VkPipelineDepthStencilStateCreateInfo depthStencil_{};
  PFN_vkCmdSetCullModeEXT setCullMode_ = nullptr;
  PFN_vkCmdSetFrontFaceEXT setFrontFace_ = nullptr;
  PFN_vkCmdSetDepthTestEnableEXT setDepthTestEnable_ = nullptr;
  PFN_vkCmdSetDepthWriteEnableEXT setDepthWriteEnable_ = nullptr;
  PFN_vkCmdSetDepthCompareOpEXT setDepthCompareOp_ = nullptr;
  PFN_vkCmdSetDepthBoundsTestEnableEXT setDepthBoundsTestEnable_ = nullptr;
  PFN_vkCmdSetStencilTestEnableEXT setStencilTestEnable_ = nullptr;
  PFN_vkCmdSetStencilOpEXT setStencilOp_ = nullptr;
  PFN_vkCmdSetStencilCompareMask setStencilCompareMask_ = nullptr;
  PFN_vkCmdSetStencilWriteMask setStencilWriteMask_ = nullptr;
  PFN_vkCmdSetStencilReference setStencilReference_ = nullptr;
};

}  // namespace corvane_nri
