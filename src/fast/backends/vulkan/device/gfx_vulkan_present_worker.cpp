#include <mutex>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

void GfxRenderingAPIVulkan::StartPresentWorker() {
    if (mNriSwapchain.Active() || !mAsyncPresent || mPresentThread.joinable()) return;
    {
        std::lock_guard lock(mPresentRequestMutex);
        mPresentStop = false;
    }
    mPresentThread = std::thread(&GfxRenderingAPIVulkan::PresentWorkerMain, this);
}

void GfxRenderingAPIVulkan::PresentWorkerMain() {
    for (;;) {
        PresentRequest request;
        {
            std::unique_lock lock(mPresentRequestMutex);
            mPresentRequestAvailable.wait(lock, [this] { return mPresentStop || !mPresentRequests.empty(); });
            // Requests queued before stop are still presented: the worker leaves on an empty queue only.
            if (mPresentRequests.empty()) return;
            request = mPresentRequests.front();
            mPresentRequests.pop_front();
        }

        VkPresentInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &request.waitSemaphore;
        info.swapchainCount = 1;
        info.pSwapchains = &request.swapchain;
        info.pImageIndices = &request.imageIndex;
        VkResult result;
        {
            std::lock_guard swapchainLock(mSwapchainMutex);
            result = mQueuePresent(mPresentQueue, &info);
        }
        if (result == VK_SUBOPTIMAL_KHR) {
            mSwapchainSuboptimal.exchange(true);
        } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            mPresentOutOfDate.exchange(true);
        } else if (result != VK_SUCCESS) {
            mPresentError.exchange(static_cast<std::int32_t>(result));
        }

        {
            std::lock_guard lock(mPresentRequestMutex);
            mCompletedPresentSequence[request.frameSlot] = request.sequence;
        }
        mPresentCompleted.notify_all();
    }
}

void GfxRenderingAPIVulkan::StopPresentWorker() {
    if (!mPresentThread.joinable()) return;
    {
        std::lock_guard lock(mPresentRequestMutex);
        mPresentStop = true;
    }
    mPresentRequestAvailable.notify_all();
    mPresentThread.join();
}

void GfxRenderingAPIVulkan::WaitForFramePresent(std::uint32_t slot) {
    if (slot > 1 || mNriSwapchain.Active() || !mAsyncPresent) return;
    std::unique_lock lock(mPresentRequestMutex);
    const std::uint64_t submitted = mSubmittedPresentSequence[slot];
    mPresentCompleted.wait(lock, [&] { return mCompletedPresentSequence[slot] >= submitted; });
}

void GfxRenderingAPIVulkan::WaitForAllPresents() {
    if (mNriSwapchain.Active() || !mAsyncPresent || !mPresentThread.joinable()) return;
    std::unique_lock lock(mPresentRequestMutex);
    mPresentCompleted.wait(lock, [this] {
        return mPresentRequests.empty() && mCompletedPresentSequence[0] >= mSubmittedPresentSequence[0] &&
               mCompletedPresentSequence[1] >= mSubmittedPresentSequence[1];
    });
}

void GfxRenderingAPIVulkan::EnqueuePresent() {
    {
        std::lock_guard lock(mPresentRequestMutex);
        const std::uint64_t sequence = mNextPresentSequence++;
        mSubmittedPresentSequence[mFrameSlot] = sequence;
        mPresentRequests.push_back(
            {mSwapchain, mRenderFinishedSemaphores[mAcquiredImageIndex], mAcquiredImageIndex, mFrameSlot, sequence});
    }
    mPresentRequestAvailable.notify_one();
}

}  // namespace Fast
