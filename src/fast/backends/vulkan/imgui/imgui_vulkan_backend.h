#pragma once

// The Dear ImGui renderer back end of the Vulkan backend: draws ImGui's draw data into the caller's
// render pass (subpass 0), keeps the font atlas on the GPU, and registers the caller's images as ImGui
// texture identifiers (an ImTextureID holds a VkDescriptorSet). The back end belongs to the ImGui context
// current at Init; every call acts on the current context's back end and does nothing (or returns null)
// when it has none. Single-threaded, like ImGui itself.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>

struct ImDrawData;

struct ImGui_ImplVulkan_InitInfo {
  std::uint32_t ApiVersion = VK_API_VERSION_1_0;  // the physical device must offer it
  VkInstance Instance = VK_NULL_HANDLE;
  VkPhysicalDevice PhysicalDevice = VK_NULL_HANDLE;
  VkDevice Device = VK_NULL_HANDLE;
  std::uint32_t QueueFamily = 0;
  VkQueue Queue = VK_NULL_HANDLE;  // the font atlas upload is submitted here, and waited for
  // Held around the submit and the wait when set: another thread may use the queue meanwhile.
  std::mutex* QueueMutex = nullptr;
  // The caller's pool (created with VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT), or null for a pool
  // of the back end's own with DescriptorPoolSize sets.
  VkDescriptorPool DescriptorPool = VK_NULL_HANDLE;
  std::uint32_t DescriptorPoolSize = 0;
  VkRenderPass RenderPass = VK_NULL_HANDLE;
  std::uint32_t MinImageCount = 2;
  std::uint32_t ImageCount = 2;  // vertex and index buffer sets, used in turn by successive renders
  VkSampleCountFlagBits MSAASamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineCache PipelineCache = VK_NULL_HANDLE;
};

// Needs a current ImGui context without a renderer back end. False, with nothing left behind, when the
// description is incomplete or a Vulkan object cannot be made.
bool ImGui_ImplVulkan_Init(const ImGui_ImplVulkan_InitInfo* info);
// Releases everything the back end made, the font atlas and the registered textures' sets included. The
// caller makes sure the GPU no longer uses them.
void ImGui_ImplVulkan_Shutdown();
// Makes the font atlas on first use (one upload, waited for on the queue).
void ImGui_ImplVulkan_NewFrame();
// Records the draw data into `command_buffer`, inside the render pass given at Init; `pipeline` null
// uses the back end's own (another must match its layout: set 0 binding 0 one combined image sampler,
// 16 bytes of vertex-stage push constants holding scale and translate). Each call takes the next of the ImageCount buffer sets, which the caller must
// no longer be using on the GPU.
void ImGui_ImplVulkan_RenderDrawData(ImDrawData* draw_data, VkCommandBuffer command_buffer,
                                     VkPipeline pipeline = VK_NULL_HANDLE);

// An ImTextureID for an image the caller keeps (with its sampler and view); null before Init, after
// Shutdown, for null handles, or when the pool is exhausted.
VkDescriptorSet ImGui_ImplVulkan_AddTexture(VkSampler sampler, VkImageView image_view, VkImageLayout image_layout);
// Frees the set of a texture added earlier; anything else (null, unknown, already removed) is ignored.
void ImGui_ImplVulkan_RemoveTexture(VkDescriptorSet descriptor_set);
