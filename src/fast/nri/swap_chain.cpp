/*
 * Builds a presentable chain of textures for an X11 window on Vulkan and hands its images out one
 * at a time. Creation checks the request, then makes the surface, the swapchain and one texture
 * per image, in that order, since each step uses the one before. The helpers describe a failure in
 * a Refusal, which CreateSwapChain reports and turns into the returned result. After that the
 * caller alternates AcquireNextTexture and QueuePresent; the acquired field links the two and lets
 * one image be out at a time.
 */
#include "fast/nri/swap_chain.h"

#include "fast/nri/formats.h"
#include "fast/nri/vk_result.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>

// Last: the X11 headers define short macros (None, Status) that must not reach the headers above.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace nri {
namespace {

// Why a creation step stopped: the result for the caller and the text for the device's error
// report. The helpers fill it and return false, so the reporting stays in CreateSwapChain.
struct Refusal {
  Result result;
  std::string text;
};

// Runs Vulkan's two-call pattern: the first call with a null array asks for the count, the second
// fills storage of that size. A count of zero gives an empty list, so callers must cope with one.
template <typename T, typename Query>
std::vector<T> Enumerate(Query&& query) {
  std::uint32_t count = 0;
  query(&count, nullptr);
  std::vector<T> items(count);
  query(&count, items.data());
  // The second call writes back how many items it filled, which can be fewer than the first
  // announced; the cut drops the unfilled tail.
  items.resize(count);
  return items;
}

// The checks form one chain, so the first that fails supplies the text and the later ones are not
// evaluated. The queue's null test must stay ahead of the read of its device.
bool CheckDesc(const Device& device, const SwapChainDesc& desc, std::string& error) {
  if (desc.queue == nullptr || desc.queue->device != &device) {
    error = "the queue is not one of the device's";
  } else if (desc.window.x11.dpy == nullptr || desc.window.x11.window == 0) {
    error = "the window is null";
  } else if (desc.width == 0 || desc.height == 0) {
    error = "the size is zero";
  } else if (desc.textureNum == 0) {
    error = "the texture count is zero";
  } else if (desc.queuedFrameNum == 0) {
    error = "the queued frame count is zero";
  } else if (desc.format != SwapChainFormat::BT709_G22_8BIT) {
    error = fmt::format("swap-chain format {} is not offered", static_cast<unsigned>(desc.format));
  } else if ((desc.flags & ~(SwapChainFlags::VSYNC | SwapChainFlags::ALLOW_TEARING)) != 0) {
    // Masking out the two known bits leaves just the unknown ones, so VSYNC and ALLOW_TEARING pass
    // alone, together or not at all.
    error = fmt::format("unknown flags 0x{:x}", desc.flags);
  } else if (desc.scaling > Scaling::STRETCH || desc.gravityX > Gravity::CENTERED ||
             desc.gravityY > Gravity::CENTERED) {
    error = "unknown scaling or gravity";
  } else {
    return true;
  }
  return false;
}

// VSYNC outranks ALLOW_TEARING: with both set the answer is FIFO even where IMMEDIATE is offered.
// With ALLOW_TEARING alone and no IMMEDIATE, the choice falls to MAILBOX and then to FIFO. An
// empty list also ends at FIFO.
VkPresentModeKHR ChoosePresentMode(SwapChainBits flags, const std::vector<VkPresentModeKHR>& offered) {
  auto has = [&](VkPresentModeKHR mode) { return std::find(offered.begin(), offered.end(), mode) != offered.end(); };
  if ((flags & SwapChainFlags::VSYNC) != 0) return VK_PRESENT_MODE_FIFO_KHR;
  if ((flags & SwapChainFlags::ALLOW_TEARING) != 0 && has(VK_PRESENT_MODE_IMMEDIATE_KHR)) {
    return VK_PRESENT_MODE_IMMEDIATE_KHR;
  }
  if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
  return VK_PRESENT_MODE_FIFO_KHR;  // every surface offers FIFO
}

// The outer loop walks the preferences and the inner one the surface's list, so BGRA wins even if
// the surface lists RGBA first. When it returns false, chosen is left untouched.
bool ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& offered, VkSurfaceFormatKHR& chosen) {
  for (const VkFormat format : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
    for (const auto& candidate : offered) {
      if (candidate.format == format && candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
        chosen = candidate;
        return true;
      }
    }
  }
  return false;
}

// Takes the first supported mode in the order of the list, so INHERIT together with PRE_MULTIPLIED
// gives INHERIT. Opaque comes first because the window's alpha then plays no part in how the
// desktop shows it.
VkCompositeAlphaFlagBitsKHR ChooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
  for (const auto bit : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                         VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
    if ((supported & bit) != 0) return bit;
  }
  return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// Stores the surface in the chain, which owns it from then on: if a later step fails, the chain's
// destructor destroys it.
bool CreateSurface(SwapChain& chain, const X11Window& window, Refusal& refusal) {
  const Device& device = *chain.device;
  if (!device.HasInstanceExtension(VK_KHR_SURFACE_EXTENSION_NAME) ||
      !device.HasInstanceExtension(VK_KHR_XLIB_SURFACE_EXTENSION_NAME)) {
    refusal = {Result::UNSUPPORTED, "the instance lacks " VK_KHR_SURFACE_EXTENSION_NAME " or "
                                    VK_KHR_XLIB_SURFACE_EXTENSION_NAME ", which an X11 window needs"};
    return false;
  }
  // The function belongs to an instance extension, so its address is looked up at run time; a null
  // address becomes UNSUPPORTED instead of a call through null.
  const auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
      vkGetInstanceProcAddr(device.instance, "vkCreateXlibSurfaceKHR"));
  if (create == nullptr) {
    refusal = {Result::UNSUPPORTED, "vkCreateXlibSurfaceKHR is unavailable"};
    return false;
  }
  VkXlibSurfaceCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
  info.dpy = static_cast<Display*>(window.dpy);
  info.window = static_cast<::Window>(window.window);
  const VkResult vk = create(device.instance, &info, nullptr, &chain.surface);
  if (vk != VK_SUCCESS) {
    refusal = {ResultFromVk(vk), fmt::format("vkCreateXlibSurfaceKHR failed ({})", static_cast<int>(vk))};
    return false;
  }
  return true;
}

// Needs chain.surface from CreateSurface and fills handle, textures and texturePointers. A failure
// halfway leaves what was already made in the chain, and the caller releases it by dropping the
// chain.
bool CreateSwapchain(SwapChain& chain, const SwapChainDesc& desc, Refusal& refusal) {
  const Device& device = *chain.device;
  VkBool32 presentable = VK_FALSE;
  // Presentation support depends on both the queue family and the surface, so it can be asked only
  // once the surface exists. QueuePresent later presents on this same queue.
  vkGetPhysicalDeviceSurfaceSupportKHR(device.physicalDevice, chain.queue->familyIndex, chain.surface, &presentable);
  if (!presentable) {
    refusal = {Result::UNSUPPORTED, "the queue's family cannot present to the window"};
    return false;
  }
  VkSurfaceCapabilitiesKHR caps{};
  VkResult vk = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device.physicalDevice, chain.surface, &caps);
  if (vk != VK_SUCCESS) {
    refusal = {ResultFromVk(vk), fmt::format("the surface capabilities are unavailable ({})", static_cast<int>(vk))};
    return false;
  }
  // A maxImageCount of 0 means no upper limit. With a minimum of 2 and a maximum of 0, a request
  // for 3 passes and a request for 1 is refused; the count is not adjusted silently.
  if (desc.textureNum < caps.minImageCount || (caps.maxImageCount != 0 && desc.textureNum > caps.maxImageCount)) {
    refusal = {Result::UNSUPPORTED, fmt::format("the surface cannot give {} images (it gives {} to {})",
                                                desc.textureNum, caps.minImageCount,
                                                caps.maxImageCount == 0 ? std::string("any number")
                                                                        : std::to_string(caps.maxImageCount))};
    return false;
  }

  const auto formats = Enumerate<VkSurfaceFormatKHR>([&](std::uint32_t* count, VkSurfaceFormatKHR* items) {
    return vkGetPhysicalDeviceSurfaceFormatsKHR(device.physicalDevice, chain.surface, count, items);
  });
  VkSurfaceFormatKHR surface_format{};
  if (!ChooseSurfaceFormat(formats, surface_format)) {
    refusal = {Result::UNSUPPORTED, "the surface offers no 8-bit SDR colour format"};
    return false;
  }
  const auto modes = Enumerate<VkPresentModeKHR>([&](std::uint32_t* count, VkPresentModeKHR* items) {
    return vkGetPhysicalDeviceSurfacePresentModesKHR(device.physicalDevice, chain.surface, count, items);
  });

  // An ordinary currentExtent is the window's real size and overrides the request: asking for
  // 1280x720 on a 1920x1080 window gives 1920x1080 textures. The largest 32-bit value is Vulkan's
  // sign that the surface has no size of its own.
  VkExtent2D extent = caps.currentExtent;
  if (extent.width == std::numeric_limits<std::uint32_t>::max()) {
    // The surface takes the swap chain's size.
    extent.width = std::clamp<std::uint32_t>(desc.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height = std::clamp<std::uint32_t>(desc.height, caps.minImageExtent.height, caps.maxImageExtent.height);
  }
  // The upper bound is what makes the casts to Dim_t further down lossless. Zero is refused
  // because Vulkan does not accept an empty swapchain extent.
  if (extent.width == 0 || extent.height == 0 || extent.width > std::numeric_limits<Dim_t>::max() ||
      extent.height > std::numeric_limits<Dim_t>::max()) {
    refusal = {Result::FAILURE, fmt::format("the window's size {}x{} cannot be presented", extent.width, extent.height)};
    return false;
  }

  const VkImageUsageFlags optional_usage =
      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  // Vulkan guarantees colour attachment use for these images; the other uses are requested only
  // where the surface reports them, as an unsupported bit would make the creation invalid.
  const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (caps.supportedUsageFlags & optional_usage);

  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = chain.surface;
  // This is a minimum, and the driver may create more images than requested.
  info.minImageCount = desc.textureNum;
  info.imageFormat = surface_format.format;
  info.imageColorSpace = surface_format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = usage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = ChooseCompositeAlpha(caps.supportedCompositeAlpha);
  info.presentMode = ChoosePresentMode(desc.flags, modes);
  info.clipped = VK_TRUE;
  vk = vkCreateSwapchainKHR(device.handle, &info, nullptr, &chain.handle);
  if (vk != VK_SUCCESS) {
    refusal = {ResultFromVk(vk), fmt::format("vkCreateSwapchainKHR failed ({})", static_cast<int>(vk))};
    return false;
  }

  const auto images = Enumerate<VkImage>([&](std::uint32_t* count, VkImage* items) {
    return vkGetSwapchainImagesKHR(device.handle, chain.handle, count, items);
  });
  // Extra images are kept, since an acquisition can return the index of any of them. With 3
  // requested and 4 created, there are 4 textures.
  if (images.size() < desc.textureNum) {
    refusal = {Result::FAILURE, fmt::format("the swap chain gave {} of {} images", images.size(), desc.textureNum)};
    return false;
  }
  TextureDesc texture_desc;
  texture_desc.type = TextureType::TEXTURE_2D;
  // The texture claims shader access only if the sampled bit was granted above, so its description
  // matches the real image.
  texture_desc.usage = TextureUsage::COLOR_ATTACHMENT |
                       ((usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0 ? TextureUsage::SHADER_RESOURCE : TextureUsage::NONE);
  texture_desc.format = FromVkFormat(surface_format.format);
  texture_desc.width = static_cast<Dim_t>(extent.width);
  texture_desc.height = static_cast<Dim_t>(extent.height);
  texture_desc.depth = 1;
  texture_desc.mipNum = 1;
  texture_desc.layerNum = 1;
  texture_desc.sampleNum = 1;
  for (const VkImage image : images) {
    auto texture = std::unique_ptr<Texture>(new (std::nothrow) Texture{chain.device, image, texture_desc});
    if (!texture) {
      refusal = {Result::OUT_OF_MEMORY, "out of memory"};
      return false;
    }
    // The raw pointer is taken before the move empties the unique_ptr. It stays valid as the
    // vectors grow, because the Texture itself does not move. Both lists follow Vulkan's image
    // order, so an acquired index selects the matching texture.
    chain.texturePointers.push_back(texture.get());
    chain.textures.push_back(std::move(texture));
  }
  return true;
}

}  // namespace

// The swapchain goes first because Vulkan requires it to be destroyed before its surface. The null
// checks let a partly built chain be released the same way.
SwapChain::~SwapChain() {
  if (handle != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->handle, handle, nullptr);
  if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(device->instance, surface, nullptr);
}

// The output is cleared first, so each failure leaves the caller with null. A null device returns
// without a report, as there is nothing to report through.
Result CreateSwapChain(Device* device, const SwapChainDesc& swapChainDesc, SwapChain*& swapChain) {
  swapChain = nullptr;
  if (device == nullptr) return Result::INVALID_ARGUMENT;
  std::string error;
  if (!CheckDesc(*device, swapChainDesc, error)) {
    device->ReportError(fmt::format("CreateSwapChain: {}", error));
    return Result::INVALID_ARGUMENT;
  }
  if (!device->HasDeviceExtension(VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
    device->ReportError("CreateSwapChain: the device lacks " VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    return Result::UNSUPPORTED;
  }

  auto chain = std::unique_ptr<SwapChain>(new (std::nothrow) SwapChain);
  if (!chain) return Result::OUT_OF_MEMORY;
  chain->device = device;
  chain->queue = swapChainDesc.queue;
  Refusal refusal{Result::FAILURE, {}};
  // The short circuit matters: the second helper must not run without a surface.
  if (!CreateSurface(*chain, swapChainDesc.window.x11, refusal) || !CreateSwapchain(*chain, swapChainDesc, refusal)) {
    device->ReportError(fmt::format("CreateSwapChain: {}", refusal.text));
    // ResultFromVk maps VK_SUBOPTIMAL_KHR to SUCCESS, while the helpers refuse whatever is not
    // VK_SUCCESS. This keeps a null chain from being returned together with SUCCESS.
    return refusal.result == Result::SUCCESS ? Result::FAILURE : refusal.result;
  }
  swapChain = chain.release();
  // Counted only once creation has fully succeeded; DestroySwapChain takes the count back.
  ++device->liveObjects;
  return Result::SUCCESS;
}

void DestroySwapChain(SwapChain* swapChain) {
  if (swapChain == nullptr) return;
  // The device is reached through the chain, so the count must drop before the delete.
  --swapChain->device->liveObjects;
  delete swapChain;
}

// The array belongs to the chain, so the returned pointer must not be used after DestroySwapChain.
Texture* const* GetSwapChainTextures(const SwapChain* swapChain, std::uint32_t& textureNum) {
  if (swapChain == nullptr) {
    textureNum = 0;
    return nullptr;
  }
  textureNum = static_cast<std::uint32_t>(swapChain->texturePointers.size());
  return swapChain->texturePointers.data();
}

// Writes textureIndex on success only. The fence's handle is passed as the semaphore to signal, so
// the index may come back before the image is ready, and GPU work on it must wait for that signal.
Result AcquireNextTexture(SwapChain* swapChain, Fence* acquireFence, std::uint32_t& textureIndex) {
  if (swapChain == nullptr) return Result::INVALID_ARGUMENT;
  const Device& device = *swapChain->device;
  if (acquireFence == nullptr || acquireFence->device != swapChain->device) {
    device.ReportError("AcquireNextTexture: the fence is not one of the device's");
    return Result::INVALID_ARGUMENT;
  }
  if (swapChain->acquired >= 0) {
    // A second acquisition could wait forever for an image the caller holds.
    device.ReportError(fmt::format("AcquireNextTexture: image {} is acquired and not yet presented",
                                   swapChain->acquired));
    return Result::FAILURE;
  }
  std::uint32_t index = 0;
  const VkResult vk = vkAcquireNextImageKHR(device.handle, swapChain->handle, std::numeric_limits<std::uint64_t>::max(),
                                            acquireFence->handle, VK_NULL_HANDLE, &index);
  const Result result = ResultFromVk(vk);
  if (result == Result::SUCCESS) {
    // A suboptimal acquisition also arrives here as SUCCESS, so its image is recorded and must be
    // presented like any other.
    swapChain->acquired = index;
    textureIndex = index;
  } else if (result != Result::OUT_OF_DATE) {
    device.ReportError(fmt::format("AcquireNextTexture: vkAcquireNextImageKHR failed ({})", static_cast<int>(vk)));
  }
  return result;
}

// Presents the image recorded by AcquireNextTexture, so the caller passes no index. The
// presentation waits on releaseFence, which the work drawing the image has to signal. Vulkan also
// requires that no other thread uses the queue during the call.
Result QueuePresent(SwapChain* swapChain, Fence* releaseFence) {
  if (swapChain == nullptr) return Result::INVALID_ARGUMENT;
  const Device& device = *swapChain->device;
  if (releaseFence == nullptr || releaseFence->device != swapChain->device) {
    device.ReportError("QueuePresent: the fence is not one of the device's");
    return Result::INVALID_ARGUMENT;
  }
  if (swapChain->acquired < 0) {
    device.ReportError("QueuePresent: no image is acquired");
    return Result::FAILURE;
  }
  const auto index = static_cast<std::uint32_t>(swapChain->acquired);
  VkPresentInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores = &releaseFence->handle;
  info.swapchainCount = 1;
  info.pSwapchains = &swapChain->handle;
  info.pImageIndices = &index;
  const VkResult vk = vkQueuePresentKHR(swapChain->queue->handle, &info);
  // The image goes back to the presentation engine whatever the outcome.
  swapChain->acquired = -1;
  const Result result = ResultFromVk(vk);
  if (result != Result::SUCCESS && result != Result::OUT_OF_DATE) {
    device.ReportError(fmt::format("QueuePresent: vkQueuePresentKHR failed ({})", static_cast<int>(vk)));
  }
  return result;
}

}  // namespace nri
