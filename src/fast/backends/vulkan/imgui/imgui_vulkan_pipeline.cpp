/*
 * Builds the graphics pipeline that draws ImGui's triangles, with the descriptor set layout and
 * pipeline layout it depends on. CreatePipeline makes the layouts first, then wraps the two
 * embedded SPIR-V blobs in short-lived shader modules and describes ImGui's vertex format. The
 * results are stored in the back end as they are made, so after a failure DestroyPipeline can
 * release the part that exists.
 */
#include "fast/backends/vulkan/imgui/imgui_vulkan_state.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "imgui_frag_spv.h"
#include "imgui_vert_spv.h"

namespace Fast::ImGuiVulkan {
namespace {

// The size is in bytes although the code is an array of 32-bit words. Failure comes back as a null
// handle, which CreatePipeline tests before it uses the module.
VkShaderModule CreateShader(VkDevice device, const std::uint32_t* code, std::size_t bytes) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.codeSize = bytes;
  info.pCode = code;
  VkShaderModule module = VK_NULL_HANDLE;
  if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
  return module;
}

bool CreateLayouts(Backend& backend) {
  const VkDevice device = backend.info.Device;
  const VkDescriptorSetLayoutBinding binding =
      corvane_nri::VulkanSetBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT);
  // The set layout has to exist before the pipeline layout, which refers to it.
  if (corvane_nri::CreateVulkanSetLayout(device, {&binding, 1}, backend.set_layout) != VK_SUCCESS) return false;

  // Scale and translate, two vec2 each.
  VkPushConstantRange push{};
  // SetupRenderState pushes its four floats, 16 bytes, with this same stage and offset; the two
  // places must change together.
  push.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
  push.offset = 0;
  push.size = 4 * sizeof(float);
  VkPipelineLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &backend.set_layout;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push;
  return vkCreatePipelineLayout(device, &layout_info, nullptr, &backend.pipeline_layout) == VK_SUCCESS;
}

}  // namespace

bool CreatePipeline(Backend& backend) {
  if (!CreateLayouts(backend)) return false;
  const VkDevice device = backend.info.Device;
  const VkShaderModule vertex = CreateShader(device, kImGui_vert_spv, sizeof(kImGui_vert_spv));
  const VkShaderModule fragment = CreateShader(device, kImGui_frag_spv, sizeof(kImGui_frag_spv));

  VkVertexInputBindingDescription binding{};
  binding.binding = 0;
  // Stride and offsets come from ImDrawVert itself, so they follow the struct if its layout is
  // customised. With ImGui's default vertex, pos is at 0, uv at 8 and col at 16, in 20 bytes. The
  // colour's four bytes reach the shader as floats from 0 to 1.
  binding.stride = sizeof(ImDrawVert);
  binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
  const std::array<VkVertexInputAttributeDescription, 3> attributes{{
      {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, pos))},
      {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, uv))},
      {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<std::uint32_t>(offsetof(ImDrawVert, col))},
  }};
  // Straight (not premultiplied) alpha: ImGui's vertex colours and atlas are unpremultiplied.
  const VkPipelineColorBlendAttachmentState blend = corvane_nri::VulkanStraightAlphaBlend();
  corvane_nri::VulkanGraphicsPipelineDesc desc;
  desc.vertex = vertex;
  desc.fragment = fragment;
  desc.layout = backend.pipeline_layout;
  // The description points at local variables, which must stay alive until the pipeline has been
  // created below.
  desc.bindings = {&binding, 1};
  desc.attributes = attributes;
  desc.samples = backend.info.MSAASamples;
  desc.blends = {&blend, 1};
  desc.renderPass = backend.info.RenderPass;
  const bool made = vertex != VK_NULL_HANDLE && fragment != VK_NULL_HANDLE &&
                    corvane_nri::CreateVulkanGraphicsPipeline(device, backend.info.PipelineCache, desc,
                                                              backend.pipeline) == VK_SUCCESS;
  // Modules are needed only while the pipeline is being created, so both go here on success and on
  // failure. Either one may be null if its own creation failed.
  if (vertex != VK_NULL_HANDLE) vkDestroyShaderModule(device, vertex, nullptr);
  if (fragment != VK_NULL_HANDLE) vkDestroyShaderModule(device, fragment, nullptr);
  return made;
}

// Each handle is tested and then reset, so this works after a partial CreatePipeline and when
// called twice.
void DestroyPipeline(Backend& backend) {
  const VkDevice device = backend.info.Device;
  if (backend.pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, backend.pipeline, nullptr);
  if (backend.pipeline_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, backend.pipeline_layout, nullptr);
  if (backend.set_layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, backend.set_layout, nullptr);
  backend.pipeline = VK_NULL_HANDLE;
  backend.pipeline_layout = VK_NULL_HANDLE;
  backend.set_layout = VK_NULL_HANDLE;
}

}  // namespace Fast::ImGuiVulkan
