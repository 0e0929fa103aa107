#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"
#include "gfx_vulkan_test_access.h"
#include "imgui_test_context.h"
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

// The worker itself: a present queued while a held wait runs starts only after it, those queued before
// are issued first, and the hold goes however the wait ends.
TEST(VulkanPresentWorkerHold, NoPresentStartsWhileTheHeldWorkRuns) {
    std::atomic<bool> suboptimal{false};
    VulkanPresentWorker worker(suboptimal);
    std::atomic<bool> working{false};
    std::atomic<int> presents{0};
    std::atomic<int> presentsDuringWork{0};
    worker.Start([&](const VkPresentInfoKHR&) {
        if (working) ++presentsDuringWork;
        ++presents;
        return VK_SUCCESS;
    });
    worker.Enqueue(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, 0);
    const VkResult result = worker.WithPresentsHeld([&] {
        working = true;
        EXPECT_EQ(presents, 1) << "the present queued before was not issued first";
        worker.Enqueue(VK_NULL_HANDLE, VK_NULL_HANDLE, 1, 1);
        // Time for a worker that ignored the hold to present.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        working = false;
        return VK_ERROR_DEVICE_LOST;
    });
    EXPECT_EQ(result, VK_ERROR_DEVICE_LOST);
    worker.WaitForAll();
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(presentsDuringWork, 0);

    EXPECT_THROW(worker.WithPresentsHeld([]() -> VkResult { throw std::runtime_error("wait failed"); }),
                 std::runtime_error);
    worker.Enqueue(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, 0);
    worker.WaitForAll();  // returns: the hold went with the throw
    EXPECT_EQ(presents, 3);
    worker.Stop();
    // Without a thread the work runs at once.
    EXPECT_EQ(worker.WithPresentsHeld([] { return VK_TIMEOUT; }), VK_TIMEOUT);
}

// Presents that take their time and device-wide waits that note whether a present runs beside them.
// Members of the fixture, so that they outlive the renderer's own shut-down.
struct OverlapProbe {
    std::atomic<bool> presenting{false};
    std::atomic<bool> waiting{false};
    std::atomic<int> presentsStarted{0};
    std::atomic<int> waits{0};
    std::atomic<int> overlaps{0};
};

// A present that lasts until the recording thread's queue work has returned, or 300 ms.
struct SharedQueueProbe {
    std::mutex mutex;
    std::condition_variable changed;
    bool presenting = false;
    bool workReturned = false;
    int presentsStarted = 0;
};

class PresentWorkerOnDeviceTest : public vulkan_backend_test::WindowedRendererTest {
protected:
    // One frame whose present is queued for the worker; it may not have begun.
    void QueueAFramePresent() {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->StartDrawToFramebuffer(0, 1.0f);
        renderer_->EndFrame();
        renderer_->FinishRender();
    }

    vulkan_backend_test::ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    vulkan_backend_test::ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    OverlapProbe probe_;
    SharedQueueProbe queueProbe_;
};

// The worker presents on a queue of the device while the recording thread goes on, and
// vkDeviceWaitIdle needs every queue of the device to itself. Each play path that waits for the device
// runs while a slow present has begun: the wait starts once it has ended, and no present begins before
// the wait returns.
TEST_F(PresentWorkerOnDeviceTest, NoDeviceWideWaitOverlapsAPresent) {
    GfxRenderingAPIVulkan& api = *renderer_;
    OverlapProbe& probe = probe_;
    Access::AsyncPresent(api) = true;
    Access::QueuePresent(api) = [&probe](VkQueue queue, const VkPresentInfoKHR* info) {
        probe.presenting = true;
        ++probe.presentsStarted;
        if (probe.waiting) ++probe.overlaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const VkResult result = vkQueuePresentKHR(queue, info);
        if (probe.waiting) ++probe.overlaps;
        probe.presenting = false;
        return result;
    };
    Access::DeviceWaitIdle(api) = [&probe](VkDevice device) {
        probe.waiting = true;
        ++probe.waits;
        if (probe.presenting) ++probe.overlaps;
        const VkResult result = vkDeviceWaitIdle(device);
        if (probe.presenting) ++probe.overlaps;
        probe.waiting = false;
        return result;
    };
    api.StartPresentWorker();
    ASSERT_TRUE(Access::PresentThread(api).joinable());

    const std::uint8_t texel[4] = {255, 255, 255, 255};
    const std::uint32_t texture = api.NewTexture();
    api.SelectTexture(0, texture);
    api.UploadTexture(texel, 1, 1);
    struct Case {
        const char* path;
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"replace texture", [&] { api.UploadTexture(texel, 1, 1); }},
        {"clear shader cache", [&] { api.ClearShaderCache(); }},
        {"PICA state reset",
         [&] {
             std::string error;
             EXPECT_TRUE(api.ResetPicaState(&error)) << error;
         }},
        {"background wait", [&] { api.WaitForIdle(); }},
    };
    for (const Case& c : cases) {
        const int started = probe.presentsStarted + 1;
        ASSERT_NO_FATAL_FAILURE(QueueAFramePresent()) << c.path;
        ASSERT_TRUE(tavro_test::WaitUntil([&] { return probe.presentsStarted >= started; })) << c.path;
        const int waits = probe.waits;
        c.run();
        EXPECT_GT(probe.waits, waits) << c.path << ": no device-wide wait";
        EXPECT_EQ(probe.overlaps, 0) << c.path << ": a device-wide wait overlapped a present";
        // The software device has one queue: the next frame records on it once the present is done.
        api.WaitForAllPresents();
        if (HasFailure()) break;
    }
    api.StopPresentWorker();
}

// The software device has one queue, so the worker presents on the queue the recording thread submits to
// and waits on; a queue needs its host accesses one at a time. Work on the queue while a slow present is
// in progress returns only once the present has.
TEST_F(PresentWorkerOnDeviceTest, QueueWorkOnTheSameQueueWaitsForAPresentInProgress) {
    GfxRenderingAPIVulkan& api = *renderer_;
    SharedQueueProbe& probe = queueProbe_;
    ASSERT_EQ(Access::GraphicsQueue(api), Access::PresentQueue(api));
    Access::AsyncPresent(api) = true;
    Access::QueuePresent(api) = [&probe](VkQueue queue, const VkPresentInfoKHR* info) {
        {
            std::unique_lock lock(probe.mutex);
            probe.presenting = true;
            ++probe.presentsStarted;
            probe.changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return probe.workReturned; });
        }
        const VkResult result = vkQueuePresentKHR(queue, info);
        std::lock_guard lock(probe.mutex);
        probe.presenting = false;
        return result;
    };
    api.StartPresentWorker();
    ASSERT_TRUE(Access::PresentThread(api).joinable());

    const std::uint8_t texel[4] = {255, 255, 255, 255};
    std::optional<vulkan_backend_test::ScopedImGuiContext> gui;
    struct Case {
        const char* path;
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"texture upload (immediate submit and queue wait)",
         [&] {
             api.SelectTexture(0, api.NewTexture());
             api.UploadTexture(texel, 1, 1);
         }},
        {"GUI font upload",
         [&] {
             gui.emplace(api, 320.0f, 240.0f);
             api.NewImGuiFrame();
         }},
    };
    for (const Case& c : cases) {
        int started = 0;
        {
            std::lock_guard lock(probe.mutex);
            probe.workReturned = false;
            started = probe.presentsStarted + 1;
        }
        ASSERT_NO_FATAL_FAILURE(QueueAFramePresent()) << c.path;
        ASSERT_TRUE(tavro_test::WaitUntil([&] {
            std::lock_guard lock(probe.mutex);
            return probe.presentsStarted >= started;
        })) << c.path;
        c.run();
        bool overlapped = false;
        {
            std::lock_guard lock(probe.mutex);
            overlapped = probe.presenting;
            probe.workReturned = true;
        }
        probe.changed.notify_all();
        EXPECT_FALSE(overlapped) << c.path << ": used the queue while a present on it was in progress";
        api.WaitForAllPresents();
    }
    api.StopPresentWorker();
}

// A device-wide wait has every queue to itself on its own, not only because the renderer's calls come
// from one thread: while it waits, another thread can take neither the graphics queue's mutex, which
// every submit and queue wait holds, nor the present queue's, which every present holds. The software
// device has one queue, where one mutex serves both; here the present queue is a stand-in, so that the
// renderer keeps a mutex for each queue as on a device with two (the worker's only set-up in play), and
// the presents reach the one real queue under its own mutex as well. So with the present worker and with
// presents issued inline.
TEST_F(PresentWorkerOnDeviceTest, ADeviceWideWaitHoldsEveryQueue) {
    GfxRenderingAPIVulkan& api = *renderer_;
    const VkQueue queue = Access::GraphicsQueue(api);
    ASSERT_EQ(Access::PresentQueue(api), queue);
    // The stand-ins go before the renderer's own shut-down, which waits for the device and presents.
    struct Restore {
        GfxRenderingAPIVulkan& api;
        ~Restore() {
            api.WaitForAllPresents();
            api.StopPresentWorker();
            Access::PresentQueue(api) = Access::GraphicsQueue(api);
            Access::QueuePresent(api) = vkQueuePresentKHR;
            Access::DeviceWaitIdle(api) = vkDeviceWaitIdle;
        }
    } restore{api};
    Access::PresentQueue(api) = reinterpret_cast<VkQueue>(&restore);
    ASSERT_NE(&Access::PresentQueueMutex(api), &Access::GraphicsQueueMutex(api));
    Access::QueuePresent(api) = [&api, queue](VkQueue, const VkPresentInfoKHR* info) {
        std::lock_guard lock(Access::GraphicsQueueMutex(api));
        return vkQueuePresentKHR(queue, info);
    };
    // Whether another thread could take the mutex now.
    const auto takeable = [](std::mutex& mutex) {
        return std::async(std::launch::async, [&mutex] {
                   const bool taken = mutex.try_lock();
                   if (taken) mutex.unlock();
                   return taken;
               })
            .get();
    };
    struct Seen {
        int waits = 0;
        bool graphicsFree = false;
        bool presentFree = false;
    } seen;
    Access::DeviceWaitIdle(api) = [&](VkDevice device) {
        ++seen.waits;
        seen.graphicsFree = seen.graphicsFree || takeable(Access::GraphicsQueueMutex(api));
        seen.presentFree = seen.presentFree || takeable(Access::PresentQueueMutex(api));
        return vkDeviceWaitIdle(device);
    };
    for (const bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "present worker" : "inline presents");
        Access::AsyncPresent(api) = worker;
        if (worker) api.StartPresentWorker();
        ASSERT_EQ(Access::PresentThread(api).joinable(), worker);
        ASSERT_NO_FATAL_FAILURE(QueueAFramePresent());
        seen = {};
        EXPECT_EQ(api.WaitForDeviceIdle(), VK_SUCCESS);
        EXPECT_EQ(seen.waits, 1);
        EXPECT_FALSE(seen.graphicsFree) << "a submit could run beside the wait";
        EXPECT_FALSE(seen.presentFree) << "a present could run beside the wait";
        // Both are free again once it returns.
        EXPECT_TRUE(takeable(Access::GraphicsQueueMutex(api)));
        EXPECT_TRUE(takeable(Access::PresentQueueMutex(api)));
        api.WaitForAllPresents();
        api.StopPresentWorker();
    }
}

}  // namespace
}  // namespace Fast
