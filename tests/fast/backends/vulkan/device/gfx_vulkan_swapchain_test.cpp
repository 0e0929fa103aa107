/*
 * Checks how the Vulkan backend chooses its swap-chain parameters, and how it builds, rebuilds and
 * tears down a swap chain on an SDL window. The SwapchainChoices tests pass tables of made-up
 * surface data straight to the choosing functions and create no renderer. The
 * GfxVulkanSwapchainTest cases each run a renderer on the fixture's window: environment variables
 * are set first, then Init builds the swap chain, Access reads or overwrites private state, and
 * Shutdown comes before the check for validation messages. That order matters, because the
 * variables decide which kind of swap chain Init builds, and errors made during teardown count
 * only if the check comes last.
 */
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "gfx_vulkan_test_access.h"
#include "tavro_test/machine_wait.h"
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_steps.h"

namespace Fast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vulkan_backend_test::ScopedEnv;
using Access = GfxRenderingAPIVulkanTestAccess;

TEST(SwapchainChoices, SurfaceFormat) {
    const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgraLinear{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
    const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    struct Case {
        std::vector<VkSurfaceFormatKHR> formats;
        VkSurfaceFormatKHR expected;
    };
    // The preferred entry must match in both format and colour space; failing that, the first
    // entry of the list wins. So BGRA with the linear colour space is passed over in the second
    // case and chosen in the third only because it stands first, while the full match in the last
    // case wins from third place.
    const Case cases[] = {
        {{rgba}, rgba},
        {{rgba, bgraLinear}, rgba},
        {{bgraLinear, rgba}, bgraLinear},
        {{rgba, bgraLinear, bgra}, bgra},
    };
    for (const Case& c : cases) {
        const VkSurfaceFormatKHR chosen = ChooseSwapchainSurfaceFormat(c.formats);
        EXPECT_EQ(chosen.format, c.expected.format) << c.formats.size();
        EXPECT_EQ(chosen.colorSpace, c.expected.colorSpace) << c.formats.size();
    }
    // Catching by hand lets the message be compared as well as the type. An exception of another
    // type would leave the test body and fail the test.
    try {
        ChooseSwapchainSurfaceFormat({});
        ADD_FAILURE() << "an empty list was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan surface reports no formats");
    }
}

// The three swap-chain passes share formats and layouts (one framebuffer set and one pipeline serve all);
// they differ in what they do with what the image held. The legacy draws test depth in the main pass;
// the scanout pass keeps the colour clear that paints the letterbox bars and leaves the depth alone.
TEST(SwapchainChoices, RenderPassAttachments) {
    using Pass = VulkanSwapchainSteps::Pass;
    struct Case {
        Pass pass;
        const char* name;
        VkAttachmentLoadOp colourLoad;
        VkImageLayout colourInitial;
        VkAttachmentLoadOp depthLoad;
    };
    // Overlay draws over an existing picture, so it has to load the colour and name the layout the
    // image is really in. Starting from UNDEFINED would allow the old contents to be discarded,
    // which suits only the two passes that clear.
    const Case cases[] = {
        {Pass::Main, "main", VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_CLEAR},
        {Pass::Overlay, "overlay", VK_ATTACHMENT_LOAD_OP_LOAD, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE},
        {Pass::Scanout, "scanout", VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE},
    };
    for (const Case& c : cases) {
        const auto a = VulkanSwapchainSteps::PassAttachments(c.pass, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D32_SFLOAT);
        EXPECT_EQ(a[0].format, VK_FORMAT_B8G8R8A8_UNORM) << c.name;
        EXPECT_EQ(a[0].loadOp, c.colourLoad) << c.name;
        EXPECT_EQ(a[0].storeOp, VK_ATTACHMENT_STORE_OP_STORE) << c.name;
        EXPECT_EQ(a[0].initialLayout, c.colourInitial) << c.name;
        // Each pass leaves the image ready to present, so whichever runs last needs no further
        // transition, and the overlay's initial layout matches what a main or scanout pass left
        // behind.
        EXPECT_EQ(a[0].finalLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR) << c.name;
        EXPECT_EQ(a[1].format, VK_FORMAT_D32_SFLOAT) << c.name;
        EXPECT_EQ(a[1].loadOp, c.depthLoad) << c.name;
        // Depth is neither stored nor expected in a known layout, so no pass may rely on depth
        // values from an earlier one.
        EXPECT_EQ(a[1].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE) << c.name;
        EXPECT_EQ(a[1].initialLayout, VK_IMAGE_LAYOUT_UNDEFINED) << c.name;
        EXPECT_EQ(a[1].finalLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL) << c.name;
        // Sample count and formats are part of Vulkan's render pass compatibility, unlike load
        // operations and layouts. A pass that differed here could not share framebuffers and
        // pipelines with the others.
        for (const VkAttachmentDescription& d : a) {
            EXPECT_EQ(d.samples, VK_SAMPLE_COUNT_1_BIT) << c.name;
            EXPECT_EQ(d.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE) << c.name;
            EXPECT_EQ(d.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE) << c.name;
        }
    }
}

TEST(SwapchainChoices, PresentMode) {
    constexpr VkPresentModeKHR kFifo = VK_PRESENT_MODE_FIFO_KHR;
    constexpr VkPresentModeKHR kMailbox = VK_PRESENT_MODE_MAILBOX_KHR;
    constexpr VkPresentModeKHR kImmediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
    struct Case {
        std::vector<VkPresentModeKHR> modes;
        bool vsync;
        VkPresentModeKHR expected;
    };
    // Without vsync the order of preference is immediate, mailbox, FIFO. With vsync the answer is
    // FIFO whatever is listed. FIFO is also returned when the list lacks it, as in the empty and
    // immediate-only cases; Vulkan requires surfaces to support it.
    const Case cases[] = {
        {{kFifo, kMailbox, kImmediate}, false, kImmediate},
        {{kFifo, kMailbox}, false, kMailbox},
        {{kFifo}, false, kFifo},
        {{}, false, kFifo},
        {{kFifo, kMailbox, kImmediate}, true, kFifo},
        {{kImmediate}, true, kFifo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSwapchainPresentMode(c.modes, c.vsync), c.expected)
            << c.modes.size() << " modes, vsync " << c.vsync;
    }
}

TEST(SwapchainChoices, ExtentAndImageCount) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.currentExtent = {640, 480};
    capabilities.minImageExtent = {64, 48};
    capabilities.maxImageExtent = {1024, 768};
    // A surface that reports its own size decides: the requested 10x10 is ignored and 640x480
    // comes back.
    const VkExtent2D current = ChooseSwapchainExtent(capabilities, 10, 10);
    EXPECT_EQ(current.width, 640u);
    EXPECT_EQ(current.height, 480u);

    // This value is Vulkan's mark for a surface that takes its size from the swap chain. Only then
    // does the requested size count, with each axis clamped separately: 10x20 rises to 64x48,
    // while 5000x500 becomes 1024x500 because only the width is out of range.
    capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const VkExtent2D below = ChooseSwapchainExtent(capabilities, 10, 20);
    EXPECT_EQ(below.width, 64u);
    EXPECT_EQ(below.height, 48u);
    const VkExtent2D above = ChooseSwapchainExtent(capabilities, 5000, 500);
    EXPECT_EQ(above.width, 1024u);
    EXPECT_EQ(above.height, 500u);

    struct Count {
        std::uint32_t min, max, expected;
    };
    // The count is one more than the minimum, capped by the maximum, where a maximum of 0 means no
    // limit. Thus 2/0 gives 3, 3/3 would give 4 but is capped to 3, and 1/8 gives 2.
    for (const Count& c : {Count{2, 0, 3}, Count{3, 3, 3}, Count{1, 8, 2}}) {
        capabilities.minImageCount = c.min;
        capabilities.maxImageCount = c.max;
        EXPECT_EQ(ChooseSwapchainImageCount(capabilities), c.expected) << c.min << "/" << c.max;
    }
}

TEST(SwapchainChoices, NoPresentOnlyForExactlyOne) {
    EXPECT_TRUE(BenchmarkNoPresentRequested("1"));
    // The comparison covers the whole string: "11" rules out a prefix match and " 1" rules out
    // number parsing that skips leading blanks. A null pointer stands for a variable that is not
    // set and must be accepted as input.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "11", "true", " 1"}) {
        EXPECT_FALSE(BenchmarkNoPresentRequested(value)) << (value != nullptr ? value : "(unset)");
    }
}

// The variable held by the fixture is in place before a test body creates its renderer. A test
// that wants another value declares its own ScopedEnv ahead of the renderer.
class GfxVulkanSwapchainTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // The plain swap chain unless a test lets the NRI one present.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};

    // SDL applies a new window size asynchronously; waits until the surface reports a change.
    static bool WaitForSurfaceChange(GfxRenderingAPIVulkan& renderer) {
        return tavro_test::WaitUntil(
            [&] {
                // SDL handles window-system events only when they are pumped, so each poll pumps
                // before it asks the surface.
                SDL_PumpEvents();
                return renderer.SwapchainSurfaceChanged();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(10));
    }
};

TEST_F(GfxVulkanSwapchainTest, BuildsAndRebuildsWhenTheWindowChanges) {
    ScopedEnv noPresent("CORVANE_BENCHMARK_NO_PRESENT", nullptr);
    GfxRenderingAPIVulkan renderer(window_.get());
    const std::string output = Init(renderer);
    EXPECT_THAT(output, HasSubstr("CORVANE_VULKAN_DEPTH_FORMAT format="));
    const std::string log = TakeLog();
    EXPECT_THAT(log, HasSubstr("TAVRO Vulkan swapchain: 320x240, "));
    EXPECT_THAT(log, HasSubstr("Vulkan surface: 320x240, transform "));
    // The NRI swap chain is switched off, so the plain one presents.
    EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI swapchain unavailable: "));
    EXPECT_FALSE(Access::NriSwapchain(renderer).Supported());

    EXPECT_NE(Access::Swapchain(renderer), VK_NULL_HANDLE);
    const std::size_t images = Access::Images(renderer).size();
    // Framebuffers, depth images and render-finished semaphores are kept per swap-chain image, not
    // per frame slot, so their counts must follow the number of images the driver really gave.
    EXPECT_GE(images, 2u);
    EXPECT_EQ(Access::Framebuffers(renderer).size(), images);
    EXPECT_EQ(Access::DepthImages(renderer).size(), images);
    EXPECT_EQ(Access::RenderFinished(renderer).size(), images);
    EXPECT_EQ(renderer.OverlayOutputSize(), std::make_pair(320u, 240u));
    // This is the baseline for the resize below: without it, the wait could succeed on a change
    // reported before the window was touched.
    EXPECT_FALSE(renderer.SwapchainSurfaceChanged());

    window_->SetDimensions(400, 300, 0, 0);
    // Rebuilding before the surface reports the new size could produce another 320x240 swap chain
    // and fail the size check.
    ASSERT_TRUE(WaitForSurfaceChange(renderer));
    renderer.RecreateSwapchain();
    EXPECT_EQ(renderer.OverlayOutputSize(), std::make_pair(400u, 300u));
    EXPECT_FALSE(Access::RecreatePending(renderer));
    EXPECT_FALSE(renderer.SwapchainSurfaceChanged());
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 400x300, "));

    // A second life of the same object builds everything afresh.
    renderer.Shutdown();
    // The window keeps its size across the shutdown, so the new swap chain must come out at
    // 400x300 and not at the size of the first Init.
    Init(renderer);
    EXPECT_NE(Access::Swapchain(renderer), VK_NULL_HANDLE);
    EXPECT_EQ(renderer.OverlayOutputSize(), std::make_pair(400u, 300u));
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanSwapchainTest, AZeroDrawableLeavesTheRebuildPending) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // Kept to show that a rebuild which cannot go ahead leaves the existing swap chain in place
    // instead of destroying it first.
    const VkSwapchainKHR built = Access::Swapchain(renderer);
    // A window backend without a window reports a zero drawable, as a minimised window does.
    GfxWindowBackendSDL2 minimised;
    Access::Window(renderer) = &minimised;
    renderer.RecreateSwapchain();
    EXPECT_TRUE(Access::RecreatePending(renderer));
    EXPECT_EQ(Access::Swapchain(renderer), built);

    // The real window has to be back before minimised goes out of scope, since the renderer holds
    // a plain pointer to it.
    Access::Window(renderer) = window_.get();
    renderer.RecreateSwapchain();
    EXPECT_FALSE(Access::RecreatePending(renderer));
    // The new handle is not compared with the old one, because a driver may reuse the value of a
    // destroyed handle.
    EXPECT_NE(Access::Swapchain(renderer), VK_NULL_HANDLE);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanSwapchainTest, NoPresentModeOnlyForExactlyOne) {
    struct Case {
        const char* value;
        bool noPresent;
    };
    for (const Case& c : {Case{"1", true}, Case{"11", false}, Case{"true", false}}) {
        // Declared before the renderer, so at the end of each pass the renderer is destroyed first
        // and the variable is restored after it.
        ScopedEnv noPresent("CORVANE_BENCHMARK_NO_PRESENT", c.value);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        const std::string log = TakeLog();
        EXPECT_EQ(Access::NoPresentMode(renderer), c.noPresent) << c.value;
        if (c.noPresent) {
            // There is no swap chain in this mode, yet two images with framebuffers exist, so
            // frames still have something to render into.
            EXPECT_EQ(Access::Swapchain(renderer), VK_NULL_HANDLE);
            EXPECT_EQ(Access::Images(renderer).size(), 2u);
            EXPECT_EQ(Access::Framebuffers(renderer).size(), 2u);
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan benchmark no-present mode: frames are rendered but never "
                                       "presented"));
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan swapchain: 320x240, 2 images, "));
        } else {
            EXPECT_NE(Access::Swapchain(renderer), VK_NULL_HANDLE) << c.value;
            EXPECT_THAT(log, Not(HasSubstr("no-present"))) << c.value;
        }
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanSwapchainTest, RenderPassOpensOnlyForAnActiveFrame) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // Outside a frame the call must do nothing, since no command buffer is being recorded that
    // could take the pass.
    renderer.BeginRenderPassIfNeeded();
    EXPECT_FALSE(Access::LegacyRenderPassOpen(renderer)) << "no frame is active";

    // A frame by hand: acquire, record the pass, submit, present.
    const VkDevice device = Access::Device(renderer);
    const std::uint32_t slot = Access::FrameSlot(renderer);
    VkFence fence = Access::InFlightFences(renderer)[slot];
    // A fence must be unsignalled when it is submitted; left signalled, it would also let the wait
    // at the end return before the GPU had finished.
    ASSERT_EQ(vkResetFences(device, 1, &fence), VK_SUCCESS);
    std::uint32_t image = 0;
    ASSERT_EQ(vkAcquireNextImageKHR(device, Access::Swapchain(renderer), UINT64_MAX,
                                    Access::ImageAvailable(renderer)[slot], VK_NULL_HANDLE, &image),
              VK_SUCCESS);
    Access::AcquiredImage(renderer) = image;
    // Tells the submit to wait for the semaphore that the acquire signals. The submit clears the
    // flag, as checked below, so a later submit does not wait again on a semaphore signalled only
    // once.
    Access::WaitOnImageAvailable(renderer) = true;
    const VkCommandBuffer commandBuffer = Access::FrameCommandBuffers(renderer)[slot];
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(commandBuffer, &begin), VK_SUCCESS);
    // Set only once the command buffer is recording, because the next call records into it.
    Access::FrameActive(renderer) = true;
    renderer.BeginRenderPassIfNeeded();
    EXPECT_TRUE(Access::LegacyRenderPassOpen(renderer));
    renderer.BeginRenderPassIfNeeded();  // already open: records nothing more
    // The pass is ended directly on the command buffer, behind the renderer's back, so its open
    // flag has to be reset by hand to match.
    vkCmdEndRenderPass(commandBuffer);
    Access::LegacyRenderPassOpen(renderer) = false;
    ASSERT_EQ(vkEndCommandBuffer(commandBuffer), VK_SUCCESS);
    // Indexed by image, whereas the fence, the command buffer and the acquire semaphore go by
    // frame slot. The two indices need not be equal.
    const VkSemaphore finished = Access::RenderFinished(renderer)[image];
    renderer.SubmitFrameCommandBuffer(commandBuffer, fence, finished, 0);
    EXPECT_FALSE(Access::WaitOnImageAvailable(renderer));

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &finished;
    const VkSwapchainKHR swapchain = Access::Swapchain(renderer);
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &image;
    EXPECT_EQ(vkQueuePresentKHR(Access::GraphicsQueue(renderer), &present), VK_SUCCESS);
    Access::FrameActive(renderer) = false;
    // The submitted work must be finished before Shutdown destroys the objects it uses.
    ASSERT_EQ(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);

    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanSwapchainTest, TheNriSwapchainTakesOverWhenTheInteropContextIsUp) {
    ScopedEnv nri("TAVRO_GRAPHICS_NRI_SWAPCHAIN", nullptr);
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    const std::string log = TakeLog();
    EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI v180 interop enabled"));
    EXPECT_THAT(log, HasSubstr("TAVRO NRI swapchain: 320x240, "));
    EXPECT_THAT(log, HasSubstr(", present mode -1"));
    EXPECT_EQ(Access::PresentationFallback(renderer), TavroVulkanPresentationFallbackReason::NriSwapchainInUse);
    Tavro::NriSwapchain& swapchain = Access::NriSwapchain(renderer);
    EXPECT_TRUE(swapchain.Active());
    // The plain handle stays null while the NRI swap chain presents; the images and semaphores
    // checked next are borrowed from it.
    EXPECT_EQ(Access::Swapchain(renderer), VK_NULL_HANDLE);
    ASSERT_EQ(Access::Images(renderer).size(), swapchain.Images().size());
    // Acquire semaphores go by frame slot and release semaphores by image, so the last entry is
    // compared with index size - 1: with three images, that is index 2.
    EXPECT_EQ(Access::ImageAvailable(renderer)[1], swapchain.AcquireSemaphore(1));
    EXPECT_EQ(Access::RenderFinished(renderer).back(),
              swapchain.ReleaseSemaphore(static_cast<std::uint32_t>(swapchain.Images().size() - 1)));
    EXPECT_EQ(Access::Framebuffers(renderer).size(), swapchain.Images().size());

    // Shut down while the backend still holds its handles: teardown leaves them to their owner, and the
    // next rebuild falls back to the plain swap chain with semaphores of its own.
    swapchain.Shutdown();
    renderer.RecreateSwapchain();
    EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan swapchain: 320x240, "));
    EXPECT_NE(Access::Swapchain(renderer), VK_NULL_HANDLE);
    EXPECT_NE(Access::ImageAvailable(renderer)[0], VK_NULL_HANDLE);
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast
