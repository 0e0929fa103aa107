#pragma once

// Wrapped command buffers, buffers and pipelines, and the commands recorded into command buffers.

#include "fast/nri/corvane_nri/dynamic_pipeline_state.h"
#include "fast/nri/corvane_nri/input_attachment_ranges.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "fast/nri/nri_wrapper_vk.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace nri {

// A command buffer of the caller's, recorded into but never begun, ended or freed by the layer.
struct CommandBuffer {
  Device* device = nullptr;
  VkCommandBuffer handle = VK_NULL_HANDLE;
  QueueType queueType = QueueType::GRAPHICS;
  // Pipeline barrier commands recorded through this wrapper.
  std::uint64_t barrierCommands = 0;
  // A rendering scope begun through the layer and not yet ended.
  bool rendering = false;
  // Storage clears recorded through this wrapper.
  std::uint64_t clearStorageCommands = 0;
  // Compute dispatches recorded through this wrapper.
  std::uint64_t dispatchCommands = 0;
  // The layouts last set, by bind point (graphics, compute).
  const PipelineLayout* pipelineLayouts[2] = {nullptr, nullptr};
  // What the open rendering scope holds, for attachment clears.
  VkRect2D renderArea{};
  std::uint32_t renderingColorNum = 0;
  bool renderingDepth = false;
  bool renderingStencil = false;
  // Attachment clears and buffer-to-texture uploads recorded through this wrapper.
  std::uint64_t clearAttachmentCommands = 0;
  std::uint64_t uploadCommands = 0;
  // Without dynamic rendering: the regions its barriers put in the input-attachment layout, and the
  // depth-stencil view of the open render pass.
  corvane_nri::InputAttachmentRanges inputAttachments{};
  const Descriptor* depthStencilAttachment = nullptr;
  std::uint32_t renderingLayers = 0;
  // The viewports and scissors last set, recorded again in the other form when the bound graphics
  // pipeline switches between counted (the layer's, with extended dynamic state) and fixed counts.
  std::vector<VkViewport> viewports{};
  std::vector<VkRect2D> scissors{};
  bool countedViewports = false;
};

struct Buffer {
  Device* device = nullptr;
  VkBuffer handle = VK_NULL_HANDLE;
  std::uint64_t size = 0;
  std::uint32_t structureStride = 0;
  void* mappedMemory = nullptr;
  // Committed buffers only: the memory the layer allocated (then it also owns `handle`), whether that
  // memory needs explicit flushes, and how many MapBuffer calls are not yet unmapped.
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint64_t memoryBytes = 0;  // the size of `memory`
  bool coherent = true;
  std::uint32_t mapNum = 0;
};

struct Pipeline {
  Device* device = nullptr;
  VkPipeline handle = VK_NULL_HANDLE;
  VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  bool owned = false;  // made by CreateGraphicsPipeline: the layer destroys the Vulkan pipeline too
  // Recorded at every bind; captured only for pipelines built from libraries with extended dynamic state.
  corvane_nri::DynamicPipelineState dynamicState{};
  // The layer's graphics pipelines on a device with extended dynamic state count viewports dynamically.
  bool countedViewports = false;
};

Result CreateCommandBufferVK(Device* device, const CommandBufferVKDesc& commandBufferVKDesc,
                             CommandBuffer*& commandBuffer);
Result CreateBufferVK(Device* device, const BufferVKDesc& bufferVKDesc, Buffer*& buffer);
Result CreatePipelineVK(Device* device, const PipelineVKDesc& pipelineVKDesc, Pipeline*& pipeline);
VkPhysicalDevice_T* GetPhysicalDeviceVK(const Device* device);
void DestroyCommandBuffer(CommandBuffer* commandBuffer);
void DestroyBuffer(Buffer* buffer);
void DestroyPipeline(Pipeline* pipeline);
VkCommandBuffer_T* GetCommandBufferNativeObject(const CommandBuffer* commandBuffer);
void CmdBarrier(CommandBuffer& commandBuffer, const BarrierGroupDesc& barrierGroupDesc);
void CmdSetPipeline(CommandBuffer& commandBuffer, const Pipeline& pipeline);
// Records the viewports and scissors last set in the form the bound graphics pipeline takes.
void RecordViewports(CommandBuffer& commandBuffer);
void CmdBeginRendering(CommandBuffer& commandBuffer, const RenderingDesc& renderingDesc);
void CmdEndRendering(CommandBuffer& commandBuffer);
Result CreateCommittedBuffer(Device* device, MemoryLocation memoryLocation, float priority,
                             const BufferDesc& bufferDesc, Buffer*& buffer);
void* MapBuffer(Buffer& buffer, std::uint64_t offset, std::uint64_t size);
void UnmapBuffer(Buffer& buffer);

}  // namespace nri
