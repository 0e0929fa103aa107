/*
 * Drives NRI's swap-chain interface with a Vulkan device and an X11 window on a virtual display.
 * The fixture opens the window and puts its handles into a baseline description, which the tests
 * use as it stands or change a field at a time. A frame goes from acquisition, through a clear
 * recorded in plain Vulkan, to presentation, and two semaphores are shared between the two sides
 * through NRI fence wrappers. Tests that create a swap chain destroy the views first, then the
 * swap chain, the NRI device and the Vulkan context, and look at the validation messages last.
 */
#include "fast/nri/nri.h"
#include "fast/nri/nri_swap_chain.h"
#include "fast/nri/nri_wrapper_vk.h"
#include "nri_test_device.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Last: SDL's window information brings the X11 headers and their short macros (None, Bool).
#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>

namespace {

using nri_test::NriTestDevice;

// The window and the swap-chain description share this size, so the extent asked for is the
// window's own and the textures can be expected to be exactly 320 x 240.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// The same list creates the instance and is passed to NriTestDevice, so both start from one
// account of what is enabled.
const std::vector<const char*> kWindowInstanceExtensions = {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface"};

// The swap-chain device extension depends on the instance's surface extension, so the two are
// enabled together.
tavro_test::VulkanTestOptions WindowOptions() {
  tavro_test::VulkanTestOptions options;
  options.instance_extensions = kWindowInstanceExtensions;
  options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  return options;
}

// One X display for the whole program; SDL's video and window per test.
class NriSwapChainTest : public ::testing::Test {
 protected:
  // The display has to exist before the first SetUp, because SDL's x11 driver connects to it when
  // the video subsystem starts.
  static void SetUpTestSuite() {
    tavro_test::PrepareGpuTestEnvironment();
    display_ = std::make_unique<tavro_test::VirtualDisplay>();
  }
  // Resetting here closes the display when the suite ends, rather than during static destruction
  // at program exit.
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    // SDL reads this hint while it starts the video subsystem, so it must be set before
    // SDL_InitSubSystem. Another driver would give a window without the X11 handles read below.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("nri swap chain test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWindowWidth,
                               kWindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure; with the field unset,
    // SDL_GetWindowWMInfo can fail.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info)) << SDL_GetError();
    // The handles sit in a union, and its x11 member is meaningful only when the subsystem is X11,
    // so this check must come before the reads.
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    native_.x11.dpy = info.info.x11.display;
    native_.x11.window = info.info.x11.window;
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window may still be
    // null here.
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The image counts the window's surface can give.
  static VkSurfaceCapabilitiesKHR SurfaceCapabilities(tavro_test::VulkanTestContext& context, SDL_Window* window) {
    // An instance without the X11 surface extension cannot make this surface, so the helper is for
    // contexts built with WindowOptions.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_TRUE(SDL_Vulkan_CreateSurface(window, context.Instance(), &surface)) << SDL_GetError();
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.PhysicalDevice(), surface, &caps);
    // The surface lives only for this query. It is gone before the caller asks NRI for a swap
    // chain on the same window.
    vkDestroySurfaceKHR(context.Instance(), surface, nullptr);
    return caps;
  }

  // Builds a description that is expected to succeed when `texture_num` suits the surface and
  // `nri_device` has the swap-chain extension. The queue comes from `nri_device`, so the
  // description belongs to that device and is refused by another one.
  nri::SwapChainDesc Desc(NriTestDevice& nri_device, std::uint8_t texture_num) const {
    nri::SwapChainDesc desc;
    desc.window = native_;
    nri::Queue* queue = nullptr;
    nri_device.core.GetQueue(nri_device.device, nri::QueueType::GRAPHICS, 0, queue);
    desc.queue = queue;
    desc.width = kWindowWidth;
    desc.height = kWindowHeight;
    desc.textureNum = texture_num;
    desc.format = nri::SwapChainFormat::BT709_G22_8BIT;
    desc.flags = nri::SwapChainFlags::VSYNC;
    desc.queuedFrameNum = 2;
    desc.scaling = nri::Scaling::STRETCH;
    desc.gravityX = nri::Gravity::CENTERED;
    desc.gravityY = nri::Gravity::CENTERED;
    return desc;
  }

  static std::unique_ptr<tavro_test::VirtualDisplay> display_;
  // Null until SetUp has created the window, which is what TearDown tests for.
  SDL_Window* window_ = nullptr;
  // Copies of handles that SDL owns. They are valid until TearDown destroys the window, so a swap
  // chain made from them has to be gone by then.
  nri::Window native_;
};

std::unique_ptr<tavro_test::VirtualDisplay> NriSwapChainTest::display_;

// Makes a binary semaphore, since no type is chained to the create info. The caller owns it and
// must destroy it before the device goes.
VkSemaphore MakeSemaphore(VkDevice device) {
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  VkSemaphore semaphore = VK_NULL_HANDLE;
  EXPECT_EQ(vkCreateSemaphore(device, &info, nullptr, &semaphore), VK_SUCCESS);
  return semaphore;
}

// Clears the acquired image through its view, waiting for `acquired` and signalling `rendered`.
void ClearAndSubmit(tavro_test::VulkanTestContext& context, VkImage image, VkImageView view, std::uint32_t width,
                    std::uint32_t height, VkSemaphore acquired, VkSemaphore rendered, float shade) {
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = context.CommandPool();
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  // A fatal assertion returns from this helper alone; the calling test goes on to its next
  // statement.
  ASSERT_EQ(vkAllocateCommandBuffers(context.Device(), &alloc, &cb), VK_SUCCESS);
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cb, &begin);

  // Starting from UNDEFINED discards the old contents, so the same barrier serves an image that
  // was never used and one that was presented earlier. Nothing is lost, as the whole image is
  // cleared.
  tavro_test::VulkanTestContext::TransitionImage(cb, image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                 VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkRenderingAttachmentInfo attachment{};
  attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  attachment.imageView = view;
  attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  // Red rises as blue falls: a shade of 0.75 gives (0.75, 0.25, 0.25, 1).
  attachment.clearValue.color = {{shade, 0.25f, 1.0f - shade, 1.0f}};
  VkRenderingInfo rendering{};
  rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  rendering.renderArea = {{0, 0}, {width, height}};
  rendering.layerCount = 1;
  rendering.colorAttachmentCount = 1;
  rendering.pColorAttachments = &attachment;
  // No draw is needed between begin and end: the CLEAR load operation writes the colour, and the
  // STORE operation keeps it for presentation.
  vkCmdBeginRendering(cb, &rendering);
  vkCmdEndRendering(cb);
  // Presentation requires the image in the PRESENT_SRC layout, so this transition belongs to the
  // same submission that signals `rendered`.
  tavro_test::VulkanTestContext::TransitionImage(cb, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                                 VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  vkEndCommandBuffer(cb);

  // Waiting at all stages holds back the first layout transition as well as the clear. Otherwise
  // the barrier could touch the image before the acquisition has signalled.
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &acquired;
  submit.pWaitDstStageMask = &wait_stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cb;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &rendered;
  EXPECT_EQ(vkQueueSubmit(context.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
  // Once the queue is idle the command buffer can be freed, and the wait on `acquired` has
  // completed, which leaves that semaphore unsignalled for the next acquisition.
  EXPECT_EQ(vkQueueWaitIdle(context.Queue()), VK_SUCCESS);
  vkFreeCommandBuffers(context.Device(), context.CommandPool(), 1, &cb);
}

// Three parallel lists, indexed by the texture index that AcquireNextTexture returns. The tests
// must destroy the entries of `views`; the other two lists hold plain handles behind the textures
// and views, with nothing to release.
struct SwapChainViews {
  std::vector<nri::Descriptor*> views;
  std::vector<VkImage> images;
  std::vector<VkImageView> native_views;
};

SwapChainViews MakeColorViews(NriTestDevice& nri_device, nri::SwapChain* swap_chain) {
  SwapChainViews out;
  std::uint32_t count = 0;
  nri::Texture* const* textures = nri_device.swap_chain.GetSwapChainTextures(swap_chain, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    nri::Texture2DViewDesc view_desc;
    view_desc.texture = textures[i];
    view_desc.viewType = nri::Texture2DViewType::COLOR_ATTACHMENT;
    // The format is read back from the texture because the description names only a colour space
    // and depth; the surface may lead to either BGRA or RGBA order.
    view_desc.format = nri_device.core.GetTextureDesc(textures[i]).format;
    nri::Descriptor* view = nullptr;
    EXPECT_EQ(nri_device.core.CreateTextureView(view_desc, view), nri::Result::SUCCESS);
    // Pushed even if the creation failed, so that the lists stay aligned with the texture indices.
    out.views.push_back(view);
    out.images.push_back(nri_device.core.GetTextureNativeObject(textures[i]));
    out.native_views.push_back(nri_device.core.GetDescriptorNativeObject(view));
  }
  return out;
}

TEST_F(NriSwapChainTest, GivesTexturesOfOneFormatAndSizeWithColorAttachmentViews) {
  tavro_test::VulkanTestContext context(WindowOptions());
  {
    // The inner scope destroys the NRI device before the context it was built on is torn down.
    NriTestDevice nri_device(context, kWindowInstanceExtensions, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    ASSERT_TRUE(nri_device.interfaces_ok);
    const auto caps = SurfaceCapabilities(context, window_);
    // At least two, because the test compares the first two images, and never below the surface's
    // minimum: a minimum of 1 gives 2, a minimum of 3 gives 3.
    const auto count = static_cast<std::uint8_t>(std::max(2u, caps.minImageCount));

    nri::SwapChain* swap_chain = nullptr;
    ASSERT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, Desc(nri_device, count), swap_chain),
              nri::Result::SUCCESS);
    std::uint32_t texture_num = 0;
    nri::Texture* const* textures = nri_device.swap_chain.GetSwapChainTextures(swap_chain, texture_num);
    // Vulkan takes the requested count as a minimum and may create more images, so the loops below
    // run to `texture_num` and not to `count`. The assertion also guards the access to
    // textures[0].
    ASSERT_GE(texture_num, count);
    const nri::TextureDesc first = nri_device.core.GetTextureDesc(textures[0]);
    EXPECT_TRUE(first.format == nri::Format::BGRA8_UNORM || first.format == nri::Format::RGBA8_UNORM);
    EXPECT_EQ(first.width, kWindowWidth);
    EXPECT_EQ(first.height, kWindowHeight);
    EXPECT_TRUE(first.usage & nri::TextureUsage::COLOR_ATTACHMENT);
    for (std::uint32_t i = 1; i < texture_num; ++i) {
      const nri::TextureDesc& desc = nri_device.core.GetTextureDesc(textures[i]);
      EXPECT_EQ(desc.format, first.format);
      EXPECT_EQ(desc.width, first.width);
      EXPECT_EQ(desc.height, first.height);
    }

    SwapChainViews views = MakeColorViews(nri_device, swap_chain);
    for (std::uint32_t i = 0; i < texture_num; ++i) {
      EXPECT_NE(views.images[i], VK_NULL_HANDLE);
      EXPECT_NE(views.native_views[i], VK_NULL_HANDLE);
    }
    // Two textures that wrapped the same image would pass the checks above; this one tells them
    // apart.
    EXPECT_NE(views.images[0], views.images[1]);

    // Views the texture's usage does not allow, or outside its mips and layers, are refused.
    nri::Texture2DViewDesc storage;
    storage.texture = textures[0];
    storage.viewType = nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D;
    // One pointer goes through all three refused calls, so the null check after them shows that
    // none of them wrote a view into it.
    nri::Descriptor* refused = nullptr;
    EXPECT_EQ(nri_device.core.CreateTextureView(storage, refused), nri::Result::INVALID_ARGUMENT);
    nri::Texture2DViewDesc two_mips;
    two_mips.texture = textures[0];
    two_mips.viewType = nri::Texture2DViewType::COLOR_ATTACHMENT;
    // A swap-chain image has a single mip level, so a range of two runs past its end.
    two_mips.mipNum = 2;
    EXPECT_EQ(nri_device.core.CreateTextureView(two_mips, refused), nri::Result::INVALID_ARGUMENT);
    nri::Texture2DViewDesc no_texture;
    EXPECT_EQ(nri_device.core.CreateTextureView(no_texture, refused), nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(refused, nullptr);

    // Views refer to the swap chain's images, so they have to go before DestroySwapChain releases
    // those images.
    for (nri::Descriptor* view : views.views) nri_device.core.DestroyDescriptor(view);
    nri_device.swap_chain.DestroySwapChain(swap_chain);
    // Three views were refused but two messages are expected: one of the refusals is reported by
    // its result alone.
    EXPECT_EQ(nri_device.log.errors.size(), 2u);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST_F(NriSwapChainTest, TwoWrappedSemaphoresServe120Frames) {
  tavro_test::VulkanTestContext context(WindowOptions());
  // Made and owned by the test. ClearAndSubmit uses the raw handles, while acquisition and
  // presentation reach the same semaphores through the fences that wrap them.
  VkSemaphore acquired = MakeSemaphore(context.Device());
  VkSemaphore rendered = MakeSemaphore(context.Device());
  {
    NriTestDevice nri_device(context, kWindowInstanceExtensions, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    ASSERT_TRUE(nri_device.interfaces_ok);
    const auto count = static_cast<std::uint8_t>(std::max(2u, SurfaceCapabilities(context, window_).minImageCount));
    nri::SwapChainDesc desc = Desc(nri_device, count);
    // Replaces the VSYNC flag that Desc sets, so the long run covers the other presentation
    // setting.
    desc.flags = nri::SwapChainFlags::ALLOW_TEARING;
    nri::SwapChain* swap_chain = nullptr;
    ASSERT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, desc, swap_chain), nri::Result::SUCCESS);
    SwapChainViews views = MakeColorViews(nri_device, swap_chain);
    std::uint32_t texture_num = 0;
    nri::Texture* const* textures = nri_device.swap_chain.GetSwapChainTextures(swap_chain, texture_num);
    const nri::TextureDesc& texture_desc = nri_device.core.GetTextureDesc(textures[0]);

    // Wraps both semaphores, runs the frames and destroys the wrappers again, so each call starts
    // with fresh fences over the same handles. The lambda has to return void because the ASSERT
    // macros return from it without a value.
    auto run_frames = [&](int frames) {
      nri::Fence* acquire_fence = nullptr;
      nri::Fence* release_fence = nullptr;
      ASSERT_EQ(nri_device.wrapper.CreateFenceVK(nri_device.device, acquired, acquire_fence), nri::Result::SUCCESS);
      ASSERT_EQ(nri_device.wrapper.CreateFenceVK(nri_device.device, rendered, release_fence), nri::Result::SUCCESS);
      for (int frame = 0; frame < frames; ++frame) {
        // Starts out of range, so an acquisition that reports success without writing an index
        // fails the check below instead of passing as image 0.
        std::uint32_t index = texture_num;
        ASSERT_EQ(nri_device.swap_chain.AcquireNextTexture(swap_chain, acquire_fence, index), nri::Result::SUCCESS);
        ASSERT_LT(index, texture_num);
        // The shade repeats every 60 frames: frame 45 gives 0.75, and frame 60 is back at 0.
        ClearAndSubmit(context, views.images[index], views.native_views[index], texture_desc.width,
                       texture_desc.height, acquired, rendered, static_cast<float>(frame % 60) / 60.0f);
        ASSERT_EQ(nri_device.swap_chain.QueuePresent(swap_chain, release_fence), nri::Result::SUCCESS);
        // One pair of semaphores is enough because the queue is drained after every frame, so
        // `rendered` is not signalled again while earlier queue work is outstanding.
        ASSERT_EQ(vkQueueWaitIdle(context.Queue()), VK_SUCCESS);
      }
      nri_device.core.DestroyFence(acquire_fence);
      nri_device.core.DestroyFence(release_fence);
    };
    run_frames(120);
    // The semaphores outlive their wrappers: wrapped again, they serve more frames.
    run_frames(2);

    for (nri::Descriptor* view : views.views) nri_device.core.DestroyDescriptor(view);
    nri_device.swap_chain.DestroySwapChain(swap_chain);
    EXPECT_TRUE(nri_device.log.errors.empty());
  }
  // The handles are still valid after their wrappers are gone, and the swap chain that used them
  // no longer exists.
  vkDestroySemaphore(context.Device(), acquired, nullptr);
  vkDestroySemaphore(context.Device(), rendered, nullptr);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

// Walks one swap chain through its states: nothing acquired, one image acquired, image presented.
// Calls with bad arguments answer INVALID_ARGUMENT, while good arguments at the wrong moment
// answer FAILURE.
TEST_F(NriSwapChainTest, AcquisitionAndPresentationKeepTheirOrder) {
  tavro_test::VulkanTestContext context(WindowOptions());
  VkSemaphore acquired = MakeSemaphore(context.Device());
  VkSemaphore rendered = MakeSemaphore(context.Device());
  {
    NriTestDevice nri_device(context, kWindowInstanceExtensions, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    const auto count = static_cast<std::uint8_t>(std::max(2u, SurfaceCapabilities(context, window_).minImageCount));
    nri::SwapChain* swap_chain = nullptr;
    ASSERT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, Desc(nri_device, count), swap_chain),
              nri::Result::SUCCESS);
    SwapChainViews views = MakeColorViews(nri_device, swap_chain);
    nri::Fence* acquire_fence = nullptr;
    nri::Fence* release_fence = nullptr;
    nri_device.wrapper.CreateFenceVK(nri_device.device, acquired, acquire_fence);
    nri_device.wrapper.CreateFenceVK(nri_device.device, rendered, release_fence);
    nri::Fence* null_fence = nullptr;
    EXPECT_EQ(nri_device.wrapper.CreateFenceVK(nri_device.device, VK_NULL_HANDLE, null_fence),
              nri::Result::INVALID_ARGUMENT);
    EXPECT_EQ(null_fence, nullptr);

    EXPECT_EQ(nri_device.swap_chain.QueuePresent(swap_chain, release_fence), nri::Result::FAILURE)
        << "nothing acquired";
    std::uint32_t index = 0;
    // A refused acquisition must not count as one: the next call, with a real fence, still has to
    // succeed.
    EXPECT_EQ(nri_device.swap_chain.AcquireNextTexture(swap_chain, nullptr, index), nri::Result::INVALID_ARGUMENT);
    ASSERT_EQ(nri_device.swap_chain.AcquireNextTexture(swap_chain, acquire_fence, index), nri::Result::SUCCESS);
    std::uint32_t second = 0;
    // This must be turned down without reaching the semaphore, which already has a signal from the
    // first acquisition that nothing has waited for yet.
    EXPECT_EQ(nri_device.swap_chain.AcquireNextTexture(swap_chain, acquire_fence, second), nri::Result::FAILURE)
        << "one image at a time";
    ClearAndSubmit(context, views.images[index], views.native_views[index], kWindowWidth, kWindowHeight, acquired,
                   rendered, 0.5f);
    EXPECT_EQ(nri_device.swap_chain.QueuePresent(swap_chain, release_fence), nri::Result::SUCCESS);
    vkQueueWaitIdle(context.Queue());
    // A successful presentation ends the acquisition, so presenting again is the same mistake as
    // presenting before the first one.
    EXPECT_EQ(nri_device.swap_chain.QueuePresent(swap_chain, release_fence), nri::Result::FAILURE)
        << "presented already";
    // One message for each refusal: the null semaphore, the early present, the acquisition without
    // a fence, the second acquisition and the repeated present.
    EXPECT_EQ(nri_device.log.errors.size(), 5u);

    nri_device.core.DestroyFence(acquire_fence);
    nri_device.core.DestroyFence(release_fence);
    for (nri::Descriptor* view : views.views) nri_device.core.DestroyDescriptor(view);
    nri_device.swap_chain.DestroySwapChain(swap_chain);
  }
  vkDestroySemaphore(context.Device(), acquired, nullptr);
  vkDestroySemaphore(context.Device(), rendered, nullptr);
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST_F(NriSwapChainTest, InstanceWithoutTheWindowsSurfaceExtensionIsRefused) {
  // The surface extension the swap-chain extension needs, but not the one of X11 windows.
  tavro_test::VulkanTestOptions options;
  options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
  options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  tavro_test::VulkanTestContext context(options);
  {
    NriTestDevice nri_device(context, {VK_KHR_SURFACE_EXTENSION_NAME}, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    nri::SwapChain* swap_chain = reinterpret_cast<nri::SwapChain*>(&nri_device);  // must be reset
    // The texture count is a fixed 3 because SurfaceCapabilities needs a surface, which this
    // instance cannot create for the window.
    EXPECT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, Desc(nri_device, 3), swap_chain),
              nri::Result::UNSUPPORTED);
    EXPECT_EQ(swap_chain, nullptr);
    ASSERT_EQ(nri_device.log.errors.size(), 1u);
    // The message has to name the missing extension, so that a user can tell what to enable.
    EXPECT_NE(nri_device.log.errors[0].find("VK_KHR_xlib_surface"), std::string::npos) << nri_device.log.errors[0];
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST_F(NriSwapChainTest, RefusedDescriptionsLeaveNothingAllocated) {
  tavro_test::VulkanTestContext context(WindowOptions());
  {
    NriTestDevice nri_device(context, kWindowInstanceExtensions, {VK_KHR_SWAPCHAIN_EXTENSION_NAME});
    // Shares the Vulkan device with `nri_device`, where the extension is enabled, but is created
    // with an empty list. The refusal expected further down therefore depends on what NRI was
    // told, not on what the device has.
    NriTestDevice without_swapchain(context, kWindowInstanceExtensions, {});
    const auto caps = SurfaceCapabilities(context, window_);
    const std::uint8_t good = static_cast<std::uint8_t>(std::max(2u, caps.minImageCount));
    // A count below the surface's minimum, or above its maximum when it has one.
    const std::uint32_t impossible = caps.minImageCount > 1 ? caps.minImageCount - 1 : caps.maxImageCount + 1;
    // With a minimum of 1, the only impossible count lies above the maximum. A maximum of 0 means
    // no limit in Vulkan, and 255 or more would leave no larger value in the 8-bit texture count.
    // For example, limits of 1 to 8 make `impossible` 9, and a minimum of 3 makes it 2.
    ASSERT_TRUE(caps.minImageCount > 1 || (caps.maxImageCount != 0 && caps.maxImageCount < 255));

    // `mend` alters one field of a description that is otherwise good, so a refusal can be put
    // down to that field. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Case {
      const char* what;
      nri::Result expected;
      void (*mend)(nri::SwapChainDesc&);
    };
    const Case cases[] = {
        {"no window", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.window = {}; }},
        {"no queue", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.queue = nullptr; }},
        {"zero width", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.width = 0; }},
        {"no textures", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.textureNum = 0; }},
        {"no queued frames", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.queuedFrameNum = 0; }},
        {"HDR format", nri::Result::INVALID_ARGUMENT,
         [](nri::SwapChainDesc& d) { d.format = static_cast<nri::SwapChainFormat>(0); }},
        {"unknown flag", nri::Result::INVALID_ARGUMENT, [](nri::SwapChainDesc& d) { d.flags = 2; }},
        {"unknown gravity", nri::Result::INVALID_ARGUMENT,
         [](nri::SwapChainDesc& d) { d.gravityY = static_cast<nri::Gravity>(3); }},
    };
    for (const auto& c : cases) {
      nri::SwapChainDesc desc = Desc(nri_device, good);
      c.mend(desc);
      nri::SwapChain* swap_chain = nullptr;
      EXPECT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, desc, swap_chain), c.expected) << c.what;
      EXPECT_EQ(swap_chain, nullptr) << c.what;
    }

    nri::SwapChain* swap_chain = nullptr;
    // The description is well formed and only the surface cannot satisfy it, hence UNSUPPORTED and
    // not INVALID_ARGUMENT.
    EXPECT_EQ(nri_device.swap_chain.CreateSwapChain(
                  nri_device.device, Desc(nri_device, static_cast<std::uint8_t>(impossible)), swap_chain),
              nri::Result::UNSUPPORTED);
    EXPECT_EQ(swap_chain, nullptr);
    ASSERT_FALSE(nri_device.log.errors.empty());
    EXPECT_NE(nri_device.log.errors.back().find("cannot give"), std::string::npos) << nri_device.log.errors.back();

    // A queue of another device, and a device made without the swap-chain extension.
    nri::SwapChainDesc foreign = Desc(without_swapchain, good);
    // `foreign` differs from a good description only in its queue, which came from
    // `without_swapchain`.
    EXPECT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, foreign, swap_chain),
              nri::Result::INVALID_ARGUMENT);
    // Here the queue and the device match, so the extension absent from the device's list is what
    // is left to refuse.
    EXPECT_EQ(without_swapchain.swap_chain.CreateSwapChain(without_swapchain.device, foreign, swap_chain),
              nri::Result::UNSUPPORTED);
    EXPECT_EQ(nri_device.swap_chain.CreateSwapChain(nullptr, foreign, swap_chain), nri::Result::INVALID_ARGUMENT);

    // The window is still free for a swap chain: the refused ones left no surface or swap chain behind.
    ASSERT_EQ(nri_device.swap_chain.CreateSwapChain(nri_device.device, Desc(nri_device, good), swap_chain),
              nri::Result::SUCCESS);
    nri_device.swap_chain.DestroySwapChain(swap_chain);
  }
  context.Teardown();
  context.ExpectNoValidationMessages();
}

TEST_F(NriSwapChainTest, NullObjectsGiveNullAnswers) {
  tavro_test::VulkanTestContext context;
  NriTestDevice nri_device(context, {}, {});
  // A value other than zero shows that the call itself resets the count.
  std::uint32_t count = 7;
  EXPECT_EQ(nri_device.swap_chain.GetSwapChainTextures(nullptr, count), nullptr);
  EXPECT_EQ(count, 0u);
  // Even a null texture yields a description that can be read, with UNKNOWN as its format, so
  // callers need no check before using the result.
  EXPECT_EQ(nri_device.core.GetTextureDesc(nullptr).format, nri::Format::UNKNOWN);
  EXPECT_EQ(nri_device.core.GetTextureNativeObject(nullptr), nullptr);
  EXPECT_EQ(nri_device.core.GetDescriptorNativeObject(nullptr), nullptr);
  std::uint32_t index = 0;
  EXPECT_EQ(nri_device.swap_chain.AcquireNextTexture(nullptr, nullptr, index), nri::Result::INVALID_ARGUMENT);
  EXPECT_EQ(nri_device.swap_chain.QueuePresent(nullptr, nullptr), nri::Result::INVALID_ARGUMENT);
  // Destroying null has to be harmless; these calls have no result, so reaching the end of the
  // test is the check.
  nri_device.core.DestroyDescriptor(nullptr);
  nri_device.core.DestroyFence(nullptr);
  nri_device.swap_chain.DestroySwapChain(nullptr);
}

}  // namespace

// X11 leaves these as macros; the files compiled after this one have names of their own for them.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
