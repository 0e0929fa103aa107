#pragma once

// A swap chain made through the render-interface layer on the device the interop context wraps around
// the renderer's own Vulkan device. It hands out plain Vulkan images, views and semaphores so that the
// frame loop stays Vulkan; only acquisition and presentation go through the layer. No operation throws:
// each reports by its result and UnavailableReason(). Used from the rendering thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fast/nri/nri.h"
#include "fast/nri/nri_swap_chain.h"

namespace Fast::Tavro {

class NriInteropContext;

struct NriSwapchainImage {
    VkImage_T* image = nullptr;
    VkImageView_T* view = nullptr;
};

struct NriSwapchainDesc {
    nri::Window window;  // the X11 display and window
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t imageCount = 0;
    std::uint32_t queuedFrameCount = 0;
    bool vsync = false;
    bool allowTearing = false;
};

class NriSwapchain {
public:
    // Results of Acquire and Present.
    static constexpr std::uint32_t kSucceeded = 0;
    static constexpr std::uint32_t kOutOfDate = 1;
    static constexpr std::uint32_t kFailed = 2;

    NriSwapchain();
    ~NriSwapchain();
    NriSwapchain(const NriSwapchain&) = delete;
    NriSwapchain& operator=(const NriSwapchain&) = delete;

    bool Initialize(NriInteropContext& interop);
    // What Initialize does once the context has passed its checks: the layer's interfaces, queue and
    // native device over `device`. Without a context the device's owner vouches for its availability
    // (tests drive a device of their own through it).
    bool InitializeOnDevice(nri::Device* device, const nri::CoreInterface& core);
    bool Create(const NriSwapchainDesc& desc);
    std::uint32_t Acquire(std::uint32_t frameSlot, std::uint32_t& imageIndex);
    std::uint32_t Present(std::uint32_t imageIndex);
    // Releases the swap chain and its semaphores; the initialisation stays.
    void Destroy();
    // Back to the constructed state.
    void Shutdown();

    bool Supported() const;
    bool Active() const;
    std::uint32_t Format() const;  // VkFormat
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    std::span<const NriSwapchainImage> Images() const;
    VkSemaphore_T* AcquireSemaphore(std::uint32_t frameSlot) const;
    VkSemaphore_T* ReleaseSemaphore(std::uint32_t image) const;
    const std::string& UnavailableReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
