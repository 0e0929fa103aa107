/*
 * Makes and tears down one Vulkan buffer together with the memory bound to it. Creation writes
 * each handle into the GrassGpuBuffer as soon as its step succeeds and throws at the first step
 * that fails, so DestroyGrassGpuBuffer can take a half-made buffer and undo just the steps that
 * were reached.
 */
#include "fast/tavro/grass/grass_gpu_buffer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace Fast::Tavro {
namespace {

void Check(VkResult result, const char* step, const char* owner) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string("cannot ") + step + " " + owner + " buffer");
}

}  // namespace

void DestroyGrassGpuBuffer(VkDevice device, GrassGpuBuffer& b) {
    // The buffer goes before the memory bound to it, and the reset at the end makes a second call
    // do nothing.
    if (b.mapped != nullptr) vkUnmapMemory(device, b.memory);
    if (b.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, b.buffer, nullptr);
    if (b.memory != VK_NULL_HANDLE) vkFreeMemory(device, b.memory, nullptr);
    b = {};
}

void CreateGrassGpuBuffer(VkDevice device, VkPhysicalDevice physical, GrassGpuBuffer& b, std::uint64_t size,
                          VkBufferUsageFlags usage, VkMemoryPropertyFlags properties, const char* owner) {
    // The inner max turns size 0 into 1 and the outer one lifts small sizes: 100 gives 4096, 5000
    // gives 8192.
    const std::uint64_t capacity = std::max<std::uint64_t>(4096, std::bit_ceil(std::max<std::uint64_t>(size, 1)));
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = capacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    Check(vkCreateBuffer(device, &info, nullptr, &b.buffer), "create", owner);
    b.capacity = capacity;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, b.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);
    std::uint32_t type = UINT32_MAX;
    // Takes the lowest-numbered type that the buffer allows (bit i of memoryTypeBits) and that has
    // all the asked properties; further properties do not rule it out.
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & properties) == properties) {
            type = i;
            break;
        }
    }
    if (type == UINT32_MAX) throw std::runtime_error(std::string(owner) + " has no compatible memory type");
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver may need more than the buffer's own size, so its figure is used.
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    Check(vkAllocateMemory(device, &allocate, nullptr, &b.memory), "allocate", owner);
    Check(vkBindBufferMemory(device, b.buffer, b.memory, 0), "allocate", owner);
    if ((properties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0) {
        Check(vkMapMemory(device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped), "map", owner);
    }
}

}  // namespace Fast::Tavro
