#pragma once

// Queues, textures, texture views (descriptors) and fences, and the calls of the core and wrapper
// interfaces that act on them.

#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace nri {

// A texture over an image: one the layer did not allocate (a swap-chain image or a wrapped image of the
// program's), or a committed one whose image and memory the layer owns.
struct Texture {
  Device* device = nullptr;
  VkImage handle = VK_NULL_HANDLE;
  TextureDesc desc;
  VkDeviceMemory memory = VK_NULL_HANDLE;  // set only for committed textures
  std::uint64_t memoryBytes = 0;           // the size of `memory`
};

struct Descriptor {
  Device* device = nullptr;
  VkImageView handle = VK_NULL_HANDLE;
  // What the view covers, for descriptor writes, storage clears and rendering.
  const Texture* texture = nullptr;
  Texture2DViewType viewType = Texture2DViewType::SHADER_RESOURCE_2D;
  VkImageSubresourceRange range{};
  VkFormat format = VK_FORMAT_UNDEFINED;  // of the image view
  // Buffer views (CreateBufferView) name a range of a buffer and have no image view; samplers have neither.
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize bufferOffset = 0;
  VkDeviceSize bufferSize = 0;
  BufferViewType bufferViewType = BufferViewType::CONSTANT;
  VkSampler sampler = VK_NULL_HANDLE;
};

// A binary semaphore of the caller's, not owned.
struct Fence {
  Device* device = nullptr;
  VkSemaphore handle = VK_NULL_HANDLE;
};

// The first memory type of `typeBits` with every `wanted` property; UINT32_MAX when there is none.
std::uint32_t FindMemoryType(VkPhysicalDevice physicalDevice, std::uint32_t typeBits, VkMemoryPropertyFlags wanted);

Result GetQueue(Device* device, QueueType queueType, std::uint32_t queueIndex, Queue*& queue);
VkDevice_T* GetDeviceNativeObject(const Device* device);
const TextureDesc& GetTextureDesc(const Texture* texture);
Result CreateTextureView(const Texture2DViewDesc& viewDesc, Descriptor*& textureView);
VkImage_T* GetTextureNativeObject(const Texture* texture);
VkImageView_T* GetDescriptorNativeObject(const Descriptor* descriptor);
void DestroyDescriptor(Descriptor* descriptor);
Result CreateFenceVK(Device* device, VkSemaphore_T* vkSemaphore, Fence*& fence);
void DestroyFence(Fence* fence);
Result CreateCommittedTexture(Device* device, MemoryLocation memoryLocation, float priority,
                              const TextureDesc& textureDesc, Texture*& texture);
Result CreateTextureVK(Device* device, const TextureVKDesc& textureVKDesc, Texture*& texture);
void DestroyTexture(Texture* texture);

}  // namespace nri
