/*
 * Drives the Vulkan renderer through whole frames on a live window and checks when a frame opens,
 * is skipped, throws or rebuilds the swap chain. A frame runs StartFrame, EndFrame, FinishRender;
 * the two frame slots alternate at FinishRender, and work tied to a slot is released once that
 * slot comes round again. Faults are injected by replacing the renderer's acquire and present
 * functions or by writing its state through the test access class. The graphics settings runtime
 * is shared by the process, so the fixture saves and restores it. Two plain rule tests at the top
 * need no device.
 */
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_start.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan_pica/native_pica_target_sizing.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/device/gfx_vulkan_present_worker.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "gfx_vulkan_test_access.h"
#include "pica_shader_pipeline_test_support.h"
#include "tavro_test/machine_wait.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"

namespace Fast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vulkan_backend_test::ScopedEnv;
using Access = GfxRenderingAPIVulkanTestAccess;

// A 480x400 key takes the swap chain's size with the axes exchanged, then the scale: 1920x1080 at
// 1.5 gives 1080 * 1.5 = 1620 wide and 1920 * 1.5 = 2880 high. Other keys scale their own size,
// with the scale held between a third and two and a non-finite scale read as one.
TEST(FrameStartRules, RenderTargetExtent) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::uint32_t keyWidth, keyHeight, swapWidth, swapHeight;
        float scale;
        VkExtent2D expected;
    };
    const Case cases[] = {
        {480, 400, 1280, 360, 1.0f, {720, 1280}},   // a short swap chain is doubled
        {480, 400, 1280, 720, 1.0f, {720, 1280}},
        {480, 400, 1920, 1080, 1.5f, {1620, 2880}},
        {480, 400, 0, 720, 1.0f, {480, 400}},       // no swap chain yet: the key's own size
        {480, 400, 1280, 0, 1.0f, {480, 400}},
        {400, 240, 1280, 720, 1.0f, {400, 240}},    // the bottom screen keeps its key
        {400, 240, 1280, 720, 0.1f, {133, 80}},     // clamped up to a third
        {400, 240, 1280, 720, 5.0f, {800, 480}},    // clamped down to two
        {400, 240, 1280, 720, kNaN, {400, 240}},
        {400, 240, 1280, 720, kInfinity, {400, 240}},
        {1, 1, 1280, 720, 0.5f, {1, 1}},            // 0.5 rounds away from zero
        {1, 2, 1280, 720, 1.0f / 3.0f, {1, 1}},     // 0 is raised to 1
        {0, 0, 1280, 720, 1.0f, {1, 1}},
    };
    for (const Case& c : cases) {
        const VkExtent2D extent =
            Renderer3ds::NativePicaTargetExtent(c.keyWidth, c.keyHeight, c.scale, {c.swapWidth, c.swapHeight});
        EXPECT_EQ(extent.width, c.expected.width) << c.keyWidth << "x" << c.keyHeight << " at " << c.scale;
        EXPECT_EQ(extent.height, c.expected.height)
            << c.keyWidth << "x" << c.keyHeight << " in " << c.swapWidth << "x" << c.swapHeight << " at " << c.scale;
    }
}

TEST(FrameStartRules, TimingReportOnlyForExactlyOne) {
    EXPECT_TRUE(FrameStartTimingRequested("1"));
    // "11" and " 1" rule out a prefix match and a numeric parse, either of which would accept one
    // of them.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "11", "true", " 1"}) {
        // Streaming a null character pointer is undefined, so the unset case prints a placeholder.
        EXPECT_FALSE(FrameStartTimingRequested(value)) << (value != nullptr ? value : "(unset)");
    }
}

// Stands in for vkAcquireNextImageKHR: gives each scripted result once, acquiring for real when the
// result is one with an image, then acquires normally.
class ScriptedAcquire {
public:
    explicit ScriptedAcquire(std::vector<VkResult> results) : results_(std::move(results)) {}
    // The returned function holds a pointer to this object, so the script must outlive every
    // acquire made through it.
    GfxRenderingAPIVulkan::AcquireNextImageFunction Function() {
        return [this](VkDevice device, VkSwapchainKHR swapchain, std::uint64_t timeout, VkSemaphore semaphore,
                      VkFence fence, std::uint32_t* image) {
            // Scripted and ordinary calls are counted alike: one scripted result followed by one
            // normal acquire reads as 2.
            ++calls_;
            if (next_ >= results_.size()) return vkAcquireNextImageKHR(device, swapchain, timeout, semaphore, fence, image);
            const VkResult result = results_[next_++];
            // A result that promises an image needs a real one behind it. Otherwise the semaphore
            // would never be signalled and the index would be left unset, and the frame would wait
            // on the first and draw to the second.
            if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
                const VkResult real = vkAcquireNextImageKHR(device, swapchain, timeout, semaphore, fence, image);
                // A real failure overrides the script, because no image was obtained and a
                // scripted success would be false.
                if (real != VK_SUCCESS && real != VK_SUBOPTIMAL_KHR) return real;
            }
            return result;
        };
    }
    int Calls() const { return calls_; }

private:
    std::vector<VkResult> results_;
    std::size_t next_ = 0;
    int calls_ = 0;
};

// One renderer on a 320 x 240 window whose settings ask for exactly that window, so that the first
// frame adopts it.
class GfxVulkanFrameTest : public vulkan_backend_test::BackendWindowTest {
protected:
    void SetUp() override {
        BackendWindowTest::SetUp();
        // The snapshot has to be taken before SetPresentation changes the runtime, or TearDown
        // would restore the test's own values.
        saved_ = Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
        SetPresentation(true);
    }
    // The runtime is process-wide: later tests find the settings this one found.
    void TearDown() override {
        Tavro::GraphicsSettingsRuntime::Instance().Apply(saved_, false);
        BackendWindowTest::TearDown();
    }

    static void SetPresentation(bool vsync) {
        Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
        // Starts from the current settings and overwrites four fields, so a later call changes
        // VSync without disturbing the rest.
        Tavro::GraphicsSettings settings = runtime.Snapshot();
        settings.Window.Mode = Tavro::GraphicsWindowMode::Windowed;
        settings.Output.Width = 320;
        settings.Output.Height = 240;
        settings.Presentation.VSync = vsync;
        runtime.Apply(settings, false);
    }

    // Does not check that a frame opened. After a skipped start the other two calls do nothing, so
    // tests that care must step through the three calls themselves.
    static void Frame(GfxRenderingAPIVulkan& renderer) {
        renderer.StartFrame();
        renderer.EndFrame();
        renderer.FinishRender();
    }

    // SDL applies a new window size asynchronously; waits until the surface reports a change.
    static bool WaitForSurfaceChange(GfxRenderingAPIVulkan& renderer) {
        return tavro_test::WaitUntil(
            [&] {
                // Events are pumped on every poll because the window's resize may not go through
                // until they are handled. A timeout returns false, which the caller asserts on.
                SDL_PumpEvents();
                return renderer.SwapchainSurfaceChanged();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(10));
    }

    // As members, both overrides are in force before SetUp runs and last until after TearDown.
    // Tests without presentation set the second variable again, in a narrower scope, before they
    // build their renderer.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    Tavro::GraphicsSettings saved_;
};

// Copies the centre pixel of a swap-chain image that is in the presentable layout, on the renderer's
// graphics queue after the frame's own submission.
class CentrePixelReader {
public:
    // Needs an initialised renderer, since the device, queue family and buffer all come from it. A
    // failed pool creation throws, which fails the test.
    explicit CentrePixelReader(GfxRenderingAPIVulkan& renderer) : renderer_(renderer) {
        device_ = Access::Device(renderer);
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Read resets and records the same command buffer on each call, which the pool must allow.
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = Access::GraphicsFamily(renderer);
        if (vkCreateCommandPool(device_, &pool, nullptr, &pool_) != VK_SUCCESS) throw std::runtime_error("pool");
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = pool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        vkAllocateCommandBuffers(device_, &allocate, &commands_);
        // Four bytes hold one pixel. Host-coherent memory lets Read copy the result out without
        // invalidating the mapping first.
        buffer_ = renderer.CreateBuffer(4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    }
    // The buffer is returned through the renderer, so the reader has to be destroyed before the
    // renderer is shut down. Nothing is still executing by then, because each Read waits for the
    // queue.
    ~CentrePixelReader() {
        renderer_.DestroyBuffer(buffer_);
        vkDestroyCommandPool(device_, pool_, nullptr);
    }

    // Call this between EndFrame and FinishRender: the image must be acquired, already drawn and
    // not yet handed to presentation. It blocks until the copy is done and leaves the image in the
    // layout it found.
    std::array<std::uint8_t, 4> Read(VkImage image, VkExtent2D extent) {
        vkResetCommandBuffer(commands_, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands_, &begin);
        // Makes the frame's colour writes visible to the copy and moves the image to a layout it
        // can be copied from.
        Barrier(image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Integer division picks the pixel: 320x240 reads (160, 120).
        copy.imageOffset = {static_cast<std::int32_t>(extent.width / 2), static_cast<std::int32_t>(extent.height / 2), 0};
        copy.imageExtent = {1, 1, 1};
        vkCmdCopyImageToBuffer(commands_, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer_.buffer, 1, &copy);
        // The image goes back to the presentable layout because FinishRender still has to present
        // it. Presentation needs no destination access, hence the 0.
        Barrier(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                VK_ACCESS_TRANSFER_READ_BIT, 0);
        vkEndCommandBuffer(commands_);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands_;
        const VkQueue queue = Access::GraphicsQueue(renderer_);
        vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
        // No fence is passed to the submission, so this wait is what guarantees that the pixel has
        // reached the buffer before the copy below.
        vkQueueWaitIdle(queue);
        std::array<std::uint8_t, 4> pixel{};
        std::memcpy(pixel.data(), buffer_.mapped, 4);
        return pixel;
    }

private:
    // Covers the first mip level and layer of a colour image, without a queue family transfer.
    void Barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags source, VkAccessFlags target) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = source;
        barrier.dstAccessMask = target;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // All commands on both sides is broad but simple: the barrier also orders the copy after
        // the frame's own submission, which went to the same queue earlier.
        vkCmdPipelineBarrier(commands_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    }

    GfxRenderingAPIVulkan& renderer_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    GfxRenderingAPIVulkan::BufferAllocation buffer_;
};

TEST_F(GfxVulkanFrameTest, FramesPresentTheClearColourAndCallsOutOfTurnDoNothing) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    renderer.SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Nothing to end or present before the first frame.
    renderer.EndFrame();
    renderer.FinishRender();
    EXPECT_FALSE(Access::FrameSubmitted(renderer));
    EXPECT_EQ(Access::FrameSlot(renderer), 0u);

    {
        // The reader lives in an inner block so that its pool and buffer are gone before Shutdown.
        CentrePixelReader reader(renderer);
        for (std::uint32_t frame = 1; frame <= 300; ++frame) {
            renderer.StartFrame();
            ASSERT_TRUE(renderer.HasActiveFrame()) << frame;
            // The counter goes up once for each opened frame, so the first frame is 1.
            ASSERT_EQ(Access::FrameCounter(renderer), frame);
            const std::uint32_t slot = Access::FrameSlot(renderer);
            // Two slots alternate: frame 1 uses slot 0, frame 2 slot 1, frame 3 slot 0 again.
            EXPECT_EQ(slot, (frame - 1) % 2);
            renderer.StartFrame();  // already open
            EXPECT_EQ(Access::FrameCounter(renderer), frame);
            EXPECT_TRUE(renderer.HasActiveFrame());
            renderer.FinishRender();  // not submitted yet
            EXPECT_EQ(Access::FrameSlot(renderer), slot);

            renderer.EndFrame();
            EXPECT_FALSE(renderer.HasActiveFrame());
            EXPECT_TRUE(Access::FrameSubmitted(renderer));
            renderer.StartFrame();  // submitted, not presented
            EXPECT_EQ(Access::FrameCounter(renderer), frame);
            EXPECT_FALSE(renderer.HasActiveFrame());
            renderer.EndFrame();  // no frame to end

            // Read here, while the image is drawn but still belongs to the application; after
            // FinishRender it has been given to the presentation engine.
            const std::uint32_t image = Access::AcquiredImage(renderer);
            const std::array<std::uint8_t, 4> pixel =
                reader.Read(Access::Images(renderer)[image], Access::Extent(renderer));
            // B8G8R8A8: 0.75, 0.5, 0.25, 1.0 with rounding either way.
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // Channels come in blue, green, red, alpha order: 0.75 * 255 = 191.25, 0.5 * 255 =
                // 127.5 and 0.25 * 255 = 63.75. The half may round to 127 or 128, so a difference
                // of one is accepted.
                const int expected = std::array<int, 4>{191, 128, 64, 255}[channel];
                ASSERT_NEAR(pixel[channel], expected, 1) << "frame " << frame << " channel " << channel;
            }
            renderer.FinishRender();
            EXPECT_FALSE(Access::FrameSubmitted(renderer));
            // The slot moves on at FinishRender, not at EndFrame, which is why a second StartFrame
            // before it must not open anything.
            EXPECT_EQ(Access::FrameSlot(renderer), 1 - slot);
        }
    }
    EXPECT_THAT(TakeLog(), Not(HasSubstr("display settings were not applied")));
    // Shutdown comes before the message check so that objects left alive when the device is
    // destroyed are reported as well.
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, NoPresentModeUsesTheSlotAsImageAndWaitsOnNoSemaphore) {
    ScopedEnv noPresent("CORVANE_BENCHMARK_NO_PRESENT", "1");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    ASSERT_TRUE(Access::NoPresentMode(renderer));
    int acquires = 0;
    Access::AcquireNextImage(renderer) = [&acquires](VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore, VkFence,
                                                     std::uint32_t*) {
        ++acquires;
        return VK_SUCCESS;
    };
    for (int frame = 0; frame < 6; ++frame) {
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        // With no acquisition to supply an index, the frame slot doubles as the image index.
        EXPECT_EQ(Access::AcquiredImage(renderer), Access::FrameSlot(renderer));
        // Nothing signals the image-available semaphore in this mode, so a submission that waited
        // on it would never run.
        EXPECT_FALSE(Access::WaitOnImageAvailable(renderer));
        renderer.EndFrame();
        renderer.FinishRender();
    }
    EXPECT_EQ(acquires, 0);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, AcquireResultsThatSkipTheFrame) {
    struct Case {
        VkResult result;
        bool rebuildsNext;
    };
    // Each result gets a renderer of its own, so the counter and slot start from 0 every time. Not
    // ready and timeout leave the swap chain usable, while out of date asks for a rebuild.
    for (const Case c : {Case{VK_NOT_READY, false}, Case{VK_TIMEOUT, false}, Case{VK_ERROR_OUT_OF_DATE_KHR, true}}) {
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        // Drops what Init logged, so a swap chain line found later can only come from a rebuild.
        TakeLog();
        ScriptedAcquire acquire({c.result});
        Access::AcquireNextImage(renderer) = acquire.Function();

        renderer.StartFrame();
        EXPECT_FALSE(renderer.HasActiveFrame()) << c.result;
        // A skipped frame is not counted and, as checked below, does not use up its slot.
        EXPECT_EQ(Access::FrameCounter(renderer), 0u) << c.result;
        EXPECT_EQ(Access::RecreatePending(renderer), c.rebuildsNext) << c.result;
        renderer.EndFrame();
        renderer.FinishRender();
        EXPECT_FALSE(Access::FrameSubmitted(renderer)) << c.result;
        EXPECT_EQ(Access::FrameSlot(renderer), 0u) << c.result;

        // The next frame rebuilds (when asked) before it acquires, and opens.
        renderer.StartFrame();
        EXPECT_TRUE(renderer.HasActiveFrame()) << c.result;
        // One scripted call and one real call. A third would mean that a start had tried to
        // acquire again.
        EXPECT_EQ(acquire.Calls(), 2) << c.result;
        EXPECT_FALSE(Access::RecreatePending(renderer)) << c.result;
        const std::string log = TakeLog();
        if (c.rebuildsNext) {
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan swapchain: 320x240")) << c.result;
        } else {
            EXPECT_THAT(log, Not(HasSubstr("TAVRO Vulkan swapchain:"))) << c.result;
        }
        renderer.EndFrame();
        renderer.FinishRender();
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanFrameTest, SuboptimalOpensTheFrameAndRebuildsOnlyForAChangedSurface) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    TakeLog();
    // One entry for each of the first three frames. The fourth, after the resize, acquires
    // normally.
    ScriptedAcquire acquire({VK_SUBOPTIMAL_KHR, VK_SUCCESS, VK_SUBOPTIMAL_KHR});
    Access::AcquireNextImage(renderer) = acquire.Function();

    renderer.StartFrame();
    EXPECT_TRUE(renderer.HasActiveFrame());
    // Suboptimal still delivers an image, so the frame opens and the condition is only remembered
    // for the next start.
    EXPECT_TRUE(Access::Suboptimal(renderer).load());
    renderer.EndFrame();
    renderer.FinishRender();
    // The surface is as the swap chain was built: no rebuild.
    Frame(renderer);
    // The second acquire succeeded, so the remembered flag is gone, and the log shows that it was
    // cleared without a rebuild.
    EXPECT_FALSE(Access::Suboptimal(renderer).load());
    EXPECT_THAT(TakeLog(), Not(HasSubstr("TAVRO Vulkan swapchain:")));

    Frame(renderer);  // suboptimal again
    window_->SetDimensions(400, 300, 0, 0);
    // Starting a frame before the surface reports its new size would find nothing changed and
    // would not rebuild, so the test must wait here.
    ASSERT_TRUE(WaitForSurfaceChange(renderer));
    renderer.StartFrame();
    EXPECT_TRUE(renderer.HasActiveFrame());
    // The rebuild happens inside StartFrame and the same call still opens a frame.
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 400x300"));
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, FailuresThrowAndLeaveNoFrameOpen) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    struct Case {
        std::function<void()> arrange;
        const char* message;
    };
    // The first case plants an error as if a background present had left it; the second makes
    // acquisition itself fail. Both run on one renderer, so the second also shows that it
    // recovered from the first.
    const Case cases[] = {
        {[&] { Access::PresentError(renderer) = static_cast<std::int32_t>(VK_ERROR_DEVICE_LOST); },
         "asynchronous vkQueuePresentKHR failed with VkResult -4"},
        {[&] {
             Access::AcquireNextImage(renderer) = [](VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore, VkFence,
                                                     std::uint32_t*) { return VK_ERROR_SURFACE_LOST_KHR; };
         },
         "vkAcquireNextImageKHR failed with VkResult -1000000000"},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Caught by hand rather than with a throw macro because the exact text, including the
        // numeric result, is checked.
        try {
            renderer.StartFrame();
            ADD_FAILURE() << "no throw for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(renderer.HasActiveFrame()) << c.message;
        // The replacement from the second case fails on every call, so the real function must be
        // put back before the next frame can open.
        Access::AcquireNextImage(renderer) = vkAcquireNextImageKHR;
        // The report was taken: the next frame opens.
        renderer.StartFrame();
        EXPECT_TRUE(renderer.HasActiveFrame()) << c.message;
        renderer.EndFrame();
        renderer.FinishRender();
    }
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, InlinePresentResultsAreReportedToTheNextFrame) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // The script relies on presents made on the calling thread: a worker could deliver a result
    // after the checks below had run.
    ASSERT_FALSE(Access::AsyncPresent(renderer)) << "the software device has one queue";
    std::vector<VkResult> results{VK_SUBOPTIMAL_KHR, VK_ERROR_OUT_OF_DATE_KHR, VK_ERROR_DEVICE_LOST};
    std::size_t presents = 0;
    // Presents for real, then answers from the script.
    Access::QueuePresent(renderer) = [&](VkQueue queue, const VkPresentInfoKHR* info) {
        // The real present takes place first, so the image goes back to the swap chain and the
        // semaphore is consumed whatever result is then reported.
        const VkResult real = vkQueuePresentKHR(queue, info);
        const std::size_t n = presents++;
        return n < results.size() ? results[n] : real;
    };

    Frame(renderer);
    // After the first present, suboptimal sets the flag but does not request a rebuild by itself.
    EXPECT_TRUE(Access::Suboptimal(renderer).load());
    EXPECT_FALSE(Access::RecreatePending(renderer));
    Frame(renderer);
    // The second present answers out of date, which does request one; the following StartFrame
    // carries it out and clears the request.
    EXPECT_TRUE(Access::RecreatePending(renderer));
    renderer.StartFrame();
    EXPECT_FALSE(Access::RecreatePending(renderer));
    EXPECT_TRUE(renderer.HasActiveFrame());
    renderer.EndFrame();
    try {
        // The third present answers device lost. With inline presentation the error is thrown from
        // FinishRender itself, not held for a later StartFrame.
        renderer.FinishRender();
        ADD_FAILURE() << "a failed present was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "vkQueuePresentKHR failed with VkResult -4");
    }
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, AZeroDrawableSkipsEveryFrameUntilTheWindowHasASizeAgain) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    Frame(renderer);
    // A window backend without a window reports a zero drawable, as a minimised window does.
    GfxWindowBackendSDL2 minimised;
    // The renderer keeps a bare pointer, so the substitute must stay alive until the real window
    // is put back.
    Access::Window(renderer) = &minimised;
    // Requests a rebuild, which makes the next start look at the drawable size.
    renderer.OnResize();
    for (int frame = 0; frame < 3; ++frame) {
        renderer.StartFrame();
        EXPECT_FALSE(renderer.HasActiveFrame()) << frame;
        // The request stays pending through each skipped frame, so the rebuild is tried again at
        // every start until there is a size.
        EXPECT_TRUE(Access::RecreatePending(renderer)) << frame;
        renderer.EndFrame();
        renderer.FinishRender();
    }
    // Only the frame before the swap was counted; the three skipped ones left the counter alone.
    EXPECT_EQ(Access::FrameCounter(renderer), 1u);
    Access::Window(renderer) = window_.get();
    TakeLog();
    renderer.StartFrame();
    EXPECT_TRUE(renderer.HasActiveFrame());
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 320x240"));
    renderer.EndFrame();
    renderer.FinishRender();

    // Coming back from the background rebuilds as a resize does.
    renderer.ResumeFromBackground();
    EXPECT_TRUE(Access::RecreatePending(renderer));
    Frame(renderer);
    EXPECT_FALSE(Access::RecreatePending(renderer));
    renderer.WaitForIdle();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, AVSyncChangeRebuildsWithinTheSameFrame) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    Frame(renderer);
    // The first frame must have recorded the applied presentation settings, so that the change
    // below is compared with a known state.
    ASSERT_TRUE(Access::AppliedPresentationKnown(renderer));
    TakeLog();
    SetPresentation(false);
    renderer.StartFrame();
    // The rebuild does not cost a frame: the StartFrame that notices the new setting also opens.
    EXPECT_TRUE(renderer.HasActiveFrame());
    EXPECT_FALSE(Access::VsyncRequested(renderer));
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 320x240"));
    renderer.EndFrame();
    renderer.FinishRender();

    // Held settings are not applied as a transaction; the swap chain still follows the setting.
    renderer.SetPresentationSettingsHeld(true);
    // Switches back to VSync, so there is again a difference for the swap chain to follow while
    // settings are held.
    SetPresentation(true);
    renderer.StartFrame();
    EXPECT_TRUE(Access::VsyncRequested(renderer));
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 320x240"));
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.SetPresentationSettingsHeld(false);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, AlternatingSamplersAreDestroyedOnceBothSlotsWaited) {
    ScopedEnv noPresent("CORVANE_BENCHMARK_NO_PRESENT", "1");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    const std::uint32_t texture = renderer.NewTexture();
    renderer.SelectTexture(0, texture);
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
    renderer.UploadTexture(pixels.data(), 4, 4);
    // The two states differ, and the loop alternates between them, so each frame asks for a
    // sampler unlike the one before.
    const Renderer3ds::NativeSamplerState states[2] = {{0, 0, 0, 0, 0.0f, 0, 0}, {1, 1, 1, 1, 0.0f, 0, 0}};

    // Once the sampler is replaced every frame, three live: the texture's own, the one replaced this
    // frame, and last frame's, which waits for the other slot. A sampler forgotten without being
    // destroyed shows as a validation message when the device goes.
    std::size_t most = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        ASSERT_TRUE(renderer.SetNativeSamplerParameters(0, states[frame % 2]));
        const std::size_t live = Access::LiveSamplers(renderer, texture);
        most = std::max(most, live);
        // In frame 0 no sampler from an earlier frame is waiting yet, so the exact count applies
        // from frame 1.
        if (frame > 0) {
            ASSERT_EQ(live, 3u) << "frame " << frame;
        }
        renderer.EndFrame();
        renderer.FinishRender();
    }
    // Also bounds frame 0, which the exact check leaves out.
    EXPECT_LT(most, 8u);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanFrameTest, PicaCompletionsComeBackOnceTheirSlotWasWaited) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    std::string error;
    EXPECT_FALSE(renderer.QueuePicaCompletion(11, &error));
    EXPECT_EQ(error, "native PICA completion queued outside an active Vulkan frame");

    renderer.StartFrame();
    ASSERT_EQ(Access::FrameSlot(renderer), 0u);
    error.clear();
    // Zero is not a valid completion value: it is refused with the same message although a frame
    // is open.
    EXPECT_FALSE(renderer.QueuePicaCompletion(0, &error));
    EXPECT_EQ(error, "native PICA completion queued outside an active Vulkan frame");
    // The error pointer is optional, and null is accepted.
    EXPECT_TRUE(renderer.QueuePicaCompletion(11, nullptr));
    EXPECT_TRUE(renderer.QueuePicaCompletion(12, nullptr));
    renderer.EndFrame();
    renderer.FinishRender();
    // Submitting and presenting is not enough: the values are held until the fence of slot 0 has
    // been waited on.
    EXPECT_TRUE(renderer.TakePicaCompletions().empty());

    renderer.StartFrame();  // slot 1
    EXPECT_TRUE(renderer.QueuePicaCompletion(21, nullptr));
    EXPECT_TRUE(renderer.TakePicaCompletions().empty());
    renderer.EndFrame();
    renderer.FinishRender();

    renderer.StartFrame();  // slot 0 again, its fence waited
    // Both values of slot 0 return in the order they were queued, while 21 stays behind with slot
    // 1.
    EXPECT_EQ(renderer.TakePicaCompletions(), (std::vector<std::uint64_t>{11, 12}));
    // Taking the completions empties the list, so each value is delivered once.
    EXPECT_TRUE(renderer.TakePicaCompletions().empty());
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.StartFrame();
    EXPECT_EQ(renderer.TakePicaCompletions(), (std::vector<std::uint64_t>{21}));
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// Instrumented variants are built once per settings revision, however many frames it lasts.
TEST_F(GfxVulkanFrameTest, InstrumentedVariantsLastAsLongAsTheSettingsRevision) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    Tavro::EffectsSettings toon;
    toon.Toon.Mode = Tavro::ToonMode::PicaMaterial;
    const Tavro::PicaShaderPipelineRequest request = pipeline_cache_test::SceneRequest();
    Tavro::PicaShaderPipelineCache& cache = Access::ShaderPipelineCache(renderer);
    // Reports whether the variant was already cached. The request and settings never change, so a
    // miss means that the entry was not there.
    const auto resolve = [&] {
        bool hit = false;
        cache.Resolve(request, toon, &hit);
        return hit;
    };
    // The first frames may still settle the window's presentation settings, which moves the revision.
    for (int settle = 0; settle < 3; ++settle) Frame(renderer);

    renderer.StartFrame();
    ASSERT_TRUE(renderer.HasActiveFrame());
    const std::uint64_t revision = Access::FrameSettings(renderer).revision;
    // The first resolve misses and builds the variant; the second finds it.
    EXPECT_FALSE(resolve());
    EXPECT_TRUE(resolve());
    renderer.EndFrame();
    renderer.FinishRender();
    renderer.StartFrame();
    ASSERT_TRUE(renderer.HasActiveFrame());
    // Without an unchanged revision the checks below would prove nothing, so this one stops the
    // test.
    ASSERT_EQ(Access::FrameSettings(renderer).revision, revision);
    EXPECT_EQ(cache.Stats().instrumented_entries, 1u);
    EXPECT_TRUE(resolve()) << "a new frame of the same revision keeps the variant";
    renderer.EndFrame();
    renderer.FinishRender();

    // Moves the settings revision without editing the saved settings, which is the event that
    // should drop the variants.
    Tavro::GraphicsSettingsRuntime::Instance().ToggleNativePresentationOverride();
    renderer.StartFrame();
    ASSERT_TRUE(renderer.HasActiveFrame());
    EXPECT_NE(Access::FrameSettings(renderer).revision, revision);
    // Checked before any resolve, so the entries must have been dropped by StartFrame itself.
    EXPECT_EQ(cache.Stats().instrumented_entries, 0u);
    EXPECT_FALSE(resolve());
    renderer.EndFrame();
    renderer.FinishRender();
    // The runtime is shared by the process, so the override is toggled back for the tests that
    // follow.
    Tavro::GraphicsSettingsRuntime::Instance().ToggleNativePresentationOverride();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// Unused materials and textures of an old texture-pack generation go once the slot's fence is waited,
// before acquisition, judged by the counter of the last opened frame; a skipped frame still retires.
TEST_F(GfxVulkanFrameTest, StaleMaterialsAndGenerationsRetireBeforeAcquisition) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    Frame(renderer);
    auto& materials = Access::NativePicaMaterials(renderer);
    // Indexing creates the entry, which is then marked as last used in frame 100.
    materials[0x77].last_used_frame = 100;
    // Jumps close to the age limit instead of running hundreds of frames.
    Access::SetFrameCounter(renderer, 339);
    Frame(renderer);  // starts with 339
    Frame(renderer);  // starts with 340: 100 + 240 is not below it
    ASSERT_EQ(Access::FrameCounter(renderer), 341u);
    EXPECT_TRUE(materials.contains(0x77)) << "retired at 340";

    const std::uint64_t generation = Access::FrameSettings(renderer).texturePackGeneration;
    Renderer3ds::NativePicaTextureKey stale;
    // Any generation other than the frame's own counts as stale; here it is one higher.
    stale.generation = generation + 1;
    Renderer3ds::NativePicaTextureKey current;
    current.generation = generation;
    // Both just used, so only the generation rule can take one of them.
    Access::NativePicaTextures(renderer)[stale].lastUsedFrame = 341;
    Access::NativePicaTextures(renderer)[current].lastUsedFrame = 341;
    // The cache must also remember a different generation, so that the next start sees a change
    // and sweeps the textures.
    Access::NativePicaTextureGeneration(renderer) = generation + 1;

    ScriptedAcquire acquire({VK_NOT_READY});
    Access::AcquireNextImage(renderer) = acquire.Function();
    renderer.StartFrame();  // starts with 341, then acquisition skips the frame
    EXPECT_FALSE(renderer.HasActiveFrame());
    EXPECT_EQ(acquire.Calls(), 1);
    // The start now judges by 341, and 100 + 240 = 340 is below it, so the material goes.
    EXPECT_FALSE(materials.contains(0x77));
    EXPECT_FALSE(Access::NativePicaTextures(renderer).contains(stale));
    EXPECT_TRUE(Access::NativePicaTextures(renderer).contains(current));
    EXPECT_EQ(Access::NativePicaTextureGeneration(renderer), generation);
    // Retirement ran although the frame was skipped, and the counter did not move.
    EXPECT_EQ(Access::FrameCounter(renderer), 341u);

    // A frame that does open, with the generation now settled, must not take the current texture
    // either.
    Frame(renderer);
    EXPECT_TRUE(Access::NativePicaTextures(renderer).contains(current));
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast
