#pragma once

// Making the layer's device over a Vulkan instance, physical device and device the program created, and
// wrapping the program's own Vulkan objects.

#include "fast/nri/nri.h"

#include <cstdint>

namespace nri {

struct QueueFamilyVKDesc {
  std::uint32_t queueNum = 1;
  QueueType queueType = QueueType::GRAPHICS;
  std::uint32_t familyIndex = 0;
};

// The extensions the program enabled on its instance and device; the layer uses only what is listed.
struct VKExtensions {
  const char* const* instanceExtensions = nullptr;
  std::uint32_t instanceExtensionNum = 0;
  const char* const* deviceExtensions = nullptr;
  std::uint32_t deviceExtensionNum = 0;
};

struct DeviceCreationVKDesc {
  CallbackInterface callbackInterface;
  VKExtensions vkExtensions;
  VkInstance_T* vkInstance = nullptr;
  VkPhysicalDevice_T* vkPhysicalDevice = nullptr;
  VkDevice_T* vkDevice = nullptr;
  const QueueFamilyVKDesc* queueFamilies = nullptr;
  std::uint32_t queueFamilyNum = 0;
  // The Vulkan 1.x version the device was created for; the physical device must offer it.
  std::uint8_t minorVersion = 2;
  // The VkPhysicalDeviceFeatures2 chain the device was created with, or null. The layer uses only what
  // the program enabled: with a chain, a feature counts when the chain switches it on; without one, an
  // extension in the list counts as enabled with its feature.
  const void* vkEnabledFeatures = nullptr;
};

Result nriCreateDeviceFromVKDevice(const DeviceCreationVKDesc& deviceDesc, Device*& device);

// A Vulkan image the caller created and keeps; the description must match how it was created.
struct TextureVKDesc {
  VkImage_T* vkImage = nullptr;
  std::uint32_t vkFormat = 0;           // VkFormat
  std::uint32_t vkImageType = 1;        // VkImageType, 2D
  std::uint32_t vkImageUsageFlags = 0;  // VkImageUsageFlags
  Dim_t width = 0;
  Dim_t height = 0;
  Dim_t depth = 1;
  Mip_t mipNum = 1;
  Dim_t layerNum = 1;
  Sample_t sampleNum = 1;
};

struct BufferVKDesc {
  VkBuffer_T* vkBuffer = nullptr;
  std::uint64_t size = 0;
  std::uint32_t structureStride = 0;
  void* mappedMemory = nullptr;        // the caller's mapping, or null
  std::uint64_t vkDeviceMemory = 0;    // VkDeviceMemory, 0 when unknown
  std::uint64_t deviceAddress = 0;
};

struct CommandBufferVKDesc {
  VkCommandBuffer_T* vkCommandBuffer = nullptr;  // a primary command buffer in the recording state
  QueueType queueType = QueueType::GRAPHICS;
};

struct PipelineVKDesc {
  VkPipeline_T* vkPipeline = nullptr;
  std::uint32_t vkBindPoint = 0;  // VkPipelineBindPoint, graphics
};

struct WrapperVKInterface {
  // Wraps a binary semaphore the caller created and keeps; acquisition signals it, presentation waits on it.
  Result (*CreateFenceVK)(Device* device, VkSemaphore_T* vkSemaphore, Fence*& fence);
  Result (*CreateTextureVK)(Device* device, const TextureVKDesc& textureVKDesc, Texture*& texture);
  Result (*CreateBufferVK)(Device* device, const BufferVKDesc& bufferVKDesc, Buffer*& buffer);
  Result (*CreateCommandBufferVK)(Device* device, const CommandBufferVKDesc& commandBufferVKDesc,
                                  CommandBuffer*& commandBuffer);
  Result (*CreatePipelineVK)(Device* device, const PipelineVKDesc& pipelineVKDesc, Pipeline*& pipeline);
  VkPhysicalDevice_T* (*GetPhysicalDeviceVK)(const Device* device);
};

}  // namespace nri
