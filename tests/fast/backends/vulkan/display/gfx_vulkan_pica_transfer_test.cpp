/*
 * Drives the PICA display path of the Vulkan renderer in a real window and checks what ends up in
 * its images and on the screen. The usual frame runs in a fixed order: the target is created, the
 * frame starts, the target is filled, a transfer copies it to an output address, a second
 * submission presents that output, and the frame is finished before anything is read back. Input
 * address, output address and namespace link these steps, so the shared constants and the transfer
 * helpers must agree with the target's key. An access struct reaches the renderer's internal
 * state, and the fixture wraps submission, texel reads and the screenshot check. Further tests
 * cover refused transfers, outputs without a target, clears, overlays, the GUI and the copy path.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "imgui_test_context.h"
#include "pica_compute_readback.h"
#include "pica_screen_window_fixture.h"
#include "pica_target_readback.h"
#include "xwd_screenshot.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Reads the renderer's members directly, mostly by reference, so a value seen through it changes
// with the next submission unless the caller copies it. The window fixture and the texel readers
// also take this struct as a template argument, so its function names are part of what they can
// rely on.
struct GfxRenderingAPIVulkanPicaTransferTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    // Tests often call this for its effect alone: a transfer looks its source up by colour
    // address, and without a target there it still succeeds but draws nothing.
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    // Display images are stored under namespace and output address together. Null means that no
    // image exists for that pair, and the returned pointer refers to the map's own element.
    static const R::NativePicaDisplayImage* DisplayImage(R& r, std::uint64_t ns, std::uint32_t address) {
        const auto found = r.mPicaTargets->mNativePicaDisplayImages.find({ns, address});
        return found != r.mPicaTargets->mNativePicaDisplayImages.end() ? &found->second : nullptr;
    }
    // Empty as long as there is no picture to show again, which is also the state after presenting
    // a buffer that has no target.
    static const std::optional<Renderer3ds::PicaDisplayTransferView>& LastPresented(R& r) {
        return r.mDisplayPath->mLastPresentedTransfer;
    }
    static const Tavro::DisplayEffectExecutionSummary& Summary(R& r) { return r.mDisplayPath->mLastDisplayGraphSummary; }
    static VkFormat SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    static VkExtent2D SwapchainExtent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    static VkImageView CanvasView(R& r) { return r.mDisplayPath->mSceneCompositionCanvas.sampledView; }
    static std::pair<std::uint32_t, std::uint32_t> CanvasSize(R& r) {
        return {r.mDisplayPath->mSceneCompositionCanvasWidth, r.mDisplayPath->mSceneCompositionCanvasHeight};
    }
    static void RecreateSwapchain(R& r) { r.RecreateSwapchain(); }
    static bool FramePassOpen(R& r) { return r.mFrame->mLegacyRenderPassOpen; }
    static bool NriScanoutAvailable(R& r) { return r.mDisplayPath->mNriPicaScanout.Available(); }
    static bool NriDisplayCopyAvailable(R& r) { return r.mDisplayPath->mNriPicaDisplayCopy.Available(); }
    // Runs the display graph straight on a target, without a submitted transfer before it. It
    // describes the target as its own display image, with the same address and size for input and
    // output, and receives the result in out.
    static bool ExecuteCopyGraph(R& r, R::NativePicaRenderTarget& target, bool resolved,
                                 R::GpuTextureCopySourceImport& out, std::string* error) {
        Renderer3ds::PicaDisplayTransferView view;
        view.target_namespace = target.key.render_target_namespace;
        view.input_physical_address = view.output_physical_address = target.key.color_physical_address;
        view.input_width = view.output_width = target.key.framebuffer_width;
        view.input_height = view.output_height = target.key.framebuffer_height;
        R::NativePicaDisplayImage image;
        image.width = image.output_width = target.key.framebuffer_width;
        image.height = image.output_height = target.key.framebuffer_height;
        // The image borrows the target's colour attachment, so the graph reads the target itself
        // and not a copy of it.
        image.slot = target.color;
        image.initialized = true;
        // Decides the outcome: a resolved scene is handed over as it is, an unresolved one is
        // first drawn into the composition canvas.
        image.scene_fully_resolved = resolved;
        return r.ExecuteNativePicaDisplayGraph(view, image, &target, &out, error, false);
    }
};

namespace {

using PicaTransferAccess = GfxRenderingAPIVulkanPicaTransferTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Transfer = Renderer3ds::PicaDisplayTransferView;
using Import = GfxRenderingAPIVulkan::GpuTextureCopySourceImport;
using vulkan_backend_test::ScopedEnv;
namespace texel = vulkan_backend_test;

// The window is opened under this title and the screenshot check is given the same one, so the two
// uses must stay equal.
constexpr const char* kTransferTitle = "pica transfer test";
// Serves both as the colour address in the target's key and as the default transfer input; that
// match is what lets a transfer find the target.
constexpr std::uint32_t kTransferColor = 0x18000000;
constexpr std::uint32_t kTransferOutput = 0x1F000000;
// The bottom screen: 240 x 400 RGBA8 with D24S8 depth.
constexpr Key kTransferScreen{1, kTransferColor, 0x18100000, 240, 400, 0, 3, 1000};
// Red stands in the highest byte and alpha in the lowest: the texels read back as 0x20, 0x30,
// 0x40, 0xFF.
constexpr std::uint32_t kFillValue = 0x203040FF;

// Builds a one-to-one transfer in namespace 1, the namespace of the keys used here. Tests that
// scale must set the mode flags and shrink the output size themselves. The completion id of 1 is
// what a later check compares the presentation record with.
Transfer TransferInFrame(std::uint32_t input = kTransferColor, std::uint32_t output = kTransferOutput, std::uint16_t width = 240,
                 std::uint16_t height = 400) {
    Transfer view;
    view.completion_id = 1;
    view.target_namespace = 1;
    view.input_physical_address = input;
    view.output_physical_address = output;
    view.input_width = view.output_width = width;
    view.input_height = view.output_height = height;
    return view;
}

// Takes the transfer by value, so a test can submit a view as an in-frame copy and then the same
// view as a presentation.
Transfer Presentation(Transfer view) {
    view.present = true;
    return view;
}

// Fixture for the tests below. It fixes the window's size and title because the expected screen
// columns are computed from them.
class GfxVulkanPicaTransferTest : public vulkan_backend_test::PicaScreenWindowTest<PicaTransferAccess> {
protected:
    // A 1280 x 720 swap chain: the 240 x 400 screen stands 1200 wide, 40 from the left.
    void SetUp() override {
        // The 240 x 400 target is shown turned, 400 across and 240 down. Filling 720 rows scales
        // it by 3, which gives 400 * 3 = 1200 columns; the remaining 80 are split into bars of 40,
        // so the picture covers columns 40 to 1239.
        BackendWindowTest::SetUp();
        OpenWindow(kTransferTitle, 1280, 720);
    }
    bool Submit(const Transfer& view, std::string* error = nullptr) {
        return renderer_->SubmitPicaDisplayTransfer(view, error);
    }
    // Looks in namespace 1. A missing image yields four zeros, which differ from the fill colour,
    // so the comparison fails without a null pointer being followed.
    std::array<std::uint32_t, 4> DisplayTexel(std::uint32_t address, std::int32_t x, std::int32_t y) {
        const GfxRenderingAPIVulkan::NativePicaDisplayImage* image = PicaTransferAccess::DisplayImage(*renderer_, 1, address);
        return image != nullptr ? Texel(image->slot.view, x, y) : std::array<std::uint32_t, 4>{};
    }
    std::array<std::uint32_t, 4> Texel(VkImageView view, std::int32_t x, std::int32_t y) {
        return texel::ReadSampledTexel<PicaTransferAccess>(*renderer_, view, x, y);
    }
    // The window's contents: black outside columns [x0, x1), the fill colour inside.
    void ExpectScreenshot(std::uint32_t x0, std::uint32_t x1) {
        // The check takes its expectations as one string, for example "40 1240 0x20 0x30 0x40 1".
        // The colour repeats the first three bytes of kFillValue and has to change with it; the
        // last figure tells whether the swap chain is sRGB. Equal bounds leave no column for the
        // picture.
        vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kTransferTitle,
                                                     std::to_string(x0) + " " + std::to_string(x1) +
                                                         " 0x20 0x30 0x40 " + (SrgbSwapchain() ? "1" : "0"));
    }

};

// The picture without draws: a filled target, an in-frame transfer to O and the presentation of O, under
// each environment switch (the NRI forms, the plain blit, the plain scanout).
class GfxVulkanPicaFirstPictureTest : public GfxVulkanPicaTransferTest,
                                      public ::testing::WithParamInterface<const char*> {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the switch is already in the
    // environment when the window is opened. The value "default" leaves the environment as it is.
    GfxVulkanPicaFirstPictureTest() {
        if (std::string(GetParam()) != "default") env_ = std::make_unique<ScopedEnv>(GetParam(), "0");
    }
    // Held as a member so that the setting lasts through the whole test, TearDown included.
    std::unique_ptr<ScopedEnv> env_;
};

// Follows one colour through all stages: target, display image, window. A failure at one stage
// with the earlier ones passing shows which step lost the picture.
TEST_P(GfxVulkanPicaFirstPictureTest, FilledTargetIsShownLetterboxedThroughItsDisplayImage) {
    const Key key = kTransferScreen;
    const auto& target = PicaTransferAccess::Target(*renderer_, key);
    Start();
    Fill(key, kFillValue);
    std::string error;
    ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
    // The same view again, now with the present flag. It needs the submission above: an output
    // address that has received no transfer is refused as having no GPU snapshot.
    ASSERT_TRUE(Submit(Presentation(TransferInFrame()), &error)) << error;
    FinishAndWait();

    const auto targetTexels = texel::ReadPicaTarget<PicaTransferAccess>(*renderer_, target, 17, 233);
    EXPECT_EQ(targetTexels[texel::kColorTexel], (std::array<std::uint32_t, 4>{0x20, 0x30, 0x40, 0xFF}));
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* image = PicaTransferAccess::DisplayImage(*renderer_, 1, kTransferOutput);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->initialized);
    EXPECT_EQ(image->width, target.width);
    EXPECT_EQ(image->height, target.height);
    // Compared with the texel read from the target, so this checks the copy separately from the
    // fill. The corner is read as well as an inner texel, to notice a copy that covers just part
    // of the image.
    EXPECT_EQ(DisplayTexel(kTransferOutput, 17, 233), targetTexels[texel::kColorTexel]);
    EXPECT_EQ(DisplayTexel(kTransferOutput, 0, 0), targetTexels[texel::kColorTexel]);

    // The columns 40 and 1240 hold for this extent alone, so a window of another size stops the
    // test here with a clear reason.
    ASSERT_EQ(PicaTransferAccess::SwapchainExtent(*renderer_).width, 1280u);
    ASSERT_EQ(PicaTransferAccess::SwapchainExtent(*renderer_).height, 720u);
    ExpectScreenshot(40, 1240);
}

INSTANTIATE_TEST_SUITE_P(CopyAndScanoutForms, GfxVulkanPicaFirstPictureTest,
                         ::testing::Values("default", "TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES",
                                           "TAVRO_GRAPHICS_NRI_SCANOUT"),
                         [](const auto& info) {
                             // Any value that is neither "default" nor contains "COPIES" is named
                             // PlainScanout. A further switch therefore needs its own branch,
                             // since GoogleTest does not accept two parameters with the same name.
                             return std::string(info.param) == "default" ? std::string("NriForms")
                                    : std::string(info.param).find("COPIES") != std::string::npos
                                        ? std::string("PlainBlit")
                                        : std::string("PlainScanout");
                         });

TEST_F(GfxVulkanPicaTransferTest, NriFormsAreTheDefaultAndStartUpBuildsTheScanout) {
    // The default forms are the NRI ones where the device allows them; the scanout's pipelines are built
    // at start-up for the swap chain's format, so the first presentation finds them.
    EXPECT_TRUE(PicaTransferAccess::NriDisplayCopyAvailable(*renderer_));
    EXPECT_TRUE(PicaTransferAccess::NriScanoutAvailable(*renderer_));
    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    // An ASSERT inside this lambda leaves the lambda, not the test; the checks after the call
    // still run.
    const auto present = [&] {
        Start();
        Fill(kTransferScreen, kFillValue);
        std::string error;
        ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
        ASSERT_TRUE(Submit(Presentation(TransferInFrame()), &error)) << error;
        FinishAndWait();
    };
    present();
    EXPECT_TRUE(PicaTransferAccess::NriScanoutAvailable(*renderer_));
    // A new swap chain of the same format keeps them; its images start untracked.
    PicaTransferAccess::RecreateSwapchain(*renderer_);
    // Asked before the next presentation, so the pipelines must have survived the new swap chain
    // and cannot have been rebuilt by drawing.
    EXPECT_TRUE(PicaTransferAccess::NriScanoutAvailable(*renderer_));
    // Draws into the new swap chain's images; the screenshot at the end shows this second picture.
    present();
    EXPECT_TRUE(PicaTransferAccess::NriScanoutAvailable(*renderer_));
    ExpectScreenshot(40, 1240);
}

TEST_F(GfxVulkanPicaTransferTest, TransferRulesRouteRefuseAndTolerate) {
    std::string error;
    // A texture copy goes to the copy path before any other check, even outside a frame.
    Transfer copy = TransferInFrame();
    // A non-zero byte count marks the transfer as a raw copy. The expected message belongs to the
    // copy path: as a display transfer it would have been called incomplete, as the next
    // submission shows.
    copy.texture_copy_bytes = 64;
    copy.completion_id = 0;
    EXPECT_FALSE(Submit(copy, &error));
    EXPECT_EQ(error, "raw PICA copy requires ordered offscreen work and coherent memory access");
    // The same view is accepted elsewhere in these tests; here it fails because no frame has been
    // started.
    EXPECT_FALSE(Submit(TransferInFrame(), &error));
    EXPECT_EQ(error, "native PICA display transfer is incomplete");

    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    Start();
    struct Mode {
        std::uint32_t flags;
        bool accepted;
    };
    // The value from bit 24 upward selects the scaling: 1 halves the width, 2 halves both sides, 3
    // is refused. Bits 3 and 16 are refused when set.
    for (const Mode mode : {Mode{3u << 24, false}, Mode{1u << 3, false}, Mode{1u << 16, false}, Mode{1u << 24, true},
                            Mode{2u << 24, true}}) {
        SCOPED_TRACE(mode.flags);
        // Writes to 0x1F100000 instead of the default output, so these transfers leave the image
        // at kTransferOutput alone.
        Transfer view = TransferInFrame(kTransferColor, kTransferOutput + 0x100000, 240, 400);
        view.flags = mode.flags;
        // The output size has to fit the mode: 240 x 400 becomes 120 x 400 here and 120 x 200 for
        // mode 2. Refused modes keep equal sizes, so the mode is what gets them refused.
        if ((mode.flags >> 24) == 1) view.output_width = 120;
        if ((mode.flags >> 24) == 2) {
            view.output_width = 120;
            view.output_height = 200;
        }
        // One string serves all submissions; clearing it keeps a message from an earlier round out
        // of this one.
        error.clear();
        EXPECT_EQ(Submit(view, &error), mode.accepted) << error;
        if (!mode.accepted) {
            EXPECT_EQ(error, "native PICA display transfer mode is unsupported");
        }
    }
    // An empty output side is refused inside a frame too, with the same message as a transfer
    // outside one.
    Transfer zero = TransferInFrame();
    zero.output_height = 0;
    EXPECT_FALSE(Submit(zero, &error));
    EXPECT_EQ(error, "native PICA display transfer is incomplete");
    // The input has a target, but nothing has been transferred to this output, so there is no
    // picture to present.
    EXPECT_FALSE(Submit(Presentation(TransferInFrame(kTransferColor, 0x1E000000)), &error));
    EXPECT_EQ(error, "native PICA display transfer output has no GPU snapshot");

    // Transfers without a target: the first eight print, later ones only succeed; presenting one draws nothing.
    ::testing::internal::CaptureStderr();
    // Nine is one more than the number that print. The inputs run from 0x10000000 to 0x10008000 in
    // steps of 0x1000 and all write to one output.
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(Submit(TransferInFrame(0x10000000 + i * 0x1000, 0x1D000000), &error)) << error;
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    // Counts the marker by searching again from one character past the last hit, until nothing is
    // found.
    for (std::size_t at = printed.find("CORVANE_PICA_TRANSFER_WITHOUT_TARGET"); at != std::string::npos;
         at = printed.find("CORVANE_PICA_TRANSFER_WITHOUT_TARGET", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 8u);
    EXPECT_NE(printed.find("count=1 namespace=1 input=0x10000000 output=0x1D000000 frame="), std::string::npos);
    EXPECT_EQ(printed.find("count=9"), std::string::npos);
    // 0x10008000 is the input of the ninth transfer above. The presentation succeeds, but the
    // record of the last picture stays empty.
    EXPECT_TRUE(Submit(Presentation(TransferInFrame(0x10008000, 0x1D000000)), &error)) << error;
    EXPECT_FALSE(PicaTransferAccess::LastPresented(*renderer_).has_value());
    FinishAndWait();
}

// A frame that shows a buffer the guest drew itself ends on the cleared image, not on the picture an
// earlier frame presented; the counter tells such frames apart, and a later empty frame stays cleared.
TEST_F(GfxVulkanPicaTransferTest, ABufferWithoutTargetNeverShowsAnEarlierPicture) {
    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    Start();
    Fill(kTransferScreen, kFillValue);
    std::string error;
    ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
    ASSERT_TRUE(Submit(Presentation(TransferInFrame()), &error)) << error;
    FinishAndWait();
    ExpectScreenshot(40, 1240);
    // Makes sure there is an earlier picture to show by mistake; without it the black window below
    // would prove nothing.
    ASSERT_TRUE(PicaTransferAccess::LastPresented(*renderer_).has_value());
    EXPECT_EQ(renderer_->ClearedPresentationsWithoutTarget(), 0u);

    // No target has this input address, and the output differs from kTransferOutput, so the
    // earlier picture's display image is not overwritten by it.
    const Transfer guestDrawn = TransferInFrame(0x10000000, 0x1D000000);
    // The order matters: the empty frame must come second, to show that it does not bring back the
    // picture from before the guest's buffer.
    for (const bool presents : {true, false}) {
        SCOPED_TRACE(presents ? "the guest's own buffer" : "a later frame without a presentation");
        Start();
        ::testing::internal::CaptureStderr();
        if (presents) {
            ASSERT_TRUE(Submit(guestDrawn, &error)) << error;
            ASSERT_TRUE(Submit(Presentation(guestDrawn), &error)) << error;
        }
        ::testing::internal::GetCapturedStderr();
        FinishAndWait();
        EXPECT_FALSE(PicaTransferAccess::LastPresented(*renderer_).has_value());
        // One in both rounds: the guest's buffer is counted in the first, and the empty frame adds
        // nothing in the second.
        EXPECT_EQ(renderer_->ClearedPresentationsWithoutTarget(), 1u);
        ExpectScreenshot(0, 0);  // black everywhere
    }
}

// Two keys may share a colour address and differ in width and depth address. The transfer names
// just the colour address, so the choice between them has to be fixed.
TEST_F(GfxVulkanPicaTransferTest, TwoTargetsOnOneAddressUseTheFirstInKeyOrder) {
    const Key narrow{1, kTransferColor, 0x18100000, 240, 400, 0, 3, 1000};
    const Key wide{1, kTransferColor, 0x18200000, 256, 400, 0, 3, 1000};
    const auto& first = PicaTransferAccess::Target(*renderer_, narrow);
    PicaTransferAccess::Target(*renderer_, wide);
    Start();
    std::string error;
    ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
    FinishAndWait();
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* image = PicaTransferAccess::DisplayImage(*renderer_, 1, kTransferOutput);
    ASSERT_NE(image, nullptr);
    // The width tells the two targets apart, 240 against 256; both keys have a height of 400.
    EXPECT_EQ(image->width, first.width);
    EXPECT_EQ(image->height, first.height);
}

// The display image keeps the source's size even though the transfer halves the width; the halved
// size is merely remembered beside it. Allocating by output size would throw away half the
// columns.
TEST_F(GfxVulkanPicaTransferTest, MainScreenKeepsFullResolutionOnATallSwapchain) {
    const Key top{1, kTransferColor, 0x18100000, 480, 400, 0, 3, 1000};
    const auto& target = PicaTransferAccess::Target(*renderer_, top);
    Start();
    Transfer view = TransferInFrame(kTransferColor, kTransferOutput, 480, 400);
    view.flags = 1u << 24;  // two-to-one horizontally: the scheduler halved the output width
    view.output_width = 240;
    std::string error;
    ASSERT_TRUE(Submit(view, &error)) << error;
    FinishAndWait();
    const GfxRenderingAPIVulkan::NativePicaDisplayImage* image = PicaTransferAccess::DisplayImage(*renderer_, 1, kTransferOutput);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, target.width);
    EXPECT_EQ(image->height, target.height);
    EXPECT_EQ(image->output_width, 240u);
}

TEST_F(GfxVulkanPicaTransferTest, EveryDeclaredPassHasOneOutcomeAndOverlaysLeaveTheRecord) {
    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    Start();
    Fill(kTransferScreen, kFillValue);
    std::string error;
    ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
    ASSERT_TRUE(Submit(Presentation(TransferInFrame()), &error)) << error;
    // Copied, because the overlay submitted later runs through the same display path and may
    // replace the renderer's summary.
    const Tavro::DisplayEffectExecutionSummary summary = PicaTransferAccess::Summary(*renderer_);
    EXPECT_NE(summary.declared_mask, 0u);
    EXPECT_EQ(summary.unresolved_count, 0u);
    EXPECT_EQ(summary.duplicate_record_count, 0u);
    EXPECT_EQ(summary.undeclared_record_count, 0u);
    // The masks hold one bit per pass. Their union must equal the declared set: a missing bit
    // would be a pass without an outcome, an extra one a pass nobody declared.
    EXPECT_EQ(summary.executed_mask | summary.reused_mask | summary.fused_mask | summary.skipped_mask |
                  summary.failed_mask,
              summary.declared_mask);
    EXPECT_NE(summary.executed_mask & (1u << 11), 0u);  // Scanout
    ASSERT_TRUE(PicaTransferAccess::LastPresented(*renderer_).has_value());
    EXPECT_EQ(PicaTransferAccess::LastPresented(*renderer_)->output_physical_address, kTransferOutput);

    // An overlay presentation draws over the picture and leaves the record alone.
    Transfer overlay = Presentation(TransferInFrame());
    // Mode 1 is the overlay presentation.
    overlay.presentation_mode = static_cast<Renderer3ds::PicaPresentationMode>(1);
    // Differs from the picture's id of 1, so the next check can tell whether the overlay replaced
    // the record.
    overlay.completion_id = 7;
    ASSERT_TRUE(Submit(overlay, &error)) << error;
    EXPECT_EQ(PicaTransferAccess::LastPresented(*renderer_)->completion_id, 1u);
    FinishAndWait();
    ExpectScreenshot(40, 1240);

    // A frame that presents nothing shows the last picture again.
    Start();
    FinishAndWait();
    ExpectScreenshot(40, 1240);
}

// A framebuffer clear begins no pass of its own: a frame whose scanout clears and draws the whole window
// records none for it, while a clear asked for after the picture, one before an overlay presentation and
// one before the last picture is shown again still show. Every case follows frames whose bars had another
// colour, so a clear left out would show their bars; the cases run one after another, both ways round.
TEST_F(GfxVulkanPicaTransferTest, AFramebufferClearIsRecordedOnlyWhereItShows) {
    // What a case presents: a normal picture, the same transfer as an overlay, or nothing, which
    // leaves the renderer to show the last picture.
    enum class Shown { Picture, Overlay, LastPicture };
    struct Case {
        const char* name;
        Shown shown;
        bool clearAfterPicture;
        bool pictureCleared;  // the whole window shows the clear colour
    };
    const Case cases[] = {
        {"a clear, then the picture", Shown::Picture, false, false},
        {"the picture, then a clear", Shown::Picture, true, true},
        {"a clear, then an overlay presentation", Shown::Overlay, false, false},
        {"a clear, then the last picture again", Shown::LastPicture, false, false},
    };
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    std::string error;
    // Does nothing for LastPicture, since a frame without a submission is exactly that case.
    // Otherwise it fills, transfers and presents, with the mode changed for an overlay.
    const auto present = [&](Shown shown) {
        if (shown == Shown::LastPicture) return;
        Fill(kTransferScreen, kFillValue);
        ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
        Transfer view = Presentation(TransferInFrame());
        if (shown == Shown::Overlay) view.presentation_mode = static_cast<Renderer3ds::PicaPresentationMode>(1);
        ASSERT_TRUE(Submit(view, &error)) << error;
    };
    std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Rows follow each other without padding, three bytes to a pixel. Pixel (640, 360) starts
        // at (360 * 1280 + 640) * 3 = 1384320.
        const std::size_t at = (std::size_t{y} * kWidth + x) * 3;
        return std::array<std::uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // The picture's pixel as a plain presentation shows it.
    Start();
    present(Shown::Picture);
    // The readback stands before FinishRender, while the frame is still open, and so sees this
    // frame's contents.
    ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kWidth, kHeight, rgb.data()));
    renderer_->FinishRender();
    const std::array<std::uint8_t, 3> picture = pixel(640, 360);
    // A black reference would let a lost picture pass for a correct one.
    ASSERT_NE(picture, (std::array<std::uint8_t, 3>{0, 0, 0}));

    const std::array<std::uint8_t, 3> red{0xFF, 0, 0};
    std::vector<const Case*> order;
    // Forwards and then backwards gives eight runs. Cases meet different predecessors that way,
    // and the last one runs twice in succession.
    for (const Case& c : cases) order.push_back(&c);
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) order.push_back(&*c);
    for (const Case* c : order) {
        SCOPED_TRACE(c->name);
        // Every swap-chain image ends with blue bars.
        for (int frame = 0; frame < 4; ++frame) {
            Start();
            // Blue occurs neither in the red clear below nor in the picture, so bars left over
            // from these frames are easy to recognise.
            renderer_->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            present(Shown::Picture);
            FinishAndWait();
        }
        Start();
        renderer_->SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        if (c->clearAfterPicture) present(c->shown);
        renderer_->ClearFramebuffer(true, true);
        // The clear may be noted but must not open a pass; this holds whether the picture was
        // submitted before it or is still to come.
        EXPECT_FALSE(PicaTransferAccess::FramePassOpen(*renderer_));
        if (!c->clearAfterPicture) present(c->shown);
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kWidth, kHeight, rgb.data()));
        renderer_->FinishRender();
        // Both columns lie outside the picture's range of 40 to 1239, so they show the clear
        // colour in all cases.
        for (const std::uint32_t x : {10u, 1270u}) EXPECT_EQ(pixel(x, 360), red) << "bar at column " << x;
        // The centre is red just where the clear came after the picture; in the other cases the
        // picture has been drawn over it.
        EXPECT_EQ(pixel(640, 360), c->pictureCleared ? red : picture);
    }
    // Leaves black as the clear colour again, which is what the screenshot check expects beside
    // the picture.
    renderer_->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// A frame that presents nothing shows the last picture again under the GUI, as a frame with a new
// presentation does: also when a framebuffer clear came first, whose pass the GUI must not draw in.
TEST_F(GfxVulkanPicaTransferTest, TheGuiStandsOverThePictureAFrameShowsAgain) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    // Must outlive the frames below, since they all draw with this ImGui context.
    const vulkan_backend_test::ScopedImGuiContext imgui(*renderer_, static_cast<float>(kWidth),
                                                        static_cast<float>(kHeight));
    PicaTransferAccess::Target(*renderer_, kTransferScreen);
    std::string error;
    const auto present = [&] {
        Fill(kTransferScreen, kFillValue);
        ASSERT_TRUE(Submit(TransferInFrame(), &error)) << error;
        ASSERT_TRUE(Submit(Presentation(TransferInFrame()), &error)) << error;
    };
    // A window in the middle of the picture, in ImGui's own colours.
    const auto gui = [&] {
        // The back end's frame is begun before ImGui's own, and the draw data is fetched after
        // Render, which is when ImGui completes it.
        renderer_->NewImGuiFrame();
        ImGui::NewFrame();
        // The window covers x 560 to 720 and y 300 to 420. Pixel (640, 360) is its centre, and
        // (300, 360) is in the picture well to the left of it.
        ImGui::SetNextWindowPos(ImVec2(560, 300));
        ImGui::SetNextWindowSize(ImVec2(160, 120));
        ImGui::Begin("transfer gui test");
        ImGui::End();
        ImGui::Render();
        renderer_->RenderImGuiDrawData(ImGui::GetDrawData());
    };
    std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * kWidth + x) * 3;
        return std::array<std::uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // The picture and the window over it as a frame with a new presentation shows them; the first frame
    // makes the GUI's back end.
    for (int frame = 0; frame < 2; ++frame) {
        // Both frames write to the same buffer, so the reference pixels below come from the second
        // one, drawn when the GUI's back end already exists.
        Start();
        present();
        gui();
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kWidth, kHeight, rgb.data()));
        renderer_->FinishRender();
    }
    ASSERT_TRUE(renderer_->ImGuiBackendReady());
    const std::array<std::uint8_t, 3> picture = pixel(300, 360);
    const std::array<std::uint8_t, 3> window = pixel(640, 360);
    // If the two colours were equal, the checks below could not tell the GUI from the picture.
    ASSERT_NE(window, picture);

    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "after a framebuffer clear" : "without a clear");
        Start();
        // No transfer is submitted in these frames. The picture has to be restored before the GUI
        // draws, or it would cover the window.
        if (clear) renderer_->ClearFramebuffer(true, true);
        gui();
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(kWidth, kHeight, rgb.data()));
        renderer_->FinishRender();
        EXPECT_EQ(pixel(300, 360), picture) << "the picture is not shown again";
        EXPECT_EQ(pixel(640, 360), window) << "the GUI's window is not over the picture";
    }
}

// Covers the three results of the copy path: the target's own attachment, a composed canvas, and a
// refusal that leaves the import empty.
TEST_F(GfxVulkanPicaTransferTest, CopyPathHandsOverTheAttachmentOrAComposedCanvas) {
    auto& target = PicaTransferAccess::Target(*renderer_, kTransferScreen);
    Start();
    Fill(kTransferScreen, kFillValue);
    std::string error;
    Import out;
    // A resolved scene is handed over in its own attachment.
    ASSERT_TRUE(PicaTransferAccess::ExecuteCopyGraph(*renderer_, target, true, out, &error)) << error;
    EXPECT_EQ(out.image, target.color.image);
    // Zero for the attachment and one for the canvas below: whoever uses the import has to tell
    // the two states apart.
    EXPECT_EQ(out.sourceShaderReadable, 0u);
    EXPECT_EQ(out.width, target.width);
    EXPECT_EQ(out.sceneEffectsResolved, 1u);
    // The pass is recorded as skipped; the unresolved run below finds the same bit among the
    // executed passes.
    EXPECT_NE(PicaTransferAccess::Summary(*renderer_).skipped_mask & (1u << 13), 0u);  // SceneComposition

    // Otherwise the picture is drawn into the composition canvas.
    Import canvas;
    ASSERT_TRUE(PicaTransferAccess::ExecuteCopyGraph(*renderer_, target, false, canvas, &error)) << error;
    ASSERT_NE(canvas.image, VK_NULL_HANDLE);
    EXPECT_NE(canvas.image, target.color.image);
    EXPECT_EQ(canvas.sourceShaderReadable, 1u);
    EXPECT_EQ(canvas.sceneEffectsResolved, 1u);
    EXPECT_NE(PicaTransferAccess::Summary(*renderer_).executed_mask & (1u << 13), 0u);
    // The canvas takes the target's own size, so a texel has the same coordinates in both, which
    // the comparison at (31, 377) relies on.
    EXPECT_EQ(PicaTransferAccess::CanvasSize(*renderer_), std::make_pair(target.width, target.height));
    FinishAndWait();
    const auto targetTexels = texel::ReadPicaTarget<PicaTransferAccess>(*renderer_, target, 31, 377);
    EXPECT_EQ(targetTexels[texel::kColorTexel], (std::array<std::uint32_t, 4>{0x20, 0x30, 0x40, 0xFF}));
    EXPECT_EQ(Texel(PicaTransferAccess::CanvasView(*renderer_), 31, 377), targetTexels[texel::kColorTexel]);

    // A larger target replaces the canvas.
    const Key larger{1, 0x19000000, 0x19100000, 256, 400, 0, 3, 1000};
    auto& big = PicaTransferAccess::Target(*renderer_, larger);
    Start();
    Import replaced;
    // The target has not been filled, because this step checks the canvas size and not its
    // contents.
    ASSERT_TRUE(PicaTransferAccess::ExecuteCopyGraph(*renderer_, big, false, replaced, &error)) << error;
    EXPECT_EQ(PicaTransferAccess::CanvasSize(*renderer_), std::make_pair(big.width, big.height));
    FinishAndWait();

    // Without a composition schedule there is nothing to compose.
    Start();
    Import refused;
    EXPECT_FALSE(renderer_->ComposeNativePicaSceneForCopy(big, 0, refused, &error, nullptr));
    EXPECT_EQ(error, "native scene boundary has no composable frame state");
    // A refused composition leaves the import's image null, so a caller cannot mistake it for a
    // usable source.
    EXPECT_EQ(refused.image, VK_NULL_HANDLE);
    FinishAndWait();
}

}  // namespace
}  // namespace Fast
