/*
 * Drives the Vulkan renderer's display path for a 240 x 400 screen target and checks what reaches
 * the swap chain, partly by reading renderer state and partly by taking screenshots of a real
 * window. The usual route is a target filled or uploaded, a transfer that takes it to a display
 * image, then a second transfer marked as a presentation of the same output address. The fixtures
 * build on each other: first the choice of scanout, then fake effect stages whose bindings and
 * records decide the picture, then a scene held without its interface and a scripted overlay.
 * Environment switches are set before the backend starts and dropped after it is gone, and Vulkan
 * objects a test owns must be destroyed while the device still exists. State the renderer would
 * gather from a composed scene is planted through the access struct, after the transfer that
 * creates the display image.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "imgui_test_context.h"
#include "pica_screen_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "xwd_screenshot.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan_pica/pica_ui_overlay_port.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Holds nothing of its own: its static methods act on the renderer passed in. A change made
// through a method that returns a reference stays in the renderer until something writes over it,
// so a test that needs the old value must save it first.
struct GfxRenderingAPIVulkanPicaScanoutTestAccess {
    using R = GfxRenderingAPIVulkan;
    // What a draw with a reflection material records: something in view reflects this frame.
    static void ReflectiveDrawThisFrame(R& r) { r.mDisplayPath->mReflectionMaterialFrameSerial = r.mFrame->mFrameCounter; }
    static void Create(R& r, Tavro::PicaScanoutProgramSwitches switches = {}) {
        r.CreateNativePicaScanoutPipeline(switches);
    }
    static VkDescriptorSet Allocate(R& r) { return r.AllocateNativePicaScanoutDescriptorSet(); }
    // Returns the pair by value, so a test can keep it and compare it with what the renderer holds
    // after a later build. `switches.Index()` selects the pair; the default switches select the
    // plain one.
    static std::array<VkPipeline, 2> Pipelines(R& r, Tavro::PicaScanoutProgramSwitches switches = {}) {
        return r.mDisplayPath->mNativePicaScanoutPipelines[switches.Index()];
    }
    // A reference rather than a copy, so that a test can null the handle to provoke the refusal in
    // the pipeline build and then put it back.
    static VkRenderPass& OverlayPass(R& r) { return r.mSwapchainState->mOverlayRenderPass; }
    static bool SwapchainPassOpen(R& r) { return r.mFrame->mLegacyRenderPassOpen; }
    static bool OverlayPassOpen(R& r) { return r.mFrame->mLegacyOverlayPassOpen; }
    static void RecreateSwapchain(R& r) { r.RecreateSwapchain(); }
    static const Tavro::NriPicaScanoutPass& NriScanout(R& r) { return r.mDisplayPath->mNriPicaScanout; }
    static const Tavro::NriPicaDisplayCopyPass& NriDisplayCopy(R& r) { return r.mDisplayPath->mNriPicaDisplayCopy; }
    // Every pass shader resolved through the interop so far, built or read back.
    static std::uint64_t PassShaderRequests(R& r) { return r.mNriInterop.shaderCompiler.Stats().requests; }
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    // Creates the target on first use and returns the existing one afterwards, so calling it early
    // is also the way to make a target exist before a frame starts.
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static VkFormat SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    static VkExtent2D SwapchainExtent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    // Null when nothing has been transferred to that address in namespace `ns`. Otherwise the
    // pointer leads into the renderer's own map, so it is good only while that entry stays there.
    static const R::NativePicaDisplayImage* DisplayImage(R& r, std::uint64_t ns, std::uint32_t address) {
        const auto found = r.mPicaTargets->mNativePicaDisplayImages.find({ns, address});
        return found != r.mPicaTargets->mNativePicaDisplayImages.end() ? &found->second : nullptr;
    }
    // What a composed scene's transfer records: the display image shows that target's scene.
    static void ShowsScene(R& r, std::uint32_t output, const R::NativePicaRenderTargetKey& key) {
        // The entry is filed under the output address and holds the key of the source target, so
        // presenting that address can lead back to the target the scene was drawn in.
        r.mPicaTargets->mNativePicaDisplayDepth[{key.render_target_namespace, output}] = key;
    }
    // What the transfer entry records for a target that reached its scene anchor: effects may run.
    static void SceneComposed(R& r, std::uint32_t output) {
        // `at` throws if there is no display image yet, so the transfer to `output` must come
        // first. The namespace is fixed at 1, the one both screen keys below use.
        R::NativePicaDisplayImage& image = r.mPicaTargets->mNativePicaDisplayImages.at({1, output});
        image.composition_state = 1;
        image.scene_composed = true;
    }
    // The slot is found by the pass's enum value. Assigning to the returned reference replaces the
    // stage's work, which is how the fixtures put fake steps in.
    static Renderer3ds::PicaDisplayStageStep& Step(R& r, Tavro::DisplayEffectPass pass) {
        return r.mDisplayPath->mStageSteps[static_cast<std::size_t>(pass)];
    }
    static Tavro::GraphicsSettings& Settings(R& r) { return r.mFrameSettings->settings; }
    static const Tavro::DisplayEffectExecutionSummary& Summary(R& r) { return r.mDisplayPath->mLastDisplayGraphSummary; }
    static void UpscalerAvailability(R& r, std::function<bool(Tavro::UpscalerProvider)> available) {
        r.mDisplayPath->mUpscalerAvailability = std::move(available);
    }
    // Stores a bare pointer and takes no ownership. No presentation may run once the overlay
    // behind it is gone, so the port has to be set back to null by whoever set it.
    static void UiOverlayPort(R& r, Renderer3ds::PicaUiOverlayPort* port) { r.mDisplayPath->mUiOverlayPort = port; }
    static VkCommandBuffer CommandBuffer(R& r) { return r.mFrame->CommandBuffer(); }
    static bool& WaterOnlyReflections(R& r) { return r.mFrameSettings->waterOnlyReflections; }
    // The display image of `from` becomes the scene-before-UI image the scanout of `to` reads.
    static void UseAsSceneBeforeUi(R& r, std::uint32_t from, std::uint32_t to) {
        auto& images = r.mPicaTargets->mNativePicaDisplayImages;
        const auto found = images.find({1, from});
        ASSERT_NE(found, images.end());
        // Copies the record to the before-UI map and then erases the original, so that one map
        // alone is left holding the image. Were both entries kept, the same handles would be filed
        // under two owners.
        r.mPicaTargets->SceneBeforeUiImages(1)[{1, to}] = found->second;
        images.erase(found);
    }
    static const R::NativePicaDisplayImage* SceneBeforeUi(R& r, std::uint32_t output) {
        return r.mPicaTargets->FindSceneBeforeUiImage(1, {1, output});
    }
    // What the transfer entry records for a resolved scene whose before-UI copy was made.
    static void SceneResolvedBeforeUi(R& r, std::uint32_t output) {
        // Both flags go on together: the scene is finished, and a picture of it without the
        // interface exists. Like `SceneComposed`, this needs the transfer to have made the display
        // image, or `at` throws.
        R::NativePicaDisplayImage& image = r.mPicaTargets->mNativePicaDisplayImages.at({1, output});
        image.scene_fully_resolved = true;
        image.scene_before_ui_copied = true;
    }
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static std::uint32_t DeviceLocalMemory(R& r, std::uint32_t typeBits) {
        return r.FindMemoryType(typeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    }
    // Replaces the target's colour with `rgba` (its internal extent, rows top first); the image rests as
    // a colour attachment before and after.
    static void UploadColor(R& r, const R::NativePicaRenderTarget& target, const std::vector<std::uint8_t>& rgba) {
        // The memory is host coherent, so the bytes copied in below need no explicit flush before
        // the GPU reads them.
        R::BufferAllocation staging = r.CreateBuffer(rgba.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                         VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                                     true);
        std::memcpy(staging.mapped, rgba.data(), rgba.size());
        // These commands are recorded apart from the frame's own, so the caller should have
        // finished and waited for its frame; otherwise the upload and the frame's draws to the
        // same image would have no order between them.
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // The true resting layout is named here, so the target must already be a colour attachment
        // when this runs. A wrong old layout would make the transition invalid.
        barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = target.color.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             0, 0, nullptr, 0, nullptr, 1, &barrier);
        VkBufferImageCopy copy{};
        // The row length and image height stay zero, which Vulkan reads as tightly packed rows.
        // `rgba` must therefore hold width x height x 4 bytes: 384000 for a 240 x 400 target.
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {target.width, target.height, 1};
        vkCmdCopyBufferToImage(commands, staging.buffer, target.color.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
        // The same barrier serves for the way back: swapping the layouts leaves it going from
        // transfer destination to colour attachment, and only the access masks need setting again.
        std::swap(barrier.oldLayout, barrier.newLayout);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Read access is included beside write because a later pass may load or blend with the
        // uploaded colour instead of only overwriting it.
        barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             0, 0, nullptr, 0, nullptr, 1, &barrier);
        r.EndImmediateCommands(commands);
        // Destroying the buffer here rests on the copy having completed by the time
        // `EndImmediateCommands` returns; the GPU must not still be reading from it.
        r.DestroyBuffer(staging);
    }
};

namespace {

using PicaScanoutAccess = GfxRenderingAPIVulkanPicaScanoutTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Transfer = Renderer3ds::PicaDisplayTransferView;
using vulkan_backend_test::ScopedEnv;

// Adds nothing to the base fixture; it gives these tests a suite name of their own and needs no
// window or screenshot.
class GfxVulkanPicaScanoutTest : public vulkan_backend_test::BackendRendererTest {};

// Follows the plain pipelines through their life: refused without the overlay pass, built once,
// joined by a second pair for other switches, and gone when the swap chain is made anew.
TEST_F(GfxVulkanPicaScanoutTest, PlainPipelinesAreBuiltOnceAgainstBothSwapchainPassesAndDroppedWithThem) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // The real handle is kept so that it can be restored after the refusal. The rest of the test,
    // and the renderer's own cleanup, need it back.
    const VkRenderPass overlay = PicaScanoutAccess::OverlayPass(renderer);
    PicaScanoutAccess::OverlayPass(renderer) = VK_NULL_HANDLE;
    try {
        PicaScanoutAccess::Create(renderer);
        // Records a failure without leaving the test, so the overlay handle is still restored
        // below.
        ADD_FAILURE() << "built without the overlay render pass";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA scanout requires swapchain base and overlay render passes");
    }
    PicaScanoutAccess::OverlayPass(renderer) = overlay;
    // A refused build must leave nothing half made; otherwise a later call could take the slot as
    // already filled.
    EXPECT_EQ(PicaScanoutAccess::Pipelines(renderer)[0], VK_NULL_HANDLE);

    PicaScanoutAccess::Create(renderer);
    const std::array<VkPipeline, 2> built = PicaScanoutAccess::Pipelines(renderer);
    EXPECT_NE(built[0], VK_NULL_HANDLE);
    EXPECT_NE(built[1], VK_NULL_HANDLE);
    // A second build with the same switches has to be a no-op. Comparing the handles shows this,
    // since pipelines made again would replace the pair held in `built`.
    PicaScanoutAccess::Create(renderer);
    EXPECT_EQ(PicaScanoutAccess::Pipelines(renderer), built);
    EXPECT_NE(PicaScanoutAccess::Allocate(renderer), VK_NULL_HANDLE);

    // Other effect switches get a pair of their own beside it.
    const Tavro::PicaScanoutProgramSwitches outline{false, false, true, false};
    // The third switch selects a different index, so this pair must fill its own slot and leave
    // the plain pair's handles unchanged, which the last check of this block confirms.
    PicaScanoutAccess::Create(renderer, outline);
    const std::array<VkPipeline, 2> outlined = PicaScanoutAccess::Pipelines(renderer, outline);
    EXPECT_NE(outlined[0], VK_NULL_HANDLE);
    EXPECT_NE(outlined[1], VK_NULL_HANDLE);
    EXPECT_NE(outlined, built);
    EXPECT_EQ(PicaScanoutAccess::Pipelines(renderer), built);

    // A new swap chain may bring new render passes: the pipelines go with the old ones.
    PicaScanoutAccess::RecreateSwapchain(renderer);
    // Both pairs are checked, since dropping only the default one would leave the outline pair
    // tied to render passes that may no longer exist.
    for (const Tavro::PicaScanoutProgramSwitches switches : {Tavro::PicaScanoutProgramSwitches{}, outline}) {
        EXPECT_EQ(PicaScanoutAccess::Pipelines(renderer, switches)[0], VK_NULL_HANDLE);
        EXPECT_EQ(PicaScanoutAccess::Pipelines(renderer, switches)[1], VK_NULL_HANDLE);
    }
}

// Checks readiness straight after the fixture's set-up, with no frame started. Descriptors,
// pipelines and overall availability are asked separately, so a failure shows which part is
// missing along with the pass's own reason.
TEST_F(GfxVulkanPicaScanoutTest, StartUpReadiesBothNriPassesWithTheScanoutPipelinesForTheSwapchain) {
    // Both passes are ready before any frame: the scanout's pipelines are built for the swap chain's format.
    EXPECT_TRUE(PicaScanoutAccess::NriDisplayCopy(*renderer_).Available()) << PicaScanoutAccess::NriDisplayCopy(*renderer_).UnavailableReason();
    EXPECT_TRUE(PicaScanoutAccess::NriScanout(*renderer_).DescriptorsOwnedByNri())
        << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
    EXPECT_TRUE(PicaScanoutAccess::NriScanout(*renderer_).PipelineOwnedByNri());
    EXPECT_TRUE(PicaScanoutAccess::NriScanout(*renderer_).Available()) << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
}

// ---- the display path, seen in a screenshot ----

constexpr const char* kScanoutTitle = "pica scanout screenshot test";
// The bottom screen, 240 x 400 RGBA8 with D24S8 depth, and a second one elsewhere.
constexpr Key kScanoutScreen{1, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
// Shares the namespace and size of the first screen but has other colour and depth addresses, so
// the two are distinct targets that can exist side by side.
constexpr Key kOtherScanoutScreen{1, 0x19000000, 0x19100000, 240, 400, 0, 3, 1000};
// Display images are filed by namespace and output address. With two addresses, a transfer of one
// screen cannot replace the other's display image.
constexpr std::uint32_t kScanoutOutput = 0x1F000000;
constexpr std::uint32_t kOtherScanoutOutput = 0x1E000000;
// Top left red, top right green, bottom left blue, bottom right white, as the target stores them.
constexpr std::array<std::uint32_t, 4> kQuadrants{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Writes the rows from the top, four bytes a pixel with alpha 255, which is the layout
// `UploadColor` expects.
std::vector<std::uint8_t> QuadrantPattern(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The row half gives 0 or 2 and the column half 0 or 1. At 240 x 400, pixel (120, 199)
            // gives 0 + 1, green; (0, 200) gives 2 + 0, blue; and (239, 399) gives 3, white.
            const std::uint32_t c = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            // The casts keep only the low byte after each shift: for 0xFFFFFF the shift by 8
            // leaves 0xFFFF, which becomes 0xFF.
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c), 0xFF});
        }
    }
    return rgba;
}

// An in-frame transfer of a whole screen (no scaling, flags 0: the scanout flips rows), or its presentation.
Transfer ScreenTransfer(const Key& key, std::uint32_t output, bool present) {
    // Fields not set below keep the type's defaults. Callers that need something else, such as
    // another presentation mode, change the returned value before submitting it.
    Transfer view;
    view.completion_id = 1;
    view.target_namespace = key.render_target_namespace;
    view.input_physical_address = key.color_physical_address;
    view.output_physical_address = output;
    // Input and output extents are set from the same numbers, which is what makes the transfer
    // unscaled.
    view.input_width = view.output_width = key.framebuffer_width;
    view.input_height = view.output_height = key.framebuffer_height;
    // With false the target is taken to the display image at `output`; with true that image is
    // presented. The first kind must therefore be submitted before the second for the same
    // address.
    view.present = present;
    return view;
}

// Which scanout draws: the NRI pass, or (with it disabled) the plain pipelines.
struct ScanoutForm {
    const char* name;
    // The environment variable set to "0" to turn the NRI scanout off. Null means that nothing is
    // set and the NRI scanout draws, which is also how `Nri()` tells the two forms apart.
    const char* variable;
    // GoogleTest finds this by argument lookup and prints the form's name in its messages, instead
    // of the raw bytes of two pointers.
    friend void PrintTo(const ScanoutForm& form, std::ostream* out) { *out << form.name; }
};

// A 1920 x 1080 swap chain on a screen of that size: the 240 x 400 picture stands 1800 wide, 60 from the left.
class GfxVulkanPicaScanoutScreenshotTest : public vulkan_backend_test::PicaScreenWindowTest<PicaScanoutAccess>,
                                           public ::testing::WithParamInterface<ScanoutForm> {
protected:
    void SetUp() override {
        // Set before the base set-up starts the backend, because the scanout's pipelines are
        // prepared at start-up and the choice has to be in place by then.
        if (GetParam().variable != nullptr) form_ = std::make_unique<ScopedEnv>(GetParam().variable, "0");
        BackendWindowTest::SetUp();
        OpenWindow(kScanoutTitle, 1920, 1080);
        // The screenshot columns used below hold only for this extent. A window manager that gave
        // the window another size would make them wrong, so the fixture stops here instead.
        ASSERT_EQ(PicaScanoutAccess::SwapchainExtent(*renderer_).width, 1920u);
        ASSERT_EQ(PicaScanoutAccess::SwapchainExtent(*renderer_).height, 1080u);
    }
    void TearDown() override {
        PicaScreenWindowTest::TearDown();
        // Put back last, so that the variable keeps its value for as long as the renderer it was
        // meant for exists.
        form_.reset();
    }

    bool Nri() const { return GetParam().variable == nullptr; }
    void Submit(const Transfer& view) {
        std::string error;
        // A fatal assertion leaves only this helper, not the test that called it. The renderer's
        // own error text goes into the failure message.
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(view, &error)) << error;
    }
    // The quadrant pattern in the screen's target, taken to its display image and presented.
    void PresentPattern() {
        const auto& target = PicaScanoutAccess::Target(*renderer_, kScanoutScreen);
        // A frame first, so that nothing the target's first frame records lands on the pattern.
        Start();
        // Waiting matters because the upload that follows records its own commands on the same
        // image.
        FinishAndWait();
        PicaScanoutAccess::UploadColor(*renderer_, target, QuadrantPattern(target.width, target.height));
        // This frame is left open on purpose: the caller may add more transfers or an interface to
        // it and must then call `FinishAndWait` itself.
        Start();
        Submit(ScreenTransfer(kScanoutScreen, kScanoutOutput, false));
        Submit(ScreenTransfer(kScanoutScreen, kScanoutOutput, true));
    }
    // The last argument of the screenshot checks: it tells the checker whether the swap chain has
    // an sRGB format, in which case the same stored colour is captured differently.
    std::string Srgb() { return SrgbSwapchain() ? "1" : "0"; }
    void ExpectPatternScreenshot() {
        const GfxRenderingAPIVulkan::NativePicaDisplayImage* image = PicaScanoutAccess::DisplayImage(*renderer_, 1, kScanoutOutput);
        ASSERT_NE(image, nullptr);
        // For 240 x 400 both products are 1200. Turned a quarter, the picture is 5:3, so at 1080
        // rows it is 1800 columns wide; the remaining 120 split into bars of 60, and the picture
        // spans columns 60 to 1860.
        ASSERT_EQ(image->width * 5, image->height * 3) << "the letterbox below assumes a 240 x 400 picture";
        std::string quadrants;
        for (const std::uint32_t c : kQuadrants) {
            // A six-digit colour takes nine characters with its prefix and trailing space, plus
            // the terminator, so 16 bytes are enough.
            char text[16];
            std::snprintf(text, sizeof(text), "0x%06X ", c);
            quadrants += text;
        }
        // The colours go in the order the target stores them, not the order they have on screen.
        // The quarter turn between the two is what the checker has to confirm.
        vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kScanoutTitle,
                                                     "60 1860 --quadrants " + quadrants + "1 " + Srgb());
    }

    // Null in the NRI form. While it is held, the plain form's variable stays at "0".
    std::unique_ptr<ScopedEnv> form_;
};

// The basic picture test, run with both scanouts: the same four quadrants must appear in the same
// places whichever one drew them.
TEST_P(GfxVulkanPicaScanoutScreenshotTest, PictureIsTurnedAQuarterInsideTheLetterbox) {
    // The NRI scanout's pipelines were built at start-up: the first presentation resolves no shader for them.
    EXPECT_EQ(PicaScanoutAccess::NriScanout(*renderer_).Available(), Nri()) << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
    // Taken after start-up and before the first presentation, so an equal count afterwards means
    // that presenting asked the interop for no further shader. Only the NRI form is held to this.
    const std::uint64_t requests = PicaScanoutAccess::PassShaderRequests(*renderer_);
    PresentPattern();
    FinishAndWait();
    if (Nri()) {
        EXPECT_EQ(PicaScanoutAccess::PassShaderRequests(*renderer_), requests);
    }
    // The NRI scanout drew when it is on.
    EXPECT_EQ(PicaScanoutAccess::NriScanout(*renderer_).Available(), Nri()) << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
    // The pass must have recorded at least one graph transition when it is on and none when it is
    // off. Availability alone would not show which scanout actually drew.
    EXPECT_EQ(PicaScanoutAccess::NriScanout(*renderer_).LastBarrierExecution().EmittedGraphTransitionCount() != 0, Nri());
    ExpectPatternScreenshot();
}

TEST_P(GfxVulkanPicaScanoutScreenshotTest, OverlayLoadsTheEarlierPictureInsteadOfClearing) {
    // Created before `PresentPattern` so that the settling frame spent there covers this target
    // too, and the fill below is not disturbed by first-frame work.
    PicaScanoutAccess::Target(*renderer_, kOtherScanoutScreen);
    PresentPattern();
    // The colour is packed as RGBA, so 0x203040FF becomes the 0x20 0x30 0x40 that the screenshot
    // is checked for. Three different values also reveal swapped channels.
    Fill(kOtherScanoutScreen, 0x203040FF);
    Submit(ScreenTransfer(kOtherScanoutScreen, kOtherScanoutOutput, false));
    // Were the overlay to clear, the bars beside the picture would turn red.
    renderer_->SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    // Starts as an ordinary presentation of the second screen; only its mode is changed. It goes
    // into the frame that already holds the pattern's presentation, so there is an earlier picture
    // to load.
    Transfer overlay = ScreenTransfer(kOtherScanoutScreen, kOtherScanoutOutput, true);
    overlay.presentation_mode = static_cast<Renderer3ds::PicaPresentationMode>(1);
    Submit(overlay);
    FinishAndWait();
    // The second screen has the same size as the first, so its picture covers the whole pattern
    // and columns 60 to 1860 must show one colour.
    vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kScanoutTitle, "60 1860 0x20 0x30 0x40 " + Srgb());
}

// The interface draws over the presented picture in the overlay pass; a frame of it with nothing in it opens
// no pass, and the picture stays, also in a frame that presents nothing new.
TEST_P(GfxVulkanPicaScanoutScreenshotTest, AnInterfaceFrameWithNothingInItOpensNoOverlayPass) {
    // The context has the swap chain's size, so interface coordinates are window pixels.
    const vulkan_backend_test::ScopedImGuiContext imgui(*renderer_, 1920.0f, 1080.0f);
    // Runs one whole interface frame and returns how many draw lists it made. The draw data is
    // handed to the renderer even when it is empty, so it is the renderer that decides whether a
    // pass is needed.
    const auto interfaceFrame = [&](bool window) {
        renderer_->NewImGuiFrame();
        ImGui::NewFrame();
        if (window) {
            ImGui::SetNextWindowPos(ImVec2(900, 500));
            ImGui::SetNextWindowSize(ImVec2(60, 40));
            ImGui::Begin("scanout overlay test");
            ImGui::End();
        }
        ImGui::Render();
        renderer_->RenderImGuiDrawData(ImGui::GetDrawData());
        return ImGui::GetDrawData()->CmdListsCount;
    };

    PresentPattern();
    EXPECT_EQ(interfaceFrame(false), 0);
    // Without this, the two checks below could pass merely because the interface backend had never
    // started.
    ASSERT_TRUE(renderer_->ImGuiBackendReady());
    // Asked before the frame is finished, since finishing it would close an open pass and hide the
    // mistake.
    EXPECT_FALSE(PicaScanoutAccess::SwapchainPassOpen(*renderer_));
    EXPECT_FALSE(PicaScanoutAccess::OverlayPassOpen(*renderer_));
    FinishAndWait();
    // This frame has no transfer at all. The screenshot after it shows that an empty frame neither
    // clears nor replaces the picture already presented.
    Start();
    EXPECT_EQ(interfaceFrame(false), 0);
    EXPECT_FALSE(PicaScanoutAccess::SwapchainPassOpen(*renderer_));
    FinishAndWait();
    ExpectPatternScreenshot();

    Start();
    // The opposite case: with a real window there are draw lists and the overlay pass does open.
    // It shows that the flag can turn true, so the false results above mean something.
    EXPECT_GT(interfaceFrame(true), 0);
    EXPECT_TRUE(PicaScanoutAccess::OverlayPassOpen(*renderer_));
    FinishAndWait();
}

// Runs each test of the suite twice, once with nothing set and once with the NRI scanout turned
// off. The lambda uses the form's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(NriAndPlain, GfxVulkanPicaScanoutScreenshotTest,
                         ::testing::Values(ScanoutForm{"Nri", nullptr},
                                           ScanoutForm{"Plain", "TAVRO_GRAPHICS_NRI_SCANOUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The solid diagnostic belongs to the NRI pass, read when the backend starts.
class GfxVulkanPicaSolidScanoutTest : public GfxVulkanPicaScanoutScreenshotTest {
protected:
    void SetUp() override {
        // Must come before the base set-up, which starts the backend; set later, the switch would
        // go unnoticed.
        solid_ = std::make_unique<ScopedEnv>("CORVANE_VULKAN_SCANOUT_SOLID", "1");
        GfxVulkanPicaScanoutScreenshotTest::SetUp();
    }
    void TearDown() override {
        GfxVulkanPicaScanoutScreenshotTest::TearDown();
        // Dropped after the base teardown, in the reverse order of the set-up, so that it cannot
        // reach the tests that follow.
        solid_.reset();
    }
    std::unique_ptr<ScopedEnv> solid_;
};

// The multicoloured pattern is presented, but columns 0 to 1920, bars included, must be green.
// That rules out both the picture and an ordinary letterboxed draw.
TEST_P(GfxVulkanPicaSolidScanoutTest, SolidSwitchTurnsTheWholeFrameGreen) {
    PresentPattern();
    FinishAndWait();
    ASSERT_TRUE(PicaScanoutAccess::NriScanout(*renderer_).Available()) << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
    vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kScanoutTitle, "0 1920 0x00 0xFF 0x00 " + Srgb());
}

// A derived parameterised suite does not inherit its base's instantiation and needs one of its
// own. Only the NRI form is given, since the test requires that pass to be available.
INSTANTIATE_TEST_SUITE_P(Nri, GfxVulkanPicaSolidScanoutTest, ::testing::Values(ScanoutForm{"Nri", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stage image of the fixture's own: a sampled colour image the fake steps clear and leave in the
// layout the scanout samples.
class StageImage {
public:
    // Builds image, memory and view in that order, because each needs the one before it, and
    // throws if a Vulkan call that reports a result fails. The image starts without a defined
    // layout, so it must be cleared or copied into before anything samples it.
    StageImage(GfxRenderingAPIVulkan& renderer, std::uint32_t width, std::uint32_t height,
               VkFormat format = VK_FORMAT_R8G8B8A8_UNORM)
        : device_(PicaScanoutAccess::Device(renderer)), width_(width), height_(height), format_(format) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {width, height, 1};
        info.mipLevels = info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Sampling is for the scanout, the transfer destination for `Clear` and for receiving a
        // copy, and the transfer source for being the image that `CopyFrom` reads.
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkCreateImage(device_, &info, nullptr, &image_) != VK_SUCCESS) throw std::runtime_error("stage image");
        VkMemoryRequirements needs{};
        vkGetImageMemoryRequirements(device_, image_, &needs);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = needs.size;
        // The type must be one the image accepts as well as device local; the accepted types are
        // known only once the image exists.
        allocate.memoryTypeIndex = PicaScanoutAccess::DeviceLocalMemory(renderer, needs.memoryTypeBits);
        // The binding runs only if the allocation succeeded, and both come before the view, which
        // requires an image that has memory.
        if (vkAllocateMemory(device_, &allocate, nullptr, &memory_) != VK_SUCCESS ||
            vkBindImageMemory(device_, image_, memory_, 0) != VK_SUCCESS) {
            throw std::runtime_error("stage image memory");
        }
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image_;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = info.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(device_, &view, nullptr, &view_) != VK_SUCCESS) throw std::runtime_error("stage view");
    }
    ~StageImage() {
        // A submitted frame may still be sampling the image, so the device is drained first. The
        // device must still be alive here, which is why fixtures release their stage images before
        // the window and renderer.
        vkDeviceWaitIdle(device_);
        vkDestroyImageView(device_, view_, nullptr);
        vkDestroyImage(device_, image_, nullptr);
        vkFreeMemory(device_, memory_, nullptr);
    }
    // The object owns its three handles; a copy would destroy them a second time.
    StageImage(const StageImage&) = delete;
    StageImage& operator=(const StageImage&) = delete;

    VkImage Image() const { return image_; }
    VkImageView View() const { return view_; }

    // Clears the image to `rgb` in the step's command buffer and binds it as `resource`, in the display
    // colour's encoding; it ends sampled by fragment shaders.
    void ClearAndBind(Renderer3ds::PicaDisplayStageContext& context, Tavro::EffectResource resource,
                      std::uint32_t rgb) const {
        // The clear only records commands, and the binding only passes handles to the table. The
        // image must therefore outlive the frame's execution, not just this call.
        Clear(context.commandBuffer, rgb);
        Bind(context, resource);
    }
    void Clear(VkCommandBuffer commands, std::uint32_t rgb) const {
        // An undefined old layout lets the contents be thrown away. That suits a full clear and
        // works for a new image as well as for one used in an earlier frame. The source stage
        // makes the clear wait for earlier sampling.
        VkImageMemoryBarrier barrier = Barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                               VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        VkClearColorValue color{};
        // Splits 0xRRGGBB into channels from 0 to 1: 0xFF0000 gives 1, 0, 0. Going through floats
        // lets the same call serve the 8-bit and the 16-bit float formats.
        color.float32[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
        color.float32[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
        color.float32[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
        color.float32[3] = 1.0f;
        vkCmdClearColorImage(commands, image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                             &barrier.subresourceRange);
        // Makes the cleared colour visible to fragment shaders and moves the image to the layout
        // the scanout samples; skipping it would leave the image in the transfer layout.
        barrier = Barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    }
    // Copies `source` (a stage image of the same extent at rest) into this one; both end at rest.
    void CopyFrom(VkCommandBuffer commands, const StageImage& source) const {
        // The source names its real layout because its contents must survive, while this image may
        // start undefined since the copy covers it whole. The source's access mask refers to the
        // clear that filled it.
        std::array<VkImageMemoryBarrier, 2> barriers{
            source.Barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
            Barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                    VK_ACCESS_TRANSFER_WRITE_BIT)};
        // Two source stages are joined: transfer for the write that filled the source, and
        // fragment shader for earlier sampling of either image.
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2, barriers.data());
        VkImageCopy copy{};
        copy.srcSubresource = copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // The extent is this image's own, so a smaller source would put the copy out of bounds.
        copy.extent = {width_, height_, 1};
        vkCmdCopyImage(commands, source.image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image_,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        // Returns both images to the sampled layout, so that each can be bound, sampled or copied
        // again with the same starting state.
        barriers = {source.Barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                   VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT),
                    Barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT)};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 2, barriers.data());
    }
    void Bind(Renderer3ds::PicaDisplayStageContext& context, Tavro::EffectResource resource) const {
        // The display colour must already be in the table, because a colour resource takes its
        // encoding from there. The scanout then treats the fake output like the picture it
        // replaces.
        const Tavro::EffectResourceBinding* display = context.table.Find(Tavro::EffectResource::DisplayColor);
        ASSERT_NE(display, nullptr);
        // Data images (a depth pyramid) carry no colour encoding.
        const Tavro::SceneColorEncoding encoding =
            Tavro::IsEffectColorResource(resource) ? display->encoding : Tavro::SceneColorEncoding{};
        // The table receives the handles as integers and does not own them. The entry carries the
        // current frame's id, so a step binds its image again when it runs in another frame.
        ASSERT_TRUE(context.table.BindImage(resource, reinterpret_cast<std::uint64_t>(image_),
                                            reinterpret_cast<std::uint64_t>(view_), width_, height_, format_,
                                            context.frameId, encoding));
    }

private:
    // Covers the single mip level and layer of this image and asks for no queue ownership
    // transfer. Callers choose the stages separately, in the pipeline barrier call.
    VkImageMemoryBarrier Barrier(VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst) const {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = src;
        barrier.dstAccessMask = dst;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image_;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        return barrier;
    }

    // Borrowed from the renderer and never destroyed here; only the image, memory and view below
    // belong to this object.
    VkDevice device_ = VK_NULL_HANDLE;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    VkFormat format_ = VK_FORMAT_R8G8B8A8_UNORM;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
};

using Pass = Tavro::DisplayEffectPass;

// A composed scene presented with TAA forced and a camera published; every stage is a fake step, so only
// what a test's step binds reaches the scanout.
class GfxVulkanPicaStageScreenshotTest : public GfxVulkanPicaScanoutScreenshotTest {
protected:
    void SetUp() override {
        taa_ = std::make_unique<ScopedEnv>("TAVRO_GRAPHICS_TAA", "1");
        GfxVulkanPicaScanoutScreenshotTest::SetUp();
        // A perspective camera looking down -z from the origin; the process-wide runtime is reset afterwards.
        Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 1000, {0, 0, 0},
                                                                     {0, 0, -1});
        // Each of these stages gets a step that does nothing: no binding, no record. A test then
        // replaces only the ones it is about, so a colour in the screenshot can be traced to one
        // step.
        for (const Pass pass : {Pass::Motion, Pass::AmbientOcclusion, Pass::GlobalIllumination, Pass::HiZ,
                                Pass::WorkingColor, Pass::Reflections, Pass::Composite, Pass::TAA,
                                Pass::TemporalUpscaler, Pass::NIS, Pass::SMAA}) {
            PicaScanoutAccess::Step(*renderer_, pass) = [](Renderer3ds::PicaDisplayStageContext&) {};
        }
        // Made after the renderer exists and with the screen's own extent, 240 x 400, so it can
        // serve as the output of a stage that does not scale.
        image_ = std::make_unique<StageImage>(*renderer_, kScanoutScreen.framebuffer_width, kScanoutScreen.framebuffer_height);
    }
    void TearDown() override {
        // The image goes first, while the device is still there. The published camera is
        // process-wide and would otherwise carry over into later tests.
        image_.reset();
        Tavro::SceneViewRuntime::Instance().Reset();
        GfxVulkanPicaScanoutScreenshotTest::TearDown();
        taa_.reset();
    }
    // The target's transfer, then `presentations` presentations of its scene in one frame; `settle` runs
    // once the frame has started, `composed` once the transfer has recorded the composed scene.
    void PresentScene(const std::function<void()>& settle = {}, const std::function<void()>& composed = {},
                      int presentations = 1) {
        PicaScanoutAccess::Target(*renderer_, kScanoutScreen);
        // A first, empty frame lets the new target's initial work complete, so that it cannot
        // touch what the next frame draws.
        Start();
        FinishAndWait();
        Start();
        // Runs inside the frame and ahead of the transfer, so the frame number it may record is
        // the one the presentation will see, and settings changed here are in place before the
        // plan is needed.
        if (settle) settle();
        Submit(ScreenTransfer(kScanoutScreen, kScanoutOutput, false));
        // The scene's records can be planted only now: the transfer above has just created the
        // display image that `SceneComposed` looks up, and the presentations below read them.
        PicaScanoutAccess::ShowsScene(*renderer_, kScanoutOutput, kScanoutScreen);
        PicaScanoutAccess::SceneComposed(*renderer_, kScanoutOutput);
        if (composed) composed();
        // The presentations share one frame, so those after the first can find results already
        // produced in it.
        for (int i = 0; i < presentations; ++i) Submit(ScreenTransfer(kScanoutScreen, kScanoutOutput, true));
        FinishAndWait();
    }
    void ExpectSolidScreenshot(const char* rgb) {
        // `rgb` holds three separate byte values. For green on a swap chain without sRGB the
        // arguments read "60 1860 0x00 0xFF 0x00 0".
        vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kScanoutTitle,
                                                     std::string("60 1860 ") + rgb + " " + Srgb());
    }

    std::unique_ptr<ScopedEnv> taa_;
    std::unique_ptr<StageImage> image_;
};

// Presents the same green TAA output twice, differing only in whether its record says the
// composite was already in it. That one flag decides whether the scanout applies the bound
// occlusion itself.
TEST_P(GfxVulkanPicaStageScreenshotTest, TemporalAaOutputIsThePictureAndItsCompositeFlagBypassesTheEffects) {
    for (const bool compositeWasSource : {false, true}) {
        SCOPED_TRACE(compositeWasSource ? "composite was source" : "composite was not source");
        bool ran = false;
        PicaScanoutAccess::Step(*renderer_, Pass::TAA) = [&](Renderer3ds::PicaDisplayStageContext& context) {
            // Read from the plan, so the assertion after the presentation fails both when the step
            // was not called and when it was called without being planned.
            ran = context.plan.Enabled(Pass::TAA);
            image_->ClearAndBind(context, Tavro::EffectResource::TemporalAaOutput, 0x00FF00);
            Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::TAA];
            // Attempted and bound together describe a stage that ran and delivered its output. The
            // tests below leave one or both out to get a failed or a skipped stage.
            record.attempted = record.bound = true;
            record.format = VK_FORMAT_R8G8B8A8_UNORM;
            record.width = context.targetWidth;
            record.height = context.targetHeight;
            record.compositeWasSource = compositeWasSource;
            context.stages.flags.temporalAaBound = true;
        };
        PicaScanoutAccess::Step(*renderer_, Pass::AmbientOcclusion) = [&](Renderer3ds::PicaDisplayStageContext& context) {
            // Copied rather than held by reference, because the binding call below writes to the
            // same table.
            const Tavro::EffectResourceBinding color = *context.table.Find(Tavro::EffectResource::DisplayColor);
            // The display image is bound a second time as the occlusion result, with a default
            // encoding because occlusion is data rather than colour. No separate image is needed
            // to make the scanout apply it.
            ASSERT_TRUE(context.table.BindImage(Tavro::EffectResource::AmbientOcclusionOutput, color.image,
                                                color.view, color.width, color.height, color.format,
                                                context.frameId, Tavro::SceneColorEncoding{}));
            context.stages[Pass::AmbientOcclusion].attempted = context.stages[Pass::AmbientOcclusion].bound = true;
            context.stages.flags.ambientOcclusionBound = true;
        };
        // Occlusion must be asked for in the settings, or the plan would have no reason to include
        // the stage whose fake step binds it.
        PresentScene([this] { PicaScanoutAccess::Settings(*renderer_).Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO; });
        ASSERT_TRUE(ran) << "the plan held no TAA stage";
        EXPECT_EQ(PicaScanoutAccess::NriScanout(*renderer_).Available(), Nri())
            << PicaScanoutAccess::NriScanout(*renderer_).UnavailableReason();
        // Occlusion is bound: a picture that did not carry the composite gets it from the scanout, which
        // darkens this one to black; one that did is shown as it is.
        ExpectSolidScreenshot(compositeWasSource ? "0x00 0xFF 0x00" : "0x00 0x00 0x00");
    }
}

TEST_P(GfxVulkanPicaStageScreenshotTest, CompositeOutputIsThePictureWhenTaaLeavesItsStandIn) {
    // The outline wants a composite ahead of TAA; the TAA stage is skipped and passes the composite on.
    const auto outline = [this] {
        Tavro::GraphicsSettings& settings = PicaScanoutAccess::Settings(*renderer_);
        settings.Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
        settings.Effects.Toon.OutlineEnabled = true;
    };
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::Composite) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::Composite) && context.plan.Enabled(Pass::TAA);
        image_->ClearAndBind(context, Tavro::EffectResource::SceneCompositeOutput, 0xFF0000);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::Composite];
        record.attempted = record.bound = true;
        record.format = VK_FORMAT_R8G8B8A8_UNORM;
        record.width = context.targetWidth;
        record.height = context.targetHeight;
        context.stages.flags.compositeRan = true;
    };
    PicaScanoutAccess::Step(*renderer_, Pass::TAA) = [](Renderer3ds::PicaDisplayStageContext& context) {
        BindDisplayStageStandIn(context.plan, context.table, Pass::TAA, Tavro::EffectResource::TemporalAaOutput,
                                context.frameId);
    };
    PresentScene(outline);
    ASSERT_TRUE(ran) << "the plan held no composite ahead of TAA";
    const Tavro::DisplayEffectExecutionSummary& summary = PicaScanoutAccess::Summary(*renderer_);
    // Each mask has one bit per pass, at the position of the pass's enum value.
    EXPECT_NE(summary.executed_mask & (1u << static_cast<unsigned>(Pass::Composite)), 0u);
    EXPECT_NE(summary.skipped_mask & (1u << static_cast<unsigned>(Pass::TAA)), 0u);
    ExpectSolidScreenshot("0xFF 0x00 0x00");
}

// Same picture as in the skipped case, but the TAA record says that it was attempted. The screen
// must still show the composite, while the summary has to report a failure instead of a skip.
TEST_P(GfxVulkanPicaStageScreenshotTest, AFailedTaaLeavesItsStandInAndIsRecordedFailed) {
    const auto outline = [this] {
        Tavro::GraphicsSettings& settings = PicaScanoutAccess::Settings(*renderer_);
        settings.Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
        settings.Effects.Toon.OutlineEnabled = true;
    };
    PicaScanoutAccess::Step(*renderer_, Pass::Composite) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        image_->ClearAndBind(context, Tavro::EffectResource::SceneCompositeOutput, 0xFF0000);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::Composite];
        record.attempted = record.bound = true;
        record.format = VK_FORMAT_R8G8B8A8_UNORM;
        record.width = context.targetWidth;
        record.height = context.targetHeight;
        context.stages.flags.compositeRan = true;
    };
    // TAA tried and produced nothing: its output is the stand-in the stage binds before it runs.
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::TAA) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::TAA);
        BindDisplayStageStandIn(context.plan, context.table, Pass::TAA, Tavro::EffectResource::TemporalAaOutput,
                                context.frameId);
        // Attempted stays without bound, and that combination is what makes the stage a failed
        // one.
        context.stages[Pass::TAA].attempted = true;
    };
    PresentScene(outline);
    ASSERT_TRUE(ran) << "the plan held no TAA stage";
    const Tavro::DisplayEffectExecutionSummary& summary = PicaScanoutAccess::Summary(*renderer_);
    EXPECT_NE(summary.failed_mask & (1u << static_cast<unsigned>(Pass::TAA)), 0u);
    // Checked besides the failed bit so that the stage is not counted under both outcomes.
    EXPECT_EQ(summary.executed_mask & (1u << static_cast<unsigned>(Pass::TAA)), 0u);
    EXPECT_NE(summary.executed_mask & (1u << static_cast<unsigned>(Pass::Composite)), 0u);
    ExpectSolidScreenshot("0xFF 0x00 0x00");
}

// Has the upscaler try and bind nothing. Three things must follow: the red composite is shown at
// its own size, the summary marks NIS as failed, and a fallback line naming it is written to
// standard error.
TEST_P(GfxVulkanPicaStageScreenshotTest, AnUpscalerThatProducedNothingShowsItsColourUnscaledAndIsWithdrawn) {
    const auto nis = [this] {
        Tavro::GraphicsSettings& settings = PicaScanoutAccess::Settings(*renderer_);
        settings.AA.Mode = Tavro::AntiAliasingMode::Upscaler;
        settings.AA.Upscaler.Provider = Tavro::UpscalerProvider::NIS;
        settings.Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
        settings.Effects.Toon.OutlineEnabled = true;
    };
    // The composite is the colour NIS reads; the fake NIS step tries and binds nothing.
    PicaScanoutAccess::Step(*renderer_, Pass::Composite) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        image_->ClearAndBind(context, Tavro::EffectResource::SceneCompositeOutput, 0xFF0000);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::Composite];
        record.attempted = record.bound = true;
        record.format = VK_FORMAT_R8G8B8A8_UNORM;
        record.width = context.targetWidth;
        record.height = context.targetHeight;
        context.stages.flags.compositeRan = true;
    };
    PicaScanoutAccess::Step(*renderer_, Pass::TAA) = [](Renderer3ds::PicaDisplayStageContext& context) {
        BindDisplayStageStandIn(context.plan, context.table, Pass::TAA, Tavro::EffectResource::TemporalAaOutput,
                                context.frameId);
    };
    // NIS is planned whether or not this build has it; the fake step stands in for the pass.
    PicaScanoutAccess::UpscalerAvailability(*renderer_, [](Tavro::UpscalerProvider) { return true; });
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::NIS) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::NIS);
        // The only thing this step reports. Its output is left unbound, so the display path has to
        // fall back to the colour that NIS would have read.
        context.stages[Pass::NIS].attempted = true;
    };
    ::testing::internal::CaptureStderr();
    PresentScene(nis);
    // Ends the capture begun just before the presentation, so only what was written during it is
    // searched. The text is also added to the failure messages.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << "the plan held no NIS stage";
    EXPECT_NE(log.find("CORVANE_UPSCALER_FALLBACK provider=NIS"), std::string::npos) << log;
    const Tavro::DisplayEffectExecutionSummary& summary = PicaScanoutAccess::Summary(*renderer_);
    EXPECT_NE(summary.failed_mask & (1u << static_cast<unsigned>(Pass::NIS)), 0u);
    ExpectSolidScreenshot("0xFF 0x00 0x00");
}

// Checks that the scanout takes a larger image as its picture. The output is 480 x 800, which
// keeps the shape of 240 x 400, so the letterbox and the checked columns stay the same.
TEST_P(GfxVulkanPicaStageScreenshotTest, UpscaledOutputAtTwiceTheExtentIsThePicture) {
    // The fake step stands in for the temporal upscaler, which this build may lack.
    PicaScanoutAccess::UpscalerAvailability(*renderer_, [](Tavro::UpscalerProvider) { return true; });
    // Declared in the test body, so it is destroyed before the fixture's teardown, while the
    // device is still alive.
    const StageImage upscaled(*renderer_, kScanoutScreen.framebuffer_width * 2, kScanoutScreen.framebuffer_height * 2);
    const auto upscaler = [this] {
        Tavro::GraphicsSettings& settings = PicaScanoutAccess::Settings(*renderer_);
        settings.AA.Mode = Tavro::AntiAliasingMode::Upscaler;
        settings.AA.Upscaler.Provider = Tavro::UpscalerProvider::FSR;
    };
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::TemporalUpscaler) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::TemporalUpscaler);
        upscaled.ClearAndBind(context, Tavro::EffectResource::UpscaledOutput, 0x0000FF);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::TemporalUpscaler];
        record.attempted = record.bound = true;
        record.format = VK_FORMAT_R8G8B8A8_UNORM;
        // The record carries the doubled size, in line with the image bound above; the stage
        // context itself knows only the target's extent.
        record.width = context.targetWidth * 2;
        record.height = context.targetHeight * 2;
        // Two flags are needed: one says that some upscaler delivered, the other that it was the
        // temporal kind.
        context.stages.flags.upscalerBound = context.stages.flags.temporalUpscalerBound = true;
    };
    PicaScanoutAccess::Step(*renderer_, Pass::TAA) = [](Renderer3ds::PicaDisplayStageContext& context) {
        BindDisplayStageStandIn(context.plan, context.table, Pass::TAA, Tavro::EffectResource::TemporalAaOutput,
                                context.frameId);
    };
    PresentScene(upscaler);
    ASSERT_TRUE(ran) << "the plan held no temporal upscaler";
    ExpectSolidScreenshot("0x00 0x00 0xFF");
}

// The TAA step stays empty here, so yellow on the screen can only have come from the image bound
// as the SMAA output.
TEST_P(GfxVulkanPicaStageScreenshotTest, SmaaOutputIsThePicture) {
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::SMAA) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::SMAA);
        image_->ClearAndBind(context, Tavro::EffectResource::SmaaOutput, 0xFFFF00);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::SMAA];
        record.attempted = record.bound = true;
        record.format = VK_FORMAT_R8G8B8A8_UNORM;
        record.width = context.targetWidth;
        record.height = context.targetHeight;
        context.stages.flags.smaaBound = true;
    };
    PresentScene([this] { PicaScanoutAccess::Settings(*renderer_).AA.Mode = Tavro::AntiAliasingMode::SMAA1x; });
    ASSERT_TRUE(ran) << "the plan held no SMAA stage";
    ExpectSolidScreenshot("0xFF 0xFF 0x00");
}

// Follows one colour through two stages: the Hi-Z step clears its image to magenta, the fake
// tracer copies whatever pyramid the plan gives it, and the scanout shows the copy. A wrong or
// stale pyramid would change the picture.
TEST_P(GfxVulkanPicaStageScreenshotTest, TheScanoutShowsReflectionsTracedFromTheHiZStagesImage) {
    // Without an anti-aliasing stage nothing is composed: the scanout reads the reflections itself.
    taa_.reset();
    const StageImage reflection(*renderer_, kScanoutScreen.framebuffer_width, kScanoutScreen.framebuffer_height);
    const auto reflections = [this] {
        PicaScanoutAccess::Requirements(*renderer_) = 0x3f;  // the guides reflections read
        PicaScanoutAccess::WaterOnlyReflections(*renderer_) = false;
        PicaScanoutAccess::Settings(*renderer_).AA.Mode = Tavro::AntiAliasingMode::Off;
        Tavro::ReflectionSettings& settings = PicaScanoutAccess::Settings(*renderer_).Effects.Reflections;
        settings.Mode = Tavro::ReflectionMode::HiZ;
        settings.DebugView = 3;  // the reflection colour alone
        // Marks the current frame by its number, so it must run after the frame has started.
        // Calling it from the settle callback ensures that; a mark from an earlier frame would not
        // match.
        PicaScanoutAccess::ReflectiveDrawThisFrame(*renderer_);
    };
    PicaScanoutAccess::Step(*renderer_, Pass::HiZ) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        image_->ClearAndBind(context, Tavro::EffectResource::HiZPyramid, 0xFF00FF);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::HiZ];
        record.attempted = record.bound = true;
        context.stages.flags.hiZBound = true;
    };
    // The fake tracer copies the pyramid it is handed, so the picture shows which image that was.
    bool traced = false;
    PicaScanoutAccess::Step(*renderer_, Pass::Reflections) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        // The pyramid is looked up through the reads that the plan declares for this pass, not
        // straight from the table. The test thus also covers the plan's link between the two
        // stages.
        const Tavro::EffectResourceReadSet reads =
            context.table.ResolveReads(context.plan.Bindings(Pass::Reflections));
        const Tavro::EffectResourceBinding* hiZ = reads.Find(Tavro::EffectResource::HiZPyramid);
        ASSERT_NE(hiZ, nullptr) << "the reflections read no Hi-Z pyramid";
        // Compares image handles, so a different image that happened to have the same colour would
        // still be caught.
        ASSERT_EQ(hiZ->image, reinterpret_cast<std::uint64_t>(image_->Image()));
        // Set only after the assertions have passed. A fatal one leaves this step early, and the
        // check after the presentation then fails as well.
        traced = true;
        reflection.CopyFrom(context.commandBuffer, *image_);
        reflection.Bind(context, Tavro::EffectResource::ReflectionOutput);
        Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::Reflections];
        record.attempted = record.bound = true;
        context.stages.flags.reflectionsProduced = true;
    };
    PresentScene(reflections);
    ASSERT_TRUE(traced) << "the plan held no reflections stage";
    const Tavro::DisplayEffectExecutionSummary& summary = PicaScanoutAccess::Summary(*renderer_);
    EXPECT_NE(summary.executed_mask & (1u << static_cast<unsigned>(Pass::HiZ)), 0u);
    EXPECT_NE(summary.executed_mask & (1u << static_cast<unsigned>(Pass::Reflections)), 0u);
    // No composite may have run, otherwise the magenta could have reached the screen by that route
    // instead of through the scanout's own read.
    EXPECT_EQ(summary.executed_mask & (1u << static_cast<unsigned>(Pass::Composite)), 0u);
    ExpectSolidScreenshot("0xFF 0x00 0xFF");
}

// The native UI overlay as a test scripts it: it records what it was handed and, when it succeeds, clears
// its own output (twice the screen's extent) to white.
class ScriptedUiOverlay final : public Renderer3ds::PicaUiOverlayPort {
public:
    // The output is made with the overlay, at 480 x 800 in a 16-bit float format, and is released
    // with it.
    explicit ScriptedUiOverlay(GfxRenderingAPIVulkan& renderer)
        : renderer_(renderer),
          output_(renderer, kScanoutScreen.framebuffer_width * 2, kScanoutScreen.framebuffer_height * 2,
                  VK_FORMAT_R16G16B16A16_SFLOAT) {}
    bool Execute(std::uint32_t, std::uint64_t, const Tavro::NativeUiOverlayPass::Inputs& inputs) override {
        // Counted, and the inputs kept, before success is considered, so that refused attempts
        // show up in the tests as well.
        ++executions;
        handed = inputs;
        if (!succeeds) return false;
        // Recorded in the frame's own command buffer, so this must be called while a frame is
        // being recorded. The clear leaves the output ready for the scanout to sample.
        output_.Clear(PicaScanoutAccess::CommandBuffer(renderer_), 0xFFFFFF);
        return true;
    }
    VkImage_T* OutputImage() const override { return output_.Image(); }
    VkImageView_T* OutputView() const override { return output_.View(); }
    // Fixed text, so that the failing test can search the logs for the exact line containing it.
    std::string UnavailableReason() const override { return "scripted overlay refusal"; }
    const Tavro::EffectPassBarrierExecution& LastBarrierExecution() const override { return barriers_; }

    // Set to false before presenting to script a refusal; the output is then left untouched.
    bool succeeds = true;
    int executions = 0;
    // Holds only the latest inputs; a second execution overwrites those of the first.
    Tavro::NativeUiOverlayPass::Inputs handed;

private:
    GfxRenderingAPIVulkan& renderer_;
    StageImage output_;
    Tavro::EffectPassBarrierExecution barriers_;
};

// A resolved scene whose before-UI copy was made, presented with NIS: the plan's UI-overlay flag is set, so
// NIS reads the picture without the interface (green) while the display colour carries it (red).
class GfxVulkanPicaUiOverlayScreenshotTest : public GfxVulkanPicaStageScreenshotTest {
protected:
    void SetUp() override {
        GfxVulkanPicaStageScreenshotTest::SetUp();
        taa_.reset();  // NIS then reads the before-UI picture as it is
        PicaScanoutAccess::UpscalerAvailability(*renderer_, [](Tavro::UpscalerProvider) { return true; });
        // Created already here, so that the empty first frame in `PresentScene` settles this
        // target together with the main one.
        PicaScanoutAccess::Target(*renderer_, kOtherScanoutScreen);
    }
    void TearDown() override {
        // The overlay is a local of the test body and is gone by now, so the renderer must let go
        // of its pointer before the rest of the teardown runs.
        PicaScanoutAccess::UiOverlayPort(*renderer_, nullptr);
        GfxVulkanPicaStageScreenshotTest::TearDown();
    }
    void PresentWithSceneBeforeUi(int presentations = 1) {
        const auto settle = [this] {
            Tavro::GraphicsSettings& settings = PicaScanoutAccess::Settings(*renderer_);
            settings.AA.Mode = Tavro::AntiAliasingMode::Upscaler;
            settings.AA.Upscaler.Provider = Tavro::UpscalerProvider::NIS;
            // Red stands for the picture with its interface, green for the one without. The
            // screenshots can then tell which of the two was shown.
            Fill(kScanoutScreen, 0xFF0000FF);
            Fill(kOtherScanoutScreen, 0x00FF00FF);
            // This transfer must precede the next line, which looks up the display image it makes
            // and files it as the before-UI picture of the main output.
            Submit(ScreenTransfer(kOtherScanoutScreen, kOtherScanoutOutput, false));
            PicaScanoutAccess::UseAsSceneBeforeUi(*renderer_, kOtherScanoutOutput, kScanoutOutput);
        };
        // The flags are planted through the second callback, after the main transfer, because the
        // display image they belong to does not exist any earlier.
        PresentScene(settle, [this] { PicaScanoutAccess::SceneResolvedBeforeUi(*renderer_, kScanoutOutput); }, presentations);
    }
    // The step stands in for NIS; `upscaled` is its output, cleared to blue when it runs here.
    void UpscaleInto(const StageImage& upscaled) {
        // Captures the image by reference, so the test must keep it alive until the presentations
        // are done. Nothing is recorded until the step runs.
        PicaScanoutAccess::Step(*renderer_, Pass::NIS) = [this, &upscaled](Renderer3ds::PicaDisplayStageContext& context) {
            flagged_ = context.plan.upscale_reads_scene_target;
            Renderer3ds::PicaDisplayStageRecord& record = context.stages[Pass::NIS];
            // The first run finds the counter at 0, so it is an attempt and clears the image to
            // blue. The next finds 1, so it is a reuse and only binds the same image again. The
            // two states never overlap.
            record.reused = nisRuns_ > 0;
            record.attempted = !record.reused;
            if (record.reused) {
                upscaled.Bind(context, Tavro::EffectResource::UpscaledOutput);
            } else {
                upscaled.ClearAndBind(context, Tavro::EffectResource::UpscaledOutput, 0x0000FF);
            }
            record.bound = true;
            // The images handed to this method must be created with this format, since the record
            // repeats it without asking the image.
            record.format = VK_FORMAT_R16G16B16A16_SFLOAT;
            record.width = context.targetWidth * 2;
            record.height = context.targetHeight * 2;
            context.stages.flags.upscalerBound = true;
            ++nisRuns_;
        };
    }
    std::uint32_t Outcome(Pass pass) {
        const Tavro::DisplayEffectExecutionSummary& summary = PicaScanoutAccess::Summary(*renderer_);
        const std::uint32_t bit = 1u << static_cast<unsigned>(pass);
        // The masks are tried in this order and the first hit wins: executed gives 1, reused 2,
        // failed 5, skipped 4. A stage found in no mask gives 0.
        if ((summary.executed_mask & bit) != 0) return 1;
        if ((summary.reused_mask & bit) != 0) return 2;
        if ((summary.failed_mask & bit) != 0) return 5;
        if ((summary.skipped_mask & bit) != 0) return 4;
        return 0;
    }

    // Both members are written by the fake NIS step: the flag holds what the plan said at the
    // latest run, and the counter spans all presentations of the test.
    bool flagged_ = false;
    int nisRuns_ = 0;
};

// When the upscaler fails, showing its own input would lose the interface, since that input is the
// green before-UI picture. The red display colour, which includes the interface, must be shown
// instead.
TEST_P(GfxVulkanPicaUiOverlayScreenshotTest, AFallbackUnderTheOverlayFlagShowsTheDisplayColourWithItsInterface) {
    bool ran = false;
    PicaScanoutAccess::Step(*renderer_, Pass::NIS) = [&](Renderer3ds::PicaDisplayStageContext& context) {
        ran = context.plan.Enabled(Pass::NIS);
        flagged_ = context.plan.upscale_reads_scene_target;
        context.stages[Pass::NIS].attempted = true;
    };
    ::testing::internal::CaptureStderr();
    PresentWithSceneBeforeUi();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << "the plan held no NIS stage";
    ASSERT_TRUE(flagged_) << "the plan did not read the scene before the interface";
    EXPECT_NE(log.find("CORVANE_UPSCALER_FALLBACK provider=NIS"), std::string::npos) << log;
    // The value 5 is `Outcome`'s answer for a failed stage.
    EXPECT_EQ(Outcome(Pass::NIS), 5u);
    // Not NIS's own read, the picture without the interface.
    ExpectSolidScreenshot("0xFF 0x00 0x00");
}

// The successful route over two presentations in one frame: NIS delivers and is then reused, the
// overlay runs a single time, and its white output is what both present. Blue on the screen would
// mean the bare upscaled image was shown.
TEST_P(GfxVulkanPicaUiOverlayScreenshotTest, TheOverlayComposesTheUpscaledPictureOnceAFrameAndIsShown) {
    const StageImage upscaled(*renderer_, kScanoutScreen.framebuffer_width * 2, kScanoutScreen.framebuffer_height * 2,
                              VK_FORMAT_R16G16B16A16_SFLOAT);
    UpscaleInto(upscaled);
    ScriptedUiOverlay overlay(*renderer_);
    PicaScanoutAccess::UiOverlayPort(*renderer_, &overlay);
    ::testing::internal::CaptureStderr();
    // The second presentation reuses the frame's upscaled result and the overlay composed on it.
    PresentWithSceneBeforeUi(2);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(flagged_) << "the plan did not read the scene before the interface";
    ASSERT_EQ(nisRuns_, 2);
    // The step was called for both presentations, yet the overlay only once, so its composed
    // result must have been kept for the second.
    EXPECT_EQ(overlay.executions, 1);
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* display = PicaScanoutAccess::DisplayImage(*renderer_, 1, kScanoutOutput);
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* before = PicaScanoutAccess::SceneBeforeUi(*renderer_, kScanoutOutput);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(before, nullptr);
    // The red picture with the interface and the green one without it must not change places; the
    // overlay is given both along with the upscaled image.
    EXPECT_EQ(overlay.handed.displayUi, display->slot.image);
    EXPECT_EQ(overlay.handed.displayScene, before->slot.image);
    EXPECT_EQ(overlay.handed.displayWidth, display->width);
    EXPECT_EQ(overlay.handed.displayHeight, display->height);
    EXPECT_EQ(overlay.handed.upscaled, upscaled.Image());
    // The output size is that of the upscaled image, 480 x 800, while the two display pictures
    // keep their own 240 x 400.
    EXPECT_EQ(overlay.handed.outputWidth, kScanoutScreen.framebuffer_width * 2);
    EXPECT_EQ(overlay.handed.outputHeight, kScanoutScreen.framebuffer_height * 2);
    EXPECT_FALSE(overlay.handed.linearOutput);
    // The value 2 means reused: the summary describes the last presentation, in which NIS did not
    // run again.
    EXPECT_EQ(Outcome(Pass::NIS), 2u);
    EXPECT_EQ(log.find("CORVANE_UPSCALER_FALLBACK"), std::string::npos) << log;
    ExpectSolidScreenshot("0xFF 0xFF 0xFF");
}

// A refusing overlay must not be blamed on the upscaler. The screen falls back to the red display
// colour, the refusal is reported once although it happens twice, and NIS stays in use.
TEST_P(GfxVulkanPicaUiOverlayScreenshotTest, AFailedOverlayShowsTheDisplayColourAndKeepsTheUpscaler) {
    const StageImage upscaled(*renderer_, kScanoutScreen.framebuffer_width * 2, kScanoutScreen.framebuffer_height * 2,
                              VK_FORMAT_R16G16B16A16_SFLOAT);
    UpscaleInto(upscaled);
    ScriptedUiOverlay overlay(*renderer_);
    overlay.succeeds = false;
    PicaScanoutAccess::UiOverlayPort(*renderer_, &overlay);
    ::testing::internal::CaptureStderr();
    PresentWithSceneBeforeUi(2);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(nisRuns_, 2);
    // Nothing was composed, so the reused result is tried again; the failure is reported once.
    EXPECT_EQ(overlay.executions, 2);
    const std::string line = "native UI overlay failed: scripted overlay refusal";
    // The second search starts one character past the first hit, so it finds only a repetition.
    // Had the first search found nothing, the start would wrap to 0 and the expectation just
    // before would already have reported it.
    const std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    // The same line is looked for in the fixture's log as well as in standard error, and must
    // appear exactly once in each.
    const std::string warnings = TakeLog();
    const std::size_t logged = warnings.find(line);
    EXPECT_NE(logged, std::string::npos) << warnings;
    EXPECT_EQ(warnings.find(line, logged + 1), std::string::npos) << warnings;
    // NIS produced its frame: it is not withdrawn.
    EXPECT_EQ(log.find("CORVANE_UPSCALER_FALLBACK"), std::string::npos) << log;
    EXPECT_EQ(Outcome(Pass::NIS), 2u);
    // Red rather than blue: the upscaled image lacks the interface, so it is not shown on its own
    // even though NIS succeeded.
    ExpectSolidScreenshot("0xFF 0x00 0x00");
}

INSTANTIATE_TEST_SUITE_P(NriAndPlain, GfxVulkanPicaUiOverlayScreenshotTest,
                         ::testing::Values(ScanoutForm{"Nri", nullptr},
                                           ScanoutForm{"Plain", "TAVRO_GRAPHICS_NRI_SCANOUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the stage suite itself. The overlay suite derives from it but is a separate suite with
// the instantiation above, so adding a form here does not add it there.
INSTANTIATE_TEST_SUITE_P(NriAndPlain, GfxVulkanPicaStageScreenshotTest,
                         ::testing::Values(ScanoutForm{"Nri", nullptr},
                                           ScanoutForm{"Plain", "TAVRO_GRAPHICS_NRI_SCANOUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Fast
