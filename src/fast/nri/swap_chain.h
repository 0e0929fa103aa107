#pragma once

// A swap chain: its surface, the VkSwapchainKHR and one texture per image.

#include "fast/nri/device.h"
#include "fast/nri/nri_swap_chain.h"
#include "fast/nri/resources.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace nri {

struct SwapChain {
  Device* device = nullptr;
  const Queue* queue = nullptr;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  std::vector<std::unique_ptr<Texture>> textures;
  std::vector<Texture*> texturePointers;
  // The image acquired and not yet presented; -1 when none.
  std::int64_t acquired = -1;

  ~SwapChain();
};

Result CreateSwapChain(Device* device, const SwapChainDesc& swapChainDesc, SwapChain*& swapChain);
void DestroySwapChain(SwapChain* swapChain);
Texture* const* GetSwapChainTextures(const SwapChain* swapChain, std::uint32_t& textureNum);
Result AcquireNextTexture(SwapChain* swapChain, Fence* acquireFence, std::uint32_t& textureIndex);
Result QueuePresent(SwapChain* swapChain, Fence* releaseFence);

}  // namespace nri
