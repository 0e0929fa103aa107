// The extension walk over synthetic actor lists: selection, the light budget, the override for the
// time of one draw and its restore, the light pool's overflow region and the budget line.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "actor_scene_fixture.h"
#include "tavro_native/hooks/native_actor_visibility.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::ActorScene;

TEST(ActorExtensionSelection, RetainedFirstThenNearestThenByKey) {
    std::vector<ActorExtensionCandidate> candidates;
    for (std::uint64_t i = 0; i < 40; ++i) {
        ActorExtensionCandidate c;
        c.key = 1000 - i;                                   // keys fall while the index rises
        c.score = static_cast<float>(i / 2) * 100.0f;       // pairs of equal scores
        c.retained = i == 39 || i == 38;                    // the two farthest were extended before
        c.selected = true;
        candidates.push_back(c);
    }
    candidates[5].score = std::numeric_limits<float>::quiet_NaN();
    candidates[6].score = -1.0f;
    SelectActorExtensions(candidates);
    std::vector<std::uint64_t> chosen;
    for (const auto& c : candidates) {
        if (c.selected) chosen.push_back(c.key);
    }
    ASSERT_EQ(chosen.size(), 32u);
    EXPECT_TRUE(candidates[39].selected);
    EXPECT_TRUE(candidates[38].selected);
    EXPECT_FALSE(candidates[5].selected);
    EXPECT_FALSE(candidates[6].selected);
    // 30 nearest of the 36 others: indices 0..4 and 7..31 (score 1500 for 30 and 31, both taken).
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(candidates[i].selected, i != 5 && i != 6) << i;
    EXPECT_FALSE(candidates[32].selected);

    // At the cut, equal scores go by ascending key.
    std::vector<ActorExtensionCandidate> ties(33);
    for (std::size_t i = 0; i < ties.size(); ++i) {
        ties[i].key = 500 - i;
        ties[i].score = 7.0f;
    }
    SelectActorExtensions(ties);
    EXPECT_FALSE(ties[0].selected);  // the highest key is the one left out
    EXPECT_TRUE(std::all_of(ties.begin() + 1, ties.end(), [](const auto& c) { return c.selected; }));
}

TEST(ActorExtensionBudget, LimitWithAndWithoutTheOverflowRegion) {
    struct Case {
        std::uint32_t used;
        std::uint32_t reserved;
        bool overflow;
        bool allowed;
    };
    const Case cases[] = {{100, 16, false, true}, {100, 17, false, false}, {117, 0, false, false},
                          {117, 0, true, true},   {2164, 0, true, true},   {2165, 0, true, false},
                          {0, 0xFFFFFFFF, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ActorLightBudgetAllows(c.used, c.reserved, c.overflow), c.allowed) << c.used << " " << c.reserved;
    }
    EXPECT_EQ(NativeCulledActorFade(ActorCullingClass::BeyondForward, 5), 4);
    EXPECT_EQ(NativeCulledActorFade(ActorCullingClass::BeyondForward, 0), 0);
    EXPECT_EQ(NativeCulledActorFade(ActorCullingClass::Culled, 5), 0);
}

TEST(ActorExtensionWalk, FortyCandidatesOnGuestListsExtendThirtyTwoRetainedFirst) {
    ActorScene scene;
    std::vector<std::uint32_t> actors;
    for (std::uint32_t n = 0; n < 40; ++n) actors.push_back(scene.Add(n % 12, n, 1000.0f + 10.0f * n));
    scene.Add(3, 40, 100.0f);  // visible natively: no candidate
    // The two farthest were extended in the previous walk.
    scene.vis.retained.push_back({static_cast<std::uint64_t>(actors[39]) << 16 | 0x100, 3});
    scene.vis.retained.push_back({static_cast<std::uint64_t>(actors[38]) << 16 | 0x100, 0});
    scene.StartWalk();
    ASSERT_TRUE(scene.vis.walkValid);
    EXPECT_EQ(scene.vis.reservations.size(), 41u);
    EXPECT_EQ(scene.vis.reserved, 41u);
    std::vector<std::uint32_t> extended;
    for (std::uint32_t a : actors) {
        if (scene.Decide(a) == 1) extended.push_back(a);
        scene.Draw(a);
    }
    ASSERT_EQ(extended.size(), 32u);
    EXPECT_NE(std::find(extended.begin(), extended.end(), actors[39]), extended.end());
    EXPECT_NE(std::find(extended.begin(), extended.end(), actors[38]), extended.end());
    for (std::uint32_t n = 0; n < 30; ++n) EXPECT_NE(std::find(extended.begin(), extended.end(), actors[n]), extended.end()) << n;
    EXPECT_EQ(scene.vis.extended, 32u);
    EXPECT_EQ(scene.vis.budgetDenied, 8u);
    scene.EndWalk();
    EXPECT_EQ(scene.vis.retained.size(), 32u);
    EXPECT_EQ(scene.vis.limitedWalks, 1u);  // the denials limit it
    EXPECT_EQ(scene.vis.invalidWalks, 0u);
}

TEST(ActorExtensionWalk, OverrideLastsExactlyUntilItsRestore) {
    ActorScene scene;
    const std::uint32_t actor = scene.Add(0, 0, 1000.0f);
    const std::uint32_t other = scene.Add(1, 1, 1200.0f);
    scene.guest.Put8(actor + 0x19E, 6);
    scene.guest.Put8(actor + 0x121, 9);
    scene.guest.Put32(actor + 4, 0x40);
    scene.guest.Put8(other + 0x19E, 3);
    const auto before = scene.guest.Capture();
    scene.StartWalk();
    EXPECT_FALSE(NativeActorVisibilityHasPendingRestore(scene.vis));
    tavro::recomp::a32::GuestState state{};
    state.r[4] = actor;
    state.r[5] = 0x55;
    state.r[7] = ActorScene::kPlayState + 0x2000;
    state.r[1] = 0x99;
    scene.Enter(0x461AC4, state);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[1], 2u);
    EXPECT_TRUE(NativeActorVisibilityHasPendingRestore(scene.vis));
    EXPECT_EQ(scene.guest.Get8(actor + 0x120), 0);
    EXPECT_EQ(scene.guest.Get8(actor + 0x19E), 4);  // the title's fade 5, drawn one step on
    // The draw pass of another draw argument leaves the override in place; its own restores it.
    tavro::recomp::a32::GuestState drawn{};
    drawn.r[4] = actor;
    drawn.r[5] = 0x56;
    scene.Enter(0x461BBC, drawn);
    EXPECT_TRUE(NativeActorVisibilityHasPendingRestore(scene.vis));
    drawn.r[5] = 0x55;
    scene.Enter(0x461BBC, drawn);
    EXPECT_FALSE(NativeActorVisibilityHasPendingRestore(scene.vis));
    EXPECT_EQ(scene.guest.Get8(actor + 0x120), 2);
    EXPECT_EQ(scene.guest.Get8(actor + 0x19E), 5);
    EXPECT_EQ(scene.guest.Get8(actor + 0x121), 9);  // kept: the fade is not 0
    EXPECT_EQ(scene.guest.Get32(actor + 4), 0x40u);
    EXPECT_EQ(scene.Decide(other, 0, 0x55), 1u);
    EXPECT_TRUE(NativeActorVisibilityHasPendingRestore(scene.vis));
    scene.EndWalk();
    EXPECT_FALSE(NativeActorVisibilityHasPendingRestore(scene.vis));
    // The other actor's fade restores to the title's own 2 (its byte was 3), with flag 0x40 for a fade.
    EXPECT_EQ(scene.guest.Get8(other + 0x19E), 2);
    scene.guest.Put8(other + 0x19E, 3);
    scene.guest.Put8(actor + 0x19E, 6);
    scene.guest.Put32(other + 4, 0);
    scene.guest.ExpectChangesWithin(before, {});
    // The restored fades are carried into the next walk for the extended actors.
    ASSERT_EQ(scene.vis.retained.size(), 2u);
    EXPECT_EQ(scene.vis.retained[0].retainedValue, 4);
    EXPECT_EQ(scene.vis.retained[1].retainedValue, 1);
}

TEST(ActorExtensionWalk, InconsistentListsAndDrawsInvalidateTheWalk) {
    // A list that points back at an actor already walked.
    {
        ActorScene scene;
        const std::uint32_t a = scene.Add(0, 0, 1000.0f);
        const std::uint32_t b = scene.Add(0, 1, 1100.0f);
        scene.guest.Put32(b + 0x130, a);
        scene.StartWalk();
        EXPECT_FALSE(scene.vis.walkValid);
        EXPECT_EQ(scene.Decide(a), 0u);
        EXPECT_EQ(scene.Decide(b), 0u);
        EXPECT_EQ(scene.vis.extended, 0u);
        scene.EndWalk();
        EXPECT_EQ(scene.vis.invalidWalks, 1u);
        EXPECT_EQ(scene.vis.limitedWalks, 1u);
    }
    // An actor reachable from two lists is a cycle as well; so is an unbudgeted draw routine.
    for (int variant = 0; variant < 3; ++variant) {
        ActorScene scene;
        const std::uint32_t a = scene.Add(0, 0, 1000.0f);
        if (variant == 0) scene.guest.Put32(ActorScene::kBlock + 0x10 + 8 * 5, a);
        if (variant == 1) scene.guest.Put32(a + 0x140, 0x278B20);
        if (variant == 2) scene.guest.Put32(a + 0x130, 0xFFFFFF00);
        scene.StartWalk();
        EXPECT_FALSE(scene.vis.walkValid) << variant;
    }
    // A draw routine changed between walk and draw.
    {
        ActorScene scene;
        const std::uint32_t a = scene.Add(0, 0, 1000.0f);
        const std::uint32_t b = scene.Add(0, 1, 1100.0f);
        scene.StartWalk();
        ASSERT_TRUE(scene.vis.walkValid);
        scene.guest.Put32(a + 0x140, ActorScene::kDraw + 4);
        EXPECT_EQ(scene.Decide(a), 0u);
        EXPECT_FALSE(scene.vis.walkValid);
        EXPECT_EQ(scene.Decide(b), 0u);
        EXPECT_EQ(scene.vis.budgetDenied, 2u);
        scene.EndWalk();
        EXPECT_EQ(scene.vis.invalidWalks, 1u);
    }
    // A cost point for an actor the walk did not see, and the walk of another call site.
    {
        ActorScene scene;
        const std::uint32_t a = scene.Add(0, 0, 1000.0f);
        scene.StartWalk();
        scene.Draw(ActorScene::Actor(7));
        EXPECT_FALSE(scene.vis.walkValid);
        auto state = scene.WalkStart();
        state.r[14] = 0x2E2CE4;
        scene.Enter(0x461904, state);
        EXPECT_TRUE(scene.vis.walkActive);
        EXPECT_EQ(scene.Decide(a), 0u);
    }
}

TEST(ActorExtensionWalk, LightPoolOverflowsIntoItsRegionAndRestartsAtItsTop) {
    struct Case {
        std::uint32_t pointer;
        std::uint32_t after;
        std::uint64_t overflow;
        std::uint64_t wraps;
        std::uint32_t lights;
    };
    const Case cases[] = {
        {0x5656A0 + 0x50, 0x6140000, 1, 0, 129},
        {0x6100000 + 0x40, 0x6140000, 0, 1, 129},
        {0x5656A0 + 0xA00, 0x5656A0 + 0xA00, 0, 0, 109},  // 20 entries left: alone
        {0x5656A0 + 0xA04, 0x5656A0 + 0xA04, 0, 0, 0},    // off the entry grid: no usage read
        {0x5656A0 + 0x80 * 100, 0x5656A0 + 0x80 * 100, 0, 0, 29},
    };
    for (const Case& c : cases) {
        ActorScene scene;
        scene.guest.Put32(ActorScene::kLightHeader + 12, c.pointer);
        if (c.pointer >= 0x6100000) {
            std::string error;
            ASSERT_TRUE(scene.guest.Memory().MapRegion({"actor_light_overflow", 0x6100000, 0x40000, true, false, {}},
                                                       &error));
        }
        tavro::recomp::a32::GuestState state{};
        state.r[1] = ActorScene::kLightHeader;
        scene.Enter(0x35BFB4, state);
        EXPECT_EQ(scene.guest.Get32(ActorScene::kLightHeader + 12), c.after) << std::hex << c.pointer;
        EXPECT_EQ(scene.vis.overflow, c.overflow);
        EXPECT_EQ(scene.vis.wraps, c.wraps);
        EXPECT_EQ(scene.vis.lights, c.lights);
        EXPECT_TRUE(scene.guest.Memory().IsMapped(0x6100000, 0x40000) == (c.after == 0x6140000));
    }
}

TEST(ActorExtensionWalk, AnOccupiedOverflowAddressIsReportedOnceAndTheBudgetShrinks) {
    ActorScene scene;
    std::string error;
    ASSERT_TRUE(scene.guest.Memory().MapRegion({"other", 0x6100000, 0x1000, true, false, {}}, &error));
    scene.guest.Put32(ActorScene::kLightHeader + 12, 0x5656A0);
    testing::internal::CaptureStderr();
    tavro::recomp::a32::GuestState state{};
    state.r[1] = ActorScene::kLightHeader;
    scene.Enter(0x35BFB4, state);
    scene.Enter(0x35BFB4, state);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.find("[actor-visibility] light overflow region unavailable: "), 0u) << text;
    EXPECT_EQ(text.find("unavailable", text.find("unavailable") + 1), std::string::npos) << text;
    EXPECT_TRUE(scene.vis.overflowUnavailable);
    EXPECT_EQ(scene.guest.Get32(ActorScene::kLightHeader + 12), 0x5656A0u);
    // 128 lights in use exceed the budget without the region.
    const std::uint32_t a = scene.Add(0, 0, 1000.0f);
    scene.StartWalk();
    EXPECT_EQ(scene.Decide(a), 0u);
    EXPECT_EQ(scene.vis.budgetDenied, 1u);
}

// One frame that takes lights as long as the budget allows never gets an entry twice, even when the
// pool runs out and the overflow region takes over.
TEST(ActorExtensionWalk, WithinOneFramesBudgetTheOverflowRegionNeverRestarts) {
    ActorScene scene;
    std::vector<std::uint32_t> handedOut;
    tavro::recomp::a32::GuestState state{};
    state.r[1] = ActorScene::kLightHeader;
    for (;;) {
        scene.Enter(0x35BFB4, state);
        const std::uint32_t p = scene.guest.Get32(ActorScene::kLightHeader + 12);
        std::uint32_t used = p >= 0x6100000 ? 128 + (0x6140000 - p) / 128 : (0x5696A0 - p) / 128;
        if (!ActorLightBudgetAllows(used, 0, true)) break;
        scene.guest.Put32(ActorScene::kLightHeader + 12, p - 128);  // the title takes one light
        handedOut.push_back(p - 128);
    }
    EXPECT_EQ(scene.vis.wraps, 0u);
    EXPECT_EQ(scene.vis.overflow, 1u);
    EXPECT_EQ(handedOut.size(), 2165u);
    std::sort(handedOut.begin(), handedOut.end());
    EXPECT_EQ(std::adjacent_find(handedOut.begin(), handedOut.end()), handedOut.end());
}

TEST(ActorExtensionWalk, LightFramesAndTheBudgetLineAtPowersOfTwo) {
    ActorScene scene;
    scene.guest.Put32(ActorScene::kLightHeader + 12, 0x5696A0 - 0x80 * 3);
    tavro::recomp::a32::GuestState state{};
    state.r[1] = ActorScene::kLightHeader;
    scene.Enter(0x35BFB4, state);
    EXPECT_EQ(scene.vis.lights, 4u);
    scene.Enter(0x41633C, state);
    EXPECT_EQ(scene.vis.previous, 4u);
    EXPECT_EQ(scene.vis.lights, 0u);
    EXPECT_EQ(scene.vis.epoch, 1u);
    EXPECT_EQ(scene.vis.peak, 4u);

    testing::internal::CaptureStderr();
    for (int walk = 0; walk < 9; ++walk) {
        auto start = scene.WalkStart();
        start.r[1] = 0;  // not the actor block: the walk stays invalid
        scene.Enter(0x461904, start);
        scene.EndWalk();
    }
    const std::string text = testing::internal::GetCapturedStderr();
    std::vector<std::string> walks;
    for (std::size_t at = text.find("CORVANE_ACTOR_VISIBILITY_BUDGET walks="); at != std::string::npos;
         at = text.find("CORVANE_ACTOR_VISIBILITY_BUDGET walks=", at + 1)) {
        walks.push_back(text.substr(at + 38, text.find(' ', at + 38) - at - 38));
    }
    EXPECT_EQ(walks, (std::vector<std::string>{"1", "2", "4", "8"})) << text;
    EXPECT_NE(text.find("CORVANE_ACTOR_VISIBILITY_BUDGET walks=1 epoch=1 denied=0 valid=0 lights=0 previous=4 peak=4 "
                        "budget=120 reserve=4 retained=0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(scene.vis.limitedWalks, 9u);
}

TEST(ActorExtensionWalk, StateLoadResetKeepsCountersAndForgetsTheFrame) {
    ActorScene scene;
    const std::uint32_t a = scene.Add(0, 0, 1000.0f);
    scene.StartWalk();
    EXPECT_EQ(scene.Decide(a), 1u);
    scene.vis.retained.push_back({1, 1});
    ResetNativeActorVisibilityAfterStateLoad(scene.vis);
    EXPECT_FALSE(NativeActorVisibilityHasPendingRestore(scene.vis));
    EXPECT_TRUE(scene.vis.retained.empty());
    EXPECT_FALSE(scene.vis.walkActive);
    EXPECT_EQ(scene.vis.extended, 1u);
    // Cost points after the reset find no walk and change nothing.
    scene.Draw(a);
    scene.EndWalk();
    EXPECT_EQ(scene.vis.limitedWalks, 0u);
}

}  // namespace
