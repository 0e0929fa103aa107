/*
 * Builds, checks, rebuilds and tears down the presentable images and what depends on their size or
 * format: views, depth buffers, render passes, framebuffers and semaphores. Creation picks one of
 * three sources (benchmark images, an NRI swap chain or a plain Vulkan one), and each fills the
 * same mSwapchainState lists, so the later steps need not know which it was. Those lists run
 * parallel, entry i belonging to image i. Recreation stops presents, idles the device, destroys
 * the old set and then creates the new one. The last methods open the legacy render passes on the
 * acquired image's framebuffer.
 */
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain.h"

#include <SDL_video.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan_pica/pica_depth_format.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_queries.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_steps.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/device/sdl_window_manager_info.h"
#include "platform/process_memory.h"

namespace Fast {

namespace {

constexpr std::uint32_t kNoPresentImageCount = 2;
constexpr std::uint32_t kNriQueuedFrames = 2;

// Decides whether a depth view also takes the stencil aspect. Both listed formats pack stencil
// beside depth; any other format gets the depth aspect alone.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// The caller owns the returned view. The zeroed component mapping means identity, so channels pass
// through unswizzled.
VkImageView CreateColorView(VkDevice device, VkImage image, VkFormat format, const char* call) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    info.subresourceRange.levelCount = 1;
    info.subresourceRange.layerCount = 1;
    VkImageView view = VK_NULL_HANDLE;
    CheckVk(vkCreateImageView(device, &info, nullptr, &view), call);
    return view;
}

// A single-level 2D image in device-local memory; `what` names it in the failure messages.
void CreateDeviceImage(const GfxRenderingAPIVulkan& api, VkDevice device, VkFormat format, VkExtent2D extent,
                       VkImageUsageFlags usage, const std::string& what, VkImage* image, VkDeviceMemory* memory) {
    // Creates the image, then allocates memory of the size and type the driver asks for. Binding
    // is left to the caller, which first records both handles in mSwapchainState, so that a failed
    // bind still leaves them where DestroySwapchainResources finds them.
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckVk(vkCreateImage(device, &info, nullptr, image), ("vkCreateImage(" + what + ")").c_str());

    // The caller keeps the image only with its memory, so a failed allocation must not leave it behind.
    try {
        // The allocation uses requirements.size rather than width times height times texel size,
        // since optimal tiling may add padding and alignment that only the driver knows.
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, *image, &requirements);
        VkMemoryAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocation.allocationSize = requirements.size;
        allocation.memoryTypeIndex =
            api.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        CheckVk(vkAllocateMemory(device, &allocation, nullptr, memory), ("vkAllocateMemory(" + what + ")").c_str());
    } catch (...) {
        vkDestroyImage(device, *image, nullptr);
        *image = VK_NULL_HANDLE;
        // Rethrown after the cleanup, so the caller sees the first error and a null image handle,
        // not a dangling one.
        throw;
    }
}

}  // namespace

// Prefers 8-bit BGRA UNORM in the sRGB colour space; with a UNORM format the hardware stores
// shader output without applying the sRGB curve. If that exact pair is absent, the surface's first
// format is taken, whatever it is. An empty list throws, as there would be nothing to return.
VkSurfaceFormatKHR ChooseSwapchainSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    if (formats.empty()) throw std::runtime_error("Vulkan surface reports no formats");
    const auto preferred = std::find_if(formats.begin(), formats.end(), [](const VkSurfaceFormatKHR& f) {
        return f.format == VK_FORMAT_B8G8R8A8_UNORM && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    return preferred != formats.end() ? *preferred : formats.front();
}

// With vsync the answer is FIFO, which Vulkan requires a surface to support, so it needs no
// look-up. Without vsync the order is immediate, then mailbox, then FIFO: a list of FIFO and
// mailbox gives mailbox, and a list of FIFO alone still waits for the display.
VkPresentModeKHR ChooseSwapchainPresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync) {
    if (vsync || modes.empty()) return VK_PRESENT_MODE_FIFO_KHR;
    const auto lists = [&modes](VkPresentModeKHR mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    if (lists(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    if (lists(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D ChooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, std::uint32_t drawableWidth,
                                 std::uint32_t drawableHeight) {
    // A width of 0xFFFFFFFF is Vulkan's mark for a surface whose size follows the swap chain. Any
    // other value is the surface's own size and is returned as it is, zero included, and the
    // drawable size is ignored.
    if (capabilities.currentExtent.width != 0xFFFFFFFFu) return capabilities.currentExtent;
    // Up to the minimum first, then down to the maximum.
    const auto clamp = [](std::uint32_t value, std::uint32_t low, std::uint32_t high) {
        return std::min(std::max(value, low), high);
    };
    // A drawable 5000 wide with limits 1 to 4096 gives 4096, and a drawable 0 wide gives 1. A
    // maximum of 0 gives 0, which CreateSwapchainResources treats as not yet drawable.
    return {clamp(drawableWidth, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clamp(drawableHeight, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

std::uint32_t ChooseSwapchainImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    // One image above the minimum leaves a spare while the presentation engine holds the others. A
    // maxImageCount of 0 means no upper limit and must not enter the min, which would then yield
    // 0. A minimum of 2 gives 3 with a maximum of 0 or 3, but 2 with a maximum of 2.
    const std::uint32_t count = capabilities.minImageCount + 1;
    return capabilities.maxImageCount != 0 ? std::min(count, capabilities.maxImageCount) : count;
}

// Only the exact text "1" turns the mode on; an unset variable, "0", "01" or "true" leaves it off.
bool BenchmarkNoPresentRequested(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

VkSurfaceFormatKHR GfxRenderingAPIVulkan::ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) const {
    return ChooseSwapchainSurfaceFormat(formats);
}

VkPresentModeKHR GfxRenderingAPIVulkan::ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes) const {
    return ChooseSwapchainPresentMode(modes, mVsyncRequested);
}

// Asks the window for its size only when the surface leaves the choice open. Otherwise the zeros
// passed on go unused, because ChooseSwapchainExtent returns currentExtent before it reads them.
VkExtent2D GfxRenderingAPIVulkan::ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities) const {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (capabilities.currentExtent.width == 0xFFFFFFFFu) mWindow->GetDimensions(&width, &height, &x, &y);
    return ChooseSwapchainExtent(capabilities, width, height);
}

// Runs on each build of the swap-chain resources, so the stderr line appears again after a resize.
VkFormat GfxRenderingAPIVulkan::FindDepthFormat() const {
    const VkFormat format = Tavro::FindPicaDepthFormat(mCore->mPhysicalDevice);
    std::fprintf(stderr, "CORVANE_VULKAN_DEPTH_FORMAT format=%u\n", static_cast<unsigned>(format));
    return format;
}

// Expects the mSwapchainState lists to be empty, since the steps below append to them.
// RecreateSwapchain sees to that by calling DestroySwapchainResources first. The order matters:
// the images set the format and extent, the render passes need the colour and depth formats, and
// the framebuffers need the passes and both sets of views.
void GfxRenderingAPIVulkan::CreateSwapchainResources() {
    const SwapchainSupport support = QuerySwapchainSupport(mCore->mPhysicalDevice);
    const VkSurfaceFormatKHR surfaceFormat = ChooseSurfaceFormat(support.formats);
    const VkPresentModeKHR presentMode = ChoosePresentMode(support.presentModes);
    const VkExtent2D extent = ChooseExtent(support.capabilities);
    std::uint32_t imageCount = ChooseSwapchainImageCount(support.capabilities);
    // Vulkan allows no swap chain with a zero side. Nothing has been created at this point, so the
    // framebuffer list stays empty, BaseRenderPassCanBegin refuses to open a pass, and the pending
    // flag records that a build is still owed.
    if (extent.width == 0 || extent.height == 0) {
        mSwapchainState->mRecreatePending = true;
        return;
    }

    // The environment is read again on each build, and the flag it sets selects the branch below.
    mSwapchainState->mNoPresentMode = BenchmarkNoPresentRequested(std::getenv("CORVANE_BENCHMARK_NO_PRESENT"));
    bool nri = false;
    if (mSwapchainState->mNoPresentMode) {
        SPDLOG_WARN("TAVRO Vulkan benchmark no-present mode: frames are rendered but never presented");
        CreateNoPresentTargets(surfaceFormat.format, extent);
        imageCount = kNoPresentImageCount;
    } else {
        // NRI is tried first. A false result, either from Supported or from the creation itself,
        // leads to the plain swap chain below with the same extent and image count.
        nri = mNriSwapchain->Supported() && VulkanSwapchainSteps::CreateNriSwapchain(*this, extent, imageCount);
        mSwapchainState->mSwapchainFromNri = nri;
        if (nri) {
            // The count asked for is only a request: the swap chain may hold more images, so the
            // log takes the number really obtained.
            imageCount = static_cast<std::uint32_t>(mSwapchainState->mSwapchainImages.size());
        } else {
            VulkanSwapchainSteps::CreatePlainSwapchain(*mCore, *mFrameSlots, *mSwapchainState, support, surfaceFormat,
                                                       presentMode, extent, imageCount);
            imageCount = static_cast<std::uint32_t>(mSwapchainState->mSwapchainImages.size());
        }
    }

    // The render passes name this format and CreateDepthResources makes its images in it, so it
    // must be set before both.
    mSwapchainState->mDepthFormat = FindDepthFormat();
    VulkanSwapchainSteps::CreateRenderPasses(mCore->mDevice, *mSwapchainState);
    CreateDepthResources();
    mSwapchainState->mFramebuffers.reserve(mSwapchainState->mSwapchainImageViews.size());
    for (std::size_t i = 0; i < mSwapchainState->mSwapchainImageViews.size(); ++i) {
        // Image i is paired with depth buffer i, so BeginBaseRenderPass can pick both with the one
        // acquired image index.
        const VkImageView attachments[] = {mSwapchainState->mSwapchainImageViews[i],
                                           mSwapchainState->mDepthImageViews[i]};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        // Framebuffers are made against the main pass but serve the scanout pass too. Vulkan lets
        // a framebuffer be used with any compatible pass, and these passes differ only in load
        // operations and layouts, which compatibility ignores. Giving one pass another format or
        // sample count would break that.
        info.renderPass = mSwapchainState->mMainRenderPass;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.width = mSwapchainState->mSwapchainExtent.width;
        info.height = mSwapchainState->mSwapchainExtent.height;
        info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        CheckVk(vkCreateFramebuffer(mCore->mDevice, &info, nullptr, &framebuffer), "vkCreateFramebuffer");
        mSwapchainState->mFramebuffers.push_back(framebuffer);
    }

    // One empty entry per new image, so nothing recorded for the previous images carries over to
    // the same index.
    mSwapchainState->mImagesInFlight.assign(mSwapchainState->mSwapchainImages.size(), VK_NULL_HANDLE);
    // The capabilities and format used for this build are kept for SwapchainSurfaceChanged, which
    // compares them with what the surface reports later.
    mSwapchainState->mSurfaceCapabilities = support.capabilities;
    mSwapchainState->mSurfaceFormat = surfaceFormat;
    // The requests to rebuild are cleared only here, after the steps that can fail, so an
    // exception on the way leaves them standing.
    mPresentation->mSwapchainSuboptimal.exchange(false);
    mSwapchainState->mRecreatePending = false;
    SPDLOG_INFO("TAVRO {} swapchain: {}x{}, {} images, format {}, present mode {}", nri ? "NRI" : "Vulkan",
                mSwapchainState->mSwapchainExtent.width, mSwapchainState->mSwapchainExtent.height, imageCount,
                static_cast<int>(mSwapchainState->mSwapchainFormat), nri ? -1 : static_cast<int>(presentMode));
}

// Returns false with the swap-chain lists and frame semaphores untouched, so the caller can go
// straight on to CreatePlainSwapchain. On success it copies NRI's handles into the shared state.
// Those handles still belong to NRI, and DestroySwapchainResources must not destroy them one by
// one.
bool VulkanSwapchainSteps::CreateNriSwapchain(GfxRenderingAPIVulkan& r, VkExtent2D extent, std::uint32_t imageCount) {
    Tavro::NriSwapchainDesc desc;
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to know which layout the caller was built with, so
    // it has to be filled in before the query.
    SDL_VERSION(&info.version);
    // Only an X11 window is passed on; for another window system, or a failed query, the window
    // part of desc is not filled in here.
    if (SDL_GetWindowWMInfo(r.mWindow->GetNativeWindow(), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        const SdlX11Window x11 = SdlX11WindowOf(info);
        desc.window.x11.dpy = x11.display;
        desc.window.x11.window = x11.window;
    }
    desc.width = extent.width;
    desc.height = extent.height;
    desc.imageCount = imageCount;
    desc.queuedFrameCount = kNriQueuedFrames;
    desc.vsync = r.mVsyncRequested;
    // Tearing needs both a request to run without vsync and a window that can turn it off.
    desc.allowTearing = !r.mVsyncRequested && r.mWindow->CanDisableVsync();
    if (!r.mNriSwapchain->Create(desc)) {
        r.mDiagnostics->SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason::NriSwapchainCreateFailed,
                                                      r.mNriSwapchain->UnavailableReason());
        SPDLOG_WARN("TAVRO NRI swapchain creation failed; using Vulkan: {}", r.mNriSwapchain->UnavailableReason());
        return false;
    }
    r.mDiagnostics->SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason::NriSwapchainInUse, "");
    // The slots may still hold semaphores made for a plain swap chain. They are destroyed before
    // NRI's own are written over them, or their handles would be lost. This happens only after
    // Create has succeeded, so a failure keeps them for the fallback.
    for (VkSemaphore& semaphore : r.mFrameSlots->mImageAvailableSemaphores) {
        if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(r.mCore->mDevice, semaphore, nullptr);
        semaphore = VK_NULL_HANDLE;
    }
    r.mSwapchainState->mSwapchainFormat = static_cast<VkFormat>(r.mNriSwapchain->Format());
    // The real format and size come from NRI and may differ from those requested; later steps read
    // them from the shared state.
    r.mSwapchainState->mSwapchainExtent = {r.mNriSwapchain->Width(), r.mNriSwapchain->Height()};
    for (const Tavro::NriSwapchainImage& image : r.mNriSwapchain->Images()) {
        r.mSwapchainState->mSwapchainImages.push_back(image.image);
        r.mSwapchainState->mSwapchainImageViews.push_back(image.view);
    }
    // Acquire semaphores go by frame slot, as the image index is not known until the acquire
    // returns. Release semaphores below go by image index.
    for (std::uint32_t slot = 0; slot < r.mFrameSlots->mImageAvailableSemaphores.size(); ++slot) {
        r.mFrameSlots->mImageAvailableSemaphores[slot] = r.mNriSwapchain->AcquireSemaphore(slot);
    }
    for (std::uint32_t i = 0; i < r.mSwapchainState->mSwapchainImages.size(); ++i) {
        r.mSwapchainState->mRenderFinishedSemaphores.push_back(r.mNriSwapchain->ReleaseSemaphore(i));
    }
    return true;
}

void VulkanSwapchainSteps::CreatePlainSwapchain(const VulkanDeviceCore& core, VulkanFrameSlots& slots,
                                                VulkanSwapchainState& swapchain, const SwapchainSupport& support,
                                                VkSurfaceFormatKHR surfaceFormat, VkPresentModeKHR presentMode,
                                                VkExtent2D extent, std::uint32_t imageCount) {
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Fills only the empty slots. Existing semaphores outlive a plain swap chain and are used
    // again; the slots are empty after an NRI swap chain, whose teardown nulls them.
    for (VkSemaphore& available : slots.mImageAvailableSemaphores) {
        if (available != VK_NULL_HANDLE) continue;
        CheckVk(vkCreateSemaphore(core.mDevice, &semaphore, nullptr, &available),
                "vkCreateSemaphore(image available fallback)");
    }

    const VkSurfaceCapabilitiesKHR& capabilities = support.capabilities;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = core.mSurface;
    info.minImageCount = imageCount;
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Colour attachment use serves the render passes; the transfer bits also let the images be
    // copied from and to.
    info.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    const std::uint32_t families[] = {core.mGraphicsQueueFamily, core.mPresentQueueFamily};
    // When the graphics and present families differ, concurrent sharing lets both use an image
    // without ownership transfers. With one family, exclusive is required, since concurrent needs
    // at least two distinct families. The families array must live until vkCreateSwapchainKHR has
    // read it.
    if (core.mGraphicsQueueFamily != core.mPresentQueueFamily) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    // Identity asks the presentation engine to do any rotation itself. Where the surface cannot
    // offer it, its current transform is passed back, as that one is accepted.
    info.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : capabilities.currentTransform;
    // Opaque is preferred, and is also used if no mode is reported. Otherwise the lowest set bit
    // is isolated, because exactly one mode must be named: for 0110, the complement plus one ends
    // in 1010, and the AND leaves 0010, the pre-multiplied mode.
    const VkCompositeAlphaFlagsKHR alphas = capabilities.supportedCompositeAlpha;
    info.compositeAlpha = (alphas & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0 || alphas == 0
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : static_cast<VkCompositeAlphaFlagBitsKHR>(alphas & (~alphas + 1));
    info.presentMode = presentMode;
    // Lets the driver skip pixels hidden behind other windows, so reading back a presented image
    // may not show them.
    info.clipped = VK_TRUE;
    SPDLOG_INFO("Vulkan surface: {}x{}, transform {}, preTransform {}", extent.width, extent.height,
                static_cast<std::uint32_t>(capabilities.currentTransform),
                static_cast<std::uint32_t>(info.preTransform));
    CheckVk(vkCreateSwapchainKHR(core.mDevice, &info, nullptr, &swapchain.mSwapchain), "vkCreateSwapchainKHR");

    std::uint32_t count = 0;
    // The first call asks how many images there are and the second fetches them. The second resize
    // trims the list to the number actually written.
    CheckVk(vkGetSwapchainImagesKHR(core.mDevice, swapchain.mSwapchain, &count, nullptr),
            "vkGetSwapchainImagesKHR(count)");
    swapchain.mSwapchainImages.resize(count);
    CheckVk(vkGetSwapchainImagesKHR(core.mDevice, swapchain.mSwapchain, &count, swapchain.mSwapchainImages.data()),
            "vkGetSwapchainImagesKHR");
    swapchain.mSwapchainImages.resize(count);

    // One semaphore per image, not per frame slot: a present may go on waiting on its semaphore
    // after the frame's fence has signalled, and acquiring the same image again is what shows that
    // the wait is over.
    for (std::uint32_t i = 0; i < count; ++i) {
        VkSemaphore finished = VK_NULL_HANDLE;
        CheckVk(vkCreateSemaphore(core.mDevice, &semaphore, nullptr, &finished),
                "vkCreateSemaphore(render finished image)");
        swapchain.mRenderFinishedSemaphores.push_back(finished);
    }
    swapchain.mSwapchainFormat = surfaceFormat.format;
    swapchain.mSwapchainExtent = extent;
    for (const VkImage image : swapchain.mSwapchainImages) {
        swapchain.mSwapchainImageViews.push_back(
            CreateColorView(core.mDevice, image, swapchain.mSwapchainFormat, "vkCreateImageView(swapchain)"));
    }
}

// Makes ordinary device images that stand in the swap-chain lists, so that rendering runs
// unchanged while mSwapchain stays null. Unlike real swap-chain images these are owned here, and
// their entries in mNoPresentMemories tell DestroySwapchainResources to destroy them.
void GfxRenderingAPIVulkan::CreateNoPresentTargets(VkFormat format, VkExtent2D extent) {
    for (std::uint32_t i = 0; i < kNoPresentImageCount; ++i) {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        CreateDeviceImage(*this, mCore->mDevice, format, extent,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                          "no-present target", &image, &memory);
        mSwapchainState->mSwapchainImages.push_back(image);
        mSwapchainState->mNoPresentMemories.push_back(memory);
        CheckVk(vkBindImageMemory(mCore->mDevice, image, memory, 0), "vkBindImageMemory(no-present target)");
        mSwapchainState->mSwapchainImageViews.push_back(
            CreateColorView(mCore->mDevice, image, format, "vkCreateImageView(no-present target)"));
    }
    // Nothing is presented, so no semaphore is needed. The null entries keep the list as long as
    // the image list, and the teardown skips them.
    mSwapchainState->mRenderFinishedSemaphores.assign(kNoPresentImageCount, VK_NULL_HANDLE);
    mSwapchainState->mSwapchainFormat = format;
    mSwapchainState->mSwapchainExtent = extent;
}

// Attachment 0 is colour and 1 is depth, matching the framebuffers' view order. Main clears both,
// Scanout clears colour and ignores old depth, and Overlay keeps the colour and ignores old depth.
std::array<VkAttachmentDescription, 2> VulkanSwapchainSteps::PassAttachments(Pass pass, VkFormat colour,
                                                                             VkFormat depth) {
    const bool overlay = pass == Pass::Overlay;
    std::array<VkAttachmentDescription, 2> attachments{};
    attachments[0].format = colour;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = overlay ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Overlay loads the old pixels, so the image must already be in the present layout, where Main
    // and Scanout leave it. Starting from undefined would allow the driver to discard them; the
    // clearing passes can start there because they need no old content.
    attachments[0].initialLayout = overlay ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    attachments[1].format = depth;
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = pass == Pass::Main ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    // Depth is not stored, so it cannot be carried from one render pass into the next.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    return attachments;
}

void VulkanSwapchainSteps::CreateRenderPasses(VkDevice device, VulkanSwapchainState& swapchain) {
    // The main pass clears; the overlay pass draws over what the frame presented so far.
    const auto create = [device, &swapchain](Pass kind, VkRenderPass* pass, const char* call) {
        const std::array<VkAttachmentDescription, 2> attachments =
            PassAttachments(kind, swapchain.mSwapchainFormat, swapchain.mDepthFormat);
        // The references hold attachment indices, 0 and 1, into the array that PassAttachments
        // returned.
        const VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depth;

        constexpr VkPipelineStageFlags kStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                 VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        // Makes the pass wait for earlier colour and depth writes, such as those of a pass just
        // ended on the same image. The colour output stage in the source mask also lets the layout
        // change follow an acquire semaphore that is waited on at that stage.
        VkSubpassDependency dependency{};
        dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
        dependency.dstSubpass = 0;
        dependency.srcStageMask = kStages;
        dependency.dstStageMask = kStages;
        dependency.srcAccessMask =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = 1;
        info.pDependencies = &dependency;
        CheckVk(vkCreateRenderPass(device, &info, nullptr, pass), call);
    };
    create(Pass::Main, &swapchain.mMainRenderPass, "vkCreateRenderPass");
    create(Pass::Overlay, &swapchain.mOverlayRenderPass, "vkCreateRenderPass(overlay)");
    create(Pass::Scanout, &swapchain.mScanoutRenderPass, "vkCreateRenderPass(scanout)");
}

// One depth buffer per swap-chain image, at the same size, so frames working on different images
// never share depth. It needs mDepthFormat and mSwapchainExtent to be set already.
void GfxRenderingAPIVulkan::CreateDepthResources() {
    for (std::size_t i = 0; i < mSwapchainState->mSwapchainImages.size(); ++i) {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        CreateDeviceImage(*this, mCore->mDevice, mSwapchainState->mDepthFormat, mSwapchainState->mSwapchainExtent,
                          VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, "depth", &image, &memory);
        mSwapchainState->mDepthImages.push_back(image);
        mSwapchainState->mDepthImageMemories.push_back(memory);
        CheckVk(vkBindImageMemory(mCore->mDevice, image, memory, 0), "vkBindImageMemory(depth)");

        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = mSwapchainState->mDepthFormat;
        // A combined format is viewed with both aspects, as the view is used as a depth-stencil
        // attachment.
        view.subresourceRange.aspectMask =
            VK_IMAGE_ASPECT_DEPTH_BIT | (HasStencil(mSwapchainState->mDepthFormat) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
        view.subresourceRange.levelCount = 1;
        view.subresourceRange.layerCount = 1;
        VkImageView depthView = VK_NULL_HANDLE;
        CheckVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &depthView), "vkCreateImageView(depth)");
        mSwapchainState->mDepthImageViews.push_back(depthView);
    }
}

// Does not wait for the GPU, so the caller must have idled the device and stopped presents first.
// Objects go before what they refer to: framebuffers before views, views before images, images
// before their memory. The lists are cleared as it goes, so a second call finds nothing left to
// destroy.
void GfxRenderingAPIVulkan::DestroySwapchainResources() {
    if (mCore->mDevice == VK_NULL_HANDLE) return;
    // The ImGui and legacy pipelines name the render passes destroyed below; the next use makes them again.
    ShutdownImGuiBackend();
    DestroyPresentationPipelines();
    // The plain scanout pipelines name them too; the swap chain's images leave the NRI scanout's tracking.
    VulkanDisplayGraphSteps::DestroyNativePicaScanoutPipelines(mCore->mDevice, *mDisplayPath);
    mDisplayPath->mNriPicaScanout.ResetTargets();
    // Read once at the start, because the flag is reset further down while the choice of what to
    // destroy here depends on it.
    const bool nri = mSwapchainState->mSwapchainFromNri;
    for (const VkFramebuffer framebuffer : mSwapchainState->mFramebuffers) {
        vkDestroyFramebuffer(mCore->mDevice, framebuffer, nullptr);
    }
    mSwapchainState->mFramebuffers.clear();
    // NRI's release semaphores and image views belong to its swap chain and go with
    // mNriSwapchain->Destroy below; destroying them here too would free them twice.
    if (!nri) {
        for (const VkSemaphore semaphore : mSwapchainState->mRenderFinishedSemaphores) {
            if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(mCore->mDevice, semaphore, nullptr);
        }
    }
    mSwapchainState->mRenderFinishedSemaphores.clear();
    for (VkRenderPass* pass : {&mSwapchainState->mScanoutRenderPass, &mSwapchainState->mOverlayRenderPass,
                               &mSwapchainState->mMainRenderPass}) {
        if (*pass != VK_NULL_HANDLE) vkDestroyRenderPass(mCore->mDevice, *pass, nullptr);
        *pass = VK_NULL_HANDLE;
    }
    for (const VkImageView view : mSwapchainState->mDepthImageViews) vkDestroyImageView(mCore->mDevice, view, nullptr);
    for (const VkImage image : mSwapchainState->mDepthImages) vkDestroyImage(mCore->mDevice, image, nullptr);
    for (const VkDeviceMemory memory : mSwapchainState->mDepthImageMemories)
        vkFreeMemory(mCore->mDevice, memory, nullptr);
    mSwapchainState->mDepthImageViews.clear();
    mSwapchainState->mDepthImages.clear();
    mSwapchainState->mDepthImageMemories.clear();
    // Done while the handles are still valid. Vulkan may give a later image the same handle value,
    // which would otherwise match an old entry.
    for (const VkImage image : mSwapchainState->mSwapchainImages) mNriInterop.ForgetTexture(image);
    if (!nri) {
        for (const VkImageView view : mSwapchainState->mSwapchainImageViews)
            vkDestroyImageView(mCore->mDevice, view, nullptr);
    }
    // Only the no-present images have memory listed here. Images of a plain or NRI swap chain are
    // released with that swap chain and must not go through vkDestroyImage.
    if (!mSwapchainState->mNoPresentMemories.empty()) {
        for (const VkImage image : mSwapchainState->mSwapchainImages) vkDestroyImage(mCore->mDevice, image, nullptr);
        for (const VkDeviceMemory memory : mSwapchainState->mNoPresentMemories)
            vkFreeMemory(mCore->mDevice, memory, nullptr);
        mSwapchainState->mNoPresentMemories.clear();
    }
    mSwapchainState->mSwapchainImages.clear();
    mSwapchainState->mSwapchainImageViews.clear();
    if (mSwapchainState->mSwapchain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(mCore->mDevice, mSwapchainState->mSwapchain, nullptr);
    }
    mSwapchainState->mSwapchain = VK_NULL_HANDLE;
    if (nri) {
        // The NRI swap chain owns its acquire semaphores.
        mFrameSlots->mImageAvailableSemaphores.fill(VK_NULL_HANDLE);
        mNriSwapchain->Destroy();
        mSwapchainState->mSwapchainFromNri = false;
    }
    mSwapchainState->mImagesInFlight.clear();
}

// Repeats the choices made at creation and reports whether a rebuild would come out differently.
// Size and format are compared as chosen, so a change in the surface's format list counts only if
// it alters the pick. The transforms and image-count limits are compared as reported.
bool GfxRenderingAPIVulkan::SwapchainSurfaceChanged() const {
    const SwapchainSupport support = QuerySwapchainSupport(mCore->mPhysicalDevice);
    const VkExtent2D extent = ChooseExtent(support.capabilities);
    const VkSurfaceFormatKHR format = ChooseSurfaceFormat(support.formats);
    const VkSurfaceCapabilitiesKHR& now = support.capabilities;
    const VkSurfaceCapabilitiesKHR& built = mSwapchainState->mSurfaceCapabilities;
    return !(extent.width == mSwapchainState->mSwapchainExtent.width &&
             extent.height == mSwapchainState->mSwapchainExtent.height &&
             format.format == mSwapchainState->mSurfaceFormat.format &&
             format.colorSpace == mSwapchainState->mSurfaceFormat.colorSpace &&
             now.currentTransform == built.currentTransform && now.supportedTransforms == built.supportedTransforms &&
             now.minImageCount == built.minImageCount && now.maxImageCount == built.maxImageCount);
}

void GfxRenderingAPIVulkan::RecreateSwapchain() {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    mWindow->GetDimensions(&width, &height, &x, &y);
    // A window without area, such as a minimised one, keeps its old resources. The pending flag
    // asks for another attempt, and a requested surface rebuild stays requested as well.
    if (width == 0 || height == 0) {
        mSwapchainState->mRecreatePending = true;
        return;
    }
    // Queued presents finish first, then the worker stops, then the device goes idle. After that
    // neither a thread nor the GPU uses the objects about to be destroyed.
    WaitForAllPresents();
    StopPresentWorker();
    CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(recreate swapchain)");
    DestroySwapchainResources();
    // A surface may be destroyed only once its swap chain is gone, and the new one must exist
    // before a swap chain is created on it. The flag is cleared last, so a failure in
    // CreateSurface leaves the request in place.
    if (mSwapchainState->mSurfaceRebuildRequested) {
        vkDestroySurfaceKHR(mCore->mInstance, mCore->mSurface, nullptr);
        mCore->mSurface = VK_NULL_HANDLE;
        CreateSurface();
        mSwapchainState->mSurfaceRebuildRequested = false;
    }
    CreateSwapchainResources();
    // The software device keeps image memory on the C heap, and a new size rarely fits the holes the freed
    // images leave: their pages stayed resident, some 50 MiB over 180 resizes.
    tavro_platform::ReleaseFreeHeapPages();
    // Started only once the new images and semaphores are in place, so the worker never meets a
    // half-built set.
    StartPresentWorker();
}

// The main pass clears colour and depth, hence the true, which supplies a clear value for each.
void GfxRenderingAPIVulkan::BeginRenderPassIfNeeded() { BeginBaseRenderPass(mSwapchainState->mMainRenderPass, true); }

void GfxRenderingAPIVulkan::BeginScanoutRenderPassIfNeeded() {
    BeginBaseRenderPass(mSwapchainState->mScanoutRenderPass, false);
}

// Needs an active frame, no legacy or shadow-depth pass open, and framebuffers to draw into. The
// last is false after a build put off for a zero-sized window, which keeps BeginBaseRenderPass
// from indexing an empty list.
bool GfxRenderingAPIVulkan::BaseRenderPassCanBegin() const {
    return mFrame->mFrameActive && !mFrame->mLegacyRenderPassOpen && !mFrame->mShadowDepthEncodePassActive &&
           !mSwapchainState->mFramebuffers.empty();
}

// Where a clear was asked for but no pass has yet carried it out, opening the main pass performs
// it through its load operation. If a pass has already begun, the request is None and nothing is
// recorded.
void GfxRenderingAPIVulkan::RecordPendingSwapchainClear() {
    if (mFrame->mSwapchainClear != VulkanFrameRecording::SwapchainClear::None) BeginRenderPassIfNeeded();
}

// Returns without effect if a legacy pass is already open, so callers can ask before each draw and
// only the first opens it.
void GfxRenderingAPIVulkan::BeginBaseRenderPass(VkRenderPass pass, bool clearDepth) {
    if (!BaseRenderPassCanBegin()) return;
    // A native pass left open by a fill or a draw ends first: render pass instances do not nest.
    EndNativePicaRenderPass();
    const VkCommandBuffer commandBuffer = mFrameSlots->CommandBuffer();
    VkClearValue clears[2]{};
    for (std::size_t i = 0; i < 4; ++i) clears[0].color.float32[i] = mClearColor[i];
    // Depth 1.0 is the far end of Vulkan's 0 to 1 range.
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = mSwapchainState->mFramebuffers[mFrame->mAcquiredImageIndex];
    begin.renderArea = {{0, 0}, mSwapchainState->mSwapchainExtent};
    // The count must reach past the last attachment that is cleared. Main clears attachments 0 and
    // 1 and needs two values; Scanout clears only attachment 0, so one is enough.
    begin.clearValueCount = clearDepth ? 2 : 1;
    begin.pClearValues = clears;
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    mFrame->mLegacyRenderPassOpen = true;
    mFrame->mLegacyOverlayPassOpen = false;
    // The pass's load operation has just cleared the image, so a pending request is met; left set,
    // it would make RecordPendingSwapchainClear clear again over what was drawn.
    mFrame->mSwapchainClear = VulkanFrameRecording::SwapchainClear::None;
    // Must follow the flags above, since it returns early unless mLegacyRenderPassOpen is set.
    ApplyDynamicViewportAndScissor();
}

// Records the stored viewport and scissor into the current command buffer, as dynamic state does
// not carry over from an earlier one. Values not yet marked valid are skipped.
void GfxRenderingAPIVulkan::ApplyDynamicViewportAndScissor() {
    if (!mFrame->mFrameActive || !mFrame->mLegacyRenderPassOpen) return;
    const VkCommandBuffer commandBuffer = mFrameSlots->CommandBuffer();
    if (mFrame->mStoredViewportValid) vkCmdSetViewport(commandBuffer, 0, 1, &mFrame->mStoredViewport);
    if (mFrame->mStoredScissorValid) {
        // Works on a copy, so the stored rectangle keeps the size asked for and can apply in full
        // after the swap chain grows. A stored width of 1920 on a swap chain 1280 wide is recorded
        // as 1280.
        VkRect2D scissor = mFrame->mStoredScissor;
        scissor.extent.width = std::min(scissor.extent.width, mSwapchainState->mSwapchainExtent.width);
        scissor.extent.height = std::min(scissor.extent.height, mSwapchainState->mSwapchainExtent.height);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    }
}

}  // namespace Fast
