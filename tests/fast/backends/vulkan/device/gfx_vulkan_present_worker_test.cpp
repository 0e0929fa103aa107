#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"
#include "gfx_vulkan_test_access.h"
#include "tavro_test/machine_wait.h"

namespace Fast {
namespace {

using Access = GfxRenderingAPIVulkanTestAccess;

// Stands in for vkQueuePresentKHR: records each present and answers from a script; optionally holds
// presents until released, so requests pile up in the queue.
class FakePresenter {
public:
    explicit FakePresenter(std::vector<VkResult> results = {}) : results_(std::move(results)) {}

    GfxRenderingAPIVulkan::QueuePresentFunction Function() {
        return [this](VkQueue, const VkPresentInfoKHR* info) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
            images_.push_back(info->pImageIndices[0]);
            semaphores_.push_back(info->pWaitSemaphores[0]);
            const std::size_t n = images_.size() - 1;
            return n < results_.size() ? results_[n] : VK_SUCCESS;
        };
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::uint32_t> Images() {
        std::lock_guard lock(mutex_);
        return images_;
    }
    std::vector<VkSemaphore> Semaphores() {
        std::lock_guard lock(mutex_);
        return semaphores_;
    }

private:
    std::vector<VkResult> results_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::uint32_t> images_;
    std::vector<VkSemaphore> semaphores_;
};

// A renderer without a device whose present queue is the fake: the worker's protocol only.
class PresentWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Access::AsyncPresent(renderer_) = true;
        // Stand-in handles: the fake never dereferences them.
        Access::RenderFinished(renderer_) = {reinterpret_cast<VkSemaphore>(0x10), reinterpret_cast<VkSemaphore>(0x20),
                                             reinterpret_cast<VkSemaphore>(0x30)};
    }
    void TearDown() override { renderer_.StopPresentWorker(); }

    void Enqueue(std::uint32_t slot, std::uint32_t image) {
        Access::FrameSlot(renderer_) = slot;
        Access::AcquiredImage(renderer_) = image;
        renderer_.EnqueuePresent();
    }

    GfxRenderingAPIVulkan renderer_{nullptr};
};

TEST_F(PresentWorkerTest, RequestsQueuedBeforeStopAreAllPresentedInOrder) {
    FakePresenter presenter;
    Access::QueuePresent(renderer_) = presenter.Function();
    presenter.Hold();
    renderer_.StartPresentWorker();
    ASSERT_TRUE(Access::PresentThread(renderer_).joinable());
    Enqueue(0, 2);
    Enqueue(1, 0);
    // Stop while the first present is held and the second is still queued.
    std::thread stopper([this] { renderer_.StopPresentWorker(); });
    EXPECT_TRUE(tavro_test::WaitUntil([this] { return Access::PresentStopRequested(renderer_); }));
    presenter.Release();
    stopper.join();
    EXPECT_FALSE(Access::PresentThread(renderer_).joinable());
    EXPECT_EQ(presenter.Images(), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(presenter.Semaphores(),
              (std::vector<VkSemaphore>{reinterpret_cast<VkSemaphore>(0x30), reinterpret_cast<VkSemaphore>(0x10)}));
    EXPECT_EQ(Access::SubmittedSequence(renderer_), (std::array<std::uint64_t, 2>{1, 2}));
    EXPECT_EQ(Access::CompletedSequence(renderer_), (std::array<std::uint64_t, 2>{1, 2}));
}

TEST_F(PresentWorkerTest, ResultsBecomeReportsAndWaitersAreReleased) {
    FakePresenter presenter({VK_ERROR_OUT_OF_DATE_KHR, VK_SUBOPTIMAL_KHR, VK_ERROR_DEVICE_LOST});
    Access::QueuePresent(renderer_) = presenter.Function();
    renderer_.StartPresentWorker();

    Enqueue(0, 0);
    renderer_.WaitForFramePresent(0);  // returns although the present was out of date
    EXPECT_TRUE(Access::PresentOutOfDate(renderer_).load());
    EXPECT_FALSE(Access::Suboptimal(renderer_).load());

    Enqueue(1, 1);
    renderer_.WaitForFramePresent(1);
    EXPECT_TRUE(Access::Suboptimal(renderer_).load());

    Enqueue(0, 2);
    renderer_.WaitForAllPresents();
    EXPECT_EQ(Access::PresentError(renderer_).load(), static_cast<std::int32_t>(VK_ERROR_DEVICE_LOST));
    EXPECT_EQ(Access::CompletedSequence(renderer_), (std::array<std::uint64_t, 2>{3, 2}));
}

TEST_F(PresentWorkerTest, WaitsReturnAtOnceWhenThereIsNothingToWaitFor) {
    FakePresenter presenter;
    presenter.Hold();
    Access::QueuePresent(renderer_) = presenter.Function();
    // No slot 2, whatever is queued; without a worker WaitForAllPresents has nothing to wait for.
    Enqueue(0, 0);
    renderer_.WaitForFramePresent(2);
    renderer_.WaitForAllPresents();
    // Without asynchronous presentation neither the worker nor a wait happens.
    Access::AsyncPresent(renderer_) = false;
    renderer_.StartPresentWorker();
    EXPECT_FALSE(Access::PresentThread(renderer_).joinable());
    renderer_.WaitForFramePresent(0);
    presenter.Release();
    EXPECT_TRUE(presenter.Images().empty());
}

TEST_F(PresentWorkerTest, StartTwiceKeepsOneWorkerAndStopWithoutOneIsHarmless) {
    renderer_.StopPresentWorker();
    FakePresenter presenter;
    Access::QueuePresent(renderer_) = presenter.Function();
    renderer_.StartPresentWorker();
    const std::thread::id first = Access::PresentThread(renderer_).get_id();
    renderer_.StartPresentWorker();
    EXPECT_EQ(Access::PresentThread(renderer_).get_id(), first);
    renderer_.StopPresentWorker();
    // Restartable, as every swap-chain rebuild needs.
    renderer_.StartPresentWorker();
    Enqueue(1, 1);
    renderer_.WaitForAllPresents();
    EXPECT_EQ(presenter.Images(), (std::vector<std::uint32_t>{1}));
}

}  // namespace
}  // namespace Fast
