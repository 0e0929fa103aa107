#pragma once

// The back end's state, kept in the ImGui context it was initialised for (io.BackendRendererUserData),
// and the helpers its parts share.

#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Fast::ImGuiVulkan {

struct HostBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  void* mapped = nullptr;
};

// One vertex and one index buffer, grown as the draw data needs.
struct FrameBuffers {
  HostBuffer vertices;
  HostBuffer indices;
};

struct FontTexture {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

struct Backend {
  ImGui_ImplVulkan_InitInfo info;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkDescriptorPool pool = VK_NULL_HANDLE;
  bool owns_pool = false;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkSampler font_sampler = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  FontTexture font;
  std::vector<FrameBuffers> frames;
  std::uint32_t next_frame = 0;
  std::unordered_set<VkDescriptorSet> textures;  // sets made by AddTexture and not yet removed
};

// The back end of the current ImGui context; null when there is none.
Backend* CurrentBackend();

// A memory type with all of `properties` among `type_bits`; false when there is none.
bool FindMemoryType(const Backend& backend, std::uint32_t type_bits, VkMemoryPropertyFlags properties,
                    std::uint32_t& index);
// A host-visible buffer, mapped for its life.
bool CreateHostBuffer(const Backend& backend, VkDeviceSize size, VkBufferUsageFlags usage, HostBuffer& out);
void DestroyHostBuffer(const Backend& backend, HostBuffer& buffer);
// Makes host writes to the whole buffer visible to the device (a no-op for coherent memory).
void FlushHostBuffer(const Backend& backend, const HostBuffer& buffer);

// One combined image sampler from the back end's pool; null when the pool is exhausted.
VkDescriptorSet AllocateImageSet(const Backend& backend, VkSampler sampler, VkImageView view, VkImageLayout layout);

// The set layout, pipeline layout and pipeline; false leaves whatever was made for DestroyPipeline.
bool CreatePipeline(Backend& backend);
void DestroyPipeline(Backend& backend);

// The font atlas image, uploaded through a one-time command buffer and a queue wait, and its set, which
// becomes the atlas's texture identifier.
bool CreateFontTexture(Backend& backend);
void DestroyFontTexture(Backend& backend);

}  // namespace Fast::ImGuiVulkan
