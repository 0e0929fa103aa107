#include "fast/nri/commands.h"

#include "fast/nri/formats.h"
#include "fast/nri/resources.h"

#include <fmt/format.h>

#include <new>
#include <vector>

namespace nri {
namespace {

VkAccessFlags2 ToVkAccess(AccessBits access) {
  VkAccessFlags2 flags = VK_ACCESS_2_NONE;
  if ((access & Access::COLOR_ATTACHMENT_READ) != 0) flags |= VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT;
  if ((access & Access::COLOR_ATTACHMENT_WRITE) != 0) flags |= VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
  if ((access & Access::DEPTH_STENCIL_ATTACHMENT_READ) != 0) flags |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
  if ((access & Access::DEPTH_STENCIL_ATTACHMENT_WRITE) != 0) flags |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  if ((access & Access::SHADER_RESOURCE) != 0) flags |= VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
  if ((access & Access::SHADER_RESOURCE_STORAGE) != 0) {
    flags |= VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
  }
  if ((access & Access::COPY_SOURCE) != 0) flags |= VK_ACCESS_2_TRANSFER_READ_BIT;
  if ((access & (Access::COPY_DESTINATION | Access::CLEAR_STORAGE)) != 0) flags |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
  return flags;
}

VkPipelineStageFlags2 ToVkStages(StageBits stages) {
  if (stages == Stage::ALL) return VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  if (stages == Stage::NONE) return VK_PIPELINE_STAGE_2_NONE;
  VkPipelineStageFlags2 flags = VK_PIPELINE_STAGE_2_NONE;
  if ((stages & Stage::VERTEX_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
  if ((stages & Stage::FRAGMENT_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
  if ((stages & Stage::DEPTH_STENCIL_ATTACHMENT) != 0) {
    flags |= VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
  }
  if ((stages & Stage::COLOR_ATTACHMENT) != 0) flags |= VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
  if ((stages & Stage::COMPUTE_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
  if ((stages & Stage::COPY) != 0) flags |= VK_PIPELINE_STAGE_2_COPY_BIT;
  if ((stages & Stage::CLEAR_STORAGE) != 0) flags |= VK_PIPELINE_STAGE_2_CLEAR_BIT;
  return flags;
}

VkImageLayout ToVkLayout(Layout layout) {
  switch (layout) {
    case Layout::UNDEFINED:
      return VK_IMAGE_LAYOUT_UNDEFINED;
    case Layout::COLOR_ATTACHMENT:
      return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case Layout::DEPTH_STENCIL_ATTACHMENT:
      return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case Layout::SHADER_RESOURCE:
      return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case Layout::SHADER_RESOURCE_STORAGE:
      return VK_IMAGE_LAYOUT_GENERAL;
    case Layout::COPY_SOURCE:
      return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case Layout::COPY_DESTINATION:
      return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case Layout::PRESENT:
      return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  }
  return VK_IMAGE_LAYOUT_UNDEFINED;
}

}  // namespace

Result CreateCommandBufferVK(Device* device, const CommandBufferVKDesc& desc, CommandBuffer*& commandBuffer) {
  commandBuffer = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (desc.vkCommandBuffer == VK_NULL_HANDLE || desc.queueType > QueueType::COPY) {
    device->ReportError("CreateCommandBufferVK: a command buffer and a known queue type are required");
    return Result::INVALID_ARGUMENT;
  }
  commandBuffer = new (std::nothrow) CommandBuffer{device, desc.vkCommandBuffer, desc.queueType};
  if (commandBuffer == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

Result CreateBufferVK(Device* device, const BufferVKDesc& desc, Buffer*& buffer) {
  buffer = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  if (desc.vkBuffer == VK_NULL_HANDLE || desc.size == 0) {
    device->ReportError("CreateBufferVK: a buffer of non-zero size is required");
    return Result::INVALID_ARGUMENT;
  }
  buffer = new (std::nothrow) Buffer{device, desc.vkBuffer, desc.size, desc.structureStride, desc.mappedMemory};
  if (buffer == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

Result CreatePipelineVK(Device* device, const PipelineVKDesc& desc, Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const auto bindPoint = static_cast<VkPipelineBindPoint>(desc.vkBindPoint);
  if (desc.vkPipeline == VK_NULL_HANDLE ||
      (bindPoint != VK_PIPELINE_BIND_POINT_GRAPHICS && bindPoint != VK_PIPELINE_BIND_POINT_COMPUTE)) {
    device->ReportError("CreatePipelineVK: a graphics or compute pipeline is required");
    return Result::INVALID_ARGUMENT;
  }
  pipeline = new (std::nothrow) Pipeline{device, desc.vkPipeline, bindPoint};
  if (pipeline == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

VkPhysicalDevice_T* GetPhysicalDeviceVK(const Device* device) {
  return device != nullptr ? device->physicalDevice : nullptr;
}

void DestroyCommandBuffer(CommandBuffer* commandBuffer) {
  if (commandBuffer == nullptr) return;
  --commandBuffer->device->liveObjects;
  delete commandBuffer;
}

void DestroyBuffer(Buffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->memory != VK_NULL_HANDLE) {
    if (buffer->mapNum != 0) buffer->device->ReportError("DestroyBuffer: the buffer is still mapped");
    vkDestroyBuffer(buffer->device->handle, buffer->handle, nullptr);
    vkFreeMemory(buffer->device->handle, buffer->memory, nullptr);
  }
  --buffer->device->liveObjects;
  delete buffer;
}

void DestroyPipeline(Pipeline* pipeline) {
  if (pipeline == nullptr) return;
  --pipeline->device->liveObjects;
  delete pipeline;
}

VkCommandBuffer_T* GetCommandBufferNativeObject(const CommandBuffer* commandBuffer) {
  return commandBuffer != nullptr ? commandBuffer->handle : nullptr;
}

void CmdBarrier(CommandBuffer& commandBuffer, const BarrierGroupDesc& group) {
  const Device& device = *commandBuffer.device;
  if ((group.globalNum != 0 && group.globals == nullptr) || (group.textureNum != 0 && group.textures == nullptr)) {
    device.ReportError("CmdBarrier: a barrier count without its array");
    return;
  }
  if (group.globalNum == 0 && group.textureNum == 0) return;
  if (device.cmdPipelineBarrier2 == nullptr) {
    device.ReportError("CmdBarrier: the device offers neither Vulkan 1.3 nor VK_KHR_synchronization2");
    return;
  }

  std::vector<VkMemoryBarrier2> globals(group.globalNum);
  for (std::uint32_t i = 0; i < group.globalNum; ++i) {
    const GlobalBarrierDesc& in = group.globals[i];
    VkMemoryBarrier2& out = globals[i];
    out = {};
    out.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    out.srcStageMask = ToVkStages(in.before.stages);
    out.srcAccessMask = ToVkAccess(in.before.access);
    out.dstStageMask = ToVkStages(in.after.stages);
    out.dstAccessMask = ToVkAccess(in.after.access);
  }
  std::vector<VkImageMemoryBarrier2> textures(group.textureNum);
  for (std::uint32_t i = 0; i < group.textureNum; ++i) {
    const TextureBarrierDesc& in = group.textures[i];
    if (in.texture == nullptr) {
      device.ReportError(fmt::format("CmdBarrier: texture barrier {} has no texture", i));
      return;
    }
    const TextureDesc& desc = in.texture->desc;
    VkImageMemoryBarrier2& out = textures[i];
    out = {};
    out.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    out.srcStageMask = ToVkStages(in.before.stages);
    out.srcAccessMask = ToVkAccess(in.before.access);
    out.dstStageMask = ToVkStages(in.after.stages);
    out.dstAccessMask = ToVkAccess(in.after.access);
    out.oldLayout = ToVkLayout(in.before.layout);
    out.newLayout = ToVkLayout(in.after.layout);
    out.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    out.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    out.image = in.texture->handle;
    out.subresourceRange = {FormatAspects(ToVkFormat(desc.format)), in.mipOffset,
                            in.mipNum == REMAINING_MIPS ? VK_REMAINING_MIP_LEVELS : in.mipNum, in.layerOffset,
                            in.layerNum == REMAINING_LAYERS ? VK_REMAINING_ARRAY_LAYERS : in.layerNum};
  }

  VkDependencyInfo dependency{};
  dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  dependency.memoryBarrierCount = group.globalNum;
  dependency.pMemoryBarriers = globals.data();
  dependency.imageMemoryBarrierCount = group.textureNum;
  dependency.pImageMemoryBarriers = textures.data();
  device.cmdPipelineBarrier2(commandBuffer.handle, &dependency);
  ++commandBuffer.barrierCommands;
}

void CmdSetPipeline(CommandBuffer& commandBuffer, const Pipeline& pipeline) {
  vkCmdBindPipeline(commandBuffer.handle, pipeline.bindPoint, pipeline.handle);
}

}  // namespace nri
