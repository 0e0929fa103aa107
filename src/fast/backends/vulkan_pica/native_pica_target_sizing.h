#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

namespace Fast::Renderer3ds {

// The scale that sizes targets: [1/3, 2], non-finite as 1.
float ClampNativePicaRenderScale(float scale);

// The key's scale: the raw stored scale in permille; non-finite as 1000, negative as 0.
std::uint16_t NativePicaRenderScalePermille(float scale);

// Native extent of a new target. The 480x400 top-screen buffer follows the swap chain with width and
// height exchanged, its height doubled below 480.
VkExtent2D NativePicaTargetExtent(std::uint32_t framebufferWidth, std::uint32_t framebufferHeight, float scale,
                                  VkExtent2D swapchainExtent);

}  // namespace Fast::Renderer3ds
