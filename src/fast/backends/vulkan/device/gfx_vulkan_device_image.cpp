/*
 * Creates one image with its own device-local memory, bound at offset 0. The image comes first
 * because its memory requirements decide the size and type of the allocation. Each Vulkan result
 * goes through the caller's check with the matching text, and the steps after it use the handle
 * just made, so check must not return on failure.
 */
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

void GfxRenderingAPIVulkan::CreateNativePicaDeviceImage(const NativePicaDeviceImageDesc& desc, const NativePicaDeviceImageTexts& texts,
                                              void (*check)(VkResult, const char*), VkImage& image,
                                              VkDeviceMemory& memory) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = desc.format;
    info.extent = {desc.width, desc.height, 1};
    info.mipLevels = desc.levels;
    info.arrayLayers = 1;
    info.samples = desc.samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = desc.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A failed create leaves its output undefined: only made handles reach the caller's slots.
    VkImage created = VK_NULL_HANDLE;
    check(vkCreateImage(mCore->mDevice, &info, nullptr, &created), texts.create);
    image = created;

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(mCore->mDevice, image, &requirements);
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    // memoryTypeBits has bit i set when memory type i can back this image: 0b0110 leaves types 1
    // and 2 to choose from.
    allocation.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceMemory allocated = VK_NULL_HANDLE;
    check(vkAllocateMemory(mCore->mDevice, &allocation, nullptr, &allocated), texts.allocate);
    ++mDeviceMemoryAllocations;
    // Handed over before the bind, so that if check throws there, the caller already holds both
    // handles and can release them.
    memory = allocated;
    check(vkBindImageMemory(mCore->mDevice, image, memory, 0), texts.bind);
}

}  // namespace Fast
