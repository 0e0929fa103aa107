/*
 * Drives the DLSS dispatch of NriInteropContext on a Vulkan device while a fixture module takes
 * the place of the vendor library and records what it receives. A test prepares or dispatches
 * through the context, then reads the module's shared record: its counters, the last creation
 * parameters and the last evaluation. SetUp has to initialize the context first, because the
 * record is looked up in a module that the context has already loaded. The cases cover feature
 * creation, history resets, eviction, refused input and a creation failure that lasts until the
 * context is initialized again.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dlss_fixture_module.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "interop_gpu_fixture.h"

namespace Fast::Tavro {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The command buffer stays open for the whole test: SetUp begins it and wraps it as slot 0,
// TearDown ends it. The checks read the fixture's record, not pixels.
class DlssDispatchTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        // RTLD_NOLOAD yields a handle only for a library already in the process, so null means
        // that Initialize did not load the module. It also ensures that the record belongs to the
        // instance the context calls.
        void* library = dlopen(INTEROP_DLSS_FIXTURE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the context did not load the stand-in module";
        module = static_cast<DlssFixtureState*>(dlsym(library, kDlssFixtureStateSymbol));
        ASSERT_NE(module, nullptr);
        dlclose(library);  // the binding keeps its own reference
        // Only the running totals are cleared. liveFeatures and contexts have to balance by
        // themselves: the context made above already counts as one, and TearDown expects both back
        // at zero.
        module->createdFeatures = 0;  // counts of earlier cases of this process
        module->evaluations = 0;
        // Each drain succeeds and is counted, so drains tells a test whether the context asked for
        // recorded work to be completed.
        context->SetRecordedWorkBoundary([this] {
            ++drains;
            return true;
        });
        // The sizes match Desc(): four inputs of 32 x 16 and an output of twice that in each
        // direction.
        for (NriOwnedTexture2D* image : {&color, &depth, &motion, &reactive}) MakeImage(32, 16, *image);
        MakeImage(64, 32, output);
        commandBuffer = vulkan->BeginOneTimeCommands();
        ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commandBuffer));
    }

    void TearDown() override {
        // Recorded work refers to the context's images and features, so the command buffer is
        // ended before Shutdown releases them. The two counts are meaningful only after Shutdown.
        vulkan->EndOneTimeCommands(commandBuffer);
        context->Shutdown();
        EXPECT_EQ(module->liveFeatures, 0);
        EXPECT_EQ(module->contexts, 0);
        InteropGpuTest::TearDown();
    }

    void MakeImage(std::uint32_t width, std::uint32_t height, NriOwnedTexture2D& image) {
        // The 1 is the mip count and true asks for a storage view. A failed ASSERT leaves only
        // this helper, not the SetUp that called it.
        ASSERT_TRUE(context->CreateOwnedTexture2D(width, height, VK_FORMAT_R8G8B8A8_UNORM, image, 1, true));
    }

    // frame, frameSlot and resetHistory keep their defaults, so two dispatches of Desc() describe
    // the same frame and the second one continues the history.
    NriTemporalUpscaleDispatchDesc Desc() const {
        NriTemporalUpscaleDispatchDesc desc;
        desc.color = color.image;
        desc.depth = depth.image;
        desc.motionVectors = motion.image;
        desc.reactiveMask = reactive.image;
        desc.output = output.image;
        desc.colorFormat = desc.depthFormat = desc.motionVectorsFormat = desc.reactiveMaskFormat = desc.outputFormat =
            VK_FORMAT_R8G8B8A8_UNORM;
        desc.renderWidth = 32;
        desc.renderHeight = 16;
        desc.outputWidth = 64;
        desc.outputHeight = 32;
        desc.quality = UpscalerQuality::Quality;
        desc.jitter[0] = 0.25f;
        desc.jitter[1] = -0.125f;
        desc.dlssPreset = 1;
        desc.encoding = SceneColorEncoding::Linear;
        return desc;
    }

    // Height, flag and preset are fixed, so two of these keys differ only in width or quality.
    static NriDlssFeatureKey Key(std::uint32_t width, UpscalerQuality quality = UpscalerQuality::Quality) {
        return {width, 32, quality, false, 1};
    }

    DlssFixtureState* module = nullptr;
    int drains = 0;
    NriOwnedTexture2D color, depth, motion, reactive, output;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
};

TEST_F(DlssDispatchTest, ModuleContextAndRequirements) {
    EXPECT_TRUE(context->DlssAvailable());
    EXPECT_EQ(context->DlssUnavailableReason(), "");
    // The fixture counts a context only when CreateContext has succeeded.
    EXPECT_EQ(module->contexts, 1);
    const NriNgxVulkanRequirements& requirements = GetNriNgxVulkanRequirements();
    EXPECT_TRUE(requirements.available);
    EXPECT_EQ(requirements.moduleName, "fixture-dlss");
    EXPECT_EQ(requirements.instanceExtensions, std::vector<std::string>{"VK_KHR_get_physical_device_properties2"});
    EXPECT_EQ(requirements.deviceExtensions,
              (std::vector<std::string>{"VK_KHR_push_descriptor", "VK_KHR_maintenance1"}));
    EXPECT_EQ(requirements.reason, "");
}

TEST_F(DlssDispatchTest, FeatureCreationPrintsItsLineAndTheFirstEvaluationResets) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(context->DispatchDlss(Desc()));
    // The match stops at "ms=" because the elapsed time differs from run to run. 64x32 is the
    // output size and live=1 the number of features now alive.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                StartsWith("CORVANE_DLSS_FEATURE_CREATED output=64x32 quality=2 srgb=0 preset=1 live=1 ms="));
    EXPECT_EQ(module->lastParameters.qualityMode, 2u);
    EXPECT_EQ(module->lastParameters.hdr, 1u);  // linear input
    EXPECT_EQ(module->lastCommandBuffer, commandBuffer);
    const DlssEvaluation& first = module->lastEvaluation;
    EXPECT_EQ(first.reset, 1u);
    EXPECT_EQ(first.color.image, color.image);
    // Inputs reach the module through their sampled view, the output through its storage view.
    EXPECT_EQ(first.color.view, color.sampledView);
    EXPECT_EQ(first.output.view, output.storageView);
    EXPECT_EQ(first.output.width, 64u);
    EXPECT_EQ(first.depth.width, 32u);
    // The motion scale is the render size, 32 x 16, and not the 64 x 32 of the output.
    EXPECT_EQ(first.motionVectorScale[0], 32.0f);
    EXPECT_EQ(first.motionVectorScale[1], 16.0f);
    EXPECT_EQ(first.jitter[1], -0.125f);

    ASSERT_TRUE(context->DispatchDlss(Desc()));
    EXPECT_EQ(module->lastEvaluation.reset, 0u);
    NriTemporalUpscaleDispatchDesc reset = Desc();
    reset.resetHistory = true;
    ASSERT_TRUE(context->DispatchDlss(reset));
    EXPECT_EQ(module->lastEvaluation.reset, 1u);

    // Another feature in between makes the next evaluation of the first one reset again.
    NriTemporalUpscaleDispatchDesc srgb = Desc();
    // The encoding is part of what identifies a feature, so this dispatch creates a second one,
    // with hdr 0.
    srgb.encoding = SceneColorEncoding::Srgb;
    ASSERT_TRUE(context->DispatchDlss(srgb));
    EXPECT_EQ(module->lastParameters.hdr, 0u);
    EXPECT_EQ(module->lastEvaluation.reset, 1u);
    ASSERT_TRUE(context->DispatchDlss(Desc()));
    EXPECT_EQ(module->lastEvaluation.reset, 1u);
    // Five dispatches made two features: the linear one stayed alive while the sRGB one ran and
    // was used again afterwards.
    EXPECT_EQ(module->createdFeatures, 2);
}

// The motion vectors reach back one frame: after frames without an evaluation (DLSS switched off and
// on again, or skipped) the history starts over.
TEST_F(DlssDispatchTest, AnEvaluationAfterFramesWithoutOneResets) {
    struct Step {
        std::uint64_t frame;
        std::uint32_t reset;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // History continues when the frame number repeats or grows by one. In "switched off and on", 2
    // follows 1 and continues, 9 does not follow 2 and resets, 10 continues. A step backwards,
    // from 6 to 2, resets too.
    const Case cases[] = {
        {"every frame in turn", {{1, 1}, {2, 0}, {3, 0}}},
        {"twice in one frame", {{4, 1}, {4, 0}, {5, 0}}},
        {"switched off and on", {{1, 1}, {2, 0}, {9, 1}, {10, 0}}},
        {"off and on twice", {{1, 1}, {3, 1}, {4, 0}, {8, 1}, {9, 0}}},
        {"a frame from before", {{6, 1}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another feature in between makes the first step of each case start over.
        NriTemporalUpscaleDispatchDesc other = Desc();
        other.encoding = SceneColorEncoding::Srgb;
        ASSERT_TRUE(context->DispatchDlss(other));
        for (const Step& step : c.steps) {
            NriTemporalUpscaleDispatchDesc desc = Desc();
            desc.frame = step.frame;
            ASSERT_TRUE(context->DispatchDlss(desc));
            EXPECT_EQ(module->lastEvaluation.reset, step.reset) << "frame " << step.frame;
        }
    }
}

TEST_F(DlssDispatchTest, AFourthKeyEvictsTheLeastRecentlyUsedAfterOneDrain) {
    ASSERT_TRUE(context->PrepareDlss(0, Key(100)));
    ASSERT_TRUE(context->PrepareDlss(0, Key(200)));
    ASSERT_TRUE(context->PrepareDlss(0, Key(300)));
    EXPECT_EQ(drains, 0);  // small uniform sets need no drain
    // Three creations give generation 3.
    EXPECT_EQ(context->DlssFeatureGeneration(), 3u);
    // A known key creates nothing, as the count below shows, but renews its use. Without this call
    // 100 would be the oldest.
    ASSERT_TRUE(context->PrepareDlss(0, Key(100)));  // 200 is now the least recently used
    EXPECT_EQ(module->createdFeatures, 3);

    ASSERT_TRUE(context->PrepareDlss(0, Key(400)));
    // Recorded work may still use the evicted feature, hence one drain before it goes. The
    // generation moves from 3 to 5, two steps for one eviction and one creation.
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(module->liveFeatures, 3);
    EXPECT_EQ(context->DlssFeatureGeneration(), 5u);
    // The list is not sorted by last use; that would give 300, 100, 400.
    EXPECT_EQ(context->DlssFeatures(), (std::vector<NriDlssFeatureKey>{Key(100), Key(300), Key(400)}));
}

TEST_F(DlssDispatchTest, AQualityChangeDestroysTheOtherFeatures) {
    ASSERT_TRUE(context->PrepareDlss(0, Key(100)));
    ASSERT_TRUE(context->PrepareDlss(0, Key(200)));
    // Both older features go although a third would have fitted, and one drain serves for the two.
    ASSERT_TRUE(context->PrepareDlss(0, Key(100, UpscalerQuality::Performance)));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(module->liveFeatures, 1);
    EXPECT_EQ(context->DlssFeatures(), std::vector<NriDlssFeatureKey>{Key(100, UpscalerQuality::Performance)});

    // A failed drain leaves the set alone and fails the request.
    context->SetRecordedWorkBoundary([] { return false; });
    EXPECT_FALSE(context->PrepareDlss(0, Key(100)));
    EXPECT_EQ(module->liveFeatures, 1);
    // Unlike a failed creation, a failed drain does not make DLSS unavailable.
    EXPECT_TRUE(context->DlssAvailable());
}

TEST_F(DlssDispatchTest, UnknownEncodingsAndMissingInputsAreRefused) {
    for (std::uint8_t encoding : {0, 3}) {
        NriTemporalUpscaleDispatchDesc desc = Desc();
        desc.encoding = static_cast<SceneColorEncoding>(encoding);
        EXPECT_FALSE(context->DispatchDlss(desc));
    }
    NriTemporalUpscaleDispatchDesc noSize = Desc();
    noSize.renderWidth = 0;
    EXPECT_FALSE(context->DispatchDlss(noSize));
    NriTemporalUpscaleDispatchDesc noSlot = Desc();
    // Only slot 0 was wrapped in SetUp, so slot 5 has no command buffer to record into.
    noSlot.frameSlot = 5;
    EXPECT_FALSE(context->DispatchDlss(noSlot));
    // The refusals come before the module is called: no feature, no evaluation, no new generation.
    EXPECT_EQ(module->createdFeatures, 0);
    EXPECT_EQ(module->evaluations, 0);
    EXPECT_EQ(context->DlssFeatureGeneration(), 0u);
}

TEST_F(DlssDispatchTest, ACreationFailureIsStickyAndItsTextBounded) {
    // At this width the fixture fills the whole error buffer and writes no NUL. The reason must
    // end at the buffer size and not read past it.
    EXPECT_FALSE(context->EnsureDlssFeature(0, Key(kDlssFixtureUnterminatedWidth)));
    EXPECT_EQ(context->DlssUnavailableReason(), std::string(kDlssErrorBufferBytes, 'x'));
    EXPECT_FALSE(context->DlssAvailable());
    // After one failed creation, a key the fixture would accept is refused as well.
    EXPECT_FALSE(context->PrepareDlss(0, Key(100)));
    EXPECT_FALSE(context->DispatchDlss(Desc()));

    // Initializing again clears the failure. The slot has to be wrapped anew before the next
    // request.
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commandBuffer));
    EXPECT_TRUE(context->DlssAvailable());
    EXPECT_FALSE(context->PrepareDlss(0, Key(kDlssFixtureRefusedWidth)));
    EXPECT_EQ(context->DlssUnavailableReason(), "fixture refuses width 13");
}

}  // namespace
}  // namespace Fast::Tavro
