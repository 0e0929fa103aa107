#pragma once

// A graphics pipeline that draws one triangle (three vertices, no vertex input) into an offscreen
// colour target of the test device, with sampled images in set 0 and fragment push constants: for
// full-screen shaders such as the scanout, in tests and benchmarks.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tavro_test/vulkan_test_context.h"

namespace tavro_test {

struct OffscreenDrawImage {
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;  // R8G8B8A8 (UNORM or SRGB), R32 or R32G32B32A32 (SFLOAT or UINT)
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<std::uint8_t> texels;  // rows tightly packed; empty means zero
};

struct OffscreenDrawDesc {
  std::string_view vertex_glsl;
  std::string_view fragment_glsl;
  // Image i is binding i. Combined image samplers, or with separate_samplers sampled images followed by
  // one sampler at binding images.size(). The sampler is nearest and clamps to the edge.
  std::vector<OffscreenDrawImage> images;
  bool separate_samplers = false;
  std::uint32_t push_constant_bytes = 0;  // fragment stage, from offset 0
  VkFormat target_format = VK_FORMAT_R8G8B8A8_UNORM;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

class OffscreenDrawPipeline {
 public:
  // Compiles the texts, uploads the images and builds the pipeline; throws std::runtime_error.
  OffscreenDrawPipeline(VulkanTestContext& context, const OffscreenDrawDesc& desc);
  ~OffscreenDrawPipeline();
  OffscreenDrawPipeline(const OffscreenDrawPipeline&) = delete;
  OffscreenDrawPipeline& operator=(const OffscreenDrawPipeline&) = delete;

  // Clears the target, draws once with `push` (push_constant_bytes long) and waits; returns the GPU
  // time of the render pass in nanoseconds (0 when the queue has no timestamps).
  double Draw(const void* push);

  // The target's texels, rows tightly packed (4 bytes per texel for 8-bit formats).
  std::vector<std::uint8_t> ReadTarget(std::uint32_t bytes_per_texel = 4);

 private:
  VulkanTestContext& context_;
  OffscreenDrawDesc desc_;
  std::vector<VulkanTestImage> images_;
  VulkanTestImage target_{};
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
  VkRenderPass render_pass_ = VK_NULL_HANDLE;
  VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkQueryPool queries_ = VK_NULL_HANDLE;
  double timestamp_period_ = 0.0;
};

}  // namespace tavro_test
