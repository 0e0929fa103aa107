/*
 * Drives NriSwapchain on an X11 window and a validated Vulkan device through its whole life:
 * initialisation on an interop context or an NRI device, Create from a description, Acquire and
 * Present per frame, then Destroy or Shutdown. The fixture owns the display, window, device and
 * interop context, and plays the renderer's part by submitting the layout change between acquire
 * and present. Destroy drops the images but keeps the initialisation, so another Create may
 * follow; Shutdown gives up the initialisation too. The tear-down expects no validation message,
 * so a wrong semaphore or layout order fails a test whose own expectations all hold.
 */
#include "fast/backends/vulkan/device/tavro_nri_swapchain.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fast/nri/nri_wrapper_vk.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "scoped_env.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

// Last: SDL's window information brings the X11 headers and their short macros (None, Bool).
#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>

namespace Fast::Tavro {
namespace {

using vulkan_backend_test::ScopedEnv;

// The window and the swap chain description share this size, and the frame test expects the swap
// chain to report it unchanged.
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
// The instance is created with these, and the same list tells the interop context and the NRI
// device what that instance has enabled, so the two must not drift apart. The Xlib name is spelled
// out because its macro exists only when the Xlib platform header is enabled.
const std::vector<const char*> kSurfaceExtensions = {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface"};

// A validated lavapipe device with an SDL window, and an interop context over the device.
class NriSwapchainTest : public ::testing::Test {
protected:
    // One display serves the whole suite. It has to exist before the first SetUp(), where SDL's
    // x11 driver connects to it.
    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>();
    }
    // Released here because a static pointer would otherwise keep the display until the program
    // exits.
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        // The hint must precede the initialisation, which picks the driver. Another driver would
        // leave the x11 members read below without meaning.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("nri swapchain test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                   kHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        // SDL reads this version to learn the layout of the structure it fills; without it the
        // query fails.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info)) << SDL_GetError();
        // Both handles are borrowed from SDL and hold only while window_ lives.
        native_.x11.dpy = info.info.x11.display;
        native_.x11.window = info.info.x11.window;

        tavro_test::VulkanTestOptions options;
        options.instance_extensions = kSurfaceExtensions;
        options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        vulkan_ = std::make_unique<tavro_test::VulkanTestContext>(options);
        // Without the layer the tear-down's check for messages would pass whatever the test did.
        ASSERT_TRUE(vulkan_->ValidationLayerEnabled());
        // Made but not initialised, because one test first looks at a context in that state. The
        // others call InitializeInterop() themselves.
        interop_ = std::make_unique<NriInteropContext>();
    }

    void TearDown() override {
        // Goes from user to used: the interop context works on the device, and the device was made
        // for the window's display. A test's local swap chain is already destroyed by now.
        interop_.reset();
        // A failed assertion in SetUp() still leads here, possibly before the device or the window
        // was made.
        if (vulkan_ != nullptr) {
            vulkan_->Teardown();
            // Checked after Teardown(), so that messages about objects left alive when the device
            // is destroyed are included.
            vulkan_->ExpectNoValidationMessages();
        }
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Hands the fixture's own Vulkan objects to the context, which makes no device of its own
    // here. On false the reason is in interop_->UnavailableReason().
    bool InitializeInterop() {
        return interop_->Initialize(vulkan_->Instance(), vulkan_->PhysicalDevice(), vulkan_->Device(),
                                    vulkan_->QueueFamily(), true, true, false, false, true, nullptr, false,
                                    kSurfaceExtensions);
    }

    // A description that Create() accepts, from which the tests change single fields. Two queued
    // frames give the acquire slots 0 and 1.
    NriSwapchainDesc Desc() const {
        NriSwapchainDesc desc;
        desc.window = native_;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.imageCount = 3;
        desc.queuedFrameCount = 2;
        desc.vsync = true;
        return desc;
    }

    // Waits for the acquisition, moves the image to the presentable layout and signals the release.
    void SubmitPresentable(VkImage image, VkSemaphore acquired, VkSemaphore released) {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = vulkan_->CommandPool();
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        ASSERT_EQ(vkAllocateCommandBuffers(vulkan_->Device(), &allocate, &commandBuffer), VK_SUCCESS);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &begin);
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Nothing is drawn, so there is no write to make available or visible: the barrier only
        // changes the layout.
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = 0;
        // Undefined fits an image on its first use as well as one presented before, at the price
        // of its old contents, which nobody needs here.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // The source stage equals the stage at which the submission waits for the acquisition.
        // That chains the layout change behind the semaphore; with an unrelated stage it could
        // start while the presentation engine still reads the image.
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        vkEndCommandBuffer(commandBuffer);
        const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &acquired;
        submit.pWaitDstStageMask = &stage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &released;
        // No fence is given: ReleaseCommandBuffers() learns of the completion by waiting for the
        // queue.
        ASSERT_EQ(vkQueueSubmit(vulkan_->Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // Kept because a command buffer must not be freed while its submission is pending.
        pending_.push_back(commandBuffer);
    }

    // After the queue is idle the recorded command buffers can go.
    void ReleaseCommandBuffers() {
        vkQueueWaitIdle(vulkan_->Queue());
        // Vulkan does not allow a free with a count of zero.
        if (!pending_.empty()) {
            vkFreeCommandBuffers(vulkan_->Device(), vulkan_->CommandPool(),
                                 static_cast<std::uint32_t>(pending_.size()), pending_.data());
        }
        pending_.clear();
    }

    static inline std::unique_ptr<tavro_test::VirtualDisplay> display_;
    SDL_Window* window_ = nullptr;
    nri::Window native_;
    std::unique_ptr<tavro_test::VulkanTestContext> vulkan_;
    std::unique_ptr<NriInteropContext> interop_;
    std::vector<VkCommandBuffer> pending_;
};

TEST_F(NriSwapchainTest, EnvironmentSwitchAndAnUnavailableContext) {
    NriSwapchain swapchain;
    EXPECT_EQ(swapchain.UnavailableReason(), "NRI swapchain is not initialized");
    {
        ScopedEnv nri("TAVRO_GRAPHICS_NRI_SWAPCHAIN", nullptr);
        // The context was not initialised, so the refusal originates there and the swap chain
        // repeats its reason.
        EXPECT_FALSE(swapchain.Initialize(*interop_));
        EXPECT_FALSE(interop_->UnavailableReason().empty());
        EXPECT_EQ(swapchain.UnavailableReason(), interop_->UnavailableReason()) << "the context's reason";
        EXPECT_FALSE(swapchain.Supported());
    }
    ASSERT_TRUE(InitializeInterop()) << interop_->UnavailableReason();
    struct Case {
        const char* value;
        bool initialized;
    };
    // Only the exact text "0" switches the swap chain off; "00" and the empty text leave it on.
    // The same object goes through all four values without a Shutdown(), so the success of "00"
    // right after "0" shows that a refusal does not stick.
    for (const Case& c : {Case{"0", false}, Case{"00", true}, Case{"1", true}, Case{"", true}}) {
        ScopedEnv nri("TAVRO_GRAPHICS_NRI_SWAPCHAIN", c.value);
        EXPECT_EQ(swapchain.Initialize(*interop_), c.initialized) << c.value;
        EXPECT_EQ(swapchain.Supported(), c.initialized) << c.value;
        EXPECT_EQ(swapchain.UnavailableReason(), c.initialized ? "" : "NRI swapchain disabled by environment")
            << c.value;
    }
    swapchain.Shutdown();
    EXPECT_FALSE(swapchain.Supported());
    EXPECT_EQ(swapchain.UnavailableReason(), "NRI swapchain is not initialized");
}

TEST_F(NriSwapchainTest, InvalidDescriptionsAreRefusedBeforeAnythingIsMade) {
    ASSERT_TRUE(InitializeInterop()) << interop_->UnavailableReason();
    NriSwapchain swapchain;
    ScopedEnv nri("TAVRO_GRAPHICS_NRI_SWAPCHAIN", nullptr);
    NriSwapchainDesc unsupported = Desc();
    // The description itself is valid, so the missing initialisation is what refuses it.
    EXPECT_FALSE(swapchain.Create(unsupported)) << "not initialised";
    ASSERT_TRUE(swapchain.Initialize(*interop_));

    struct Case {
        const char* name;
        void (*change)(NriSwapchainDesc&);
    };
    // Each entry spoils one field of a valid description. The large values sit just past a
    // narrower integer: cut to 8 bits 256 would become 0, and so would 65536 cut to 16 bits.
    const Case cases[] = {
        {"image count 1", [](NriSwapchainDesc& d) { d.imageCount = 1; }},
        {"image count 256", [](NriSwapchainDesc& d) { d.imageCount = 256; }},
        {"queued frames 0", [](NriSwapchainDesc& d) { d.queuedFrameCount = 0; }},
        {"queued frames 256", [](NriSwapchainDesc& d) { d.queuedFrameCount = 256; }},
        {"width 0", [](NriSwapchainDesc& d) { d.width = 0; }},
        {"height above 65535", [](NriSwapchainDesc& d) { d.height = 65536; }},
        {"no window", [](NriSwapchainDesc& d) { d.window = {}; }},
    };
    for (const Case& c : cases) {
        NriSwapchainDesc desc = Desc();
        c.change(desc);
        EXPECT_FALSE(swapchain.Create(desc)) << c.name;
        EXPECT_EQ(swapchain.UnavailableReason(), "NRI swapchain description is invalid") << c.name;
        EXPECT_FALSE(swapchain.Active()) << c.name;
        // A refused description costs nothing but that call: the initialisation stands, and the
        // next case uses the same object.
        EXPECT_TRUE(swapchain.Supported()) << c.name;
    }
    // An arbitrary start value, which shows that a failed acquisition leaves the caller's index
    // alone.
    std::uint32_t index = 7;
    EXPECT_EQ(swapchain.Acquire(0, index), NriSwapchain::kFailed) << "no swap chain";
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(swapchain.Present(0), NriSwapchain::kFailed);
}

TEST_F(NriSwapchainTest, CreatesAcquiresAndPresents120Frames) {
    ASSERT_TRUE(InitializeInterop()) << interop_->UnavailableReason();
    ScopedEnv nri("TAVRO_GRAPHICS_NRI_SWAPCHAIN", nullptr);
    NriSwapchain swapchain;
    ASSERT_TRUE(swapchain.Initialize(*interop_));
    NriSwapchainDesc desc = Desc();
    // Without vsync the 120 presentations need not keep pace with the display's refresh.
    desc.vsync = false;
    desc.allowTearing = true;
    ASSERT_TRUE(swapchain.Create(desc)) << swapchain.UnavailableReason();
    EXPECT_TRUE(swapchain.Active());
    EXPECT_EQ(swapchain.UnavailableReason(), "");
    // The number is a VkFormat, which is why it compares with Vulkan's constants here and reads 0
    // (undefined) once the swap chain is destroyed.
    const std::uint32_t format = swapchain.Format();
    EXPECT_TRUE(format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_R8G8B8A8_UNORM) << format;
    EXPECT_EQ(swapchain.Width(), kWidth);
    EXPECT_EQ(swapchain.Height(), kHeight);
    // Taken from the swap chain because Vulkan may make more images than the description asks for.
    const std::size_t images = swapchain.Images().size();
    ASSERT_GE(images, 2u);
    for (const NriSwapchainImage& image : swapchain.Images()) {
        EXPECT_NE(image.image, nullptr);
        EXPECT_NE(image.view, nullptr);
    }
    // Acquire semaphores are counted by queued frame, release semaphores by image. With two queued
    // frames slot 1 is the last; with three images release index 2 is the last and 3 gives null.
    EXPECT_NE(swapchain.AcquireSemaphore(1), nullptr);
    EXPECT_EQ(swapchain.AcquireSemaphore(2), nullptr) << "two queued frames";
    EXPECT_NE(swapchain.ReleaseSemaphore(static_cast<std::uint32_t>(images - 1)), nullptr);
    EXPECT_EQ(swapchain.ReleaseSemaphore(static_cast<std::uint32_t>(images)), nullptr);

    for (std::uint32_t frame = 0; frame < 120; ++frame) {
        // Alternates between the two queued frames: frames 0, 1, 2 use slots 0, 1, 0.
        const std::uint32_t slot = frame % 2;
        std::uint32_t index = 0;
        ASSERT_EQ(swapchain.Acquire(slot, index), NriSwapchain::kSucceeded) << swapchain.UnavailableReason();
        ASSERT_LT(index, images);
        if (frame == 0) {
            // Picks a valid index that was not acquired: of three images, index 2 leads to (2 + 1)
            // % 3 = 0. The refusal must leave the acquired image presentable, since the same frame
            // goes on to present it.
            EXPECT_EQ(swapchain.Present(static_cast<std::uint32_t>((index + 1) % images)), NriSwapchain::kFailed)
                << "not the acquired image";
        }
        // The acquire semaphore goes by slot, as the image index is unknown until the acquisition
        // returns. The release semaphore goes by image, since presentation may hold it until that
        // image comes back.
        SubmitPresentable(swapchain.Images()[index].image, swapchain.AcquireSemaphore(slot),
                          swapchain.ReleaseSemaphore(index));
        ASSERT_EQ(swapchain.Present(index), NriSwapchain::kSucceeded) << swapchain.UnavailableReason();
        EXPECT_EQ(swapchain.Present(index), NriSwapchain::kFailed) << "presented already";
        // The idle wait also ends this slot's use of its acquire semaphore before the slot returns
        // two frames later.
        ReleaseCommandBuffers();
    }

    swapchain.Destroy();
    EXPECT_FALSE(swapchain.Active());
    EXPECT_TRUE(swapchain.Supported());
    EXPECT_TRUE(swapchain.Images().empty());
    EXPECT_EQ(swapchain.Format(), 0u);
    EXPECT_EQ(swapchain.AcquireSemaphore(0), nullptr);
    // A rebuild is another Create on the same initialisation.
    ASSERT_TRUE(swapchain.Create(Desc())) << swapchain.UnavailableReason();
    EXPECT_TRUE(swapchain.Active());
    swapchain.Shutdown();
    EXPECT_FALSE(swapchain.Supported());
}

// The layer's own device, with its core table altered so that the images come back as RGBA16 float.
TEST_F(NriSwapchainTest, RefusesImagesOfAnUnsupportedFormat) {
    // The description stores pointers to this and to the extension lists, so they must outlive the
    // creation call.
    const nri::QueueFamilyVKDesc family{1, nri::QueueType::GRAPHICS, vulkan_->QueueFamily()};
    const std::vector<const char*> deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    nri::DeviceCreationVKDesc deviceDesc;
    deviceDesc.vkExtensions.instanceExtensions = kSurfaceExtensions.data();
    deviceDesc.vkExtensions.instanceExtensionNum = static_cast<std::uint32_t>(kSurfaceExtensions.size());
    deviceDesc.vkExtensions.deviceExtensions = deviceExtensions.data();
    deviceDesc.vkExtensions.deviceExtensionNum = 1;
    deviceDesc.vkInstance = vulkan_->Instance();
    deviceDesc.vkPhysicalDevice = vulkan_->PhysicalDevice();
    // NRI wraps the fixture's device instead of making one, so the wrapper has to go before the
    // fixture's tear-down.
    deviceDesc.vkDevice = vulkan_->Device();
    deviceDesc.queueFamilies = &family;
    deviceDesc.queueFamilyNum = 1;
    nri::Device* device = nullptr;
    ASSERT_EQ(nri::nriCreateDeviceFromVKDevice(deviceDesc, device), nri::Result::SUCCESS);
    nri::CoreInterface core{};
    ASSERT_EQ(nri::nriGetInterface(device, "CoreInterface", sizeof(core), &core), nri::Result::SUCCESS);
    {
        // The inner scope ends the swap chain before the NRI device it was initialised on is
        // destroyed.
        NriSwapchain swapchain;
        ASSERT_TRUE(swapchain.InitializeOnDevice(device, core)) << swapchain.UnavailableReason();
        // Succeeds with the untouched table, so the refusal further down can only come from the
        // altered function.
        ASSERT_TRUE(swapchain.Create(Desc())) << swapchain.UnavailableReason();
        swapchain.Destroy();

        // Static because the replacement below must be a lambda without captures to become a plain
        // function pointer, and because it returns a reference that has to stay valid after the
        // call.
        static nri::TextureDesc halfFloat;
        halfFloat.format = nri::Format::RGBA16_SFLOAT;
        halfFloat.width = kWidth;
        halfFloat.height = kHeight;
        // A copy, so that one entry differs and core itself stays as NRI filled it.
        nri::CoreInterface altered = core;
        altered.GetTextureDesc = [](const nri::Texture*) -> const nri::TextureDesc& { return halfFloat; };
        // Initialising again without a Shutdown() between swaps the function table on the same
        // object.
        ASSERT_TRUE(swapchain.InitializeOnDevice(device, altered));
        EXPECT_FALSE(swapchain.Create(Desc()));
        EXPECT_EQ(swapchain.UnavailableReason(), "NRI swapchain returned an unsupported format");
        EXPECT_FALSE(swapchain.Active());
        EXPECT_TRUE(swapchain.Supported());
    }
    nri::nriDestroyDevice(device);
}

}  // namespace
}  // namespace Fast::Tavro

// X11 leaves these as macros; the files compiled after this one have names of their own for them.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
