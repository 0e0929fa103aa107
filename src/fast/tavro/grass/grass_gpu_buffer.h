#pragma once

// The growable buffers of the grass compute passes: a buffer with its own memory, mapped when the
// memory is host-visible.

#include <cstdint>

#include <vulkan/vulkan_core.h>

namespace Fast::Tavro {

struct GrassGpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t capacity = 0;
    void* mapped = nullptr;
};

void DestroyGrassGpuBuffer(VkDevice device, GrassGpuBuffer& buffer);

// Makes `buffer` (empty) hold at least `size` bytes: the next power of two, 4096 at least. Throws a
// std::runtime_error naming `owner` (as in "grass selection") when a step fails; what was made is
// left in `buffer` for the caller's teardown.
void CreateGrassGpuBuffer(VkDevice device, VkPhysicalDevice physical, GrassGpuBuffer& buffer, std::uint64_t size,
                          VkBufferUsageFlags usage, VkMemoryPropertyFlags properties, const char* owner);

}  // namespace Fast::Tavro
