#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Fast {

// The thread that presents queued swap-chain images in order, so that frame recording never waits on
// the present queue. What a present reports other than success waits in the report flags.
// One image for the present worker to present (the backend's PresentRequest).
struct VulkanPresentRequest {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSemaphore waitSemaphore = VK_NULL_HANDLE;  // the image's render-finished semaphore
    std::uint32_t imageIndex = 0;
    std::uint32_t frameSlot = 0;
    std::uint64_t sequence = 0;
};

class VulkanPresentWorker {
public:
    using Request = VulkanPresentRequest;
    // Issues one present; the owner takes its swap-chain lock around the queue call.
    using PresentFunction = std::function<VkResult(const VkPresentInfoKHR&)>;

    // `suboptimal` is the swap chain's flag, raised for a suboptimal present.
    explicit VulkanPresentWorker(std::atomic<bool>& suboptimal) : mSuboptimal(suboptimal) {}
    ~VulkanPresentWorker() { Stop(); }
    VulkanPresentWorker(const VulkanPresentWorker&) = delete;
    VulkanPresentWorker& operator=(const VulkanPresentWorker&) = delete;

    bool Running() const { return mThread.joinable(); }
    // Does nothing while the thread runs.
    void Start(PresentFunction present);
    // Presents what was queued before it, then joins the thread.
    void Stop();
    // Until the newest queued present of the slot was issued.
    void WaitForSlot(std::uint32_t slot);
    // Until the queue is empty and both slots' presents were issued.
    void WaitForAll();
    // Runs `work` once every queued present was issued, with no present started until it returns: a
    // device-wide wait needs every queue of the device, the worker's too. Without a thread, runs it.
    VkResult WithPresentsHeld(const std::function<VkResult()>& work);
    void Enqueue(VkSwapchainKHR swapchain, VkSemaphore waitSemaphore, std::uint32_t imageIndex, std::uint32_t slot);

    // Each clears what it reports.
    bool TakeOutOfDate() { return mOutOfDate.exchange(false); }
    std::int32_t TakeError() { return mError.exchange(0); }

    // The thread's body: presents requests in order until stopped with an empty queue.
    void Run();

private:
    friend struct GfxRenderingAPIVulkanTestAccess;

    bool AllIssued() const;  // under the request mutex

    std::atomic<bool>& mSuboptimal;
    PresentFunction mPresent;
    std::thread mThread;
    std::mutex mRequestMutex;
    std::condition_variable mRequestAvailable;
    std::condition_variable mCompleted;
    std::deque<Request> mRequests;
    std::uint64_t mNextSequence = 1;
    std::array<std::uint64_t, 2> mSubmittedSequence{};
    std::array<std::uint64_t, 2> mCompletedSequence{};
    bool mStop = false;
    bool mHeld = false;  // a device-wide wait runs: no present starts
    std::atomic<bool> mOutOfDate{false};
    std::atomic<std::int32_t> mError{0};
};

}  // namespace Fast
