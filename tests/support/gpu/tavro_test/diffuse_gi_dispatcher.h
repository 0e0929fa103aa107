#pragma once

// A test-only recorder of the diffuse GI pass kernels: the six descriptor-set layouts of the kernel
// set, one pipeline per kernel from the caller's SPIR-V (dispatch order), and dispatches recorded with
// a compute barrier after each. The caller owns every buffer and image it binds.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "tavro_test/vulkan_test_context.h"

namespace tavro_test {

struct DiffuseGiResource {
  VkBuffer buffer = VK_NULL_HANDLE;  // buffers: the buffer, offset and range
  VkDeviceSize offset = 0;
  VkDeviceSize range = VK_WHOLE_SIZE;
  VkImageView view = VK_NULL_HANDLE;  // storage images (general layout)
};

class DiffuseGiTestDispatcher {
 public:
  static constexpr std::uint32_t kKernels = 9;
  static constexpr std::uint32_t kLayouts = 6;

  // Kernels 0 to 3 share layout 0; kernel k of 4 to 8 uses layout k - 3.
  static std::uint32_t KernelLayout(std::uint32_t kernel) { return kernel < 4 ? 0 : kernel - 3; }
  // The descriptor type of every binding of a layout.
  static std::vector<VkDescriptorType> LayoutTypes(std::uint32_t layout);

  // Throws std::runtime_error when a Vulkan object cannot be made.
  DiffuseGiTestDispatcher(VulkanTestContext& context, const std::vector<std::vector<std::uint32_t>>& spirv);
  ~DiffuseGiTestDispatcher();
  DiffuseGiTestDispatcher(const DiffuseGiTestDispatcher&) = delete;
  DiffuseGiTestDispatcher& operator=(const DiffuseGiTestDispatcher&) = delete;

  // Binds a fresh set of the kernel's layout (one resource per binding; dynamic uniform bindings take
  // the offsets in binding order) and dispatches ceil(width / 8) x ceil(height / 8) groups.
  void Record(VkCommandBuffer command_buffer, std::uint32_t kernel, const std::vector<DiffuseGiResource>& resources,
              const std::vector<std::uint32_t>& dynamic_offsets, std::uint32_t width, std::uint32_t height);

 private:
  VulkanTestContext& context_;
  VkDescriptorSetLayout set_layouts_[kLayouts] = {};
  VkPipelineLayout pipeline_layouts_[kLayouts] = {};
  std::vector<VkShaderModule> modules_;
  std::vector<VkPipeline> pipelines_;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

}  // namespace tavro_test
