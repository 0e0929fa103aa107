/*
 * Exercises the shadow pass's bookkeeping on a real Vulkan device without recording a draw:
 * start-up and its refusal reasons, the map of per-target histories, and the delayed release of
 * replaced images. The tests reach the pass's internals through Inner() and move time forward only
 * by the frame number they hand to EnsureTarget or ResizeAtlas. As nothing is executed, Publish
 * writes the state a finished frame would leave. Image lifetime is checked by asking the interop
 * context whether it still owns a handle saved earlier.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/scoped_env.h"

namespace {

using namespace Fast::Tavro;
using Impl = NriDirectionalShadowPass::Impl;

constexpr const char* kSwitch = "TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS";

// A null value stands for an unset variable.
class ScopedSwitch : public tavro_test::ScopedEnv {
public:
    explicit ScopedSwitch(const char* value) : ScopedEnv(kSwitch, value) {}
};

class ShadowPassGpuTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        pass = std::make_unique<NriDirectionalShadowPass>();
    }

    void TearDown() override {
        // The pass was initialized with the fixture's device and context, so it has to go before
        // the base class takes those down.
        pass.reset();
        InteropGpuTest::TearDown();
    }

    bool InitializePass() {
        // Keeps a value in the environment of whoever runs the tests from switching the pass off.
        ScopedSwitch unset(nullptr);
        return pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context);
    }

    Impl& Inner() { return NriDirectionalShadowPassAccess::Get(*pass); }

    // What a successful execution would publish for the target.
    void Publish(const ShadowTargetKey& key, std::uint64_t frameId, bool contact) {
        // at() throws for an unknown key, so the target must have gone through EnsureTarget first.
        Impl::TargetHistory& history = Inner().histories.at(key);
        history.state.layout.levelCount = 1;
        history.state.frameId = frameId;
        history.state.contactValid = contact;
    }

    std::unique_ptr<NriDirectionalShadowPass> pass;
};

TEST_F(ShadowPassGpuTest, InitializesUnlessTheSwitchIsExactlyZero) {
    struct Case {
        const char* value;
        bool available;
    };
    // The odd values rule out looser readings of the switch: "00" a numeric one, "false" a boolean
    // one, and the empty string a test for mere presence. All cases share one pass, so "00" also
    // shows that it recovers after "0" refused.
    for (const Case c : {Case{nullptr, true}, Case{"0", false}, Case{"00", true}, Case{"false", true},
                         Case{"", true}, Case{"1", true}}) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        ScopedSwitch scoped(c.value);
        EXPECT_EQ(pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context), c.available);
        EXPECT_EQ(pass->Available(), c.available);
        EXPECT_EQ(pass->UnavailableReason(), c.available ? "" : "NRI directional shadows disabled by environment");
    }
    // The last case left the pass available, so the reason checked below comes from Shutdown and
    // not from an earlier refusal.
    pass->Shutdown();
    EXPECT_FALSE(pass->Available());
    EXPECT_EQ(pass->UnavailableReason(), "NRI directional shadow pass is not initialized");
}

TEST_F(ShadowPassGpuTest, FrameDescriptorsAreReadyForAFullFrameOfCasters) {
    ASSERT_TRUE(InitializePass());
    for (const FrameDescriptors& frame : Inner().frames) {
        EXPECT_NE(frame.pool, nullptr);
        EXPECT_NE(frame.mapped, nullptr);
        EXPECT_EQ(frame.sets.size(), kShadowFrameSets);
        EXPECT_EQ(frame.views.size(), kShadowFrameSets);
        // A lower bound, so a device that needs wider spacing still passes.
        EXPECT_GE(frame.stride, 128u);
        // All ones marks a slot no frame has used, which keeps it apart from a real frame 0.
        EXPECT_EQ(frame.frameId, ~std::uint64_t{0});
        for (const nri::DescriptorSet* set : frame.sets) ASSERT_NE(set, nullptr);
    }
    EXPECT_GT(Inner().maxImageDimension2D, 0u);
}

TEST_F(ShadowPassGpuTest, ASecondInitializeReleasesTheFirst) {
    ASSERT_TRUE(InitializePass());
    Impl::TargetHistory* history = Inner().EnsureTarget({1, 2}, 1024, 1);
    ASSERT_NE(history, nullptr);
    // Save the raw handle now: the second Initialize empties the map, and the history pointer
    // dangles from then on.
    VkImage_T* atlas = history->atlas.image;
    ASSERT_TRUE(context->OwnsTexture(atlas));
    ASSERT_TRUE(InitializePass());
    EXPECT_FALSE(context->OwnsTexture(atlas));
    EXPECT_TRUE(Inner().histories.empty());
    EXPECT_TRUE(pass->Available());
}

// Leaves the context uninitialized in SetUp so that the test can bring it up with its own feature
// flags.
class ShadowPassWithoutDynamicRendering : public interop_test::InteropGpuTest {};

TEST_F(ShadowPassWithoutDynamicRendering, GivesItsReason) {
    ASSERT_TRUE(context->Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                    vulkan->QueueFamily(), true, false, false, false, false, nullptr, false));
    // Without this check the refusal below could have some other cause.
    ASSERT_FALSE(context->DynamicRenderingAvailable());
    NriDirectionalShadowPass pass;
    // With the switch at "0" the reason would name the environment instead of dynamic rendering.
    ScopedSwitch unset(nullptr);
    EXPECT_FALSE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "NRI directional shadows require dynamic rendering");
}

TEST_F(ShadowPassGpuTest, ANinthTargetEvictsTheLeastRecentlyUsedAndItsImagesGoTwoFramesLater) {
    ASSERT_TRUE(InitializePass());
    Impl& impl = Inner();
    // Targets 0..7 in frames 1..8; target 0 is then refreshed in frame 9, so target 1 is the oldest.
    for (std::uint32_t t = 0; t < 8; ++t) ASSERT_NE(impl.EnsureTarget({7, t}, 1024, t + 1), nullptr);
    ASSERT_NE(impl.EnsureTarget({7, 0}, 1024, 9), nullptr);
    // Read before the eviction, after which at() would throw for this key.
    VkImage_T* evicted = impl.histories.at({7, 1}).atlas.image;

    ASSERT_NE(impl.EnsureTarget({7, 8}, 1024, 10), nullptr);
    EXPECT_EQ(impl.histories.size(), 8u);
    EXPECT_EQ(impl.histories.count({7, 1}), 0u);
    EXPECT_EQ(impl.histories.count({7, 0}), 1u);
    // Eviction only queues the images, stamped with the frame that evicted them (10), not the
    // frame that last used them (2).
    ASSERT_EQ(impl.retired.size(), 1u);
    EXPECT_EQ(impl.retired[0].retiredFrame, 10u);

    // EnsureTarget also releases what is due. In frame 11 the entry is one frame old and stays; in
    // frame 12 it is two frames old and goes.
    ASSERT_NE(impl.EnsureTarget({7, 8}, 1024, 11), nullptr);
    EXPECT_TRUE(context->OwnsTexture(evicted)) << "frame n + 1 may still use it";
    ASSERT_NE(impl.EnsureTarget({7, 8}, 1024, 12), nullptr);
    EXPECT_FALSE(context->OwnsTexture(evicted));
    EXPECT_TRUE(impl.retired.empty());
}

TEST_F(ShadowPassGpuTest, ANewResolutionRetiresTheHistoryAndStartsAgain) {
    ASSERT_TRUE(InitializePass());
    Impl& impl = Inner();
    Impl::TargetHistory* history = impl.EnsureTarget({3, 4}, 1024, 5);
    ASSERT_NE(history, nullptr);
    bool changed = false;
    // Growing from one tile to three replaces the atlas image and retires the old one in frame 5.
    ASSERT_TRUE(impl.ResizeAtlas(*history, 3, 5, changed));
    EXPECT_TRUE(changed);
    // Made by hand, so that the change of resolution finds a slot texture to retire as well.
    ASSERT_TRUE(impl.CreateDepthImage(1024, 1024, kShadowSlotUsage, history->slots[1].texture));
    history->currentSlot = 1;
    Publish({3, 4}, 5, false);
    ASSERT_EQ(impl.retired.size(), 1u);  // the one-tile atlas

    history = impl.EnsureTarget({3, 4}, 2048, 6);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->resolution, 2048u);
    EXPECT_EQ(history->atlasTiles, 1u);
    EXPECT_EQ(history->currentSlot, -1);
    EXPECT_EQ(history->slots[1].texture.image, nullptr);
    EXPECT_EQ(history->state.frameId, 0u);
    EXPECT_EQ(history->keyframes.displayedSlot, -1);
    // One entry from frame 5 and two from frame 6. The first is only one frame old, so this call
    // has not released it yet.
    EXPECT_EQ(impl.retired.size(), 3u);  // plus the three-tile atlas and the slot texture
    EXPECT_TRUE(history->keyframes.keyframed) << "lavapipe fits three 2048 tiles";
}

TEST_F(ShadowPassGpuTest, FindLatestHistoryShowsOnlyPublishedStateOfEarlierOrTheSameFrame) {
    ASSERT_TRUE(InitializePass());
    Impl& impl = Inner();
    Impl::TargetHistory* history = impl.EnsureTarget({5, 6}, 1024, 10);
    ASSERT_NE(history, nullptr);
    history->contactMask.image = reinterpret_cast<VkImage_T*>(0x1234);  // never destroyed: reset below
    history->contactWidth = 64;
    history->contactHeight = 32;
    Publish({5, 6}, 10, true);

    struct Case {
        const char* name;
        std::uint64_t ns;
        std::uint32_t value;
        std::uint64_t frame;
        bool found;
        bool contact;
    };
    for (const Case& c : {Case{"frame 0", 5, 6, 0, false, false}, Case{"missing target", 5, 7, 10, false, false},
                          Case{"an earlier frame than the state", 5, 6, 9, false, false},
                          Case{"the same frame", 5, 6, 10, true, true},
                          Case{"a later frame: no contact data", 5, 6, 11, true, false}}) {
        SCOPED_TRACE(c.name);
        const NriDirectionalShadowHistorySnapshot snapshot = pass->FindLatestHistory(c.ns, c.value, c.frame);
        // The format is filled in even when nothing is found.
        EXPECT_EQ(snapshot.atlasFormat, 126u);
        EXPECT_EQ(snapshot.atlasImage != nullptr, c.found);
        EXPECT_EQ(snapshot.atlasView != nullptr, c.found);
        EXPECT_EQ(snapshot.sampler != nullptr, c.found);
        EXPECT_EQ(snapshot.state.contactValid, c.contact);
        EXPECT_EQ(snapshot.contactMaskImage != nullptr, c.contact);
        EXPECT_EQ(snapshot.contactMaskWidth, c.contact ? 64u : 0u);
        EXPECT_EQ(snapshot.state.frameId, c.found ? 10u : 0u);
        // No keyframe slot is made current in this test, so the view is null on hits too.
        EXPECT_EQ(snapshot.currentKeyframeView, nullptr);
    }
    // Must run before the pass could try to destroy the made-up handle. Keep the checks in the
    // loop above as EXPECT: a failing ASSERT would return early and skip this line.
    history->contactMask.image = nullptr;

    VkImage_T* atlas = history->atlas.image;
    // Hides the published state from lookups but keeps the image, so the target can be drawn again
    // without a new allocation.
    pass->InvalidateHistory();
    EXPECT_EQ(pass->FindLatestHistory(5, 6, 10).atlasImage, nullptr);
    EXPECT_TRUE(context->OwnsTexture(atlas));
    EXPECT_EQ(impl.histories.at({5, 6}).atlas.image, atlas);
    EXPECT_EQ(impl.histories.at({5, 6}).state.frameId, 0u);
}

TEST_F(ShadowPassGpuTest, InvalidateHistoryKeepsImagesAndKeyframeTuning) {
    ASSERT_TRUE(InitializePass());
    Impl::TargetHistory* history = Inner().EnsureTarget({1, 1}, 1024, 1);
    ASSERT_NE(history, nullptr);
    // The tuning value must survive. The fields set after it get values that differ from their
    // reset state, so that a missed reset shows.
    history->keyframes.cutDegrees = 1.5;
    history->keyframes.displayedSlot = 2;
    history->steadyFrames = 40;
    history->state.older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    history->state.keyframeWeight = 0.25f;
    pass->InvalidateHistory();
    EXPECT_EQ(history->keyframes.cutDegrees, 1.5);
    EXPECT_EQ(history->keyframes.displayedSlot, -1);
    EXPECT_TRUE(history->keyframes.keyframed);
    EXPECT_EQ(history->steadyFrames, 0u);
    EXPECT_EQ(history->state.older, nullptr);
    EXPECT_EQ(history->state.keyframeWeight, 1.0f);
    EXPECT_NE(history->atlas.image, nullptr);
}

TEST_F(ShadowPassGpuTest, InvalidateScreenResourcesDestroysEveryImageAtOnce) {
    ASSERT_TRUE(InitializePass());
    Impl& impl = Inner();
    Impl::TargetHistory* history = impl.EnsureTarget({2, 2}, 1024, 1);
    ASSERT_NE(history, nullptr);
    VkImage_T* first = history->atlas.image;
    bool changed = false;
    // Leaves the first atlas in the retired queue and the second one live, so both places are
    // covered.
    ASSERT_TRUE(impl.ResizeAtlas(*history, 3, 1, changed));
    VkImage_T* second = history->atlas.image;
    // Both images go in this call, with no two-frame wait, and the pass needs no new Initialize
    // afterwards.
    pass->InvalidateScreenResources();
    EXPECT_FALSE(context->OwnsTexture(first));
    EXPECT_FALSE(context->OwnsTexture(second));
    EXPECT_TRUE(impl.histories.empty());
    EXPECT_TRUE(impl.retired.empty());
    EXPECT_TRUE(pass->Available());
}

}  // namespace
