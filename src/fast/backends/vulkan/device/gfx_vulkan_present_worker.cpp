/*
 * Moves queue presents onto one worker thread, fed by a mutex-guarded queue. Enqueue stamps each
 * request with a rising sequence number and notes it as its slot's newest; Run presents requests
 * in order and records the number as completed, and the waits compare the two. Present results
 * travel back through atomics instead of return values. The backend members below skip starting
 * and waiting when the NRI swap chain is active or presents are not asynchronous.
 */
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"

#include <mutex>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_presentation_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

void VulkanPresentWorker::Start(PresentFunction present) {
    if (mThread.joinable()) return;
    {
        // Clearing the flag lets a worker be started again after Stop. It and mPresent are set
        // before the thread exists, so Run sees both from its first pass.
        std::lock_guard lock(mRequestMutex);
        mStop = false;
    }
    mPresent = std::move(present);
    mThread = std::thread(&VulkanPresentWorker::Run, this);
}

void VulkanPresentWorker::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mRequestMutex);
            // A hold outranks a stop: while mHeld is set the worker stays asleep even if mStop is
            // raised, so Stop cannot finish its join until the hold ends.
            mRequestAvailable.wait(lock, [this] { return !mHeld && (mStop || !mRequests.empty()); });
            // Requests queued before stop are still presented: the worker leaves on an empty queue only.
            if (mRequests.empty()) return;
            request = mRequests.front();
            mRequests.pop_front();
        }

        VkPresentInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &request.waitSemaphore;
        info.swapchainCount = 1;
        info.pSwapchains = &request.swapchain;
        info.pImageIndices = &request.imageIndex;
        // Called without the request mutex, so a present that blocks does not hold up Enqueue.
        const VkResult result = mPresent(info);
        if (result == VK_SUBOPTIMAL_KHR) {
            mSuboptimal.exchange(true);
        } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            mOutOfDate.exchange(true);
        } else if (result != VK_SUCCESS) {
            mError.exchange(static_cast<std::int32_t>(result));
        }

        {
            std::lock_guard lock(mRequestMutex);
            // Recorded whatever the present returned, otherwise a failed one would leave its
            // waiters asleep forever. The result flags are raised before this, so a thread woken
            // by it already finds them set.
            mCompletedSequence[request.frameSlot] = request.sequence;
        }
        mCompleted.notify_all();
    }
}

void VulkanPresentWorker::Stop() {
    if (!mThread.joinable()) return;
    {
        std::lock_guard lock(mRequestMutex);
        mStop = true;
    }
    mRequestAvailable.notify_all();
    mThread.join();
}

void VulkanPresentWorker::WaitForSlot(std::uint32_t slot) {
    if (slot > 1) return;
    std::unique_lock lock(mRequestMutex);
    // The target is fixed on entry. Numbers are shared by both slots: if slots 0, 1, 0 were queued
    // as 1, 2, 3, waiting for slot 0 needs its completed number to reach 3. A slot never used
    // compares 0 with 0 and returns at once.
    const std::uint64_t submitted = mSubmittedSequence[slot];
    mCompleted.wait(lock, [&] { return mCompletedSequence[slot] >= submitted; });
}

void VulkanPresentWorker::WaitForAll() {
    if (!mThread.joinable()) return;
    std::unique_lock lock(mRequestMutex);
    mCompleted.wait(lock, [this] { return AllIssued(); });
}

bool VulkanPresentWorker::AllIssued() const {
    // An empty queue alone is not enough, since Run removes a request before presenting it. With
    // request 3 of slot 0 in flight, the queue is empty but completed 1 is still below submitted
    // 3.
    return mRequests.empty() && mCompletedSequence[0] >= mSubmittedSequence[0] &&
           mCompletedSequence[1] >= mSubmittedSequence[1];
}

VkResult VulkanPresentWorker::WithPresentsHeld(const std::function<VkResult()>& work) {
    if (!mThread.joinable()) return work();
    {
        std::unique_lock lock(mRequestMutex);
        mCompleted.wait(lock, [this] { return AllIssued(); });
        // Set under the same lock that saw all presents issued, so the worker cannot take a new
        // request in between. Requests queued during the hold stay in the queue until Release
        // wakes the worker.
        mHeld = true;
    }
    // Let go however the work ends: a held worker would never present again, nor stop.
    struct Release {
        VulkanPresentWorker& worker;
        ~Release() {
            {
                std::lock_guard lock(worker.mRequestMutex);
                worker.mHeld = false;
            }
            worker.mRequestAvailable.notify_all();
        }
    } release{*this};
    return work();
}

void VulkanPresentWorker::Enqueue(VkSwapchainKHR swapchain, VkSemaphore waitSemaphore, std::uint32_t imageIndex,
                                  std::uint32_t slot) {
    {
        std::lock_guard lock(mRequestMutex);
        // Numbering and queueing share one lock, so queue order matches sequence order. The slot
        // indexes two-entry arrays and must be 0 or 1.
        const std::uint64_t sequence = mNextSequence++;
        mSubmittedSequence[slot] = sequence;
        mRequests.push_back({swapchain, waitSemaphore, imageIndex, slot, sequence});
    }
    mRequestAvailable.notify_one();
}

// The backend's present-worker members: the worker runs only for an asynchronous present without the
// NRI swap chain.
void GfxRenderingAPIVulkan::StartPresentWorker() {
    if (mNriSwapchain->Active() || !mPresentation->mAsyncPresent) return;
    mPresentWorker->Start([this](const VkPresentInfoKHR& info) { return PresentOnPresentQueue(info); });
}

void GfxRenderingAPIVulkan::PresentWorkerMain() { mPresentWorker->Run(); }

void GfxRenderingAPIVulkan::StopPresentWorker() { mPresentWorker->Stop(); }

void GfxRenderingAPIVulkan::WaitForFramePresent(std::uint32_t slot) {
    if (mNriSwapchain->Active() || !mPresentation->mAsyncPresent) return;
    mPresentWorker->WaitForSlot(slot);
}

void GfxRenderingAPIVulkan::WaitForAllPresents() {
    if (mNriSwapchain->Active() || !mPresentation->mAsyncPresent) return;
    mPresentWorker->WaitForAll();
}

VkResult GfxRenderingAPIVulkan::WaitForDeviceIdle() {
    // Without a device nothing was presented, and the swap chains do not exist yet.
    if (mCore->mDevice == VK_NULL_HANDLE) return VK_SUCCESS;
    // The wait needs every queue to itself, whichever thread would submit, wait or present beside it.
    const auto wait = [this] {
        std::lock_guard graphics(GraphicsQueueMutex());
        // Where one queue serves both, its one mutex is held already.
        std::unique_lock present(mPresentation->mPresentQueueMutex, std::defer_lock);
        if (mCore->mPresentQueue != mCore->mGraphicsQueue) present.lock();
        return mPresentation->mDeviceWaitIdle(mCore->mDevice);
    };
    // Presents issued inline run on this thread, never beside the wait.
    if (mNriSwapchain->Active() || !mPresentation->mAsyncPresent) return wait();
    // The queue locks are taken inside wait, after the queued presents have drained, so a present
    // that needs one of them can still finish.
    return mPresentWorker->WithPresentsHeld(wait);
}

void GfxRenderingAPIVulkan::EnqueuePresent() {
    // The semaphore is chosen by acquired image, while the frame slot serves only to track
    // completion.
    mPresentWorker->Enqueue(mSwapchainState->mSwapchain,
                            mSwapchainState->mRenderFinishedSemaphores[mFrame->mAcquiredImageIndex],
                            mFrame->mAcquiredImageIndex, mFrame->Slot());
}

}  // namespace Fast
