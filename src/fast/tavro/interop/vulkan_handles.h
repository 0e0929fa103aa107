#pragma once

// Vulkan handle types as the Vulkan headers declare them on 64-bit targets, so that interfaces of this
// folder need no Vulkan include; enumerations travel as their u32 values.

struct VkInstance_T;
struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkImage_T;
struct VkImageView_T;
struct VkBuffer_T;
struct VkCommandBuffer_T;
struct VkPipeline_T;
