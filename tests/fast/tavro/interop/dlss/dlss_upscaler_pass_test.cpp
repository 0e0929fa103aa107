#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <vector>

#include "dlss_fixture_module.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/nri_upscaler_pass.h"
#include "interop_gpu_fixture.h"

namespace Fast::Tavro {
namespace {

// A surface stored 16 x 8 (an upright picture of 8 x 16) upscaled to a 32 x 16 surface.
constexpr std::uint32_t kRenderWidth = 16;
// The sides differ so that a missing swap shows: upright, 16 x 8 becomes 8 x 16 and the output of
// 32 x 16 becomes 16 x 32.
constexpr std::uint32_t kRenderHeight = 8;
constexpr std::uint32_t kOutputWidth = 32;
constexpr std::uint32_t kOutputHeight = 16;
constexpr VkFormat kRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
// The output is written as a storage image and sampled afterwards, so it needs both usages.
constexpr std::uint32_t kOutputUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// A plan written by hand with one resource placed in one slot. Both entries state the same format,
// size and usage, and the counts at the end must agree with the entries filled in.
EffectTransientAllocationPlan OutputPlan(std::uint32_t format = kRgba16f) {
    EffectTransientAllocationPlan plan;
    plan.resources[0] = {EffectResource::UpscaledOutput, format, kOutputWidth, kOutputHeight, 1, 1, 1, kOutputUsage,
                         0, 0, 0, 0};
    EffectTransientSlot& s = plan.slots[0];
    s.format = format;
    s.width = kOutputWidth;
    s.height = kOutputHeight;
    s.usage = kOutputUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// The output starts Undefined, is written as ComputeStorage and ends as ShaderRead. That makes two
// transitions, which is the value of transitions_per_execution and the count a later test expects
// to be emitted.
EffectPassBarrierPlan BarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::UpscaledOutput, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, true,
                       ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

class DlssUpscalerPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        void* library = dlopen(INTEROP_DLSS_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the context did not load the stand-in module";
        module = static_cast<DlssFixtureState*>(dlsym(library, kDlssFixtureStateSymbol));
        ASSERT_NE(module, nullptr);
        dlclose(library);
        module->evaluations = 0;
        ASSERT_TRUE(context->DlssAvailable()) << context->DlssUnavailableReason();
        // The arena allocates through the context, so it can be set up only after Initialize.
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(arena.Configure(OutputPlan()));
        // The second argument is bytes per texel: four 16-bit channels make 8, so this image takes
        // 16 * 8 * 8 = 1024 bytes of zeros.
        color = Image(kRgba16f, 8);
        depth = Image(VK_FORMAT_R32_SFLOAT, 4);
        motion = Image(kRgba16f, 8);
        reactive = Image(VK_FORMAT_R16_SFLOAT, 2);
    }

    void TearDown() override {
        // The pass holds a binding to the arena's image, so it lets go first; the arena in turn
        // needs the context to be alive.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        context->Shutdown();
        InteropGpuTest::TearDown();
    }

    VkImage Image(VkFormat format, std::size_t texelBytes) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(kRenderWidth, kRenderHeight, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        const std::vector<std::uint8_t> zeros(kRenderWidth * kRenderHeight * texelBytes, 0);
        vulkan->UploadSampledImage(image, zeros.data(), zeros.size());
        // The fixture keeps the whole image record for TearDown to destroy; callers get only the
        // handle.
        images.push_back(image);
        return image.image;
    }

    // No output image or size is set here. The pass takes them from its configured binding, as the
    // checks on the evaluation's output show.
    NriTemporalUpscaleDispatchDesc Desc() const {
        NriTemporalUpscaleDispatchDesc desc;
        desc.color = color;
        desc.colorFormat = kRgba16f;
        desc.depth = depth;
        desc.depthFormat = VK_FORMAT_R32_SFLOAT;
        desc.motionVectors = motion;
        desc.motionVectorsFormat = kRgba16f;
        desc.reactiveMask = reactive;
        desc.reactiveMaskFormat = VK_FORMAT_R16_SFLOAT;
        desc.renderWidth = kRenderWidth;
        desc.renderHeight = kRenderHeight;
        desc.quality = UpscalerQuality::Quality;
        desc.jitter[0] = 0.25f;
        desc.jitter[1] = -0.125f;
        desc.encoding = SceneColorEncoding::Linear;
        return desc;
    }

    // Records one dispatch, submits it and waits. If Submit fails to wrap the command buffer, the
    // lambda does not run and the result stays false.
    bool Dlss(const NriTemporalUpscaleDispatchDesc& desc, std::optional<PicaSurfaceCoordinates> coordinates) {
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) { ok = pass.ExecuteDlss(commandBuffer, desc, BarrierPlan(), coordinates); });
        return ok;
    }

    DlssFixtureState* module = nullptr;
    NriEffectGraphTransientImageArena arena;
    NriUpscalerPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    VkImage color = VK_NULL_HANDLE, depth = VK_NULL_HANDLE, motion = VK_NULL_HANDLE, reactive = VK_NULL_HANDLE;
};

TEST(NriUpscalerPass, ConstructedAndAfterShutdownIsNotInitialized) {
    NriUpscalerPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI upscaler is not initialized");
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.DlssAvailable());
    EXPECT_FALSE(pass.Configure(NriEffectGraphTransientImageBinding{}));
    // The command buffer is null, so the pass has to refuse before it records anything.
    EXPECT_FALSE(pass.ExecuteDlss(nullptr, {}, EffectPassBarrierPlan{}, std::nullopt));
    // Shutdown is allowed on a pass that was not initialized and leaves the same reason.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI upscaler is not initialized");
}

// This build's NRI layer has no NIS: the pass carries its reason, yet takes the output for DLSS.
TEST_F(DlssUpscalerPassTest, WithoutNisThePassTakesItsReasonAndStillServesDlss) {
    // The result speaks for NIS alone. The tests below ignore it for that reason and rely on
    // Configure instead.
    EXPECT_FALSE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
    ASSERT_FALSE(context->NisAvailable());
    EXPECT_EQ(pass.UnavailableReason(), context->NisUnavailableReason());
    EXPECT_FALSE(pass.UnavailableReason().empty());
    EXPECT_FALSE(pass.Available());
    EXPECT_TRUE(pass.DlssAvailable());
    EXPECT_FALSE(pass.FsrAvailable());

    NriEffectGraphTransientImageArena rgba8;
    ASSERT_TRUE(rgba8.Initialize(vulkan->Device(), *context));
    ASSERT_TRUE(rgba8.Configure(OutputPlan(VK_FORMAT_R8G8B8A8_UNORM)));
    // The pass refuses an RGBA8 output and stays without an image; the 16-bit float output is
    // accepted right after.
    EXPECT_FALSE(pass.Configure(*rgba8.Find(EffectResource::UpscaledOutput)));
    EXPECT_EQ(pass.OutputImage(), nullptr);
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::UpscaledOutput)));
    EXPECT_TRUE(pass.OutputOwnedByNri());

    // NIS refuses and records nothing; FSR is not offered.
    bool ok = true;
    // ok starts as true, so the false below must come from Execute itself.
    Submit([&](VkCommandBuffer commandBuffer) {
        ok = pass.Execute(commandBuffer, 0, color, kRgba16f, kRenderWidth, kRenderHeight, UpscalerQuality::Quality,
                          0.5f, BarrierPlan(), SceneColorEncoding::Linear);
    });
    EXPECT_FALSE(ok);
    // A refusal must come before the first barrier; otherwise the output would change state
    // without having been written.
    EXPECT_EQ(BarrierCommands(), 0u);
    Submit([&](VkCommandBuffer commandBuffer) { ok = pass.ExecuteFsr(commandBuffer, Desc(), BarrierPlan()); });
    EXPECT_FALSE(ok);
    // This second arena is local to the test, so it is shut down here, while the context still
    // lives.
    rgba8.Shutdown();
}

TEST_F(DlssUpscalerPassTest, DlssRunsUprightOnlyWithCoordinatesAndTurnsTheJitter) {
    pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context);
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::UpscaledOutput)));

    {
        SCOPED_TRACE("no coordinates");
        // Without coordinates the dispatch stays in surface orientation: 16 x 8 to 32 x 16, the
        // caller's colour image, the pass's own output and the jitter unchanged. No private image
        // takes part, hence no private transition.
        ASSERT_TRUE(Dlss(Desc(), std::nullopt));
        EXPECT_FALSE(pass.LastDispatchUpright());
        const DlssEvaluation& e = module->lastEvaluation;
        EXPECT_EQ(e.renderWidth, kRenderWidth);
        EXPECT_EQ(e.renderHeight, kRenderHeight);
        EXPECT_EQ(e.output.width, kOutputWidth);
        EXPECT_EQ(e.output.height, kOutputHeight);
        EXPECT_EQ(e.output.image, static_cast<void*>(pass.OutputImage()));
        EXPECT_EQ(e.color.image, static_cast<void*>(color));
        EXPECT_FLOAT_EQ(e.jitter[0], 0.25f);
        EXPECT_FLOAT_EQ(e.jitter[1], -0.125f);
        EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 0u);
    }
    struct Case {
        std::uint8_t coordinates;
        float jitter[2];
    };
    // The surface jitter is (0.25, -0.125). With coordinates 0 the upright jitter is (y, -x) =
    // (-0.125, -0.25); with 1 it is (-y, -x) = (0.125, -0.25). Only the sign of the first
    // component tells the two apart.
    for (const Case c : {Case{0, {-0.125f, -0.25f}}, Case{1, {0.125f, -0.25f}}}) {
        SCOPED_TRACE(static_cast<int>(c.coordinates));
        ASSERT_TRUE(Dlss(Desc(), PicaSurfaceCoordinates{c.coordinates}));
        EXPECT_TRUE(pass.LastDispatchUpright());
        const DlssEvaluation& e = module->lastEvaluation;
        // Width and height change places for input and output alike.
        EXPECT_EQ(e.renderWidth, kRenderHeight);
        EXPECT_EQ(e.renderHeight, kRenderWidth);
        EXPECT_EQ(e.output.width, kOutputHeight);
        EXPECT_EQ(e.output.height, kOutputWidth);
        // The module works on turned copies, so neither the output nor the colour is the image the
        // caller knows. The copies keep the formats of their sources.
        EXPECT_NE(e.output.image, static_cast<void*>(pass.OutputImage()));
        EXPECT_NE(e.color.image, static_cast<void*>(color));
        EXPECT_EQ(e.color.format, static_cast<std::uint32_t>(kRgba16f));
        EXPECT_EQ(e.depth.format, static_cast<std::uint32_t>(VK_FORMAT_R32_SFLOAT));
        EXPECT_EQ(e.reactiveMask.format, static_cast<std::uint32_t>(VK_FORMAT_R16_SFLOAT));
        EXPECT_FLOAT_EQ(e.jitter[0], c.jitter[0]);
        EXPECT_FLOAT_EQ(e.jitter[1], c.jitter[1]);
        // The turned copies need transitions of their own, besides those of the graph's plan.
        EXPECT_GT(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), 0u);
        EXPECT_TRUE(pass.BarriersOwnedByNri());
    }
}

TEST_F(DlssUpscalerPassTest, AColourTheTurnCannotReadIsDispatchedInSurfaceOrientation) {
    pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context);
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::UpscaledOutput)));
    tavro_test::VulkanTestImage srgb =
        vulkan->CreateImage(kRenderWidth, kRenderHeight, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_USAGE_SAMPLED_BIT);
    const std::vector<std::uint8_t> zeros(kRenderWidth * kRenderHeight * 4, 0);
    vulkan->UploadSampledImage(srgb, zeros.data(), zeros.size());
    // Handing the image to the list lets TearDown destroy it with the others.
    images.push_back(srgb);
    NriTemporalUpscaleDispatchDesc desc = Desc();
    desc.color = srgb.image;
    desc.colorFormat = VK_FORMAT_R8G8B8A8_SRGB;
    desc.encoding = SceneColorEncoding::Srgb;
    const int before = module->evaluations;
    // Coordinates are given, yet the pass falls back to surface orientation instead of failing.
    // The module gets the original image and a render width of 16, not 8.
    ASSERT_TRUE(Dlss(desc, PicaSurfaceCoordinates{0}));
    // One evaluation: the fallback is chosen beforehand, not after a first attempt that reached
    // the module.
    EXPECT_EQ(module->evaluations, before + 1);
    EXPECT_FALSE(pass.LastDispatchUpright());
    EXPECT_EQ(module->lastEvaluation.color.image, static_cast<void*>(srgb.image));
    EXPECT_EQ(module->lastEvaluation.renderWidth, kRenderWidth);
    EXPECT_EQ(module->lastEvaluation.output.width, kOutputWidth);
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Srgb);
}

// The output encoding is that of the last successful dispatch; a failed one still ends the output readable.
TEST_F(DlssUpscalerPassTest, TheOutputEncodingFollowsOnlySuccessfulDispatches) {
    pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context);
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::UpscaledOutput)));
    // Before the first dispatch the encoding is the zero value, which the pass does not accept as
    // input.
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding{});
    ASSERT_TRUE(Dlss(Desc(), std::nullopt));
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);

    NriTemporalUpscaleDispatchDesc failing = Desc();
    // Srgb differs from the Linear of the last success, so an update made by the failed dispatch
    // would be noticed.
    failing.encoding = SceneColorEncoding::Srgb;
    failing.depth = nullptr;  // the dispatch refuses a missing input
    const int before = module->evaluations;
    EXPECT_FALSE(Dlss(failing, std::nullopt));
    EXPECT_EQ(module->evaluations, before);
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // The failure is found after the output's first transition, so the second one must still
    // follow: a later reader expects ShaderRead whether or not the upscaler ran.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);

    NriTemporalUpscaleDispatchDesc unknown = Desc();
    unknown.encoding = SceneColorEncoding{};
    EXPECT_FALSE(Dlss(unknown, std::nullopt));
    // An unknown encoding is refused earlier than a missing input, before any barrier. The count
    // is that of the command buffer wrapped for this last Submit, so the two transitions above are
    // not in it.
    EXPECT_EQ(BarrierCommands(), 0u);
}

}  // namespace
}  // namespace Fast::Tavro
