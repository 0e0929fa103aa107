#pragma once

// Runs a compute shader, or a fragment shader over an offscreen target, on a VulkanTestContext and
// reads the results back.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tavro_test/vulkan_test_context.h"

namespace tavro_test {

// One binding of descriptor set 0, a buffer or a combined image sampler; binding i is the i-th entry
// of the list handed to a run.
struct GpuBufferBinding {
  enum class Kind { Uniform, Storage, CombinedImageSampler };
  Kind kind = Kind::Storage;
  // A buffer's initial contents (a storage buffer's are replaced by the result); an image's texels,
  // row by row, tightly packed.
  std::vector<std::uint8_t> bytes;
  // Images only: one level of width x height texels of `format` (R8G8B8A8_UNORM, R32_UINT or
  // R32G32B32A32_SFLOAT), read through a nearest, clamp-to-edge sampler.
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// One colour attachment of RunFragmentTargets (attachment i receives fragment output location i): its
// format (R8G8B8A8_UNORM, R16G16B16A16_UNORM, R16G16B16A16_SFLOAT, R32G32B32A32_UINT or
// R32G32B32A32_SFLOAT), the value it is cleared to (integer channels for the UINT format) and the
// channels the draw writes. A channel outside the mask keeps its clear value, as a pipeline's guide
// attachment does when the program does not write that guide. Masks that differ between attachments
// need the device's independent blending, which the test context switches on where it exists.
struct GpuColorTarget {
  VkFormat format = VK_FORMAT_R32G32B32A32_SFLOAT;
  VkClearColorValue clear{};
  VkColorComponentFlags write_mask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
};

// The vertex stage of RunFragment: one triangle covering the target, passing the position in the unit
// square (0,0 top left) to location 0 as "vec2".
inline constexpr std::string_view kFullTargetVertexGlsl = R"(#version 450
layout(location = 0) out vec2 tavro_position;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    tavro_position = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A run's texel bytes as floats, bit for bit (integer targets keep their integer bits).
std::vector<float> TexelFloats(const std::vector<std::uint8_t>& bytes);

class GpuShaderRunner {
 public:
  // With `keep_pipelines`, a graphics pipeline stays for later draws of the same two texts, binding kinds,
  // push constant size and targets: the software device spends far longer building a large program than
  // drawing a few pixels with it. Such a runner must go before its context.
  explicit GpuShaderRunner(VulkanTestContext& context, bool keep_pipelines = false);
  ~GpuShaderRunner();
  GpuShaderRunner(const GpuShaderRunner&) = delete;
  GpuShaderRunner& operator=(const GpuShaderRunner&) = delete;

  // Dispatches `groups_x` x `groups_y` work groups of the compute shader.
  void RunCompute(std::string_view compute_glsl, std::vector<GpuBufferBinding>& bindings, std::uint32_t groups_x,
                  std::uint32_t groups_y = 1);

  // Draws `vertex_glsl` (three vertices, no vertex input) with `fragment_glsl` into `targets`
  // RGBA32F colour targets (locations 0 to targets - 1) of width x height, cleared to zero, and returns
  // each target's pixels as RGBA floats, row by row.
  std::vector<std::vector<float>> RunFragment(std::string_view fragment_glsl, std::vector<GpuBufferBinding>& bindings,
                                              std::uint32_t width, std::uint32_t height, std::uint32_t targets = 1,
                                              std::string_view vertex_glsl = kFullTargetVertexGlsl);

  // Draws as RunFragment into one attachment per entry of `targets` and returns each attachment's
  // texels as bytes, row by row, tightly packed (nothing for a target of format UNDEFINED, which has
  // no attachment and needs a context with independent blending). `push_constants` are seen by both
  // stages from offset 0. Throws when the device has fewer colour attachments.
  std::vector<std::vector<std::uint8_t>> RunFragmentTargets(std::string_view fragment_glsl,
                                                            std::vector<GpuBufferBinding>& bindings,
                                                            std::uint32_t width, std::uint32_t height,
                                                            const std::vector<GpuColorTarget>& targets,
                                                            std::string_view vertex_glsl = kFullTargetVertexGlsl,
                                                            const std::vector<std::uint8_t>& push_constants = {});

 private:
  struct KeptPipeline;
  VulkanTestContext& context_;
  bool keep_pipelines_ = false;
  std::vector<std::unique_ptr<KeptPipeline>> kept_;
};

}  // namespace tavro_test
