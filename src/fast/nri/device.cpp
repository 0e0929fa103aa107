#include "fast/nri/device.h"

#include "fast/nri/commands.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/draws.h"
#include "fast/nri/nri_swap_chain.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "fast/nri/pipelines.h"
#include "fast/nri/resources.h"
#include "fast/nri/swap_chain.h"
#include "fast/nri/transfers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace nri {

static_assert(std::is_same_v<VkInstance, VkInstance_T*> && std::is_same_v<VkPhysicalDevice, VkPhysicalDevice_T*> &&
                  std::is_same_v<VkDevice, VkDevice_T*> && std::is_same_v<VkSemaphore, VkSemaphore_T*> &&
                  std::is_same_v<VkImage, VkImage_T*> && std::is_same_v<VkImageView, VkImageView_T*>,
              "the handle declarations of nri.h must match the Vulkan headers");

void ReportMessage(const CallbackInterface& callbacks, Message type, std::string_view text, SourceLocation where) {
  if (callbacks.MessageCallback == nullptr) return;
  std::string_view file = where.file;
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  const std::string file_text(file);
  const std::string message(text);
  callbacks.MessageCallback(type, file_text.c_str(), where.line, message.c_str(), callbacks.userArg);
}

bool Device::HasInstanceExtension(std::string_view name) const {
  return std::find(instanceExtensions.begin(), instanceExtensions.end(), name) != instanceExtensions.end();
}

bool Device::HasDeviceExtension(std::string_view name) const {
  return std::find(deviceExtensions.begin(), deviceExtensions.end(), name) != deviceExtensions.end();
}

namespace {

bool CopyExtensionNames(const char* const* names, std::uint32_t count, std::vector<std::string>& out) {
  if (count != 0 && names == nullptr) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr) return false;
    out.emplace_back(names[i]);
  }
  return true;
}

bool FamilyOffers(const VkQueueFamilyProperties& family, QueueType type) {
  switch (type) {
    case QueueType::GRAPHICS:
      return (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    case QueueType::COMPUTE:
      return (family.queueFlags & VK_QUEUE_COMPUTE_BIT) != 0;
    case QueueType::COPY:
      // Graphics and compute families always support transfers as well.
      return (family.queueFlags & (VK_QUEUE_TRANSFER_BIT | VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) != 0;
  }
  return false;
}

// Checks the queue families against the physical device and fetches their queues.
bool AddQueues(const DeviceCreationVKDesc& desc, Device& device, std::string& error) {
  std::uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device.physicalDevice, &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(device.physicalDevice, &family_count, families.data());

  for (std::uint32_t i = 0; i < desc.queueFamilyNum; ++i) {
    const QueueFamilyVKDesc& family = desc.queueFamilies[i];
    if (family.queueType > QueueType::COPY) {
      error = fmt::format("queue family {} has an unknown queue type", i);
      return false;
    }
    for (std::uint32_t j = 0; j < i; ++j) {
      if (desc.queueFamilies[j].queueType == family.queueType) {
        error = fmt::format("queue family {} repeats the queue type of family {}", i, j);
        return false;
      }
    }
    if (family.familyIndex >= family_count || !FamilyOffers(families[family.familyIndex], family.queueType)) {
      error = fmt::format("queue family index {} does not offer the queue type asked for", family.familyIndex);
      return false;
    }
    if (family.queueNum == 0 || family.queueNum > families[family.familyIndex].queueCount) {
      error = fmt::format("queue family index {} cannot have {} queues", family.familyIndex, family.queueNum);
      return false;
    }
    for (std::uint32_t q = 0; q < family.queueNum; ++q) {
      auto queue = std::make_unique<Queue>();
      queue->device = &device;
      queue->type = family.queueType;
      queue->index = q;
      queue->familyIndex = family.familyIndex;
      vkGetDeviceQueue(device.handle, family.familyIndex, q, &queue->handle);
      device.queues.push_back(std::move(queue));
    }
  }
  return true;
}

template <typename Table>
bool FillTable(std::size_t size, void* out, const Table& table) {
  if (size != sizeof(Table)) return false;
  std::memcpy(out, &table, sizeof(Table));
  return true;
}

}  // namespace

Result nriCreateDeviceFromVKDevice(const DeviceCreationVKDesc& desc, Device*& device) {
  device = nullptr;
  auto fail = [&](Result result, std::string_view text,
                  SourceLocation where = SourceLocation::Current()) {
    ReportMessage(desc.callbackInterface, Message::ERROR, fmt::format("nriCreateDeviceFromVKDevice: {}", text),
                  where);
    return result;
  };
  if (desc.vkInstance == nullptr || desc.vkPhysicalDevice == nullptr || desc.vkDevice == nullptr) {
    return fail(Result::INVALID_ARGUMENT, "the Vulkan instance, physical device and device are required");
  }
  if (desc.queueFamilyNum == 0 || desc.queueFamilies == nullptr) {
    return fail(Result::INVALID_ARGUMENT, "at least one queue family is required");
  }

  auto made = std::unique_ptr<Device>(new (std::nothrow) Device);
  if (!made) return fail(Result::OUT_OF_MEMORY, "out of memory");
  made->callbacks = desc.callbackInterface;
  made->instance = desc.vkInstance;
  made->physicalDevice = desc.vkPhysicalDevice;
  made->handle = desc.vkDevice;
  if (!CopyExtensionNames(desc.vkExtensions.instanceExtensions, desc.vkExtensions.instanceExtensionNum,
                          made->instanceExtensions) ||
      !CopyExtensionNames(desc.vkExtensions.deviceExtensions, desc.vkExtensions.deviceExtensionNum,
                          made->deviceExtensions)) {
    return fail(Result::INVALID_ARGUMENT, "an extension list holds a null name");
  }

  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(made->physicalDevice, &properties);
  if (properties.apiVersion < VK_MAKE_API_VERSION(0, 1, desc.minorVersion, 0)) {
    return fail(Result::UNSUPPORTED, fmt::format("the physical device does not offer Vulkan 1.{}", desc.minorVersion));
  }

  made->desc = DeviceDescFromLimits(properties.limits);

  std::string error;
  if (!AddQueues(desc, *made, error)) return fail(Result::INVALID_ARGUMENT, error);

  made->cmdPipelineBarrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2>(
      vkGetDeviceProcAddr(made->handle, "vkCmdPipelineBarrier2"));
  if (made->cmdPipelineBarrier2 == nullptr && made->HasDeviceExtension(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME)) {
    made->cmdPipelineBarrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2>(
        vkGetDeviceProcAddr(made->handle, "vkCmdPipelineBarrier2KHR"));
  }

  if (made->HasDeviceExtension(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME)) {
    made->cmdBeginRendering = reinterpret_cast<PFN_vkCmdBeginRendering>(
        vkGetDeviceProcAddr(made->handle, "vkCmdBeginRenderingKHR"));
    made->cmdEndRendering =
        reinterpret_cast<PFN_vkCmdEndRendering>(vkGetDeviceProcAddr(made->handle, "vkCmdEndRenderingKHR"));
  }
  if (made->cmdBeginRendering == nullptr || made->cmdEndRendering == nullptr) {
    made->cmdBeginRendering = nullptr;
    made->cmdEndRendering = nullptr;
  }

  device = made.release();
  return Result::SUCCESS;
}

void nriDestroyDevice(Device* device) {
  if (device == nullptr) return;
  if (device->liveObjects != 0) {
    // Their destroy calls would reach a device that is gone.
    device->ReportError(fmt::format("nriDestroyDevice: {} objects made on the device are still alive",
                                    device->liveObjects.load()));
  }
  delete device;
}

Result nriGetInterface(const Device* device, const char* interfaceName, std::size_t interfaceSize,
                       void* interfacePtr) {
  if (device == nullptr || interfaceName == nullptr || interfacePtr == nullptr) return Result::INVALID_ARGUMENT;
  const std::string_view name(interfaceName);
  bool filled = false;
  if (name == "CoreInterface") {
    filled = FillTable(interfaceSize, interfacePtr,
                       CoreInterface{&GetQueue, &GetDeviceNativeObject, &GetTextureDesc, &CreateTextureView,
                                     &GetTextureNativeObject, &GetDescriptorNativeObject, &DestroyDescriptor,
                                     &DestroyFence, &CreateCommittedTexture, &DestroyTexture,
                                     &DestroyCommandBuffer, &DestroyBuffer, &DestroyPipeline,
                                     &GetCommandBufferNativeObject, &CmdBarrier, &CmdSetPipeline,
                                     &CreateCommittedBuffer, &MapBuffer, &UnmapBuffer, &CreatePipelineLayout,
                                     &DestroyPipelineLayout, &CreateDescriptorPool, &DestroyDescriptorPool,
                                     &AllocateDescriptorSets, &UpdateDescriptorRanges, &CmdSetDescriptorPool,
                                     &CmdSetPipelineLayout, &CmdSetDescriptorSet, &CmdClearStorage, &CmdBeginRendering,
                                     &CmdEndRendering, &GetDeviceDesc, &CmdUploadBufferToTexture,
                                     &CmdClearAttachments,
                                     // Pipelines and pipeline caches.
                                     &CreateGraphicsPipeline, &CreatePipelineCache, &GetPipelineCacheData,
                                     &DestroyPipelineCache,
                                     // Owned draws.
                                     &CreateBufferView, &CreateSampler, &CmdSetRootConstants, &CmdSetVertexBuffers,
                                     &CmdSetViewports, &CmdSetScissors, &CmdSetBlendConstants,
                                     &CmdSetStencilReference, &CmdSetIndexBuffer, &CmdDraw, &CmdDrawIndexed,
                                     // Compute pipelines, dispatches and texture copies.
                                     &CreateComputePipeline, &CmdSetComputeRootConstants, &CmdDispatch,
                                     &CmdCopyTexture, &CmdCopyTextureRegion});
  } else if (name == "WrapperVKInterface") {
    filled = FillTable(interfaceSize, interfacePtr,
                       WrapperVKInterface{&CreateFenceVK, &CreateTextureVK, &CreateBufferVK, &CreateCommandBufferVK,
                                          &CreatePipelineVK, &GetPhysicalDeviceVK});
  } else if (name == "SwapChainInterface") {
    filled = FillTable(interfaceSize, interfacePtr,
                       SwapChainInterface{&CreateSwapChain, &DestroySwapChain, &GetSwapChainTextures,
                                          &AcquireNextTexture, &QueuePresent});
  } else {
    // Not an error: callers probe for optional interfaces this layer does not offer.
    return Result::UNSUPPORTED;
  }
  if (!filled) {
    device->ReportError(fmt::format("nriGetInterface: \"{}\" asked for with size {}", name, interfaceSize));
    return Result::INVALID_ARGUMENT;
  }
  return Result::SUCCESS;
}

}  // namespace nri
