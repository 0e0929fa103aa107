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
};

Result nriCreateDeviceFromVKDevice(const DeviceCreationVKDesc& deviceDesc, Device*& device);

struct WrapperVKInterface {
  // Wraps a binary semaphore the caller created and keeps; acquisition signals it, presentation waits on it.
  Result (*CreateFenceVK)(Device* device, VkSemaphore_T* vkSemaphore, Fence*& fence);
};

}  // namespace nri
