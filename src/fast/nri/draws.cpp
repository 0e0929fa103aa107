/*
 * Checks arguments and turns the layer's descriptions into Vulkan objects or recorded commands.
 * The two create functions hand back a Descriptor through a reference that stays null on failure,
 * and count it in the device's liveObjects on success. The Cmd functions return nothing, so a
 * refused call records no Vulkan command, and those that report do so through the device's
 * ReportError. Layouts, viewports, scissors and the dispatch count live on the CommandBuffer, so a
 * pipeline layout must be set there before root constants are pushed.
 */
#include "fast/nri/draws.h"

#include "fast/nri/commands.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/resources.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <new>
#include <utility>
#include <vector>

namespace nri {
namespace {

VkSamplerAddressMode ToVkAddress(AddressMode mode) {
  switch (mode) {
    case AddressMode::MIRRORED_REPEAT:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::CLAMP_TO_EDGE:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::CLAMP_TO_BORDER:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // REPEAT leaves the switch and shares the final return with any value outside the enum, so the
    // function always yields a valid mode.
    case AddressMode::REPEAT:
      break;
  }
  return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

VkFilter ToVkFilter(Filter filter) { return filter == Filter::LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

}  // namespace

// Makes no Vulkan object: the Descriptor only records the buffer's handle and a byte range, so it
// borrows the buffer and does not own it.
Result CreateBufferView(const BufferViewDesc& desc, Descriptor*& bufferView) {
  bufferView = nullptr;
  if (desc.buffer == nullptr) return Result::INVALID_ARGUMENT;
  Device& device = *desc.buffer->device;
  const Buffer& buffer = *desc.buffer;
  // Testing the offset first keeps the unsigned subtraction from wrapping. With a 256-byte buffer
  // and offset 192, a size of 64 passes and 65 is refused.
  if (desc.size == 0 || desc.offset > buffer.size || desc.size > buffer.size - desc.offset ||
      (desc.viewType != BufferViewType::CONSTANT && desc.structureStride == 0)) {
    device.ReportError("CreateBufferView: the range lies outside the buffer, or a structured view has no stride");
    return Result::INVALID_ARGUMENT;
  }
  auto* made = new (std::nothrow) Descriptor;
  if (made == nullptr) return Result::OUT_OF_MEMORY;
  made->device = &device;
  made->buffer = buffer.handle;
  made->bufferOffset = desc.offset;
  made->bufferSize = desc.size;
  made->bufferViewType = desc.viewType;
  bufferView = made;
  ++device.liveObjects;
  return Result::SUCCESS;
}

// Every way out but the last leaves `sampler` null and liveObjects unchanged, so the count matches
// the descriptors handed out.
Result CreateSampler(Device* device, const SamplerDesc& desc, Descriptor*& sampler) {
  sampler = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  VkSamplerCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  create.magFilter = ToVkFilter(desc.magnification);
  create.minFilter = ToVkFilter(desc.minification);
  create.mipmapMode = desc.mip == Filter::LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  create.addressModeU = ToVkAddress(desc.addressU);
  create.addressModeV = ToVkAddress(desc.addressV);
  create.addressModeW = ToVkAddress(desc.addressW);
  create.mipLodBias = desc.mipBias;
  // Both 0 and 1 mean off, and the maximum is then held at 1.0. A value of 8 enables the feature
  // with a maximum of 8.0.
  create.anisotropyEnable = desc.anisotropy > 1 ? VK_TRUE : VK_FALSE;
  create.maxAnisotropy = static_cast<float>(desc.anisotropy > 1 ? desc.anisotropy : 1);
  create.compareEnable = desc.compareFunc != CompareFunc::NONE ? VK_TRUE : VK_FALSE;
  create.compareOp = VK_COMPARE_OP_ALWAYS;
  create.minLod = desc.mipMin;
  create.maxLod = desc.mipMax;
  create.borderColor = desc.integerBorder ? VK_BORDER_COLOR_INT_TRANSPARENT_BLACK : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  // Allocating the wrapper before the Vulkan sampler means a failed allocation has no sampler to
  // release, and a failed vkCreateSampler only has the wrapper to delete.
  auto* made = new (std::nothrow) Descriptor;
  if (made == nullptr) return Result::OUT_OF_MEMORY;
  made->device = device;
  const VkResult vk = vkCreateSampler(device->handle, &create, nullptr, &made->sampler);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateSampler: vkCreateSampler failed ({})", static_cast<int>(vk)));
    delete made;
    return ResultFromVk(vk);
  }
  sampler = made;
  ++device->liveObjects;
  return Result::SUCCESS;
}

namespace {

// `layoutIndex` 0 is the graphics layout set on the command buffer, 1 the compute one.
void SetRootConstants(CommandBuffer& commandBuffer, std::size_t layoutIndex, const char* caller,
                      std::uint32_t rootConstantIndex, const void* data, std::uint32_t size) {
  const PipelineLayout* layout = commandBuffer.pipelineLayouts[layoutIndex];
  // Vulkan takes no empty push.
  if (layout == nullptr || rootConstantIndex >= layout->rootConstants.size() || data == nullptr || size == 0 ||
      size > layout->rootConstants[rootConstantIndex].size) {
    commandBuffer.device->ReportError(
        fmt::format("{}: no {} layout with that root constant, or no bytes or too many", caller,
                    layoutIndex == 0 ? "graphics" : "compute"));
    return;
  }
  // Offset and stages come from the layout, so callers cannot push to stages the range does not
  // declare. `size` may be less than the range's size, in which case the rest of the range is not
  // written by this push.
  const VkPushConstantRange& range = layout->rootConstants[rootConstantIndex];
  vkCmdPushConstants(commandBuffer.handle, layout->handle, range.stageFlags, range.offset, size, data);
}

}  // namespace

void CmdSetRootConstants(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                         std::uint32_t size) {
  SetRootConstants(commandBuffer, 0, "CmdSetRootConstants", rootConstantIndex, data, size);
}

void CmdSetComputeRootConstants(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                                std::uint32_t size) {
  SetRootConstants(commandBuffer, 1, "CmdSetComputeRootConstants", rootConstantIndex, data, size);
}

// Gathers every slot into parallel arrays before recording a single bind, so one bad entry leaves
// all earlier bindings as they were.
void CmdSetVertexBuffers(CommandBuffer& commandBuffer, std::uint32_t baseSlot, const VertexBufferDesc* descs,
                         std::uint32_t num) {
  if (num != 0 && descs == nullptr) {
    commandBuffer.device->ReportError("CmdSetVertexBuffers: buffers are missing");
    return;
  }
  std::vector<VkBuffer> buffers;
  std::vector<VkDeviceSize> offsets;
  std::vector<VkDeviceSize> strides;
  std::vector<VkDeviceSize> sizes;
  for (std::uint32_t i = 0; i < num; ++i) {
    const VertexBufferDesc& desc = descs[i];
    if (desc.buffer == nullptr) {
      commandBuffer.device->ReportError("CmdSetVertexBuffers: a buffer is null");
      return;
    }
    // Every bind names the bytes it covers, and they lie inside the buffer: a draw cannot be handed more.
    const std::uint64_t whole = desc.buffer->size;
    // An offset equal to the buffer's size is refused too, so at least one byte remains to bind.
    // That also keeps the subtraction from wrapping.
    if (desc.offset >= whole || desc.size > whole - desc.offset) {
      commandBuffer.device->ReportError(
          fmt::format("CmdSetVertexBuffers: the range of slot {} (offset {}, size {}) does not fit its buffer of {} "
                      "bytes",
                      baseSlot + i, desc.offset, desc.size, whole));
      return;
    }
    buffers.push_back(desc.buffer->handle);
    offsets.push_back(desc.offset);
    strides.push_back(desc.stride);
    // The sized bind gets an explicit byte count: a size of 0 at offset 200 of a 1000-byte buffer
    // becomes 800.
    sizes.push_back(desc.size != 0 ? desc.size : whole - desc.offset);
  }
  // Vulkan requires a bind to name at least one buffer, so an empty list ends here without an
  // error.
  if (num == 0) return;
  // With extended dynamic state the layer's pipelines take their vertex strides at bind time.
  if (commandBuffer.device->extendedDynamicState) {
    commandBuffer.device->cmdBindVertexBuffers2(commandBuffer.handle, baseSlot, num, buffers.data(), offsets.data(),
                                                sizes.data(), strides.data());
  } else {
    // Vulkan 1.2 without the extension has no sized bind: each range reaches its buffer's end, which the
    // check above keeps inside the buffer.
    vkCmdBindVertexBuffers(commandBuffer.handle, baseSlot, num, buffers.data(), offsets.data());
  }
}

VkViewport ToVkViewport(const Viewport& v, const VkRect2D* renderingArea) {
  if (!v.originBottomLeft) return {v.x, v.y, v.width, v.height, v.depthMin, v.depthMax};
  // A negative height flips Vulkan's top-left origin to the bottom left.
  const float bottom = renderingArea != nullptr
                           ? static_cast<float>(renderingArea->offset.y) + static_cast<float>(renderingArea->extent.height)
                           : 2.0f * v.y + v.height;
  return {v.x, bottom - v.y, v.width, -v.height, v.depthMin, v.depthMax};
}

void CmdSetViewports(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t num) {
  if (num == 0 || viewports == nullptr) return;
  std::vector<VkViewport> converted;
  for (std::uint32_t i = 0; i < num; ++i) {
    const Viewport& v = viewports[i];
    // The flip is settled at this call: a bottom-left viewport set before rendering begins is
    // converted without the render area.
    converted.push_back(ToVkViewport(v, commandBuffer.rendering ? &commandBuffer.renderArea : nullptr));
  }
  // Counted for the layer's own pipelines with extended dynamic state, fixed for wrapped ones.
  commandBuffer.viewports = std::move(converted);
  // The scissors are set aside so that RecordViewports finds only the new viewports, then put back
  // so the command buffer still holds both.
  const std::vector<VkRect2D> scissors = std::move(commandBuffer.scissors);
  commandBuffer.scissors.clear();
  RecordViewports(commandBuffer);
  commandBuffer.scissors = scissors;
}

void CmdSetScissors(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t num) {
  if (num == 0 || rects == nullptr) return;
  std::vector<VkRect2D> converted;
  for (std::uint32_t i = 0; i < num; ++i) {
    // Vulkan refuses negative offsets: what lies left of or above the target is cut off.
    const std::int32_t x = rects[i].x;
    const std::int32_t y = rects[i].y;
    // The far edge stays in place while the near one moves to 0: x -10 with width 100 becomes x 0
    // with width 90. A rectangle wholly outside, such as x -10 with width 10, gets width 0 instead
    // of wrapping to a huge unsigned value.
    const std::uint32_t width = x < 0 ? (rects[i].width > -x ? rects[i].width + x : 0) : rects[i].width;
    const std::uint32_t height = y < 0 ? (rects[i].height > -y ? rects[i].height + y : 0) : rects[i].height;
    converted.push_back({{x < 0 ? 0 : x, y < 0 ? 0 : y}, {width, height}});
  }
  commandBuffer.scissors = std::move(converted);
  // Mirrors CmdSetViewports: the viewports are hidden during the call and restored afterwards.
  const std::vector<VkViewport> viewports = std::move(commandBuffer.viewports);
  commandBuffer.viewports.clear();
  RecordViewports(commandBuffer);
  commandBuffer.viewports = viewports;
}

void CmdSetBlendConstants(CommandBuffer& commandBuffer, const Color& color) {
  vkCmdSetBlendConstants(commandBuffer.handle, color.f);
}

// Vulkan sets one value per call for the faces named, so two different references take two calls.
void CmdSetStencilReference(CommandBuffer& commandBuffer, std::uint8_t frontRef, std::uint8_t backRef) {
  vkCmdSetStencilReference(commandBuffer.handle, VK_STENCIL_FACE_FRONT_BIT, frontRef);
  vkCmdSetStencilReference(commandBuffer.handle, VK_STENCIL_FACE_BACK_BIT, backRef);
}

void CmdSetIndexBuffer(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset, IndexType indexType) {
  vkCmdBindIndexBuffer(commandBuffer.handle, buffer.handle, offset,
                       indexType == IndexType::UINT32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
}

void CmdDraw(CommandBuffer& commandBuffer, const DrawDesc& desc) {
  vkCmdDraw(commandBuffer.handle, desc.vertexNum, desc.instanceNum, desc.baseVertex, desc.baseInstance);
}

// baseIndex counts indices, not bytes, from the bound offset. baseVertex is signed and added to
// each index read: index 5 with baseVertex -2 fetches vertex 3.
void CmdDrawIndexed(CommandBuffer& commandBuffer, const DrawIndexedDesc& desc) {
  vkCmdDrawIndexed(commandBuffer.handle, desc.indexNum, desc.instanceNum, desc.baseIndex, desc.baseVertex,
                   desc.baseInstance);
}

void CmdDispatch(CommandBuffer& commandBuffer, const DispatchDesc& desc) {
  vkCmdDispatch(commandBuffer.handle, desc.x, desc.y, desc.z);
  ++commandBuffer.dispatchCommands;
}

void CmdDispatchIndirect(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset) {
  // Three 32-bit counts take 12 bytes. In a 64-byte buffer offset 52 is the last that fits, while
  // 56 leaves only 8 bytes. The bound on the offset comes before the subtraction so that it cannot
  // wrap.
  if (offset % 4 != 0 || offset > buffer.size || buffer.size - offset < 12) {
    commandBuffer.device->ReportError(fmt::format(
        "CmdDispatchIndirect: offset {} of a {}-byte buffer holds no aligned group counts", offset, buffer.size));
    return;
  }
  vkCmdDispatchIndirect(commandBuffer.handle, buffer.handle, offset);
  // Reached only when a dispatch was recorded, so refused calls do not count.
  ++commandBuffer.dispatchCommands;
}

}  // namespace nri
