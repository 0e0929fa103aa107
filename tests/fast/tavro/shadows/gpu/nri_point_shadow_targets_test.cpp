// Point-shadow atlases per target on lavapipe: made on first use, kept while their size holds,
// retired (never destroyed at once) when the size changes or a ninth target arrives, dropped from
// receivers by the history invalidation with their images kept, destroyed by the shutdown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fast/pica/point_shadow_atlas.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::BuildPointShadowLayout;
using Impl = NriDirectionalShadowPass::Impl;

// Each test gets a fresh device, context and pass, then drives the point target bookkeeping
// directly through Inner(). Frame ids are plain numbers picked by the test and nothing is drawn:
// Render writes by hand the fields that the checks look at. Whether an atlas is still alive is
// read from context->OwnsTexture, so a test saves the image handle before the step that may drop
// the target.
class PointShadowTargetsTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        // Cleared before the pass is made, so that a value inherited from the caller's environment
        // cannot reach it.
        unsetenv("TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
        pass = std::make_unique<NriDirectionalShadowPass>();
        ASSERT_TRUE(pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
    }
    void TearDown() override {
        // The pass goes first, because it was initialized with the device and context that the
        // base class tears down.
        pass.reset();
        InteropGpuTest::TearDown();
    }
    Impl& Inner() { return NriDirectionalShadowPassAccess::Get(*pass); }

    // What a successful execution leaves in the target.
    void Render(Impl::PointTarget& target, std::uint64_t frameId) {
        // Slot 0 and its hash get non-zero values, so a later check for 0 proves that a reset took
        // place.
        target.slots[0].identity = 42;
        target.slots[0].far = 10.0f;
        target.slots[0].near = 10.0f / 64.0f;
        target.slotHashes[0] = 0x55;
        target.range = 0.5f;
        target.strength = 0.75f;
        // A lastRenderedFrame of 0 means that the target holds no content, so frameId must not be
        // 0 here.
        target.lastRenderedFrame = frameId;
        target.lastUsedFrame = frameId;
    }

    std::unique_ptr<NriDirectionalShadowPass> pass;
};

TEST_F(PointShadowTargetsTest, AnAtlasPerTargetKeptWhileItsSizeHolds) {
    Impl& impl = Inner();
    const auto layout = BuildPointShadowLayout(256, 1);
    Impl::PointTarget* target = impl.EnsurePointTarget({1, 2}, layout, 3);
    ASSERT_NE(target, nullptr);
    VkImage_T* atlas = target->texture.image;
    ASSERT_TRUE(context->OwnsTexture(atlas));
    EXPECT_EQ(target->layout, layout);
    EXPECT_EQ(target->lastRenderedFrame, 0u);
    EXPECT_EQ(target->lastUsedFrame, 3u);
    Render(*target, 3);

    // The same size: the same atlas and content.
    target = impl.EnsurePointTarget({1, 2}, layout, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->texture.image, atlas);
    // Asking for the target in frame 4 moves lastUsedFrame only; the content still dates from
    // frame 3.
    EXPECT_EQ(target->lastRenderedFrame, 3u);
    EXPECT_EQ(target->lastUsedFrame, 4u);

    // Another size: a fresh target; the old atlas goes two frames later.
    target = impl.EnsurePointTarget({1, 2}, BuildPointShadowLayout(256, 2), 5);
    // The face size argument stays at 256; going from one slot to two is enough to count as
    // another size.
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->texture.image, atlas);
    EXPECT_EQ(target->lastRenderedFrame, 0u);
    EXPECT_EQ(target->slots[0].identity, 0u);
    EXPECT_EQ(target->slotHashes[0], 0u);
    EXPECT_TRUE(context->OwnsTexture(atlas)) << "retired, not destroyed";
    // Retired in frame 5, the old atlas survives the call of frame 6 and goes in that of frame 7.
    // Repeating the request with an unchanged layout is enough to drive the release.
    ASSERT_NE(impl.EnsurePointTarget({1, 2}, BuildPointShadowLayout(256, 2), 6), nullptr);
    EXPECT_TRUE(context->OwnsTexture(atlas)) << "frame n + 1 may still use it";
    ASSERT_NE(impl.EnsurePointTarget({1, 2}, BuildPointShadowLayout(256, 2), 7), nullptr);
    EXPECT_FALSE(context->OwnsTexture(atlas));
}

TEST_F(PointShadowTargetsTest, ANinthTargetRetiresTheLeastRecentlyUsed) {
    Impl& impl = Inner();
    const auto layout = BuildPointShadowLayout(256, 1);
    // Targets 0 to 7 are last used in frames 1 to 8, which fills the map to its limit of eight.
    for (std::uint32_t t = 0; t < 8; ++t) ASSERT_NE(impl.EnsurePointTarget({9, t}, layout, t + 1), nullptr);
    // Target 0 would be the oldest; using it again in frame 9 leaves target 1, last used in frame
    // 2, as the one to evict.
    ASSERT_NE(impl.EnsurePointTarget({9, 0}, layout, 9), nullptr);
    VkImage_T* evicted = impl.pointTargets.at({9, 1}).texture.image;
    ASSERT_NE(impl.EnsurePointTarget({9, 8}, layout, 10), nullptr);
    EXPECT_EQ(impl.pointTargets.size(), 8u);
    EXPECT_EQ(impl.pointTargets.count({9, 1}), 0u);
    EXPECT_EQ(impl.pointTargets.count({9, 0}), 1u);
    EXPECT_TRUE(context->OwnsTexture(evicted)) << "retired, not destroyed";
    // Two frames after the eviction in frame 10 the image is released, the same delay as for a
    // size change.
    ASSERT_NE(impl.EnsurePointTarget({9, 8}, layout, 12), nullptr);
    EXPECT_FALSE(context->OwnsTexture(evicted));
}

TEST_F(PointShadowTargetsTest, FindLatestPointHistoryShowsRenderedContentOfEarlierOrTheSameFrame) {
    Impl& impl = Inner();
    const auto layout = BuildPointShadowLayout(512, 2);
    Impl::PointTarget* target = impl.EnsurePointTarget({4, 8}, layout, 10);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 10).image, nullptr) << "nothing rendered yet";
    Render(*target, 10);

    const NriPointShadowHistorySnapshot snapshot = pass->FindLatestPointHistory(4, 8, 11);
    EXPECT_EQ(snapshot.image, target->texture.image);
    EXPECT_EQ(snapshot.format, 126u);
    EXPECT_EQ(snapshot.faceSize, 512u);
    EXPECT_EQ(snapshot.tileSize, 516u);
    EXPECT_EQ(snapshot.slotCount, 2u);
    // The atlas is six tiles wide with one row per slot, and a tile is 4 texels larger than its
    // face: 3096 x 1032 here.
    EXPECT_EQ(snapshot.atlasWidth, 6u * 516u);
    EXPECT_EQ(snapshot.atlasHeight, 2u * 516u);
    EXPECT_EQ(snapshot.slots, target->slots);
    EXPECT_EQ(snapshot.range, 0.5f);
    EXPECT_EQ(snapshot.strength, 0.75f);
    EXPECT_EQ(snapshot.renderedFrame, 10u);
    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 10).image, target->texture.image) << "the same frame";

    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 9).image, nullptr) << "a later frame's content";
    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 0).image, nullptr) << "frame 0";
    EXPECT_EQ(pass->FindLatestPointHistory(4, 9, 11).image, nullptr) << "another target";
    // A tile size of 517 no longer agrees with the rest of the layout, so the lookup refuses the
    // target although its content is recent enough. The layout is put back below, so that the
    // check after the invalidation cannot pass for this reason.
    target->layout.tileSize += 1;
    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 11).image, nullptr) << "an inconsistent layout";
    target->layout = layout;

    // The invalidation keeps the image and drops the content.
    VkImage_T* atlas = target->texture.image;
    // The map entry stays as well, which is why `target` can still be read afterwards.
    pass->InvalidateHistory();
    EXPECT_EQ(pass->FindLatestPointHistory(4, 8, 11).image, nullptr);
    EXPECT_EQ(target->texture.image, atlas);
    EXPECT_TRUE(context->OwnsTexture(atlas));
    EXPECT_EQ(target->lastRenderedFrame, 0u);
    EXPECT_EQ(target->slotHashes[0], 0u);

    // The shutdown destroys it.
    pass->Shutdown();
    // The shutdown does not wait the two frames that a retired atlas gets.
    EXPECT_FALSE(context->OwnsTexture(atlas));
}

TEST_F(PointShadowTargetsTest, InvalidateScreenResourcesDestroysThePointAtlasesAtOnce) {
    Impl& impl = Inner();
    Impl::PointTarget* target = impl.EnsurePointTarget({2, 2}, BuildPointShadowLayout(256, 1), 1);
    ASSERT_NE(target, nullptr);
    // Saved now, because the invalidation empties the map and `target` dangles after it.
    VkImage_T* atlas = target->texture.image;
    pass->InvalidateScreenResources();
    EXPECT_FALSE(context->OwnsTexture(atlas));
    EXPECT_TRUE(impl.pointTargets.empty());
}

}  // namespace
