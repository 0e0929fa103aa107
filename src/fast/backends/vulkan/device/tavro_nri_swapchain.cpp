/*
 * Builds a Vulkan swap chain through NRI and lends out its images, views and semaphores as native
 * handles. Initialize fetches the layer's interfaces and the graphics queue, Create makes the
 * chain with its views and semaphores, and after that Acquire and Present alternate. Acquire
 * semaphores are indexed by frame slot and release semaphores by image index, with the layer fence
 * that wraps each one at the same index of a parallel list. All state sits in one Impl: Destroy
 * empties the part Create filled, while Shutdown also forgets the device, so that Initialize has
 * to come again.
 */
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"

#include <vulkan/vulkan.h>

#include <limits>
#include <vector>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kNotInitialized = "NRI swapchain is not initialized";
constexpr const char* kOutOfDateReason = "NRI swapchain is out of date";
// Image and queued-frame counts reach the layer as std::uint8_t, so 255 is the largest value that
// survives the cast; 256 would arrive as 0.
constexpr std::uint32_t kMaxCount = 255;

// The layer's 8-bit colour formats and the Vulkan format each stands for; 0 for anything else.
VkFormat VulkanFormatOf(nri::Format format) {
    // Channel order and the sRGB variant are both kept apart, because a render pass built from
    // Format() has to name exactly the format of the views. Create treats VK_FORMAT_UNDEFINED as a
    // failure.
    switch (format) {
        case nri::Format::BGRA8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
        case nri::Format::BGRA8_SRGB: return VK_FORMAT_B8G8R8A8_SRGB;
        case nri::Format::RGBA8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
        case nri::Format::RGBA8_SRGB: return VK_FORMAT_R8G8B8A8_SRGB;
        default: return VK_FORMAT_UNDEFINED;
    }
}

}  // namespace

struct NriSwapchain::Impl {
    // Borrowed, and null when InitializeOnDevice was called directly; Supported then leaves out
    // the context's own check. Once set, the context must stay alive until Shutdown, since
    // Supported dereferences it.
    NriInteropContext* interop = nullptr;
    std::vector<NriSwapchainImage> images;
    std::vector<VkSemaphore> acquireSemaphores;
    std::vector<VkSemaphore> releaseSemaphores;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Index from the last successful Acquire that has not been presented yet, or -1 for none.
    std::int32_t acquiredImage = -1;
    bool initialized = false;
    std::string unavailableReason = kNotInitialized;
    nri::Device* device = nullptr;
    // Points at coreCopy inside this same Impl once initialised, so an initialised Impl must not
    // be copied or moved: the pointer would still aim at the old object.
    const nri::CoreInterface* core = nullptr;
    nri::WrapperVKInterface wrapper{};
    nri::SwapChainInterface swapChain{};
    nri::Queue* queue = nullptr;
    nri::SwapChain* chain = nullptr;
    VkDevice nativeDevice = VK_NULL_HANDLE;
    // views[i] belongs to images[i]. The descriptors are owned here, and the VkImageView in images
    // is only the native handle taken from them.
    std::vector<nri::Descriptor*> views;
    std::vector<nri::Fence*> acquireFences;
    std::vector<nri::Fence*> releaseFences;
    // The core table handed to InitializeOnDevice is copied, so a caller's table may be temporary.
    nri::CoreInterface coreCopy{};

    bool HasImages() const { return chain != nullptr && !images.empty(); }

    // One binary semaphore on the native device and its layer fence.
    bool AddSemaphore(std::vector<VkSemaphore>& semaphores, std::vector<nri::Fence*>& fences,
                      const char* creationFailure, const char* wrappingFailure) {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(nativeDevice, &info, nullptr, &semaphore) != VK_SUCCESS) {
            unavailableReason = creationFailure;
            return false;
        }
        // Stored before it is wrapped, so that Destroy still finds the semaphore when
        // CreateFenceVK fails. The semaphore list is then one longer than the fence list, which
        // does no harm because Destroy walks each list on its own.
        semaphores.push_back(semaphore);
        nri::Fence* fence = nullptr;
        if (wrapper.CreateFenceVK(device, semaphore, fence) != nri::Result::SUCCESS || fence == nullptr) {
            unavailableReason = wrappingFailure;
            return false;
        }
        fences.push_back(fence);
        return true;
    }
};

NriSwapchain::NriSwapchain() : impl_(std::make_unique<Impl>()) {}

NriSwapchain::~NriSwapchain() { Shutdown(); }

bool NriSwapchain::Initialize(NriInteropContext& interop) {
    Shutdown();
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_SWAPCHAIN")) {
        impl_->unavailableReason = "NRI swapchain disabled by environment";
        return false;
    }
    if (!interop.Available()) {
        impl_->unavailableReason = interop.UnavailableReason();
        return false;
    }
    nri::Device* device = NriInteropAccess::Device(interop);
    const nri::CoreInterface* core = NriInteropAccess::Core(interop);
    if (device == nullptr || core == nullptr) {
        impl_->unavailableReason = "NRI swapchain interfaces are unavailable";
        return false;
    }
    if (!InitializeOnDevice(device, *core)) return false;
    // Set last because InitializeOnDevice begins with Shutdown, which replaces the whole Impl and
    // would wipe an earlier assignment.
    impl_->interop = &interop;
    return true;
}

bool NriSwapchain::InitializeOnDevice(nri::Device* device, const nri::CoreInterface& core) {
    Shutdown();
    // Shutdown assigns into the existing Impl and does not allocate another, so this reference
    // stays valid across the Shutdown calls below.
    Impl& s = *impl_;
    s.device = device;
    s.coreCopy = core;
    s.core = &s.coreCopy;
    // The chain stops at the first failure, so a null device never reaches nriGetInterface and
    // GetQueue is called only after its pointer was tested.
    const bool interfaces =
        device != nullptr &&
        nri::nriGetInterface(device, "WrapperVKInterface", sizeof(s.wrapper), &s.wrapper) == nri::Result::SUCCESS &&
        nri::nriGetInterface(device, "SwapChainInterface", sizeof(s.swapChain), &s.swapChain) ==
            nri::Result::SUCCESS &&
        core.GetQueue != nullptr &&
        core.GetQueue(device, nri::QueueType::GRAPHICS, 0, s.queue) == nri::Result::SUCCESS && s.queue != nullptr;
    if (!interfaces) {
        // Shutdown puts the default reason back, so the specific one has to be written after it.
        Shutdown();
        impl_->unavailableReason = "NRI swapchain interfaces are unavailable";
        return false;
    }
    // The semaphores are created and destroyed with plain Vulkan calls, which need the native
    // device and not the layer's.
    s.nativeDevice = core.GetDeviceNativeObject != nullptr ? core.GetDeviceNativeObject(device) : nullptr;
    if (s.nativeDevice == VK_NULL_HANDLE) {
        Shutdown();
        impl_->unavailableReason = "NRI swapchain native Vulkan device is unavailable";
        return false;
    }
    s.initialized = true;
    s.unavailableReason.clear();
    return true;
}

// The previous chain goes before the description is even checked, so a rejected description also
// leaves no chain behind. The initialisation survives a failure, and Create may be called again
// with other values.
bool NriSwapchain::Create(const NriSwapchainDesc& desc) {
    Destroy();
    Impl& s = *impl_;
    // The limits checked below match the narrowing casts further down: sizes must fit nri::Dim_t
    // and counts a std::uint8_t, otherwise the layer would silently get a smaller number.
    constexpr std::uint32_t kMaxDimension = std::numeric_limits<nri::Dim_t>::max();
    const bool windowGiven = desc.window.x11.dpy != nullptr && desc.window.x11.window != 0;
    if (!Supported() || !windowGiven || desc.width == 0 || desc.height == 0 || desc.width > kMaxDimension ||
        desc.height > kMaxDimension || desc.imageCount < 2 || desc.imageCount > kMaxCount ||
        desc.queuedFrameCount < 1 || desc.queuedFrameCount > kMaxCount) {
        s.unavailableReason = "NRI swapchain description is invalid";
        return false;
    }

    // Each later failure leaves through here, and Destroy copes with lists that are only partly
    // filled. A null reason keeps the text that AddSemaphore has already written; Destroy does not
    // touch it.
    const auto fail = [this](const char* reason) {
        if (reason != nullptr) impl_->unavailableReason = reason;
        Destroy();
        return false;
    };

    nri::SwapChainDesc chainDesc;
    chainDesc.window = desc.window;
    chainDesc.queue = s.queue;
    chainDesc.width = static_cast<nri::Dim_t>(desc.width);
    chainDesc.height = static_cast<nri::Dim_t>(desc.height);
    chainDesc.textureNum = static_cast<std::uint8_t>(desc.imageCount);
    // This asks for a colour space and bit depth, not for an exact format, so the channel order is
    // read back from the textures once the chain exists.
    chainDesc.format = nri::SwapChainFormat::BT709_G22_8BIT;
    chainDesc.flags = static_cast<nri::SwapChainBits>((desc.vsync ? nri::SwapChainFlags::VSYNC : 0) |
                                                      (desc.allowTearing ? nri::SwapChainFlags::ALLOW_TEARING : 0));
    chainDesc.queuedFrameNum = static_cast<std::uint8_t>(desc.queuedFrameCount);
    chainDesc.scaling = nri::Scaling::STRETCH;
    chainDesc.gravityX = nri::Gravity::CENTERED;
    chainDesc.gravityY = nri::Gravity::CENTERED;
    if (s.swapChain.CreateSwapChain(s.device, chainDesc, s.chain) != nri::Result::SUCCESS || s.chain == nullptr) {
        // Clears whatever the failed call left in the pointer, so that Destroy does not pass it to
        // DestroySwapChain.
        s.chain = nullptr;
        return fail("NRI CreateSwapChain failed");
    }

    // The chain decides how many images it really has, which may differ from desc.imageCount;
    // everything per image below goes by this count.
    std::uint32_t textureCount = 0;
    nri::Texture* const* textures = s.swapChain.GetSwapChainTextures(s.chain, textureCount);
    if (textures == nullptr || textureCount < 2) return fail("NRI swapchain returned no usable images");

    const nri::TextureDesc& first = s.core->GetTextureDesc(textures[0]);
    const nri::Format firstFormat = first.format;
    s.format = VulkanFormatOf(firstFormat);
    s.width = first.width;
    s.height = first.height;
    if (s.format == VK_FORMAT_UNDEFINED || s.width == 0 || s.height == 0) {
        return fail("NRI swapchain returned an unsupported format");
    }

    for (std::uint32_t i = 0; i < textureCount; ++i) {
        const nri::TextureDesc& texture = s.core->GetTextureDesc(textures[i]);
        // Format(), Width() and Height() give one answer for all images, so a single image that
        // differs from image 0 fails the whole creation.
        if (texture.format != firstFormat || texture.width != s.width || texture.height != s.height) {
            return fail("NRI swapchain image contracts differ");
        }
        nri::Texture2DViewDesc viewDesc;
        viewDesc.texture = textures[i];
        viewDesc.viewType = nri::Texture2DViewType::COLOR_ATTACHMENT;
        viewDesc.format = firstFormat;
        viewDesc.mipNum = 1;
        viewDesc.layerNum = 1;
        nri::Descriptor* view = nullptr;
        if (s.core->CreateTextureView(viewDesc, view) != nri::Result::SUCCESS || view == nullptr) {
            return fail("NRI swapchain color-attachment view creation failed");
        }
        const VkImage image = s.core->GetTextureNativeObject(textures[i]);
        const VkImageView nativeView = s.core->GetDescriptorNativeObject(view);
        if (image == VK_NULL_HANDLE || nativeView == VK_NULL_HANDLE) {
            // The view is not in s.views yet, so Destroy would not find it and it has to be
            // released by hand.
            s.core->DestroyDescriptor(view);
            return fail("NRI swapchain native image extraction failed");
        }
        s.views.push_back(view);
        s.images.push_back({image, nativeView});
    }

    // The image index is unknown until the acquisition returns, so these semaphores go by frame
    // slot. With 2 queued frames and 3 images there are 2 acquire and 3 release semaphores.
    for (std::uint32_t i = 0; i < desc.queuedFrameCount; ++i) {
        if (!s.AddSemaphore(s.acquireSemaphores, s.acquireFences, "NRI swapchain acquire-semaphore creation failed",
                            "NRI swapchain acquire-semaphore wrapping failed")) {
            return fail(nullptr);
        }
    }
    for (std::uint32_t i = 0; i < s.images.size(); ++i) {
        if (!s.AddSemaphore(s.releaseSemaphores, s.releaseFences, "NRI swapchain release-semaphore creation failed",
                            "NRI swapchain release-semaphore wrapping failed")) {
            return fail(nullptr);
        }
    }
    s.unavailableReason.clear();
    return true;
}

// imageIndex is written only on kSucceeded. After kOutOfDate the chain stays in place until the
// caller runs Create or Destroy. A call refused by the first check leaves the reason as it was.
std::uint32_t NriSwapchain::Acquire(std::uint32_t frameSlot, std::uint32_t& imageIndex) {
    Impl& s = *impl_;
    if (!Supported() || !s.HasImages() || frameSlot >= s.acquireFences.size()) return kFailed;
    std::uint32_t index = 0;
    const nri::Result result = s.swapChain.AcquireNextTexture(s.chain, s.acquireFences[frameSlot], index);
    if (result == nri::Result::SUCCESS) {
        s.acquiredImage = static_cast<std::int32_t>(index);
        imageIndex = index;
        return kSucceeded;
    }
    if (result == nri::Result::OUT_OF_DATE) {
        s.unavailableReason = kOutOfDateReason;
        return kOutOfDate;
    }
    s.unavailableReason = "NRI AcquireNextTexture failed";
    return kFailed;
}

std::uint32_t NriSwapchain::Present(std::uint32_t imageIndex) {
    Impl& s = *impl_;
    // Only the image from the last Acquire can be presented, and only once. After Acquire gave 2,
    // Present(1) fails, Present(2) succeeds and puts -1 back, and a second Present(2) fails. The
    // sign is tested before the cast, which would turn -1 into 4294967295.
    if (!Supported() || !s.HasImages() || s.acquiredImage < 0 ||
        imageIndex != static_cast<std::uint32_t>(s.acquiredImage) || imageIndex >= s.releaseFences.size()) {
        return kFailed;
    }
    // Presentation waits on this image's release semaphore, so the frame's submission has to
    // signal ReleaseSemaphore(imageIndex) beforehand.
    const nri::Result result = s.swapChain.QueuePresent(s.chain, s.releaseFences[imageIndex]);
    if (result == nri::Result::SUCCESS) {
        s.acquiredImage = -1;
        return kSucceeded;
    }
    if (result == nri::Result::OUT_OF_DATE) {
        s.unavailableReason = kOutOfDateReason;
        return kOutOfDate;
    }
    s.unavailableReason = "NRI QueuePresent failed";
    return kFailed;
}

// Runs on any state, from never initialised to half created, and a second call finds nothing to
// do. Nothing here waits for the GPU, so submitted work that uses these objects must have
// finished.
void NriSwapchain::Destroy() {
    Impl& s = *impl_;
    if (s.core != nullptr) {
        for (nri::Fence* fence : s.releaseFences) s.core->DestroyFence(fence);
        for (nri::Fence* fence : s.acquireFences) s.core->DestroyFence(fence);
        for (nri::Descriptor* view : s.views) s.core->DestroyDescriptor(view);
    }
    // The fences that wrap the semaphores are gone by now, and the chain comes after them because
    // the views refer to its images.
    if (s.nativeDevice != VK_NULL_HANDLE) {
        for (VkSemaphore semaphore : s.releaseSemaphores) vkDestroySemaphore(s.nativeDevice, semaphore, nullptr);
        for (VkSemaphore semaphore : s.acquireSemaphores) vkDestroySemaphore(s.nativeDevice, semaphore, nullptr);
    }
    s.releaseFences.clear();
    s.acquireFences.clear();
    s.views.clear();
    s.releaseSemaphores.clear();
    s.acquireSemaphores.clear();
    if (s.chain != nullptr) s.swapChain.DestroySwapChain(s.chain);
    s.chain = nullptr;
    s.images.clear();
    s.format = VK_FORMAT_UNDEFINED;
    s.width = 0;
    s.height = 0;
    s.acquiredImage = -1;
}

void NriSwapchain::Shutdown() {
    // Destroy has to run first: assigning a fresh Impl only overwrites the handles and releases
    // nothing.
    Destroy();
    *impl_ = Impl{};
}

// Evaluated afresh at each call, so a context that becomes unavailable later makes Create, Acquire
// and Present refuse. Destroy does not ask, and can still release what exists.
bool NriSwapchain::Supported() const {
    const Impl& s = *impl_;
    return s.initialized && s.device != nullptr && s.core != nullptr && s.queue != nullptr &&
           (s.interop == nullptr || s.interop->Available());
}

bool NriSwapchain::Active() const { return Supported() && impl_->HasImages(); }

std::uint32_t NriSwapchain::Format() const { return static_cast<std::uint32_t>(impl_->format); }

std::uint32_t NriSwapchain::Width() const { return impl_->width; }

std::uint32_t NriSwapchain::Height() const { return impl_->height; }

// The span looks into the Impl's own vector, so it is valid only until the next Create, Destroy or
// Shutdown.
std::span<const NriSwapchainImage> NriSwapchain::Images() const { return impl_->images; }

// A slot outside the list, or a call before Create, gives a null handle.
VkSemaphore_T* NriSwapchain::AcquireSemaphore(std::uint32_t frameSlot) const {
    return frameSlot < impl_->acquireSemaphores.size() ? impl_->acquireSemaphores[frameSlot] : VK_NULL_HANDLE;
}

VkSemaphore_T* NriSwapchain::ReleaseSemaphore(std::uint32_t image) const {
    return image < impl_->releaseSemaphores.size() ? impl_->releaseSemaphores[image] : VK_NULL_HANDLE;
}

// Empty after a successful Initialize or Create. A successful Acquire or Present does not clear
// it, so an older text may remain; the result of the call decides, not this string.
const std::string& NriSwapchain::UnavailableReason() const { return impl_->unavailableReason; }

}  // namespace Fast::Tavro
