// Gathering the grass frame's placements with the real scene bridge, texture source cache and
// placement cache: which rules and meshes become requests, the lists that run in parallel, the
// unplaced statuses 6, 7, 8 and 10, surface lighting and attaching the resolved placements.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_frame_gathering.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "grass_overlay_fixture.h"
#include "tavro_test/machine_wait.h"

namespace {

using namespace Fast::Tavro;

// The rule's target, the meshes made by Field and the observed texels all use this hash. A rule
// reaches a mesh only through a texture hash they share.
constexpr std::uint64_t kTexture = 0x7E;

class GrassFrameGatheringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bridge and the texture cache are process-wide singletons. They are cleared before
        // and after each test so that no mesh or texture leaks from one test into another.
        bridge.Clear();
        textures.Clear();
        settings.Quality = GrassQuality::Medium;
        settings.Budget.MaxInstancesPerRoom = 20000;
        settings.Sources.resize(1);
        settings.Sources[0].RuleId = 3;
        settings.Sources[0].Target.Rgba8Hash = kTexture;
        settings.Sources[0].Target.MapperSlotMask = 0xFF;
        // The inputs point at the fixture's own settings, so a test can change a setting and
        // simply gather again.
        inputs.frame.settings = &settings;
        inputs.frame.toon = &toon;
        // The scope is frame 10 and target 0xA. A mesh published for another target still counts
        // as a match for the rule, but not as scoped, and gives no request.
        inputs.scope = {10, 0xA, 1};
        inputs.cameraPositionToClip = grass_test::kIdentity;
    }
    void TearDown() override {
        bridge.Clear();
        textures.Clear();
    }

    // One value fills all 64 bytes of a 4 by 4 texture with four channels. 0xFF therefore gives
    // opaque white, whose average is 1.0, and 0x00 gives black.
    void Observe(std::uint8_t value) {
        const std::vector<std::uint8_t> texels(4 * 4 * 4, value);
        textures.ObserveDecoded(kTexture, 4, 4, texels);
    }
    // A 1,000-unit square of grass (100 square metres) with the rule's texture.
    GrassSceneMesh Field(std::uint64_t key) const {
        GrassSceneMesh mesh = grass_test::Source(key, 10, 1, 1000.0f);
        mesh.rgba8Hash = kTexture;
        // The submission is derived from the key, so a lighting request can be traced to its mesh:
        // key 3 must show up as 0x503.
        mesh.submission = 0x500 + key;
        return mesh;
    }
    // The status depends on the counts alone plus the pending flag. Gathering does not know the
    // anchors, so a test has to copy them into the counts after attaching before it asks for a
    // status that depends on them.
    std::uint8_t Status(bool pending = false) const { return GrassUnplacedStatus(lists.counts, pending); }

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
    InteractiveGrassSettings settings;
    ToonSurfaceParameters toon;
    GrassGatherInputs inputs;
    GrassGatherLists lists;
};

TEST_F(GrassFrameGatheringTest, UnknownTexturesOtherTargetsAndMissingMeshesGiveTheirStatus) {
    bridge.Publish(Field(1));
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    EXPECT_TRUE(lists.requests.empty());
    EXPECT_EQ(Status(), 6);  // meshes published, but the cache never saw the texture
    EXPECT_EQ(lists.counts.matches, 0u);

    // Now the texture is known but no mesh is published, which moves the status from 6 to 7.
    Observe(0xFF);
    bridge.Clear();
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    EXPECT_EQ(Status(), 7);

    GrassSceneMesh elsewhere = Field(1);
    // The mesh carries the right texture but belongs to another target: one match, none scoped,
    // status 8.
    elsewhere.targetKey = 0xB;
    bridge.Publish(elsewhere);
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    EXPECT_EQ(lists.counts.matches, 1u);
    EXPECT_EQ(Status(), 8);

    GrassSceneMesh bare = Field(2);
    bridge.Publish(bare);
    bridge.Publish(Field(3));
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    EXPECT_EQ(lists.counts.masks, 1u);
    // The mesh for target 0xB is still published and still matches, so three match while two are
    // scoped. One texture serves them all, hence a single mask.
    EXPECT_EQ(lists.counts.matches, 3u);
    EXPECT_EQ(lists.counts.scoped, 2u);
    // The three lists run in parallel: index i means the same mesh in each. The assertions stop
    // the test before the indexing below could run past the end.
    ASSERT_EQ(lists.requests.size(), 2u);  // ascending instance key
    ASSERT_EQ(lists.prepared.size(), 2u);
    ASSERT_EQ(lists.lighting.size(), 2u);
    EXPECT_EQ(lists.requests[0].meshHash, 2u);
    EXPECT_EQ(lists.requests[1].meshHash, 3u);
    EXPECT_EQ(lists.requests[1].key.ruleId, 3u);
    EXPECT_EQ(lists.requests[1].frame, 10u);
    EXPECT_EQ(lists.lighting[1].submissionId, 0x503u);
    EXPECT_EQ(lists.lighting[1].vertexCount, 4u);
    EXPECT_EQ(lists.prepared[0].environment.texture_color[0], 1.0f);  // the white texture's average

    // Refusing light does not remove the entry, which would shift the indices of the parallel
    // list. It stays in place with a vertex count of 0.
    settings.Appearance.ReceiveLighting = false;
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    EXPECT_EQ(lists.lighting[1].vertexCount, 0u);
}

TEST_F(GrassFrameGatheringTest, RulesRejectingEveryAnchorGiveTenAndAcceptedOnesAttach) {
    GrassStaticPlacementCache cache(32, 2, 805306368);
    cache.builder.SetCacheDirectory({});
    bridge.Publish(Field(1));

    Observe(0x00);  // black: the luminance rule keeps nothing
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    // Black texels do not prevent a request, because the texture is known and the mesh is in
    // scope. The anchors are rejected later, when the placement is built.
    ASSERT_EQ(lists.requests.size(), 1u);
    std::vector<GrassAsyncPlacementResult> results = cache.Resolve(lists.requests);
    // Attaching also shrinks the prepared list: an entry whose result has no anchors is removed,
    // which leaves it empty here.
    GrassAttachCounts attached = AttachGrassPlacements(results, lists.prepared);
    lists.counts.anchors = attached.anchors;
    EXPECT_TRUE(lists.prepared.empty());
    EXPECT_EQ(Status(cache.builder.Stats().pendingCount != 0), 10);

    // The same hash is about to be observed with different texels, so the black entry is cleared
    // first.
    textures.Clear();
    Observe(0xFF);
    GrassSceneMesh moved = Field(1);
    moved.geometryVersion = 6;  // a new placement for the new texture
    bridge.Publish(moved);
    GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
    results = cache.Resolve(lists.requests);
    attached = AttachGrassPlacements(results, lists.prepared);
    ASSERT_EQ(lists.prepared.size(), 1u);
    EXPECT_GT(attached.anchors, 0u);
    EXPECT_EQ(attached.placements, 1u);
    EXPECT_EQ(lists.prepared[0].placement->anchors.size(), attached.anchors);
    // This lets any background work finish before the local cache is destroyed at the end of the
    // test.
    cache.builder.WaitForIdle();
}

// A placement rebuilt only for new overlays stays shown while its build runs; once its mesh is gone
// and the only other rule keeps no anchor, nothing is placed while that build is still pending.
TEST_F(GrassFrameGatheringTest, APendingBuildWithNothingPlacedGivesNine) {
    constexpr std::uint64_t kBlack = 0x8E;
    GrassStaticPlacementCache cache(32, 2, 805306368);
    cache.builder.SetCacheDirectory({});
    Observe(0xFF);
    textures.ObserveDecoded(kBlack, 4, 4, std::vector<std::uint8_t>(64, 0x00));
    settings.Sources.resize(2);
    settings.Sources[1].RuleId = 4;
    settings.Sources[1].Target.Rgba8Hash = kBlack;
    settings.Sources[1].Target.MapperSlotMask = 0xFF;
    // One call runs a whole frame in the required order: gather, resolve, attach, then copy the
    // anchors into the counts that Status reads.
    const auto frame = [&](std::uint64_t f) {
        inputs.scope.frameIndex = f;
        GatherGrassPlacements(inputs, settings.Sources, textures, bridge, lists);
        const std::vector<GrassAsyncPlacementResult> results = cache.Resolve(lists.requests);
        lists.counts.anchors = AttachGrassPlacements(results, lists.prepared).anchors;
    };
    bridge.Publish(Field(1));
    frame(10);
    ASSERT_EQ(lists.prepared.size(), 1u);

    // The observer captures both flags by value as shared pointers, so they stay alive as long as
    // a builder thread may still use them.
    auto hold = std::make_shared<std::atomic<bool>>(true);
    auto started = std::make_shared<std::atomic<int>>(0);
    cache.builder.SetBuildStartObserver([hold, started] {
        // fetch_add returns 0 only to the first build that starts after this point. That one waits
        // for the release, and later builds, such as the one for the black mesh, pass straight
        // through.
        if (started->fetch_add(1) == 0) {
            while (hold->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The field is published again for frame 11 with unchanged geometry. The overlay is the one
    // new thing, so the old placement may stay visible during the rebuild.
    GrassSceneMesh field = Field(1);
    field.frameIndex = 11;
    bridge.Publish(field);
    GrassSceneMesh overlay = grass_test::Overlay(100, 11, {{100, 0.01f, 100}, {900, 0.01f, 100}, {100, 0.01f, 900}});
    bridge.Publish(overlay);
    frame(11);
    ASSERT_EQ(lists.prepared.size(), 1u);  // the shown placement while the new one builds
    // The next frame must not run before the held build has really started. Without this wait the
    // black mesh's build could be the first to start and be held instead.
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return started->load() == 1; }));

    // Frame 12 publishes the black mesh alone. The field from frame 11 is out of scope, so its
    // shown placement is gone while its build is still held.
    GrassSceneMesh black = Field(2);
    black.frameIndex = 12;
    black.rgba8Hash = kBlack;
    bridge.Publish(black);
    frame(12);
    EXPECT_TRUE(lists.prepared.empty());
    EXPECT_EQ(lists.counts.scoped, 1u);
    EXPECT_EQ(Status(cache.builder.Stats().pendingCount != 0), 9);
    // The release has to come before WaitForIdle, which would otherwise wait for a build that
    // never ends.
    hold->store(false);
    cache.builder.WaitForIdle();
    cache.builder.SetBuildStartObserver(nullptr);
    // Nothing was gathered again, so the counts are the same as before. The pending flag alone
    // turns 9 into 10.
    EXPECT_EQ(Status(cache.builder.Stats().pendingCount != 0), 10);
}

TEST_F(GrassFrameGatheringTest, AvailableSurfaceLightingFillsTheNativeLighting) {
    std::vector<GrassPreparedPlacement> prepared(3);
    std::vector<Fast::Renderer3ds::PicaSurfaceLightingRequest> lighting(3);
    // Only the middle request is allocated and has a response, so the return value is 1 and its
    // neighbours must keep zeros.
    lighting[1].allocated = true;
    lighting[1].atlasOffset = 640;
    // Bits 0 and 2 set the first two fields to 1, and the scale becomes 2^2 = 4. Bit 16 lies above
    // the fields and adds nothing to it.
    lighting[1].packedScales = 0x10005;  // fields 1 + 1 = 2
    lighting[1].responseAvailable = true;
    EXPECT_EQ(ApplyGrassSurfaceLighting(prepared, lighting, true, true), 1u);
    EXPECT_EQ(prepared[1].environment.native_lighting, (std::array<std::uint32_t, 4>{640, 3, 4, 1}));
    EXPECT_EQ(prepared[1].environment.toon.flags[1], 1.0f);
    EXPECT_EQ(prepared[0].environment.native_lighting, (std::array<std::uint32_t, 4>{}));
    std::vector<GrassPreparedPlacement> unlit(3);
    // The requests are the same as before. The first switch alone, now false, keeps the available
    // lighting from being applied.
    EXPECT_EQ(ApplyGrassSurfaceLighting(unlit, lighting, false, true), 0u);
    EXPECT_EQ(unlit[1].environment.native_lighting, (std::array<std::uint32_t, 4>{}));
}

TEST_F(GrassFrameGatheringTest, AttachingKeepsOnlyPlacementsWithAnchorsAndRootPositions) {
    // The two sizes are separate so that a case can have fewer root positions than anchors. Every
    // placement has one cluster, so the cluster total equals the number of placements kept.
    const auto placement = [](std::size_t anchors, std::size_t roots) {
        auto p = std::make_shared<GrassWorldPlacement>();
        p->anchors.resize(anchors);
        p->cullingAnchors.resize(roots);
        p->clusters.resize(1);
        return p;
    };
    // Midrange statistics: clusters, large ones and capacity-limited ranges add up, the largest
    // member count is the maximum; a dropped placement adds nothing.
    const auto midrange = [&](std::size_t anchors, std::size_t clusters, std::uint32_t large, std::uint32_t largest,
                              std::uint32_t limited) {
        auto p = placement(anchors, anchors);
        p->midrange.clusters.resize(clusters);
        p->midrange.largeClusterCount = large;
        p->midrange.largestCluster = largest;
        p->midrange.splitInteriorRanges = limited;
        return p;
    };
    // Index 0 and 4 are complete, 1 has no anchors, 2 has three anchors but two root positions,
    // and 3 keeps a null placement. Only the complete ones may survive.
    std::vector<GrassAsyncPlacementResult> results(5);
    results[0].placement = midrange(3, 4, 1, 40, 2);
    results[1].placement = placement(0, 0);
    results[2].placement = placement(3, 2);
    // The dropped placement carries conspicuous statistics. If it were counted, the midrange
    // clusters would be 18 instead of 9 and the largest cluster 900 instead of 40.
    results[2].placement = [&] {
        auto p = placement(3, 2);
        p->midrange.clusters.resize(9);
        p->midrange.largestCluster = 900;
        return p;
    }();
    results[4].placement = midrange(2, 5, 3, 25, 7);
    std::vector<GrassPreparedPlacement> prepared(5);
    for (std::size_t i = 0; i < 5; ++i) prepared[i].rootOffset = static_cast<std::uint32_t>(i);
    const GrassAttachCounts counts = AttachGrassPlacements(results, prepared);
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[0].placement, results[0].placement);
    // The list is compacted in order: the entry from index 4 moves to index 1 and must still be
    // paired with its own result.
    EXPECT_EQ(prepared[1].placement, results[4].placement);
    EXPECT_EQ(counts.placements, 2u);
    // The totals cover the two survivors: 3 + 2 = 5 anchors, 4 + 5 = 9 midrange clusters, 1 + 3 =
    // 4 large ones and 2 + 7 = 9 limited ranges. The largest cluster is the maximum of 40 and 25.
    EXPECT_EQ(counts.anchors, 5u);
    EXPECT_EQ(counts.clusters, 2u);
    EXPECT_EQ(counts.midrangeClusters, 9u);
    EXPECT_EQ(counts.largeMidrangeClusters, 4u);
    EXPECT_EQ(counts.largestMidrangeCluster, 40u);
    EXPECT_EQ(counts.capacityLimitedRanges, 9u);
}

}  // namespace
