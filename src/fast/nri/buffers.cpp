// Committed buffers: buffers whose Vulkan buffer and memory the layer allocates, and their mapping.

#include "fast/nri/commands.h"
#include "fast/nri/resources.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <memory>
#include <new>

namespace nri {
namespace {

// Each usage bit is tested on its own, so a combined usage such as VERTEX_BUFFER with INDEX_BUFFER
// yields both Vulkan flags. Bits not tested here are dropped, and a result of 0 makes
// CreateCommittedBuffer refuse a device-local request.
VkBufferUsageFlags ToVkBufferUsage(BufferUsageBits usage) {
  VkBufferUsageFlags flags = 0;
  if ((usage & BufferUsage::SHADER_RESOURCE) != 0) flags |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
  if ((usage & BufferUsage::SHADER_RESOURCE_STORAGE) != 0) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if ((usage & BufferUsage::VERTEX_BUFFER) != 0) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if ((usage & BufferUsage::INDEX_BUFFER) != 0) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if ((usage & BufferUsage::CONSTANT_BUFFER) != 0) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if ((usage & BufferUsage::ARGUMENT_BUFFER) != 0) flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  return flags;
}

}  // namespace

Result CreateCommittedBuffer(Device* device, MemoryLocation memoryLocation, float priority,
                             const BufferDesc& bufferDesc, Buffer*& buffer) {
  // Cleared before the checks, so every failure return leaves the caller with a null buffer. It is
  // set again only once nothing more can fail.
  buffer = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  const VkBufferUsageFlags usage = ToVkBufferUsage(bufferDesc.usage);
  const bool host = memoryLocation == MemoryLocation::HOST_UPLOAD;
  // A host-upload buffer without a usage is a staging buffer: copies are its only use.
  if ((memoryLocation != MemoryLocation::DEVICE && !host) || priority < -1.0f || priority > 1.0f ||
      bufferDesc.size == 0 || (usage == 0 && !host)) {
    device->ReportError(
        "CreateCommittedBuffer: a non-empty buffer with a known location and a priority in [-1, 1] is required, "
        "with a usage unless it is a host-upload buffer");
    return Result::INVALID_ARGUMENT;
  }

  VkBufferCreateInfo create{};
  create.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  create.size = bufferDesc.size;
  // The transfer bits are added to every buffer. They also give a staging buffer, whose own usage
  // may be 0, the non-zero usage that Vulkan requires.
  create.usage = usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The unique_ptr frees only the wrapper on an early return. It knows nothing of the Vulkan
  // handles inside, so later failure paths must destroy those by hand.
  auto made = std::unique_ptr<Buffer>(new (std::nothrow) Buffer{device, VK_NULL_HANDLE, bufferDesc.size,
                                                                bufferDesc.structureStride, nullptr});
  if (!made) return Result::OUT_OF_MEMORY;
  VkResult vk = vkCreateBuffer(device->handle, &create, nullptr, &made->handle);
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateCommittedBuffer: vkCreateBuffer failed ({})", static_cast<int>(vk)));
    return ResultFromVk(vk);
  }
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device->handle, made->handle, &requirements);
  // UINT32_MAX stands for "no memory type found" throughout the selection below.
  std::uint32_t type = UINT32_MAX;
  if (host) {
    type = FindMemoryType(device->physicalDevice, requirements.memoryTypeBits,
                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    // Coherent memory is preferred because writes to it need no flush. If only plain host-visible
    // memory exists, coherent stays false and UnmapBuffer flushes instead.
    made->coherent = type != UINT32_MAX;
    if (type == UINT32_MAX) {
      type = FindMemoryType(device->physicalDevice, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    }
  } else {
    // Device-local memory is a preference. The second search demands no properties and so accepts
    // whatever type the buffer's memoryTypeBits allow.
    type = FindMemoryType(device->physicalDevice, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type == UINT32_MAX) type = FindMemoryType(device->physicalDevice, requirements.memoryTypeBits, 0);
  }
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.allocationSize = requirements.size;
  allocate.memoryTypeIndex = type;
  // A missing type is turned into a Vulkan error code, so it takes the same cleanup path as a
  // failed allocation. Each later step runs only while vk is still VK_SUCCESS, which keeps the
  // first error for the report.
  vk = type == UINT32_MAX ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                          : vkAllocateMemory(device->handle, &allocate, nullptr, &made->memory);
  if (vk == VK_SUCCESS) vk = vkBindBufferMemory(device->handle, made->handle, made->memory, 0);
  if (vk == VK_SUCCESS && host) {
    // Host-upload memory is mapped once, here, and stays mapped until the buffer is destroyed.
    // MapBuffer merely hands out pointers into this mapping.
    vk = vkMapMemory(device->handle, made->memory, 0, VK_WHOLE_SIZE, 0, &made->mappedMemory);
  }
  if (vk != VK_SUCCESS) {
    device->ReportError(fmt::format("CreateCommittedBuffer: memory for the buffer failed ({})", static_cast<int>(vk)));
    // The memory handle is still null if no type was found or the allocation failed; vkFreeMemory
    // ignores a null handle.
    vkFreeMemory(device->handle, made->memory, nullptr);
    vkDestroyBuffer(device->handle, made->handle, nullptr);
    return ResultFromVk(vk);
  }
  // This is the allocated size, which may exceed bufferDesc.size. DestroyBuffer subtracts the same
  // number, so the device's total balances.
  made->memoryBytes = allocate.allocationSize;
  ++device->liveMemoryAllocations;
  device->liveMemoryBytes += made->memoryBytes;
  buffer = made.release();
  ++device->liveObjects;
  return Result::SUCCESS;
}

void* MapBuffer(Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
  if (buffer.memory == VK_NULL_HANDLE || buffer.mappedMemory == nullptr) {
    buffer.device->ReportError("MapBuffer: only committed host-upload buffers can be mapped");
    return nullptr;
  }
  // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow. With a 256-byte buffer, offset 192 and size 64 pass (64 > 64 is false), while size
  // 65 is refused.
  if (offset > buffer.size || size > buffer.size - offset) {
    buffer.device->ReportError(
        fmt::format("MapBuffer: {} bytes at {} lie outside the buffer's {}", size, offset, buffer.size));
    return nullptr;
  }
  ++buffer.mapNum;
  return static_cast<std::uint8_t*>(buffer.mappedMemory) + offset;
}

void UnmapBuffer(Buffer& buffer) {
  if (buffer.mapNum == 0) {
    buffer.device->ReportError("UnmapBuffer: the buffer is not mapped");
    return;
  }
  // Unmapping only lowers the count, and the Vulkan mapping stays in place. On non-coherent memory
  // every call flushes, also while other maps are outstanding.
  --buffer.mapNum;
  if (buffer.coherent) return;
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = buffer.memory;
  // Offset 0 with VK_WHOLE_SIZE covers the whole mapping, which avoids rounding a smaller range to
  // the device's non-coherent atom size.
  range.size = VK_WHOLE_SIZE;
  const VkResult vk = vkFlushMappedMemoryRanges(buffer.device->handle, 1, &range);
  if (vk != VK_SUCCESS) {
    buffer.device->ReportError(fmt::format("UnmapBuffer: flushing failed ({})", static_cast<int>(vk)));
  }
}

}  // namespace nri
