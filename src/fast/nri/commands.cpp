/*
 * Wraps the caller's Vulkan handles in small heap objects and translates barriers, pipeline binds
 * and rendering scopes into Vulkan commands. Creation and destruction keep the device's
 * liveObjects count in step, so each wrapper has to go back through its own Destroy function. The
 * recording functions share state in CommandBuffer: CmdBeginRendering opens a scope, CmdBarrier
 * adapts to it, and CmdEndRendering closes it and clears its description. CmdSetPipeline compares
 * the pipeline's viewport form with the command buffer's and calls RecordViewports when they
 * differ. Devices without dynamic rendering take a render-pass path, for which CmdBarrier also
 * tracks input-attachment ranges.
 */
#include "fast/nri/commands.h"

#include "fast/nri/corvane_nri/legacy_rendering.h"
#include "fast/nri/formats.h"
#include "fast/nri/resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace nri {
namespace {

// Access bits are translated one by one and accumulated, so a combined mask keeps all its parts; a
// mask with none of these bits becomes VK_ACCESS_2_NONE.
VkAccessFlags2 ToVkAccess(AccessBits access) {
  VkAccessFlags2 flags = VK_ACCESS_2_NONE;
  if ((access & Access::ARGUMENT_BUFFER) != 0) flags |= VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT;
  if ((access & Access::COLOR_ATTACHMENT_READ) != 0) flags |= VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT;
  if ((access & Access::COLOR_ATTACHMENT_WRITE) != 0) flags |= VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
  if ((access & Access::DEPTH_STENCIL_ATTACHMENT_READ) != 0) flags |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
  if ((access & Access::DEPTH_STENCIL_ATTACHMENT_WRITE) != 0) flags |= VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  if ((access & Access::SHADER_RESOURCE) != 0) flags |= VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
  if ((access & Access::SHADER_RESOURCE_STORAGE) != 0) {
    // The storage access bit does not say whether the shader reads or writes, so both directions
    // are covered.
    flags |= VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
  }
  if ((access & Access::COPY_SOURCE) != 0) flags |= VK_ACCESS_2_TRANSFER_READ_BIT;
  // Vulkan treats clears outside a rendering scope as transfer writes, hence the shared flag. Only
  // the stage differs, as ToVkStages shows.
  if ((access & (Access::COPY_DESTINATION | Access::CLEAR_STORAGE)) != 0) flags |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
  return flags;
}

VkPipelineStageFlags2 ToVkStages(StageBits stages) {
  // ALL and NONE are compared as whole values before any bit is tested. Otherwise ALL would shrink
  // to the stages listed below instead of covering every command.
  if (stages == Stage::ALL) return VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  if (stages == Stage::NONE) return VK_PIPELINE_STAGE_2_NONE;
  VkPipelineStageFlags2 flags = VK_PIPELINE_STAGE_2_NONE;
  if ((stages & Stage::INDIRECT) != 0) flags |= VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT;
  if ((stages & Stage::VERTEX_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
  if ((stages & Stage::FRAGMENT_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
  if ((stages & Stage::DEPTH_STENCIL_ATTACHMENT) != 0) {
    // Depth and stencil may be accessed before or after the fragment shader, depending on the
    // shader and pipeline, so a barrier has to name both test stages.
    flags |= VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
  }
  if ((stages & Stage::COLOR_ATTACHMENT) != 0) flags |= VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
  if ((stages & Stage::COMPUTE_SHADER) != 0) flags |= VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
  if ((stages & Stage::COPY) != 0) flags |= VK_PIPELINE_STAGE_2_COPY_BIT;
  if ((stages & Stage::CLEAR_STORAGE) != 0) flags |= VK_PIPELINE_STAGE_2_CLEAR_BIT;
  return flags;
}

// The device is needed only for INPUT_ATTACHMENT, whose Vulkan layout it chooses; the other
// layouts map to fixed values. A value outside the enum falls through to UNDEFINED, which as an
// old layout lets Vulkan discard the image's contents.
VkImageLayout ToVkLayout(const Device& device, Layout layout) {
  switch (layout) {
    case Layout::INPUT_ATTACHMENT:
      return device.InputAttachmentLayout();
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

VkResolveModeFlagBits ToVkResolve(ResolveOp op, bool integer) {
  // The integer case overrides the requested op, because Vulkan does not allow averaging integer
  // colour samples. AVERAGE on an R32_UINT attachment therefore becomes SAMPLE_ZERO.
  if (integer) return VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
  switch (op) {
    case ResolveOp::AVERAGE:
      return VK_RESOLVE_MODE_AVERAGE_BIT;
    case ResolveOp::MIN:
      return VK_RESOLVE_MODE_MIN_BIT;
    case ResolveOp::MAX:
      return VK_RESOLVE_MODE_MAX_BIT;
    case ResolveOp::SAMPLE_ZERO:
      return VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
  }
  return VK_RESOLVE_MODE_AVERAGE_BIT;
}

// Formats not listed count as non-integer. An integer colour format that is to be resolved has to
// be added here, or ToVkAttachment passes its resolve op through unchanged.
bool IntegerFormat(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32G32B32A32_UINT:
      return true;
    default:
      return false;
  }
}

// The descriptor is dereferenced without a check, so callers must rule out null first, as
// CmdBeginRendering does. The depth flag selects the member of the clear-value union and switches
// off the integer-colour rule.
VkRenderingAttachmentInfo ToVkAttachment(const AttachmentDesc& in, VkImageLayout layout, bool depth) {
  VkRenderingAttachmentInfo out{};
  out.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  out.imageView = in.descriptor->handle;
  out.imageLayout = layout;
  // Without a resolve target, the zeroed structure already means VK_RESOLVE_MODE_NONE.
  if (in.resolveDst != nullptr) {
    // Depth resolves take the op asked for; an integer colour can only take one sample.
    const bool integer = !depth && IntegerFormat(ToVkFormat(in.descriptor->texture->desc.format));
    out.resolveMode = ToVkResolve(in.resolveOp, integer);
    out.resolveImageView = in.resolveDst->handle;
    out.resolveImageLayout = layout;
  }
  out.loadOp = in.loadOp == LoadOp::LOAD    ? VK_ATTACHMENT_LOAD_OP_LOAD
               : in.loadOp == LoadOp::CLEAR ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                            : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  // Any op other than STORE becomes DONT_CARE, after which the attachment's contents are
  // undefined.
  out.storeOp = in.storeOp == StoreOp::STORE ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
  if (depth) {
    out.clearValue.depthStencil = {in.clearValue.depthStencil.depth, in.clearValue.depthStencil.stencil};
  } else {
    // The four 32-bit words are copied as raw bits, so float, signed and unsigned clear colours
    // all arrive intact. A float 1.0 stays 0x3F800000 instead of being converted to the integer 1.
    std::memcpy(out.clearValue.color.uint32, in.clearValue.color32ui, sizeof(out.clearValue.color.uint32));
  }
  return out;
}

}  // namespace

Result CreateCommandBufferVK(Device* device, const CommandBufferVKDesc& desc, CommandBuffer*& commandBuffer) {
  commandBuffer = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  // The range check accepts every queue type up to COPY, so it depends on COPY being the highest
  // valid value of the enum.
  if (desc.vkCommandBuffer == VK_NULL_HANDLE || desc.queueType > QueueType::COPY) {
    device->ReportError("CreateCommandBufferVK: a command buffer and a known queue type are required");
    return Result::INVALID_ARGUMENT;
  }
  // Only the wrapper is allocated. The Vulkan command buffer remains the caller's, and
  // DestroyCommandBuffer leaves it alone.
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
  // The memory member keeps its null default, which marks the Vulkan buffer as the caller's.
  // DestroyBuffer then frees only the wrapper, and MapBuffer refuses the buffer even if the
  // description supplies a mapped pointer.
  buffer = new (std::nothrow) Buffer{device, desc.vkBuffer, desc.size, desc.structureStride, desc.mappedMemory};
  if (buffer == nullptr) return Result::OUT_OF_MEMORY;
  ++device->liveObjects;
  return Result::SUCCESS;
}

Result CreatePipelineVK(Device* device, const PipelineVKDesc& desc, Pipeline*& pipeline) {
  pipeline = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  // The bind point is cast before it is checked; anything but graphics and compute, such as ray
  // tracing, is then refused.
  const auto bindPoint = static_cast<VkPipelineBindPoint>(desc.vkBindPoint);
  if (desc.vkPipeline == VK_NULL_HANDLE ||
      (bindPoint != VK_PIPELINE_BIND_POINT_GRAPHICS && bindPoint != VK_PIPELINE_BIND_POINT_COMPUTE)) {
    device->ReportError("CreatePipelineVK: a graphics or compute pipeline is required");
    return Result::INVALID_ARGUMENT;
  }
  // The owned flag stays false, so DestroyPipeline leaves the caller's Vulkan pipeline in place.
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
  // The device is reached through the wrapper, so the count is lowered before the delete. The
  // device must outlive the wrappers made from it.
  --commandBuffer->device->liveObjects;
  delete commandBuffer;
}

void DestroyBuffer(Buffer* buffer) {
  if (buffer == nullptr) return;
  // A non-null memory handle means that CreateCommittedBuffer made both the buffer and its memory,
  // so both are released here. Buffers wrapped by CreateBufferVK skip this block.
  if (buffer->memory != VK_NULL_HANDLE) {
    // An outstanding map is reported but does not stop the destruction. Freeing the memory ends
    // the mapping, so pointers from MapBuffer are invalid afterwards.
    if (buffer->mapNum != 0) buffer->device->ReportError("DestroyBuffer: the buffer is still mapped");
    vkDestroyBuffer(buffer->device->handle, buffer->handle, nullptr);
    vkFreeMemory(buffer->device->handle, buffer->memory, nullptr);
    --buffer->device->liveMemoryAllocations;
    buffer->device->liveMemoryBytes -= buffer->memoryBytes;
  }
  --buffer->device->liveObjects;
  delete buffer;
}

void DestroyPipeline(Pipeline* pipeline) {
  if (pipeline == nullptr) return;
  // Only pipelines marked as owned have their Vulkan object destroyed; for wrapped ones just the
  // wrapper goes.
  if (pipeline->owned) vkDestroyPipeline(pipeline->device->handle, pipeline->handle, nullptr);
  --pipeline->device->liveObjects;
  delete pipeline;
}

VkCommandBuffer_T* GetCommandBufferNativeObject(const CommandBuffer* commandBuffer) {
  return commandBuffer != nullptr ? commandBuffer->handle : nullptr;
}

// The whole group is translated into two arrays and recorded as a single pipeline barrier command.
// The caller's arrays are only read during the call.
void CmdBarrier(CommandBuffer& commandBuffer, const BarrierGroupDesc& group) {
  const Device& device = *commandBuffer.device;
  if ((group.globalNum != 0 && group.globals == nullptr) || (group.textureNum != 0 && group.textures == nullptr)) {
    device.ReportError("CmdBarrier: a barrier count without its array");
    return;
  }
  // An empty group is accepted silently, even on a device without the synchronization2 entry
  // point, because this test comes before that check.
  if (group.globalNum == 0 && group.textureNum == 0) return;
  if (device.cmdPipelineBarrier2 == nullptr) {
    device.ReportError("CmdBarrier: the device offers neither Vulkan 1.3 nor VK_KHR_synchronization2");
    return;
  }

  // Both vectors get their full size up front, so references into them stay valid while they are
  // filled. They must live until the command is recorded, since the dependency structure points at
  // their data.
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
  // Remembers whether at least one texture enters the input-attachment layout, which decides the
  // dependency flag after the loop.
  bool intoInputLayout = false;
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
    out.oldLayout = ToVkLayout(device, in.before.layout);
    out.newLayout = ToVkLayout(device, in.after.layout);
    // Ignored family indices mean that the barrier changes layout and visibility but transfers no
    // queue family ownership.
    out.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    out.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    out.image = in.texture->handle;
    // The layer's "remaining" markers are replaced by Vulkan's own constants, so Vulkan works out
    // the counts from the image.
    out.subresourceRange = {FormatAspects(ToVkFormat(desc.format)), in.mipOffset,
                            in.mipNum == REMAINING_MIPS ? VK_REMAINING_MIP_LEVELS : in.mipNum, in.layerOffset,
                            in.layerNum == REMAINING_LAYERS ? VK_REMAINING_ARRAY_LAYERS : in.layerNum};
    const bool intoInput = in.after.layout == Layout::INPUT_ATTACHMENT;
    intoInputLayout |= intoInput;
    if (!device.dynamicRendering) {
      // The render-pass path gives attachments in this layout an input reference at begin-rendering.
      const std::uint32_t mips = desc.mipNum > in.mipOffset ? desc.mipNum - in.mipOffset : 0;
      // A 3D texture has a single array layer whatever its description says, and a layer count of
      // 0 is read as 1.
      const std::uint32_t layerTotal = desc.type == TextureType::TEXTURE_3D ? 1u : std::max<std::uint32_t>(desc.layerNum, 1);
      const std::uint32_t layers = layerTotal > in.layerOffset ? layerTotal - in.layerOffset : 0;
      VkImageSubresourceRange range = out.subresourceRange;
      range.levelCount = in.mipNum == REMAINING_MIPS ? mips : in.mipNum;
      range.layerCount = in.layerNum == REMAINING_LAYERS ? layers : in.layerNum;
      // Called for each texture barrier, with intoInput false when the new layout is a different
      // one, so the tracker hears of ranges that leave the layout as well as those that enter it.
      corvane_nri::TrackInputAttachmentBarrier(commandBuffer.inputAttachments, in.texture->handle, range, intoInput);
    }
  }

  VkDependencyInfo dependency{};
  dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
  dependency.memoryBarrierCount = group.globalNum;
  dependency.pMemoryBarriers = globals.data();
  dependency.imageMemoryBarrierCount = group.textureNum;
  dependency.pImageMemoryBarriers = textures.data();
  // Matches the by-region self-dependency of a render pass that reads input attachments.
  if (commandBuffer.rendering && intoInputLayout) dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
  device.cmdPipelineBarrier2(commandBuffer.handle, &dependency);
  // Counts commands, not barriers: a group with three textures adds one.
  ++commandBuffer.barrierCommands;
}

void RecordViewports(CommandBuffer& commandBuffer) {
  const Device& device = *commandBuffer.device;
  const auto viewports = static_cast<std::uint32_t>(commandBuffer.viewports.size());
  const auto scissors = static_cast<std::uint32_t>(commandBuffer.scissors.size());
  // The counted form sets the number of viewports along with their values, while the fixed form
  // overwrites entries from index 0 and leaves the number to the pipeline. Vulkan requires a count
  // above zero in either, so a list that has not been set yet is skipped.
  if (commandBuffer.countedViewports) {
    if (viewports != 0) device.cmdSetViewportWithCount(commandBuffer.handle, viewports, commandBuffer.viewports.data());
    if (scissors != 0) device.cmdSetScissorWithCount(commandBuffer.handle, scissors, commandBuffer.scissors.data());
  } else {
    if (viewports != 0) vkCmdSetViewport(commandBuffer.handle, 0, viewports, commandBuffer.viewports.data());
    if (scissors != 0) vkCmdSetScissor(commandBuffer.handle, 0, scissors, commandBuffer.scissors.data());
  }
}

void CmdSetPipeline(CommandBuffer& commandBuffer, const Pipeline& pipeline) {
  vkCmdBindPipeline(commandBuffer.handle, pipeline.bindPoint, pipeline.handle);
  // A description's depth bias is baked into its pipeline at creation, so there is none to set here.
  pipeline.dynamicState.Apply(commandBuffer.handle);
  // Vulkan treats counted and fixed viewports as different dynamic states, so values set in one
  // form do not serve a pipeline expecting the other. When a fixed pipeline is followed by a
  // counted one, the stored viewports and scissors are recorded again with their counts. Compute
  // pipelines use neither and leave the mode unchanged.
  if (pipeline.bindPoint == VK_PIPELINE_BIND_POINT_GRAPHICS && pipeline.countedViewports != commandBuffer.countedViewports) {
    // The mode has to change before the call, because RecordViewports reads it to choose the form.
    commandBuffer.countedViewports = pipeline.countedViewports;
    RecordViewports(commandBuffer);
  }
}

// All checks and translations come before the Vulkan call, so on the dynamic-rendering path a
// reported error records nothing and leaves the scope state as it was.
void CmdBeginRendering(CommandBuffer& commandBuffer, const RenderingDesc& desc) {
  const Device& device = *commandBuffer.device;
  // The render-pass path takes over before any check here, so the checks below apply to dynamic
  // rendering only.
  if (!device.dynamicRendering) {
    corvane_nri::BeginLegacyRendering(commandBuffer, desc);
    return;
  }
  if (commandBuffer.rendering) {
    device.ReportError("CmdBeginRendering: a rendering scope is already open");
    return;
  }
  if (desc.colorNum != 0 && desc.colors == nullptr) {
    device.ReportError("CmdBeginRendering: a colour count without its array");
    return;
  }
  // Picks the attachment whose texture sets the render area: the first colour, otherwise depth,
  // otherwise stencil. It also detects a scope with no attachment at all.
  const Descriptor* first = desc.colorNum != 0 ? desc.colors[0].descriptor : desc.depth.descriptor;
  if (first == nullptr && desc.stencil.descriptor != nullptr) first = desc.stencil.descriptor;
  if (first == nullptr) {
    device.ReportError("CmdBeginRendering: no attachment");
    return;
  }
  std::vector<VkRenderingAttachmentInfo> colors(desc.colorNum);
  for (std::uint32_t i = 0; i < desc.colorNum; ++i) {
    const AttachmentDesc& in = desc.colors[i];
    // The null test has to come first, since ToVkAttachment dereferences the descriptor. A resolve
    // target is optional, but if given it must be a colour-attachment view too.
    if (in.descriptor == nullptr || in.descriptor->viewType != Texture2DViewType::COLOR_ATTACHMENT ||
        (in.resolveDst != nullptr && in.resolveDst->viewType != Texture2DViewType::COLOR_ATTACHMENT)) {
      device.ReportError(fmt::format("CmdBeginRendering: colour attachment {} is not a colour-attachment view", i));
      return;
    }
    colors[i] = ToVkAttachment(in, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
  }
  // Depth and stencil share this check. A missing descriptor counts as valid because either may be
  // left out, and the second argument only names the attachment in the message.
  const auto depthView = [&](const AttachmentDesc& in, const char* what) {
    if (in.descriptor == nullptr) return true;
    if (in.descriptor->viewType != Texture2DViewType::DEPTH_STENCIL_ATTACHMENT ||
        (in.resolveDst != nullptr && in.resolveDst->viewType != Texture2DViewType::DEPTH_STENCIL_ATTACHMENT)) {
      device.ReportError(fmt::format("CmdBeginRendering: the {} attachment is not a depth-stencil view", what));
      return false;
    }
    return true;
  };
  if (!depthView(desc.depth, "depth") || !depthView(desc.stencil, "stencil")) return;
  const VkRenderingAttachmentInfo depth =
      desc.depth.descriptor != nullptr
          ? ToVkAttachment(desc.depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, true)
          : VkRenderingAttachmentInfo{};
  VkRenderingAttachmentInfo stencil{};
  if (desc.stencil.descriptor != nullptr) {
    stencil = ToVkAttachment(desc.stencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, true);
    // Stencil resolve follows the depth's mode: not every device resolves the two independently.
    if (desc.stencil.descriptor == desc.depth.descriptor) {
      // When both use the same view, the stencil's own resolve settings are overwritten, so depth
      // MAX with stencil SAMPLE_ZERO resolves both with MAX. If depth has no resolve target,
      // stencil gets none either. A separate stencil view keeps its own settings.
      stencil.resolveMode = depth.resolveMode;
      stencil.resolveImageView = depth.resolveImageView;
      stencil.resolveImageLayout = depth.resolveImageLayout;
    }
  }

  VkRenderingInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  // The area starts at the origin and spans the full size of the first attachment's texture.
  // Vulkan requires the area to fit inside the other attachments, so they must not be smaller.
  info.renderArea = {{0, 0}, {first->texture->desc.width, first->texture->desc.height}};
  info.layerCount = 1;
  info.colorAttachmentCount = desc.colorNum;
  info.pColorAttachments = colors.data();
  // A null pointer tells Vulkan that the attachment is absent; the zeroed structures built above
  // are then never passed on.
  info.pDepthAttachment = desc.depth.descriptor != nullptr ? &depth : nullptr;
  info.pStencilAttachment = desc.stencil.descriptor != nullptr ? &stencil : nullptr;
  device.cmdBeginRendering(commandBuffer.handle, &info);
  commandBuffer.rendering = true;
  commandBuffer.renderingLayers = 1;
  // The stencil view takes precedence when both are given, and depth is the fallback. With
  // neither, this becomes null.
  commandBuffer.depthStencilAttachment =
      desc.stencil.descriptor != nullptr ? desc.stencil.descriptor : desc.depth.descriptor;
  commandBuffer.renderArea = info.renderArea;
  commandBuffer.renderingColorNum = desc.colorNum;
  commandBuffer.renderingDepth = desc.depth.descriptor != nullptr;
  commandBuffer.renderingStencil = desc.stencil.descriptor != nullptr;
}

void CmdEndRendering(CommandBuffer& commandBuffer) {
  const Device& device = *commandBuffer.device;
  if (!commandBuffer.rendering) {
    device.ReportError("CmdEndRendering: no rendering scope is open");
    return;
  }
  // The same device flag that chose how the scope was begun chooses how it ends, so begin and end
  // commands always pair up.
  if (device.dynamicRendering) {
    device.cmdEndRendering(commandBuffer.handle);
  } else {
    vkCmdEndRenderPass(commandBuffer.handle);
  }
  // Closing the flag lets a new scope begin. The render area keeps its old value and means
  // something only while a scope is open; the tracked input-attachment ranges also stay, since
  // image layouts outlast a scope.
  commandBuffer.rendering = false;
  commandBuffer.depthStencilAttachment = nullptr;
  commandBuffer.renderingLayers = 0;
  commandBuffer.renderingColorNum = 0;
  commandBuffer.renderingDepth = false;
  commandBuffer.renderingStencil = false;
}

}  // namespace nri
