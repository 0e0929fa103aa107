#pragma once

// The device object: the program's Vulkan objects, the extensions it enabled, its queues and the
// message callback every error of the layer goes to.

#include "fast/nri/corvane_nri/dynamic_pipeline_state.h"
#include "fast/nri/corvane_nri/render_pass_cache.h"
#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nri {

// The caller's file and line, taken where `Current()` is a default argument. std::source_location is
// not used: the fuzzing compiler's standard library cannot provide it.
struct SourceLocation {
  const char* file = "";
  std::uint32_t line = 0;
  static SourceLocation Current(const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE()) {
    return {file, line};
  }
};

// Passes `text` to the callback, when one was given, with the caller's file (without folders) and line.
void ReportMessage(const CallbackInterface& callbacks, Message type, std::string_view text, SourceLocation where);

struct Queue {
  Device* device = nullptr;
  QueueType type = QueueType::GRAPHICS;
  std::uint32_t index = 0;
  std::uint32_t familyIndex = 0;
  VkQueue handle = VK_NULL_HANDLE;
};

struct Device {
  CallbackInterface callbacks;
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  VkDevice handle = VK_NULL_HANDLE;
  std::vector<std::string> instanceExtensions;
  std::vector<std::string> deviceExtensions;
  std::vector<std::unique_ptr<Queue>> queues;
  // Objects made on the device (textures, views, fences, swap chains, wrappers) and not yet destroyed.
  // Atomic: pipelines are made and destroyed on several threads.
  std::atomic<std::size_t> liveObjects = 0;
  // Memory of committed textures and buffers not yet destroyed: allocations and their bytes.
  std::atomic<std::uint64_t> liveMemoryAllocations = 0;
  std::atomic<std::uint64_t> liveMemoryBytes = 0;
  // Descriptor sets allocated and descriptor range updates made on the device.
  std::uint64_t descriptorSetAllocations = 0;
  std::uint64_t descriptorRangeUpdates = 0;
  // vkCmdPipelineBarrier2 of Vulkan 1.3 or of VK_KHR_synchronization2; null when the device has neither.
  PFN_vkCmdPipelineBarrier2 cmdPipelineBarrier2 = nullptr;
  // vkCmdBeginRendering/vkCmdEndRendering of Vulkan 1.3 or of VK_KHR_dynamic_rendering; null without.
  PFN_vkCmdBeginRendering cmdBeginRendering = nullptr;
  PFN_vkCmdEndRendering cmdEndRendering = nullptr;
  // From the physical device's limits.
  DeviceDesc desc;
  // What the program enabled on its device (version, extensions and features given at creation), fixed
  // for the device's life. Without dynamic rendering every rendering scope is a render pass.
  bool dynamicRendering = false;
  bool extendedDynamicState = false;
  bool pipelineCreationCacheControl = false;
  bool multiViewport = false;
  bool localRead = false;  // VK_KHR_dynamic_rendering_local_read
  std::uint32_t maxViewports = 1;
  std::uint32_t maxFramebufferWidth = 0;
  std::uint32_t maxFramebufferHeight = 0;
  std::uint32_t maxFramebufferLayers = 0;
  // Extended dynamic state commands the layer records itself; null without it.
  PFN_vkCmdSetViewportWithCountEXT cmdSetViewportWithCount = nullptr;
  PFN_vkCmdSetScissorWithCountEXT cmdSetScissorWithCount = nullptr;
  PFN_vkCmdBindVertexBuffers2EXT cmdBindVertexBuffers2 = nullptr;
  // The commands of a library pipeline's dynamic state, looked up once with extended dynamic state:
  // every such pipeline copies them instead of resolving eleven names again.
  corvane_nri::DynamicPipelineState dynamicStateCommands;
  // Render passes and framebuffers of the path without dynamic rendering.
  corvane_nri::RenderPassCache renderPasses;

  VkRenderPass GetOrCreateRenderPass(const corvane_nri::RenderPassDesc& renderPassDesc) {
    return renderPasses.GetOrCreateRenderPass(renderPassDesc);
  }
  VkFramebuffer GetOrCreateFramebuffer(const corvane_nri::FramebufferDesc& framebufferDesc) {
    return renderPasses.GetOrCreateFramebuffer(framebufferDesc);
  }
  // The layout images take while read as input attachments: the local-read layout needs its extension.
  VkImageLayout InputAttachmentLayout() const {
    // VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR, newer than the Vulkan headers here.
    return localRead ? static_cast<VkImageLayout>(1000232000) : VK_IMAGE_LAYOUT_GENERAL;
  }

  bool HasInstanceExtension(std::string_view name) const;
  // vkGetDeviceProcAddr that also finds a promoted command under its extension name ("...EXT").
  static PFN_vkVoidFunction VKAPI_PTR LookupCommand(VkDevice device, const char* name);
  bool HasDeviceExtension(std::string_view name) const;
  void ReportError(std::string_view text, SourceLocation where = SourceLocation::Current()) const {
    ReportMessage(callbacks, Message::ERROR, text, where);
  }
};

}  // namespace nri
