// The hand-off rules after the grass selection: the focus boxes of the player and the horse, the
// midrange group range, and the motion-blade count of both selection routes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/tavro/grass/grass_frame_uploads.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaResolvedDrawRecord;
using Fast::Renderer3ds::ShadowBounds;

// Actors differ in position along x alone, which makes the distances in the tests plain
// differences of x.
GrassInteractor Actor(std::uint8_t kind, std::uint64_t id, float x) {
    GrassInteractor a;
    a.kind = kind;
    a.identity = id;
    a.position = {x, 0.0f, 0.0f};
    return a;
}

// The box is a cube from lo to hi on all three axes. The default key and sub are the target that
// the focus test asks for, so a draw leaves that target by overriding one of them.
PicaResolvedDrawRecord ResolvedDraw(std::uint64_t actor, float lo, float hi, std::uint64_t key = 5,
                                    std::uint32_t sub = 9) {
    PicaResolvedDrawRecord d;
    d.native_actor_identity = actor;
    d.shadow_caster.bounds = {{lo, lo, lo}, {hi, hi, hi}, true};
    d.target.target_namespace = key;
    d.target.color_address = sub;
    return d;
}

TEST(GrassFrameUploads, FocusBoxesFollowThePlayerAndTheNearestHorse) {
    // Player 3 owns the boxes 0..1 and -2..0.5, which join to -2..1. Its other three draws are
    // decoys: one has another namespace, one another colour address and one invalid bounds. Their
    // reach of 50 or 60 would stretch the result visibly if one were counted.
    std::vector<PicaResolvedDrawRecord> draws = {ResolvedDraw(3, 0, 1), ResolvedDraw(3, -2, 0.5f),
                                                 ResolvedDraw(7, 10, 11), ResolvedDraw(8, 20, 21),
                                                 ResolvedDraw(3, -50, 50, 6), ResolvedDraw(3, -50, 50, 5, 10)};
    draws.push_back(ResolvedDraw(3, -60, 60));
    draws.back().shadow_caster.bounds.valid = false;
    Fast::Renderer3ds::PicaResolvedDrawStreamView stream;
    stream.draws = draws;

    // Player 3 (the smaller kind-0 id), horse 7 nearer to it than horse 8.
    const std::vector<GrassInteractor> actors = {Actor(0, 4, 0), Actor(0, 3, 0), Actor(2, 8, 100), Actor(2, 7, 5),
                                                 Actor(1, 7, 0)};
    // Horse 7 is 5 away from the player and horse 8 is 100 away, although 8 comes first in the
    // list. The last actor shares identity 7 but has kind 1.
    auto boxes = ResolveShadowFocus(actors, stream, 5, 9);
    EXPECT_EQ(boxes[0], (ShadowBounds{{-2, -2, -2}, {1, 1, 1}, true}));
    EXPECT_EQ(boxes[1], (ShadowBounds{{10, 10, 10}, {11, 11, 11}, true}));

    // Without a player every horse is equally near: the smallest id wins, and box 0 stays empty.
    const std::vector<GrassInteractor> horses = {Actor(2, 8, 100), Actor(2, 7, 5)};
    boxes = ResolveShadowFocus(horses, stream, 5, 9);
    EXPECT_FALSE(boxes[0].valid);
    EXPECT_EQ(boxes[1], (ShadowBounds{{10, 10, 10}, {11, 11, 11}, true}));
    // Another target: nothing.
    boxes = ResolveShadowFocus(actors, stream, 1, 9);
    EXPECT_FALSE(boxes[0].valid);
    EXPECT_FALSE(boxes[1].valid);
}

// Sizes are rounded down to a multiple of 8, so 13 gives 8, and then raised to at least 8, since
// Vulkan does not accept a descriptor range of 0.
TEST(GrassFrameUploads, GroupRangeIsWholeGroupsAndNeverEmpty) {
    EXPECT_EQ(GrassGroupBindingRange(0), 8u);
    EXPECT_EQ(GrassGroupBindingRange(8), 8u);
    EXPECT_EQ(GrassGroupBindingRange(13), 8u);
    EXPECT_EQ(GrassGroupBindingRange(24), 24u);
}

// A direct batch adds its own count. A grouped batch instead names a range of groups, and the
// counts of those groups are added.
TEST(GrassFrameUploads, MotionBladesCountDirectBatchesAndGpuSlotsOfMovingPlacements) {
    const auto batch = [](std::uint32_t first, std::uint32_t count, std::uint32_t placement, bool grouped,
                          bool indirect) {
        GrassDrawBatch b;
        b.first = first;
        b.count = count;
        b.placement = placement;
        b.grouped = grouped ? 1 : 0;
        b.indirect = indirect ? 1 : 0;
        return b;
    };
    const std::vector<GrassDrawBatch> batches = {batch(0, 10, 0, false, false), batch(0, 2, 1, true, false),
                                                 batch(10, 5, 2, false, false), batch(0, 0, 1, false, true)};
    const std::vector<GrassMidrangeDraw> groups = {{10, 3}, {13, 6}};
    const std::vector<std::uint8_t> motion = {1, 1, 0};
    // Placement 0 gives 10 directly. The grouped batch of placement 1 covers groups 0 and 1, which
    // hold 3 + 6 = 9. The 5 blades of placement 2 stay out because its motion flag is 0.
    EXPECT_EQ(CountGrassMotionBlades(batches, groups, motion, nullptr), 10u + 9u);

    GrassGpuSelectionReadback readBack;
    readBack.admitted[1] = {4, 4, 0, 0, 0, 0, 0};
    readBack.admitted[2] = {100, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CountGrassMotionBlades(batches, groups, motion, &readBack), 19u) << "an invalid read-back adds nothing";
    readBack.valid = true;
    // The entries of admitted[1] add 4 + 4 = 8. The 100 in admitted[2] does not count: placement 2
    // has no motion.
    EXPECT_EQ(CountGrassMotionBlades(batches, groups, motion, &readBack), 19u + 8u);
    // An empty motion list means that no placement moves, so placement indices beyond its end must
    // be treated as still.
    EXPECT_EQ(CountGrassMotionBlades(batches, groups, {}, &readBack), 0u);
}

}  // namespace
