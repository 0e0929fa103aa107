/*
 * Wraps a Vulkan device the program has already made and hands out the function tables through
 * which the layer is called. Creation checks the caller's description, copies the extension names,
 * looks up the queues and then resolves optional commands, recording each capability as a flag or
 * a non-null function pointer in the Device. A missing barrier command ends creation, while
 * missing dynamic rendering or extended dynamic state only leads to an INFO message. The
 * half-built Device stays in a unique_ptr until nothing can fail any more, so a failed creation
 * leaves the caller with null.
 */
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

// On 64-bit targets the Vulkan headers declare all these handles as pointers. On 32-bit targets
// they by default make VkSemaphore, VkImage and VkImageView 64-bit integers, which stops the build
// here.
static_assert(std::is_same_v<VkInstance, VkInstance_T*> && std::is_same_v<VkPhysicalDevice, VkPhysicalDevice_T*> &&
                  std::is_same_v<VkDevice, VkDevice_T*> && std::is_same_v<VkSemaphore, VkSemaphore_T*> &&
                  std::is_same_v<VkImage, VkImage_T*> && std::is_same_v<VkImageView, VkImageView_T*>,
              "the handle declarations of nri.h must match the Vulkan headers");

void ReportMessage(const CallbackInterface& callbacks, Message type, std::string_view text, SourceLocation where) {
  if (callbacks.MessageCallback == nullptr) return;
  // With a path such as "src/fast/nri/device.cpp" the callback gets "device.cpp"; a path without a
  // slash is passed whole.
  std::string_view file = where.file;
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // A string_view need not end in a null character, but the callback takes C strings, hence the
  // copies. They die when this function returns, so a callback that wants to keep the text must
  // copy it.
  const std::string file_text(file);
  const std::string message(text);
  callbacks.MessageCallback(type, file_text.c_str(), where.line, message.c_str(), callbacks.userArg);
}

bool Device::HasInstanceExtension(std::string_view name) const {
  return std::find(instanceExtensions.begin(), instanceExtensions.end(), name) != instanceExtensions.end();
}

// Tries the name as given first, then once more without a trailing "EXT":
// "vkCmdSetViewportWithCountEXT" becomes "vkCmdSetViewportWithCount". The result is null when
// neither is known, and callers test for that. The static signature with VKAPI_PTR lets its
// address stand in for vkGetDeviceProcAddr when the dynamic state commands are captured.
PFN_vkVoidFunction VKAPI_PTR Device::LookupCommand(VkDevice device, const char* name) {
  PFN_vkVoidFunction function = vkGetDeviceProcAddr(device, name);
  if (function != nullptr) return function;
  const std::string_view text(name);
  // The length test must come first: for a shorter name the unsigned subtraction would wrap and
  // substr would throw.
  if (text.size() > 3 && text.substr(text.size() - 3) == "EXT") {
    const std::string core(text.substr(0, text.size() - 3));
    function = vkGetDeviceProcAddr(device, core.c_str());
  }
  return function;
}

bool Device::HasDeviceExtension(std::string_view name) const {
  return std::find(deviceExtensions.begin(), deviceExtensions.end(), name) != deviceExtensions.end();
}

namespace {

// Copies the names so the device does not depend on the program's arrays staying alive. A null
// array is accepted with a count of zero. On failure `out` may already hold the names before the
// null one, which does no harm because the caller then drops the whole device.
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
  // The first call, with a null array, only asks for the count; the second fills the array sized
  // from it.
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
    // A queue type may be listed once only, so each entry is compared with those before it. Two
    // entries may still name the same family index if their types differ.
    for (std::uint32_t j = 0; j < i; ++j) {
      if (desc.queueFamilies[j].queueType == family.queueType) {
        error = fmt::format("queue family {} repeats the queue type of family {}", i, j);
        return false;
      }
    }
    // The range test has to stay on the left, because it guards the index into `families`.
    if (family.familyIndex >= family_count || !FamilyOffers(families[family.familyIndex], family.queueType)) {
      error = fmt::format("queue family index {} does not offer the queue type asked for", family.familyIndex);
      return false;
    }
    // With a queueCount of 4, requests for 1 to 4 queues pass and 0 or 5 are refused. The limit is
    // what the physical device offers; the program must also have created that many queues on its
    // device, as vkGetDeviceQueue requires.
    if (family.queueNum == 0 || family.queueNum > families[family.familyIndex].queueCount) {
      error = fmt::format("queue family index {} cannot have {} queues", family.familyIndex, family.queueNum);
      return false;
    }
    // Queue indices start at 0 for each entry, so two types sharing a family get separate Queue
    // objects around the same VkQueue handles.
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

// What the program's feature chain switched on; every member stays false without a chain.
struct EnabledFeatures {
  // Set only by a VkPhysicalDeviceFeatures2 in the chain. It separates "the program did not say"
  // from "the feature is off", which decides how much an extension name alone proves during
  // creation.
  bool chain = false;
  bool multiViewport = false;
  bool dynamicRendering = false;
  bool extendedDynamicState = false;
  bool cacheControl = false;
  bool synchronization2 = false;
};

// Walks the pNext chain. Vulkan's extensible structs all begin with sType and pNext, so each can
// be read as VkBaseInStructure first and cast once its sType is known. Flags that several structs
// can carry are combined with OR, so a later struct cannot clear what an earlier one set. Unknown
// structs are skipped, and a null chain returns the defaults.
EnabledFeatures ReadEnabledFeatures(const void* chain) {
  EnabledFeatures out;
  for (auto* next = static_cast<const VkBaseInStructure*>(chain); next != nullptr; next = next->pNext) {
    switch (next->sType) {
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2:
        out.chain = true;
        out.multiViewport = reinterpret_cast<const VkPhysicalDeviceFeatures2*>(next)->features.multiViewport == VK_TRUE;
        break;
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES: {
        const auto* v13 = reinterpret_cast<const VkPhysicalDeviceVulkan13Features*>(next);
        out.dynamicRendering |= v13->dynamicRendering == VK_TRUE;
        out.cacheControl |= v13->pipelineCreationCacheControl == VK_TRUE;
        out.synchronization2 |= v13->synchronization2 == VK_TRUE;
        break;
      }
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES:
        out.dynamicRendering |=
            reinterpret_cast<const VkPhysicalDeviceDynamicRenderingFeatures*>(next)->dynamicRendering == VK_TRUE;
        break;
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT:
        out.extendedDynamicState |= reinterpret_cast<const VkPhysicalDeviceExtendedDynamicStateFeaturesEXT*>(next)
                                        ->extendedDynamicState == VK_TRUE;
        break;
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PIPELINE_CREATION_CACHE_CONTROL_FEATURES:
        out.cacheControl |= reinterpret_cast<const VkPhysicalDevicePipelineCreationCacheControlFeatures*>(next)
                                ->pipelineCreationCacheControl == VK_TRUE;
        break;
      case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES:
        out.synchronization2 |=
            reinterpret_cast<const VkPhysicalDeviceSynchronization2Features*>(next)->synchronization2 == VK_TRUE;
        break;
      default:
        break;
    }
  }
  return out;
}

// Copies a function table into the caller's untyped memory, but only when the caller's idea of its
// size matches exactly. On a mismatch nothing is written, so a caller built against a longer or
// shorter table never gets a partly filled one.
template <typename Table>
bool FillTable(std::size_t size, void* out, const Table& table) {
  if (size != sizeof(Table)) return false;
  std::memcpy(out, &table, sizeof(Table));
  return true;
}

}  // namespace

// Builds the Device in dependency order: handles first, because the property, queue and command
// lookups use them, then extension names, because the capability choices read them. The program
// keeps ownership of its Vulkan objects.
Result nriCreateDeviceFromVKDevice(const DeviceCreationVKDesc& desc, Device*& device) {
  device = nullptr;
  // The default argument is evaluated where `fail` is called, so the reported line is that of the
  // failing check. It uses the callbacks in `desc` because the first checks run before a Device
  // exists.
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
  // Packed versions order by major, then minor, then patch, so a plain integer comparison works. A
  // minorVersion of 3 makes the bound 1.3.0: a 1.3 device passes with any patch number and a 1.2
  // device fails.
  if (properties.apiVersion < VK_MAKE_API_VERSION(0, 1, desc.minorVersion, 0)) {
    return fail(Result::UNSUPPORTED, fmt::format("the physical device does not offer Vulkan 1.{}", desc.minorVersion));
  }

  made->desc = DeviceDescFromLimits(properties.limits);

  std::string error;
  if (!AddQueues(desc, *made, error)) return fail(Result::INVALID_ARGUMENT, error);

  // The core and KHR commands share one signature, so either fits the same pointer. The KHR name
  // is tried only if the program listed the extension. There is no fallback for barriers, so
  // creation stops when both are missing.
  made->cmdPipelineBarrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2>(
      vkGetDeviceProcAddr(made->handle, "vkCmdPipelineBarrier2"));
  if (made->cmdPipelineBarrier2 == nullptr && made->HasDeviceExtension(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME)) {
    made->cmdPipelineBarrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2>(
        vkGetDeviceProcAddr(made->handle, "vkCmdPipelineBarrier2KHR"));
  }
  if (made->cmdPipelineBarrier2 == nullptr) {
    ReportMessage(desc.callbackInterface, Message::ERROR, "Create: 'synchronization2' is not supported",
                  SourceLocation::Current());
    return Result::UNSUPPORTED;
  }

  // Capabilities come from what the program enabled, not from what the device could offer.
  const EnabledFeatures enabled = ReadEnabledFeatures(desc.vkEnabledFeatures);
  const bool core13 = desc.minorVersion >= 3;
  // Without a feature chain the listed extension name is enough; with one, the feature must be
  // switched on as well. An extension that is listed while its feature is off in the chain
  // therefore counts as absent.
  const auto extension = [&](const char* name, bool feature) {
    return made->HasDeviceExtension(name) && (!enabled.chain || feature);
  };
  if (extension(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME, enabled.dynamicRendering)) {
    made->cmdBeginRendering = reinterpret_cast<PFN_vkCmdBeginRendering>(
        vkGetDeviceProcAddr(made->handle, "vkCmdBeginRenderingKHR"));
    made->cmdEndRendering =
        reinterpret_cast<PFN_vkCmdEndRendering>(vkGetDeviceProcAddr(made->handle, "vkCmdEndRenderingKHR"));
  }
  // A Vulkan 1.3 device names the commands without the suffix.
  if ((made->cmdBeginRendering == nullptr || made->cmdEndRendering == nullptr) &&
      (extension(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME, enabled.dynamicRendering) ||
       (core13 && enabled.dynamicRendering))) {
    // Both pointers are replaced together, so begin and end come from the same set of names. A 1.3
    // device that does not list the extension gets here only when its chain enables
    // dynamicRendering.
    made->cmdBeginRendering =
        reinterpret_cast<PFN_vkCmdBeginRendering>(vkGetDeviceProcAddr(made->handle, "vkCmdBeginRendering"));
    made->cmdEndRendering =
        reinterpret_cast<PFN_vkCmdEndRendering>(vkGetDeviceProcAddr(made->handle, "vkCmdEndRendering"));
  }
  // Half a pair is useless, so both are cleared. That lets the single test below stand for both
  // commands.
  if (made->cmdBeginRendering == nullptr || made->cmdEndRendering == nullptr) {
    made->cmdBeginRendering = nullptr;
    made->cmdEndRendering = nullptr;
  }
  made->dynamicRendering = made->cmdBeginRendering != nullptr;
  made->localRead = made->dynamicRendering && made->HasDeviceExtension("VK_KHR_dynamic_rendering_local_read");

  // Version 1.3 alone is enough here, because these commands became core without a feature bit to
  // enable. LookupCommand finds them under either name.
  if (extension(VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME, enabled.extendedDynamicState) || core13) {
    made->cmdSetViewportWithCount = reinterpret_cast<PFN_vkCmdSetViewportWithCountEXT>(
        Device::LookupCommand(made->handle, "vkCmdSetViewportWithCountEXT"));
    made->cmdSetScissorWithCount = reinterpret_cast<PFN_vkCmdSetScissorWithCountEXT>(
        Device::LookupCommand(made->handle, "vkCmdSetScissorWithCountEXT"));
    made->cmdBindVertexBuffers2 = reinterpret_cast<PFN_vkCmdBindVertexBuffers2EXT>(
        Device::LookupCommand(made->handle, "vkCmdBindVertexBuffers2EXT"));
  }
  // The flag needs all three commands; code that sees it set can call any of them without a null
  // test.
  made->extendedDynamicState = made->cmdSetViewportWithCount != nullptr &&
                               made->cmdSetScissorWithCount != nullptr && made->cmdBindVertexBuffers2 != nullptr;
  if (made->extendedDynamicState) {
    made->dynamicStateCommands.Capture(made->handle, &Device::LookupCommand, VkPipelineRasterizationStateCreateInfo{},
                                       VkPipelineDepthStencilStateCreateInfo{});
  }
  // Unlike extended dynamic state, this stays a feature bit in Vulkan 1.3, so the version alone
  // does not turn it on. A 1.3 device with neither the extension nor the feature in its chain ends
  // up with false.
  made->pipelineCreationCacheControl =
      extension(VK_EXT_PIPELINE_CREATION_CACHE_CONTROL_EXTENSION_NAME, enabled.cacheControl) ||
      (core13 && enabled.cacheControl);
  made->multiViewport = enabled.multiViewport;
  made->maxViewports = std::max(properties.limits.maxViewports, 1u);
  made->maxFramebufferWidth = properties.limits.maxFramebufferWidth;
  made->maxFramebufferHeight = properties.limits.maxFramebufferHeight;
  made->maxFramebufferLayers = properties.limits.maxFramebufferLayers;
  if (!made->dynamicRendering) {
    ReportMessage(desc.callbackInterface, Message::INFO, "'dynamicRendering' is not supported, using 'render passes'",
                  SourceLocation::Current());
  }
  if (!made->extendedDynamicState) {
    ReportMessage(desc.callbackInterface, Message::INFO,
                  "'extendedDynamicState' is not supported, using static vertex input stride and fixed "
                  "viewport/scissor counts",
                  SourceLocation::Current());
  }
  // The callback captures the raw pointer because `made` is emptied by release() below. The
  // pointer stays good for as long as the callback is held, since renderPasses is a member of the
  // same Device.
  Device* owner = made.get();
  made->renderPasses.Configure(made->handle, [owner](VkResult result, const std::string& text) {
    (void)result;
    owner->ReportError(text);
  });

  device = made.release();
  return Result::SUCCESS;
}

// Accepts null. The program's VkDevice is not destroyed here and must still be alive during the
// call, because the cached render passes and framebuffers were made on it.
void nriDestroyDevice(Device* device) {
  if (device == nullptr) return;
  device->renderPasses.DestroyAll();
  // This only reports: the Device is deleted all the same, together with its Queue objects, so
  // pointers to either are dead afterwards.
  if (device->liveObjects != 0) {
    // Their destroy calls would reach a device that is gone.
    device->ReportError(fmt::format("nriDestroyDevice: {} objects made on the device are still alive",
                                    device->liveObjects.load()));
  }
  delete device;
}

// Picks a table by name and fills it. An unknown name returns at once without a message, whereas a
// known name with the wrong size is reported as an error. The tables do not depend on the device,
// which serves only to report that error.
Result nriGetInterface(const Device* device, const char* interfaceName, std::size_t interfaceSize,
                       void* interfacePtr) {
  if (device == nullptr || interfaceName == nullptr || interfacePtr == nullptr) return Result::INVALID_ARGUMENT;
  const std::string_view name(interfaceName);
  bool filled = false;
  if (name == "CoreInterface") {
    // The pointers are matched to members by position, so their order must follow the struct in
    // nri.h. The compiler rejects a swap of functions with different signatures, but two with the
    // same signature would change places silently.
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
                                     &CmdDispatchIndirect, &CmdCopyTexture, &CmdCopyTextureRegion});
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
  // Only a known name reaches this point, so false can mean nothing but a size mismatch.
  if (!filled) {
    device->ReportError(fmt::format("nriGetInterface: \"{}\" asked for with size {}", name, interfaceSize));
    return Result::INVALID_ARGUMENT;
  }
  return Result::SUCCESS;
}

}  // namespace nri
