/*
 * Drives PICA memory fills, explicit render-target clears and picture bars through the Vulkan
 * renderer, then reads single texels back to see what reached each target. A test creates its
 * targets, opens a frame, submits work, finishes the frame and reads back; a fill is either taken
 * up by a target whose buffer it covers or stays in the pending list. The first fixture works on
 * one renderer, while the form and held-fill fixtures run the same work under different
 * environment switches and demand equal results. The test-fill case needs a process of its own, so
 * a parent test starts it as a child.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "tavro_test/test_program_child.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/nri/commands.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "pica_target_readback.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Besides serving the tests directly, this struct is the template argument of ReadPicaTarget and
// ReadSampledTexel. That is why some functions, such as Device and BeginImmediate, have no direct
// caller among the tests; keep their names and signatures in step with those helpers.
struct GfxRenderingAPIVulkanPicaFillTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    // Returns a reference, so a test assigns through it to change the renderer's own setting.
    // Starting a frame chooses the value again, so a test that wants the guides in a frame has to
    // write it after the start as well.
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    // Looking a target up also creates it when the key is new. Tests use this to decide when a
    // target begins to exist, so an extra call placed before a fill can change which path that
    // fill takes.
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static const Renderer3ds::PicaPendingMemoryFills& Pending(R& r) { return r.mPicaTargets->mPendingPicaMemoryFills; }
    static void Apply(R& r, R::NativePicaRenderTarget& target) { r.ApplyPendingNativePicaMemoryFills(target); }
    static void Begin(R& r, R::NativePicaRenderTarget& target) { r.BeginNativePicaRenderPass(target); }
    static void Bars(R& r, const Renderer3ds::PicaCanvasSurround& surround) { r.PaintNativePicaPictureBars(surround); }
    static std::uint64_t PassBegins(R& r) { return r.mPicaTargets->mNativePicaPassBegins; }
    static Tavro::NriPicaMemoryFillClearPass& FillClears(R& r) { return r.mPicaTargets->mNriPicaMemoryFillClears; }
    // Tells whether the rendering scope now open was begun through NRI. The NRI attachment clears
    // are refused in a scope that was not, so the tests check this before they expect such clears
    // to be recorded.
    static bool ScopeOwnedByNri(R& r) { return r.mPicaTargets->mPicaDynamicRendering.ActiveOwnedByNri(); }
    static std::uint32_t FrameSlot(R& r) { return r.mFrame->mFrameSlot; }
    static bool TestFillRecorded(R& r) { return r.mPicaTargets->mPicaTestMemoryFillRecorded; }
    // The display images are keyed by namespace and output address. A null view means no transfer
    // has produced an image there, which callers must test before sampling.
    static VkImageView DisplayView(R& r, std::uint64_t ns, std::uint32_t address) {
        const auto found = r.mPicaTargets->mNativePicaDisplayImages.find({ns, address});
        return found != r.mPicaTargets->mNativePicaDisplayImages.end() ? found->second.slot.view : VK_NULL_HANDLE;
    }
    // NRI clears recorded on the frame's command buffer so far: attachment clears, storage clears.
    static std::array<std::uint64_t, 2> NriClears(R& r) {
        // The counters belong to the command buffer of the current frame slot, so a count has to
        // be read while its frame is open. The count starts from zero again in the next frame.
        const nri::CommandBuffer* commands =
            Tavro::NriInteropAccess::CommandBuffer(r.mNriInterop, r.mFrame->mFrameSlot);
        // With no NRI command buffer for the slot, nothing can have been recorded through NRI, so
        // both counts are zero.
        if (commands == nullptr) return {0, 0};
        return {commands->clearAttachmentCommands, commands->clearStorageCommands};
    }
};

namespace {

using PicaFillAccess = GfxRenderingAPIVulkanPicaFillTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Texel = std::array<std::uint32_t, 4>;
using Fill = Renderer3ds::PicaMemoryFillView;
using vulkan_backend_test::ReadPicaTarget;
using vulkan_backend_test::ScopedEnv;
namespace texel = vulkan_backend_test;

// 320 x 240 RGBA8 colour, D24S8 depth, four bytes a pixel each.
constexpr Key kFillTarget{1, 0x18000000, 0x18100000, 320, 240, 0, 3, 1000};
// 320 * 240 * 4 is 307200 bytes, or 0x4B000. Colour and depth use four bytes a pixel, so one size
// serves both buffers.
constexpr std::uint32_t kBufferBytes = 320 * 240 * 4;
// Range ends are exclusive: the colour buffer runs from 0x18000000 up to, not including,
// 0x1804B000. The depth buffer starts at 0x18100000, so a fill from the colour start to kDepthEnd
// covers both buffers and the gap between them.
constexpr std::uint32_t kColorEnd = 0x18000000 + kBufferBytes;
constexpr std::uint32_t kDepthEnd = 0x18100000 + kBufferBytes;
// Control words of a fill. Bit 0 must be set, or the fill is refused as 0x0200 is further down;
// bits 8 and 9 give the width of the repeated value: 0 for 16 bits, 1 for 24 and 2 for 32.
constexpr std::uint16_t k16 = 0x0001;
constexpr std::uint16_t k24 = 0x0101;
constexpr std::uint16_t k32 = 0x0201;

// The depth texel holds the bits of a float from 0 to 1. Scaling by 16777215, which is 2^24 - 1,
// and rounding gives back the 24-bit integer that was filled; plain truncation could land one
// below it. A depth of 1.0 gives 0xFFFFFF.
std::uint32_t Depth24(const texel::PicaTargetTexels& texels) {
    return static_cast<std::uint32_t>(std::lround(std::bit_cast<float>(texels[texel::kDepthTexel][0]) * 16777215.0));
}

class GfxVulkanPicaFillTest : public vulkan_backend_test::BackendRendererTest {
protected:
    // The base set-up has to run first, because the next line already dereferences the renderer.
    // Starting with no requirements gives targets without guides unless a test asks for them.
    void SetUp() override {
        BackendRendererTest::SetUp();
        PicaFillAccess::Requirements(*renderer_) = 0;
    }
    // The counters are examined after the shutdown, so messages raised while the renderer is torn
    // down fail the test too.
    void AfterShutdown(const GfxRenderingAPIVulkan& renderer) override { ExpectNoKitErrors(renderer); }
    // What the NRI layer refused is reported to the telemetry, not to the Vulkan validation layer.
    static void ExpectNoKitErrors(const GfxRenderingAPIVulkan& renderer) {
        const auto counters = renderer.ValidationTelemetry().Snapshot();
        EXPECT_EQ(counters.nri_validation_error_count, 0u);
        EXPECT_EQ(counters.nri_validation_warning_count, 0u);
    }
    // The frame settings step chooses the frame's requirements; these tests ask for the guides.
    void StartWithGuides() {
        // The start comes first because it overwrites the requirements; writing 0x3f before it
        // would be lost. Targets that need guides from their creation are preceded by a write of
        // their own in the tests.
        Start();
        PicaFillAccess::Requirements(*renderer_) = 0x3f;
    }
    // Passing no error string is allowed, and many tests do so on purpose.
    bool Submit(const Fill& fill, std::string* error = nullptr) { return renderer_->SubmitPicaMemoryFill(fill, error); }
    // The device may offer a depth format without stencil, so stencil expectations are made only
    // when this holds.
    bool HasStencil() { return texel::PicaDepthFormatHasStencil(PicaFillAccess::DepthFormat(*renderer_)); }
    // Fetches the target anew by its key on each read, at pixel (0, 0) unless told otherwise. Use
    // it after Finish, when the frame's work has been submitted.
    texel::PicaTargetTexels Read(const Key& key, std::int32_t x = 0, std::int32_t y = 0) {
        return ReadPicaTarget<PicaFillAccess>(*renderer_, PicaFillAccess::Target(*renderer_, key), x, y);
    }

    // A member rather than a line in SetUp, so the variable is already set when the base class
    // builds the renderer.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// The shared validation check fails on an error or warning of the NRI layer as on a Vulkan one.
TEST_F(GfxVulkanPicaFillTest, TheValidationCheckCountsTheNriLayersMessages) {
    // The renderer's own counters, written as the NRI layer's report callback writes them.
    auto& telemetry = const_cast<Tavro::RendererValidationTelemetry&>(renderer_->ValidationTelemetry());
    // Reset clears the switched-on flags as well; the renderer's flags come back after each one.
    const Tavro::RendererValidationSnapshot flags = telemetry.Snapshot();
    // Each recorded message has to be wiped before the test ends, since the fixture's own check
    // after shutdown would otherwise count it as a real one.
    const auto reset = [&] {
        telemetry.Reset();
        telemetry.SetEnabled(Tavro::RendererValidationSource::Vulkan, flags.vulkan_validation_enabled);
        telemetry.SetEnabled(Tavro::RendererValidationSource::Nri, flags.nri_validation_enabled);
    };
    // Errors and warnings are tried one at a time with a reset between them, so that each is shown
    // to fail the check by itself.
    for (const Tavro::RendererValidationSeverity severity :
         {Tavro::RendererValidationSeverity::Error, Tavro::RendererValidationSeverity::Warning}) {
        telemetry.Record(Tavro::RendererValidationSource::Nri, severity);
        // Expects exactly one non-fatal failure whose text contains the given words. The words pin
        // the failure to the NRI counters; a failure about the Vulkan ones would not satisfy it.
        EXPECT_NONFATAL_FAILURE(ExpectNoValidationMessages(*renderer_), "counters.nri");
        reset();
    }
    // An informational message must pass the same check without a failure.
    telemetry.Record(Tavro::RendererValidationSource::Nri, Tavro::RendererValidationSeverity::Info);
    ExpectNoValidationMessages(*renderer_);
    reset();
}

// A 16-bit value is repeated to fill the 32-bit pixel: 0x1234 becomes the word 0x12341234. Red is
// the top byte of that word, so the colour reads 0x12, 0x34, 0x12, 0x34, and the shadow storage
// holds the whole word.
TEST_F(GfxVulkanPicaFillTest, SixteenBitFillOfColourClearsTheTargetAndItsShadowStorage) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    std::string error;
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}, &error)) << error;
    // An empty pending list shows that the fill found its target and was not put aside for a later
    // one.
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    EXPECT_NE(PicaFillAccess::Target(*renderer_, kFillTarget).content_generation, 0u);
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x12, 0x34, 0x12, 0x34}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0x12341234u);
    // The depth buffer was not covered.
    EXPECT_EQ(texels[texel::kDepthTexel][0], std::bit_cast<std::uint32_t>(1.0f));
}

// The shadow storage is cleared only when it may hold something else than the fill's word: the same fill
// again, in the frame or the next, records no storage clear; another word does, and so does the fill's
// word after an explicit clear left the storage at all ones.
TEST_F(GfxVulkanPicaFillTest, AFillToTheWordTheShadowStorageHoldsRecordsNoStorageClear) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    // Index 1 is the storage count. Being a lambda, it reads the counter afresh at each call, of
    // whichever frame is open.
    const auto storageClears = [&] { return PicaFillAccess::NriClears(*renderer_)[1]; };
    Start();
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}));
    ASSERT_EQ(storageClears(), 1u) << "the storage clears are the NRI kit's";
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}));
    EXPECT_EQ(storageClears(), 1u);
    Finish();
    EXPECT_EQ(Read(kFillTarget)[texel::kShadowTexel][0], 0x12341234u);

    Start();
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}));
    // The word from the previous frame is still remembered, and the count of the new frame begins
    // at zero, so the same fill leaves it there.
    EXPECT_EQ(storageClears(), 0u);
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x5678, k16}));
    EXPECT_EQ(storageClears(), 1u);
    ASSERT_TRUE(renderer_->ClearPicaRenderTarget(1, 0x18000000, nullptr));
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x5678, k16}));
    // The count rises by one over the explicit clear and the fill together. Without the clear
    // between them the second fill of 0x5678 would have matched the remembered word and recorded
    // nothing, leaving stale ones in the storage if the clear did not reset that memory.
    EXPECT_EQ(storageClears(), 2u);
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x56, 0x78, 0x56, 0x78}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0x56785678u);
}

// With the frame render pass open (a framebuffer clear and what first draws in it), the shadow clear is
// recorded outside it.
TEST_F(GfxVulkanPicaFillTest, FillAfterTheFramesRenderPassOpenedClearsOutsideIt) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    // These two calls open the frame render pass before the fill arrives. A storage clear is not
    // allowed inside a render pass in Vulkan, so the renderer has to leave the pass first; the
    // validation check after shutdown would report it if it did not.
    renderer_->ClearFramebuffer(true, true);
    renderer_->BeginRenderPassIfNeeded();
    std::string error;
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}, &error)) << error;
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x12, 0x34, 0x12, 0x34}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0x12341234u);
}

// A fill leaves the target's native pass open; the frame render pass a later framebuffer clear begins
// may not start inside it.
TEST_F(GfxVulkanPicaFillTest, FramebufferClearAfterAFillBeginsTheFrameRenderPassOutsideTheNativePass) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    std::string error;
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1234, k16}, &error)) << error;
    renderer_->ClearFramebuffer(true, true);
    renderer_->BeginRenderPassIfNeeded();
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x12, 0x34, 0x12, 0x34}));
}

// The same for an explicit clear: its shadow storage clear may not land inside the frame render pass.
TEST_F(GfxVulkanPicaFillTest, ExplicitClearAfterTheFramesRenderPassOpenedClearsOutsideIt) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    std::string error;
    // The first frame fills colour, shadow and depth with a value other than the cleared state, so
    // that the zeros and ones read at the end can only come from the explicit clear in the second
    // frame.
    ASSERT_TRUE(Submit({1, 0x18000000, kDepthEnd, 0x55555555, k32}, &error)) << error;
    Finish();
    Start();
    renderer_->ClearFramebuffer(true, true);
    renderer_->BeginRenderPassIfNeeded();
    ASSERT_TRUE(renderer_->ClearPicaRenderTarget(1, 0x18000000, &error)) << error;
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0xFFFFFFFFu);
}

// The 24-bit value repeats every three bytes, so 0xABCDEF lays down EF CD AB EF and the first word
// is 0xEFABCDEF. Its low 24 bits are the depth, 0xABCDEF, and its top byte is the stencil, 0xEF.
TEST_F(GfxVulkanPicaFillTest, TwentyFourBitFillOfD24S8ClearsDepthAndStencilOnly) {
    const std::uint64_t before = PicaFillAccess::Target(*renderer_, kFillTarget).content_generation;
    Start();
    ASSERT_TRUE(Submit({1, 0x18100000, kDepthEnd, 0x00ABCDEF, k24}));
    // The content generation follows the colour buffer; a fill of depth alone must leave it
    // unchanged.
    EXPECT_EQ(PicaFillAccess::Target(*renderer_, kFillTarget).content_generation, before);
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(Depth24(texels), 0xABCDEFu);
    if (HasStencil()) {
        EXPECT_EQ(texels[texel::kStencilTexel][0], 0xEFu);
    }
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0xFFFFFFFFu);
}

// The word 0x80402010 is read twice, in two ways: as colour it is 0x80, 0x40, 0x20, 0x10, and as
// D24S8 it is depth 0x402010 with stencil 0x80.
TEST_F(GfxVulkanPicaFillTest, OneRangeOverColourAndDepthClearsBothInOnePass) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    // Taken after the start, so that passes begun by creating the target or starting the frame do
    // not count towards the one expected.
    const std::uint64_t begins = PicaFillAccess::PassBegins(*renderer_);
    ASSERT_TRUE(Submit({1, 0x18000000, kDepthEnd, 0x80402010, k32}));
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    Finish();
    // Held to the frame's end, which clears it in one pass.
    EXPECT_EQ(PicaFillAccess::PassBegins(*renderer_), begins + 1);
    // The last pixel of the target, which shows that the clear reaches the far corner and not just
    // the origin.
    const auto texels = Read(kFillTarget, 319, 239);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x80, 0x40, 0x20, 0x10}));
    EXPECT_EQ(Depth24(texels), 0x402010u);
    if (HasStencil()) {
        EXPECT_EQ(texels[texel::kStencilTexel][0], 0x80u);
    }
}

TEST_F(GfxVulkanPicaFillTest, FillsThatDoNotCoverStayPendingUntilATargetTheyCoverAppears) {
    Start();
    // Before any target exists: the same range twice leaves one fill, holding the second value.
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x1111, k16}));
    // The earlier fill is replaced because both start and end agree; the width may differ, as 16
    // and 32 bits do here.
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x00FF00FF, k32}));
    // Part of the colour buffer only, and a whole buffer of another namespace.
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd - 4, 0xDEAD, k16}));
    // Three entries are left: the replaced fill, the partial one and the one of namespace 2. The
    // partial fill shares its start with the first but ends four bytes earlier, so it counts as a
    // different range and does not replace it.
    ASSERT_TRUE(Submit({2, 0x18100000, kDepthEnd, 0, k32}));
    ASSERT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 3u);
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_)[0].value, 0x00FF00FFu);

    auto& target = PicaFillAccess::Target(*renderer_, kFillTarget);
    // Applying the pending fills takes out those that cover the target and keeps the rest in
    // order, so the partial fill moves from index 1 to 0 and that of namespace 2 from 2 to 1.
    PicaFillAccess::Apply(*renderer_, target);
    ASSERT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 2u);
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_)[0].value, 0xDEADu);
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_)[1].target_namespace, 2u);
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0x00, 0xFF, 0x00, 0xFF}));
    // The depth address matches the fill of namespace 2, but the namespace differs, so the depth
    // stays at its initial 1.0.
    EXPECT_EQ(texels[texel::kDepthTexel][0], std::bit_cast<std::uint32_t>(1.0f));
}

TEST_F(GfxVulkanPicaFillTest, IncompleteFillsAndClearsAreRefusedAndRecordNothing) {
    PicaFillAccess::Target(*renderer_, kFillTarget);
    // Checks the message along with the result: a refused fill must give the exact text, and an
    // accepted one must leave the string empty.
    const auto refused = [&](const Fill& fill) {
        std::string error;
        const bool accepted = Submit(fill, &error);
        EXPECT_EQ(error, accepted ? "" : "native PICA memory fill is incomplete");
        return !accepted;
    };
    EXPECT_TRUE(refused({1, 0x18000000, kColorEnd, 0, k16}));  // outside a frame
    std::string clearError;
    EXPECT_FALSE(renderer_->ClearPicaRenderTarget(1, 0x18000000, &clearError));
    EXPECT_EQ(clearError, "native PICA render-target clear is incomplete");
    Start();
    // In turn: a start address of zero, an empty range, an end below its start, and a control word
    // with bit 0 clear. A frame is open here, so each is refused for its own fault and not for the
    // lack of a frame.
    EXPECT_TRUE(refused({1, 0, kColorEnd, 0, k16}));
    EXPECT_TRUE(refused({1, 0x18000000, 0x18000000, 0, k16}));
    EXPECT_TRUE(refused({1, 0x18000000, 0x17FFFFFF, 0, k16}));
    EXPECT_TRUE(refused({1, 0x18000000, kColorEnd, 0, 0x0200}));
    clearError.clear();
    EXPECT_FALSE(renderer_->ClearPicaRenderTarget(1, 0, &clearError));
    EXPECT_EQ(clearError, "native PICA render-target clear is incomplete");
    // A refusal with no error string given must not write through the null pointer.
    EXPECT_FALSE(renderer_->ClearPicaRenderTarget(1, 0, nullptr));
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    Finish();
}

TEST_F(GfxVulkanPicaFillTest, ExplicitClearResetsColourGuidesDepthAndShadowOfMatchingTargets) {
    // Set before the targets are created, so that they are made with their guide images;
    // StartWithGuides sets it again once the frame has begun.
    PicaFillAccess::Requirements(*renderer_) = 0x3f;
    // The second target differs in its colour address and keeps the depth address of the first.
    // The checks on it at the end therefore look at colour and shadow storage, not at depth.
    Key other = kFillTarget;
    other.color_physical_address = 0x18200000;
    PicaFillAccess::Target(*renderer_, kFillTarget);
    PicaFillAccess::Target(*renderer_, other);
    StartWithGuides();
    ASSERT_TRUE(Submit({1, 0x18000000, kDepthEnd, 0x55555555, k32}));
    ASSERT_TRUE(Submit({1, 0x18200000, 0x18200000 + kBufferBytes, 0x55555555, k32}));
    // Read after the fills, which raise the generation themselves, so that the increase checked
    // below is due to the explicit clear.
    const std::uint64_t before = PicaFillAccess::Target(*renderer_, kFillTarget).content_generation;
    std::string error;
    ASSERT_TRUE(renderer_->ClearPicaRenderTarget(1, 0x18000000, &error)) << error;
    EXPECT_GT(PicaFillAccess::Target(*renderer_, kFillTarget).content_generation, before);
    // Nothing matches: still a success.
    EXPECT_TRUE(renderer_->ClearPicaRenderTarget(3, 0x18000000, &error));
    Finish();

    const auto cleared = Read(kFillTarget);
    EXPECT_EQ(cleared[texel::kColorTexel], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(cleared[texel::kNormalTexel], (Texel{128, 128, 255, 0}));
    EXPECT_EQ(cleared[texel::kMaterialTexel], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(cleared[texel::kMotionTexel], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(cleared[texel::kShadowTexel][0], 0xFFFFFFFFu);
    EXPECT_EQ(cleared[texel::kDepthTexel][0], std::bit_cast<std::uint32_t>(1.0f));
    if (HasStencil()) {
        EXPECT_EQ(cleared[texel::kStencilTexel][0], 0u);
    }
    // The clear selects targets by namespace and colour address, so this one still holds the 0x55
    // bytes of its fill.
    const auto untouched = Read(other);
    EXPECT_EQ(untouched[texel::kColorTexel], (Texel{0x55, 0x55, 0x55, 0x55}));
    EXPECT_EQ(untouched[texel::kShadowTexel][0], 0x55555555u);
}

// A colour fill carries no values for the guides, so they go back to their defaults and old ones
// cannot outlive the picture they described. 0x3F800000 in the outline texel is the bit pattern of
// the float 1.0.
TEST_F(GfxVulkanPicaFillTest, FillOfGuideTargetResetsItsGuides) {
    PicaFillAccess::Requirements(*renderer_) = 0x3f;
    PicaFillAccess::Target(*renderer_, kFillTarget);
    StartWithGuides();
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0xFF0000FF, k32}));
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texels[texel::kNormalTexel], (Texel{128, 128, 255, 0}));
    EXPECT_EQ(texels[texel::kAmbientTexel], (Texel{255, 255, 255, 0}));
    EXPECT_EQ(texels[texel::kFogTexel], (Texel{0, 0, 0, 255}));
    EXPECT_EQ(texels[texel::kOutlineTexel], (Texel{0, 0, 0, 0x3F800000u}));
}

// Both targets are covered by the fill, but it is used up by the first in key order and does not
// wait for the second. With equal colour addresses the depth address decides: 0x18100000 comes
// before 0x18300000.
TEST_F(GfxVulkanPicaFillTest, TwoTargetsSharingAColourAddressOnlyTheFirstIsCleared) {
    Key second = kFillTarget;
    second.depth_physical_address = 0x18300000;  // sorts after the first
    PicaFillAccess::Target(*renderer_, kFillTarget);
    PicaFillAccess::Target(*renderer_, second);
    Start();
    ASSERT_TRUE(Submit({1, 0x18000000, kColorEnd, 0x7F7F7F7F, k32}));
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    Finish();
    EXPECT_EQ(Read(kFillTarget)[texel::kColorTexel], (Texel{0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(Read(second)[texel::kColorTexel], (Texel{0, 0, 0, 0}));
}

TEST_F(GfxVulkanPicaFillTest, PictureBarsPaintOpaqueBlackAroundThePicture) {
    auto& target = PicaFillAccess::Target(*renderer_, kFillTarget);
    ASSERT_EQ(target.width, 320u);
    Start();
    // The bars are painted into the pass that is open, so the target's pass has to be begun before
    // them.
    PicaFillAccess::Begin(*renderer_, target);
    Renderer3ds::PicaCanvasSurround surround;
    // Each rectangle is x, y, width, height. Top and bottom bars are 30 rows high and the side
    // bars 40 columns wide and 180 rows high, which leaves a picture from (40, 30) to (279, 209).
    surround.rects = {{{0, 0, 320, 30}, {0, 210, 320, 30}, {0, 30, 40, 180}, {280, 30, 40, 180}}};
    surround.count = 4;
    PicaFillAccess::Bars(*renderer_, surround);
    // Rectangles past the target are cut to it rather than recorded as they are.
    Renderer3ds::PicaCanvasSurround outside;
    // Cut to the 320 by 240 target, the first covers columns 300 to 319 and the second columns and
    // rows 0 to 4. Handed on as they are, the width of 65536 and the negative origin would be
    // refused by the NRI clear, as the next test shows.
    outside.rects = {{{300, 0, 65536, 10}, {-5, -5, 10, 10}}};
    outside.count = 2;
    PicaFillAccess::Bars(*renderer_, outside);
    Finish();
    const Texel black{0, 0, 0, 255};
    EXPECT_EQ(Read(kFillTarget, 160, 5)[texel::kColorTexel], black);
    EXPECT_EQ(Read(kFillTarget, 160, 235)[texel::kColorTexel], black);
    EXPECT_EQ(Read(kFillTarget, 20, 120)[texel::kColorTexel], black);
    EXPECT_EQ(Read(kFillTarget, 300, 120)[texel::kColorTexel], black);
    EXPECT_EQ(Read(kFillTarget, 160, 120)[texel::kColorTexel], (Texel{0, 0, 0, 0}));
    // The first pixel of the picture itself. Bars one column or row too large would have turned it
    // black.
    EXPECT_EQ(Read(kFillTarget, 40, 30)[texel::kColorTexel], (Texel{0, 0, 0, 0}));
}

TEST_F(GfxVulkanPicaFillTest, KitClearsRefuseWhatTheOpenScopeCannotTake) {
    auto& target = PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    Tavro::NriPicaMemoryFillClearPass& clears = PicaFillAccess::FillClears(*renderer_);
    // The cases below expect refusals, which an unavailable clear pass could give for the wrong
    // reason.
    ASSERT_TRUE(clears.Available()) << clears.UnavailableReason();
    PicaFillAccess::Begin(*renderer_, target);
    ASSERT_TRUE(PicaFillAccess::ScopeOwnedByNri(*renderer_));
    // Builds a description that is valid apart from the count and the first rectangle, so that a
    // refusal is due to what the caller changed. The slot is read at each call and so stays right
    // in the second frame.
    const auto desc = [&](std::uint32_t count, Renderer3ds::PicaCanvasRect first) {
        Tavro::NriPicaColorRectsClearDesc d;
        d.frame_slot = PicaFillAccess::FrameSlot(*renderer_);
        d.color = {0.0f, 0.0f, 0.0f, 1.0f};
        d.rects = {{first, {0, 0, 8, 8}, {8, 0, 8, 8}, {16, 0, 8, 8}}};
        // The array has room for four rectangles, which makes 5 a count past its end and 0 a clear
        // of nothing.
        d.rect_count = count;
        d.scope_owned_by_nri = true;
        return d;
    };
    struct Case {
        const char* what;
        Tavro::NriPicaColorRectsClearDesc desc;
    };
    Tavro::NriPicaColorRectsClearDesc notOwned = desc(1, {0, 0, 4, 4});
    notOwned.scope_owned_by_nri = false;
    // 32768 is one past the largest signed 16-bit value and 65536 one past the largest unsigned
    // one. The rectangle at x 300 with width 40 is small but ends at 340, beyond the 320 columns
    // of the open target.
    const Case refusals[] = {
        {"count 0", desc(0, {0, 0, 4, 4})},
        {"count 5", desc(5, {0, 0, 4, 4})},
        {"zero width", desc(1, {0, 0, 0, 4})},
        {"zero height", desc(1, {0, 0, 4, 0})},
        {"x 32768", desc(1, {32768, 0, 4, 4})},
        {"negative y", desc(1, {0, -1, 4, 4})},
        {"width 65536", desc(1, {0, 0, 65536, 4})},
        {"past the open target", desc(1, {300, 0, 40, 4})},
        {"scope not owned by the kit", notOwned},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(clears.ClearColorRects(c.desc));
    }
    // Refusing must happen before anything is recorded: after all these cases the count of
    // attachment clears is still zero.
    EXPECT_EQ(PicaFillAccess::NriClears(*renderer_)[0], 0u);
    // Four rectangles go into a single clear command, so the count becomes 1 and not 4.
    EXPECT_TRUE(clears.ClearColorRects(desc(4, {0, 0, 4, 4})));
    EXPECT_EQ(PicaFillAccess::NriClears(*renderer_)[0], 1u);

    Tavro::NriPicaAttachmentClearDesc whole;
    whole.frame_slot = PicaFillAccess::FrameSlot(*renderer_);
    whole.width = 320;
    whole.height = 240;
    whole.clear_color = true;
    whole.scope_owned_by_nri = true;
    struct AttachmentCase {
        const char* what;
        // A function that changes one field of a valid description. Each case works on a fresh
        // copy, so the changes do not add up.
        void (*spoil)(Tavro::NriPicaAttachmentClearDesc&);
    };
    const AttachmentCase attachmentRefusals[] = {
        {"zero width", [](Tavro::NriPicaAttachmentClearDesc& d) { d.width = 0; }},
        {"zero height", [](Tavro::NriPicaAttachmentClearDesc& d) { d.height = 0; }},
        {"neither colour nor depth", [](Tavro::NriPicaAttachmentClearDesc& d) { d.clear_color = false; }},
        {"scope not owned by the kit", [](Tavro::NriPicaAttachmentClearDesc& d) { d.scope_owned_by_nri = false; }},
        {"larger than the open target", [](Tavro::NriPicaAttachmentClearDesc& d) { d.width = 640; }},
    };
    for (const AttachmentCase& c : attachmentRefusals) {
        SCOPED_TRACE(c.what);
        Tavro::NriPicaAttachmentClearDesc spoilt = whole;
        c.spoil(spoilt);
        EXPECT_FALSE(clears.ClearAttachments(spoilt));
    }
    // Still the one clear of the rectangles accepted above.
    EXPECT_EQ(PicaFillAccess::NriClears(*renderer_)[0], 1u);
    // Outside any scope nothing is recorded either.
    Finish();
    Start();
    // The next frame may use another slot, so the stored description has to be updated. It still
    // claims a scope owned by NRI although no pass was begun, and the clear must go by the scope
    // that is really open.
    whole.frame_slot = PicaFillAccess::FrameSlot(*renderer_);
    EXPECT_FALSE(clears.ClearAttachments(whole));
    EXPECT_FALSE(clears.ClearColorRects(desc(1, {0, 0, 4, 4})));
    EXPECT_EQ(PicaFillAccess::NriClears(*renderer_)[0], 0u);
    Finish();
    // Pixel (20, 4) lies in the last rectangle, at x 16 with width 8, which shows that all four
    // were handed on and not just the first.
    EXPECT_EQ(Read(kFillTarget, 20, 4)[texel::kColorTexel], (Texel{0, 0, 0, 255}));
}

// One frame of fills and bars, read back at a few places.
struct ClearForm {
    const char* name;
    const char* nriClears;  // TAVRO_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS
    const char* nriScope;   // TAVRO_GRAPHICS_NRI_PICA_SCOPE
    const char* heldFills;  // TAVRO_GRAPHICS_PICA_HELD_FILL_CLEARS
    // Attachment clears recorded through NRI by the time the bars are painted. With fills cleared
    // at once in an NRI scope it is 4, three fills and the bars; with held fills it is 1, the bars
    // alone, and in a Vulkan scope it is 0.
    std::uint64_t kitAttachmentClears;
    // Independent of the scope: shadow storage is cleared outside it, so NRI can do that even
    // where the attachment clears are plain Vulkan commands.
    bool shadowByNri;
};

class GfxVulkanPicaFillFormTest : public vulkan_backend_test::BackendWindowTest {
protected:
    std::vector<texel::PicaTargetTexels> Run(const ClearForm& form) {
        // The variables are set before the renderer is built and, as locals declared earlier,
        // outlive it. Each form needs a renderer of its own.
        ScopedEnv clears("TAVRO_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS", form.nriClears);
        ScopedEnv scope("TAVRO_GRAPHICS_NRI_PICA_SCOPE", form.nriScope);
        ScopedEnv held("TAVRO_GRAPHICS_PICA_HELD_FILL_CLEARS", form.heldFills);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        PicaFillAccess::Requirements(renderer) = 0x3f;
        Key plain = kFillTarget;
        plain.color_physical_address = 0x18200000;
        PicaFillAccess::Target(renderer, kFillTarget);
        PicaFillAccess::Target(renderer, plain);
        renderer.StartFrame();
        EXPECT_TRUE(renderer.HasActiveFrame());
        PicaFillAccess::Requirements(renderer) = 0x3f;
        // Colour and depth of the guide target, then its colour again with another word; colour of the
        // other target with a 24-bit word.
        EXPECT_TRUE(renderer.SubmitPicaMemoryFill({1, 0x18000000, kDepthEnd, 0x80402010, k32}, nullptr));
        // The value 0xC0FFEE repeats every three bytes as EE FF C0 EE, so the first word is
        // 0xEEC0FFEE. It replaces the colour of the fill before it and leaves that fill's depth
        // alone.
        EXPECT_TRUE(renderer.SubmitPicaMemoryFill({1, 0x18000000, kColorEnd, 0x00C0FFEE, k24}, nullptr));
        EXPECT_TRUE(
            renderer.SubmitPicaMemoryFill({1, 0x18200000, 0x18200000 + kBufferBytes, 0x00123456, k24}, nullptr));
        auto& target = PicaFillAccess::Target(renderer, kFillTarget);
        PicaFillAccess::Begin(renderer, target);
        // Guards the expectations below: if the scope were not the kind the form asks for, the
        // counts would be compared against the wrong path.
        EXPECT_EQ(PicaFillAccess::ScopeOwnedByNri(renderer), form.nriScope == nullptr);
        Renderer3ds::PicaCanvasSurround surround;
        surround.rects = {{{0, 0, 320, 30}, {0, 210, 320, 30}, {0, 30, 40, 180}, {280, 30, 40, 180}}};
        surround.count = 4;
        PicaFillAccess::Bars(renderer, surround);
        // Three fills and the bars (held fills clear as the pass begins); every fill covers a colour buffer,
        // so it clears that shadow storage too.
        const std::array<std::uint64_t, 2> nri = PicaFillAccess::NriClears(renderer);
        EXPECT_EQ(nri[0], form.kitAttachmentClears);
        // The three fills carry the words 0x80402010, 0xEEC0FFEE and 0x56123456. None matches what
        // its shadow storage held before, so no storage clear is skipped.
        EXPECT_EQ(nri[1], form.shadowByNri ? 3u : 0u);
        renderer.EndFrame();
        renderer.FinishRender();

        std::vector<texel::PicaTargetTexels> texels;
        // Two entries are added for each point, the guide target first. Point n therefore lands at
        // index 2n for the guide target and 2n + 1 for the other, which the indices in the test
        // below rely on.
        for (const auto& [x, y] : {std::pair{0, 0}, {160, 5}, {160, 120}, {319, 239}, {300, 120}}) {
            texels.push_back(ReadPicaTarget<PicaFillAccess>(renderer, PicaFillAccess::Target(renderer, kFillTarget), x, y));
            texels.push_back(ReadPicaTarget<PicaFillAccess>(renderer, PicaFillAccess::Target(renderer, plain), x, y));
        }
        // Shut down before the checks, so that messages from the teardown are counted as well.
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
        const auto counters = renderer.ValidationTelemetry().Snapshot();
        EXPECT_EQ(counters.nri_validation_error_count, 0u);
        return texels;
    }
};

TEST_F(GfxVulkanPicaFillFormTest, KitAndVulkanClearsGiveTheSamePixels) {
    // The first form is the reference that the others are compared with, so it has to stay at
    // index 0.
    const ClearForm forms[] = {
        {"Vulkan commands", "0", nullptr, "0", 0, false},
        {"kit clears in a kit scope", nullptr, nullptr, "0", 4, true},
        {"kit shadow clears, Vulkan attachment clears outside a kit scope", nullptr, "0", "0", 0, true},
        {"held fills in a kit scope", nullptr, nullptr, nullptr, 1, true},
        {"held fills in a Vulkan scope", nullptr, "0", nullptr, 0, true},
        {"held fills, Vulkan commands", "0", nullptr, nullptr, 0, false},
    };
    std::vector<std::vector<texel::PicaTargetTexels>> results;
    for (const ClearForm& form : forms) {
        SCOPED_TRACE(form.name);
        results.push_back(Run(form));
    }
    const std::vector<texel::PicaTargetTexels>& vulkan = results[0];
    // Five points on two targets. This is fatal on a mismatch because the lines below index into
    // the result.
    ASSERT_EQ(vulkan.size(), 10u);
    // The guide target at (160, 120): the second fill's colour, the first's depth, the guides reset.
    const texel::PicaTargetTexels& inside = vulkan[4];
    EXPECT_EQ(inside[texel::kColorTexel], (Texel{0xEE, 0xC0, 0xFF, 0xEE}));
    EXPECT_EQ(inside[texel::kShadowTexel][0], 0xEEC0FFEEu);
    EXPECT_EQ(inside[texel::kNormalTexel], (Texel{128, 128, 255, 0}));
    EXPECT_EQ(Depth24(inside), 0x402010u);
    // Index 2 is the guide target at (160, 5), inside the top bar.
    EXPECT_EQ(vulkan[2][texel::kColorTexel], (Texel{0, 0, 0, 255})) << "a bar";
    // Index 5 is the other target at (160, 120). Its value 0x123456 repeats as 56 34 12 56, which
    // gives the word 0x56123456.
    EXPECT_EQ(vulkan[5][texel::kColorTexel], (Texel{0x56, 0x12, 0x34, 0x56}));
    for (std::size_t i = 1; i < results.size(); ++i) {
        SCOPED_TRACE(forms[i].name);
        EXPECT_EQ(results[i], vulkan);
    }
}

// Fills held for their target's next pass against fills cleared at once (the switch at 0), case by case
// on the same two targets: every pixel, guide, depth, stencil, transfer output and capture is the same.
class GfxVulkanPicaHeldFillTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // Unlike the second target of the form test, this one has a depth address of its own, so no
    // fill of one target touches a buffer of the other.
    static constexpr Key kOther{1, 0x18200000, 0x18300000, 320, 240, 0, 3, 1000};
    static constexpr std::uint32_t kOtherEnd = 0x18200000 + kBufferBytes;
    static constexpr std::uint32_t kOutput = 0x1F000000;

    // What a case may do in its frame. It holds a reference, so the cases act on the one renderer
    // that RunCases built.
    struct Run {
        GfxRenderingAPIVulkan& renderer;
        bool Fill(const Fill& fill) { return renderer.SubmitPicaMemoryFill(fill, nullptr); }
        void Begin(const Key& key) { PicaFillAccess::Begin(renderer, PicaFillAccess::Target(renderer, key)); }
        // Opaque black across the top of the open target: what a draw in its pass writes.
        void Draw() {
            // A band over rows 0 to 7. It is small enough that pixel (0, 0) shows the draw while
            // (160, 120) and (319, 239) still show the fill beneath it.
            Renderer3ds::PicaCanvasSurround band;
            band.rects[0] = {0, 0, 320, 8};
            band.count = 1;
            PicaFillAccess::Bars(renderer, band);
        }
        // Copies the first target's colour at its full size to the output address. The copy must
        // see fills that are still held, so the renderer has to carry them out before reading the
        // target.
        bool Transfer() {
            Renderer3ds::PicaDisplayTransferView view;
            view.completion_id = 1;
            view.target_namespace = 1;
            view.input_physical_address = 0x18000000;
            view.output_physical_address = kOutput;
            view.input_width = view.output_width = 320;
            view.input_height = view.output_height = 240;
            return renderer.SubmitPicaDisplayTransfer(view, nullptr);
        }
    };
    struct Case {
        const char* name;
        void (*steps)(Run&);
    };

    // What each case left, in case order; `attachmentClears` the clear commands each frame recorded.
    std::vector<texel::PicaTargetTexels> RunCases(std::span<const Case> cases, bool held,
                                                  std::vector<std::uint64_t>* attachmentClears) {
        // Set before the renderer is built. A null value leaves the holding of fills on, and "0"
        // makes each fill clear at once.
        ScopedEnv holds("TAVRO_GRAPHICS_PICA_HELD_FILL_CLEARS", held ? nullptr : "0");
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        PicaFillAccess::Requirements(renderer) = 0x3f;
        PicaFillAccess::Target(renderer, kFillTarget);
        PicaFillAccess::Target(renderer, kOther);
        std::vector<texel::PicaTargetTexels> texels;
        // One renderer runs all the cases, so each starts from what the one before it left. Both
        // modes run the same list in the same order, which keeps their results comparable; adding
        // or moving a case shifts the indices used in the test.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            renderer.StartFrame();
            EXPECT_TRUE(renderer.HasActiveFrame());
            PicaFillAccess::Requirements(renderer) = 0x3f;
            Run run{renderer};
            c.steps(run);
            // Read before the frame ends, so held fills that are carried out by the frame's end
            // are not in this count.
            attachmentClears->push_back(PicaFillAccess::NriClears(renderer)[0]);
            renderer.EndFrame();
            renderer.FinishRender();
            for (const Key& key : {kFillTarget, kOther}) {
                for (const auto& [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}}) {
                    texels.push_back(ReadPicaTarget<PicaFillAccess>(renderer, PicaFillAccess::Target(renderer, key), x, y));
                }
            }
            // Stays all zero while no display image exists. It is added either way, so each case
            // gives seven entries: three points on each of two targets, and this one.
            texel::PicaTargetTexels shown{};
            if (const VkImageView view = PicaFillAccess::DisplayView(renderer, 1, kOutput); view != VK_NULL_HANDLE) {
                shown[0] = texel::ReadSampledTexel<PicaFillAccess>(renderer, view, 160, 120);
            }
            texels.push_back(shown);
        }
        // A capture at the frame's end holds what the held fills cleared; a restore of it reads back the same.
        std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> captured;
        std::string error;
        EXPECT_TRUE(renderer.CapturePicaColorTargets(captured, &error)) << error;
        // The reset empties the renderer's PICA state first, so the second capture can only show
        // what the restore put back.
        EXPECT_TRUE(renderer.ResetPicaState(&error)) << error;
        EXPECT_TRUE(renderer.RestorePicaColorTargets(captured, &error)) << error;
        std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> restored;
        EXPECT_TRUE(renderer.CapturePicaColorTargets(restored, &error)) << error;
        EXPECT_EQ(restored.size(), captured.size());
        // The size check above does not stop the test, so the shorter length bounds the loop and a
        // mismatch cannot index past either list.
        for (std::size_t i = 0; i < std::min(captured.size(), restored.size()); ++i) {
            EXPECT_EQ(restored[i].color_rgba8, captured[i].color_rgba8);
            EXPECT_EQ(restored[i].depth_float32_le, captured[i].depth_float32_le);
            // Packs the first pixel of the capture into the same texel form: colour bytes in entry
            // 0, then depth bits and stencil in entry 1. This lets the two modes be compared by
            // the same loop as the cases.
            texel::PicaTargetTexels snapshot{};
            for (std::size_t b = 0; b < 4 && b < captured[i].color_rgba8.size(); ++b) {
                snapshot[0][b] = captured[i].color_rgba8[b];
            }
            if (!captured[i].depth_float32_le.empty()) {
                snapshot[1][0] = std::bit_cast<std::uint32_t>(captured[i].depth_float32_le[0]);
            }
            if (!captured[i].stencil_u8.empty()) snapshot[1][1] = captured[i].stencil_u8[0];
            texels.push_back(snapshot);
        }
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
        EXPECT_EQ(renderer.ValidationTelemetry().Snapshot().nri_validation_error_count, 0u);
        return texels;
    }
};

TEST_F(GfxVulkanPicaHeldFillTest, HeldFillsLeaveWhatFillsClearedAtOnceLeave) {
    // The cases cover the moments at which held fills must be carried out: the target's pass
    // beginning, the frame ending, a transfer reading the target, and an explicit clear arriving.
    // The names also label failures.
    const Case cases[] = {
        {"colour and depth, then a draw in the pass",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x80402010, k32}));
             EXPECT_TRUE(run.Fill({1, 0x18100000, kDepthEnd, 0x00ABCDEF, k24}));
             run.Begin(kFillTarget);
             run.Draw();
         }},
        {"a fill over a fill, the frame ending with no pass",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x11223344, k32}));
             EXPECT_TRUE(run.Fill({1, 0x18100000, kDepthEnd, 0x00102030, k24}));
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x5566, k16}));
         }},
        {"a partial fill, then a depth fill and a draw",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd - 4, 0xDEAD, k16}));
             EXPECT_TRUE(run.Fill({1, 0x18100000, kDepthEnd, 0x0000FFFF, k16}));
             run.Begin(kFillTarget);
             run.Draw();
         }},
        {"fills beside the other target's open pass, into its own open pass, then its pass",
         [](Run& run) {
             run.Begin(kFillTarget);
             run.Draw();
             EXPECT_TRUE(run.Fill({1, 0x18200000, kOtherEnd, 0x00C0FFEE, k24}));
             EXPECT_TRUE(run.Fill({1, 0x18100000, kDepthEnd, 0x00777777, k24}));
             run.Draw();
             run.Begin(kOther);
             run.Draw();
         }},
        {"a fill read by a transfer, then another fill",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x203040FF, k32}));
             EXPECT_TRUE(run.Transfer());
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x99999999, k32}));
         }},
        {"fills held with guides, the pass begun without them",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kDepthEnd, 0x44556677, k32}));
             // The fill was held for a pass with guides and the pass now begins without them, so
             // the held clear has to suit a different set of attachments from the one asked for at
             // the time of the fill.
             PicaFillAccess::Requirements(run.renderer) = 0;
             run.Begin(kFillTarget);
             run.Draw();
             EXPECT_TRUE(run.Fill({1, 0x18200000, kOtherEnd, 0x12345678, k32}));
         }},
        {"a fill, then an explicit clear and a depth fill",
         [](Run& run) {
             EXPECT_TRUE(run.Fill({1, 0x18000000, kColorEnd, 0x0F0F0F0F, k32}));
             EXPECT_TRUE(run.renderer.ClearPicaRenderTarget(1, 0x18000000, nullptr));
             EXPECT_TRUE(run.Fill({1, 0x18100000, kDepthEnd, 0x00333333, k24}));
         }},
    };
    std::vector<std::uint64_t> immediateClears;
    std::vector<std::uint64_t> heldClears;
    const std::vector<texel::PicaTargetTexels> immediate = RunCases(cases, false, &immediateClears);
    const std::vector<texel::PicaTargetTexels> held = RunCases(cases, true, &heldClears);
    ASSERT_EQ(held.size(), immediate.size());
    // Must match the entries RunCases adds for each case; it serves both the failure labels and
    // the indices below.
    constexpr std::size_t kPerCase = 7;
    for (std::size_t i = 0; i < held.size(); ++i) {
        // Entries after the last case come from the snapshots at the end, so they get a name of
        // their own and do not index past the table.
        SCOPED_TRACE(i / kPerCase < std::size(cases) ? cases[i / kPerCase].name : "capture");
        EXPECT_EQ(held[i], immediate[i]) << "texel " << i;
    }
    // The first case: its two fills and the draw held; cleared at once they are two clears more.
    EXPECT_EQ(immediateClears[0], 3u);
    // The two fills are taken in as the pass begins and need no clear command; the one left is the
    // draw.
    EXPECT_EQ(heldClears[0], 1u);
    // Spot checks of what the fills leave: the first case's colour below the draw, depth and stencil.
    EXPECT_EQ(immediate[1][texel::kColorTexel], (Texel{0x80, 0x40, 0x20, 0x10}));
    EXPECT_EQ(immediate[0][texel::kColorTexel], (Texel{0, 0, 0, 255}));
    EXPECT_EQ(Depth24(immediate[1]), 0xABCDEFu);
    // The transfer shows the first fill of its case, the target the second.
    EXPECT_EQ(immediate[4 * kPerCase + 6][0], (Texel{0x20, 0x30, 0x40, 0xFF}));
    EXPECT_EQ(immediate[4 * kPerCase + 1][texel::kColorTexel], (Texel{0x99, 0x99, 0x99, 0x99}));
}

// The test fill's switch is read once per process: these run in a child started with it set.
class GfxVulkanPicaTestFillChild : public GfxVulkanPicaFillTest {};

TEST_F(GfxVulkanPicaTestFillChild, RecordsOneFillOverTheFirstTargetThatTakesIt) {
    const char* child = std::getenv("TAVRO_TEST_PICA_FILL_CHILD");
    // Without the marker that the parent test sets, the switch may be unset or already read in
    // this process, so the test skips itself.
    if (child == nullptr || std::string(child) != "1") GTEST_SKIP() << "runs in the child of TestFillSwitch";
    // Its buffers end past 4 GiB: skipped, and the switch has been read.
    constexpr Key kHigh{1, 0xFFFF0000u, 0x18100000, 320, 240, 0, 3, 1000};
    auto& high = PicaFillAccess::Target(*renderer_, kHigh);
    auto& target = PicaFillAccess::Target(*renderer_, kFillTarget);
    Start();
    PicaFillAccess::Apply(*renderer_, high);
    EXPECT_FALSE(PicaFillAccess::TestFillRecorded(*renderer_));
    // Removing the variable now shows that its value was kept from the first read: the fill is
    // still recorded for the next target.
    unsetenv("TAVRO_GRAPHICS_TEST_PICA_MEMORY_FILL");
    PicaFillAccess::Apply(*renderer_, target);
    EXPECT_TRUE(PicaFillAccess::TestFillRecorded(*renderer_));
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    // A second pass over the same target finds nothing pending, and the test fill is not queued
    // again.
    PicaFillAccess::Apply(*renderer_, target);
    EXPECT_EQ(PicaFillAccess::Pending(*renderer_).Size(), 0u);
    Finish();
    const auto texels = Read(kFillTarget);
    EXPECT_EQ(texels[texel::kColorTexel], (Texel{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(texels[texel::kShadowTexel][0], 0xFFFFFFFFu);
    EXPECT_EQ(Depth24(texels), 0xFFFFFFu);
    // The skipped target keeps its initial zero colour, so the test fill went to the other one
    // alone.
    EXPECT_EQ(Read(kHigh)[texel::kColorTexel], (Texel{0, 0, 0, 0}));
}

TEST(GfxVulkanPicaTestFill, SwitchIsHonouredOnlyAsOneAndReadOncePerProcess) {
    // The filter picks the guarded test above, and the marker variable lets it run instead of
    // skipping. A fresh process is needed because the switch keeps the value it was first read
    // with.
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GfxVulkanPicaTestFillChild.*",
        {"TAVRO_GRAPHICS_TEST_PICA_MEMORY_FILL=1", "TAVRO_TEST_PICA_FILL_CHILD=1"},
        {"TAVRO_GRAPHICS_TEST_PICA_MEMORY_FILL="});
    // The child's output is printed on failure, since its own assertions do not show up in this
    // process.
    EXPECT_TRUE(child.passed) << child.output;
}

}  // namespace
}  // namespace Fast
