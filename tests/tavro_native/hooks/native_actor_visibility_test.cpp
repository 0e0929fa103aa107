// The actor visibility hook: the title's culling rule and its widened form, the presented volume,
// the culling decision, the distance constants and the quiet handling of unreadable guest memory.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "actor_scene_fixture.h"
#include "tavro_test/scripted_guest_dispatcher.h"
#include "tavro_native/hooks/native_actor_visibility.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::ActorScene;

// Checks the culling functions on plain values first, then drives the hook one program counter at
// a time through ActorScene::Enter. A hook test fills guest memory and registers by hand, enters a
// PC, and reads the outcome from r0 or s0, from guest bytes and from the counters in scene.vis.
// Scene state lasts across entries within a test, so the order of calls matters: options and
// window fields are set before StartWalk, and StartWalk comes before a Decide that is expected to
// extend an actor. Tests that vary one condition at a time build a fresh scene or set that
// condition again.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs each sample through the native rule and the widened one. Samples sit just inside or just
// outside a limit, so a changed comparison or scale flips a class.
TEST(ActorCulling, NativeAndExtendedClassesFollowTheTitlesRule) {
    struct Case {
        const char* name;
        ActorCullingSample sample;
        ActorCullingVolume volume;
        ActorCullingClass native;
        ActorCullingClass extended;
    };
    // A default volume must leave the widened rule equal to the native one.
    const ActorCullingVolume same{};
    // The fields are the forward, horizontal and vertical scale. Forward 5 takes an extent of 600
    // to 3000, just past z = 2999, while an extent of 400 reaches 7000 rather than 5 * 400 = 2000.
    const ActorCullingVolume far{5.0f, 1.0f, 1.0f};
    const ActorCullingVolume wide{1.0f, 1.33f, 1.0f};
    // The side value is (|x| - radius) / w, with w below 1 counted as 1: 11.2 - 10 = 1.2 at w 0.5,
    // and (12.4 - 10) / 2 = 1.2 at w 2. Both miss the native limit of 1 and fit 1.33. Above, 11.1
    // - 10 = 1.1 fits 1.2; below, the last sample value is used instead of the radius: -1.5 + 0.4
    // = -1.1. The limits themselves are outside: z = 400 + 10 is beyond, and z = -10 with radius
    // 10 is culled.
    const Case cases[] = {
        {"in view", {0.2f, 0.1f, 100.0f, 1.0f, 400.0f, 10.0f, 5.0f}, same, ActorCullingClass::Visible,
         ActorCullingClass::Visible},
        {"z at forward + radius", {0.0f, 0.0f, 410.0f, 1.0f, 400.0f, 10.0f, 0.0f}, same,
         ActorCullingClass::BeyondForward, ActorCullingClass::BeyondForward},
        {"forward scale 5 reaches 7000 + radius", {0.0f, 0.0f, 7009.0f, 1.0f, 400.0f, 10.0f, 0.0f}, far,
         ActorCullingClass::BeyondForward, ActorCullingClass::Visible},
        {"beyond 7000 + radius", {0.0f, 0.0f, 7010.0f, 1.0f, 400.0f, 10.0f, 0.0f}, far,
         ActorCullingClass::BeyondForward, ActorCullingClass::BeyondForward},
        {"long extent is scaled alone", {0.0f, 0.0f, 2999.0f, 1.0f, 600.0f, 0.0f, 0.0f}, far,
         ActorCullingClass::BeyondForward, ActorCullingClass::Visible},
        {"side value 1.2", {1.2f + 10.0f, 0.0f, 100.0f, 0.5f, 400.0f, 10.0f, 0.0f}, wide, ActorCullingClass::Culled,
         ActorCullingClass::Visible},
        {"side value 1.2 with w 2", {2.4f + 10.0f, 0.0f, 100.0f, 2.0f, 400.0f, 10.0f, 0.0f}, wide,
         ActorCullingClass::Culled, ActorCullingClass::Visible},
        {"behind", {0.0f, 0.0f, -10.0f, 1.0f, 400.0f, 10.0f, 0.0f}, far, ActorCullingClass::Culled,
         ActorCullingClass::Culled},
        {"below", {0.0f, -1.5f, 100.0f, 1.0f, 400.0f, 10.0f, 0.4f}, ActorCullingVolume{1.0f, 1.0f, 1.2f},
         ActorCullingClass::Culled, ActorCullingClass::Visible},
        {"above", {0.0f, 11.1f, 100.0f, 1.0f, 400.0f, 10.0f, 0.0f}, ActorCullingVolume{1.0f, 1.0f, 1.2f},
         ActorCullingClass::Culled, ActorCullingClass::Visible},
        {"NaN", {kNaN, 0.0f, 100.0f, 1.0f, 400.0f, 10.0f, 0.0f}, far, ActorCullingClass::Culled,
         ActorCullingClass::Culled},
        {"volume below 1 counts as 1", {1.2f + 10.0f, 0.0f, 100.0f, 1.0f, 400.0f, 10.0f, 0.0f},
         ActorCullingVolume{0.5f, kNaN, 0.2f}, ActorCullingClass::Culled, ActorCullingClass::Culled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyNativeActorCulling(c.sample), c.native) << c.name;
        EXPECT_EQ(ClassifyExtendedActorCulling(c.sample, c.volume), c.extended) << c.name;
    }
}

// The scalar grows by (x² + z²) / ((x / expansion)² + z²). For x 30, z 40 and expansion 1.5 that
// is 2500 / (400 + 1600) = 1.25.
TEST(ActorCulling, Brelo2DistanceScalar) {
    // 4 * 1.25 = 5. With expansion 1 the value comes back as it was, whatever the last argument
    // says.
    EXPECT_EQ(Brelo2DistanceScalar(4.0f, 30.0f, 40.0f, 1.5f, false), 5.0f);
    EXPECT_EQ(Brelo2DistanceScalar(4.0f, 30.0f, 40.0f, 1.0f, false), 4.0f);
    EXPECT_EQ(Brelo2DistanceScalar(4.0f, 30.0f, 40.0f, 1.0f, true), 4.0f);
    // The last argument raises the scalar from 1 to 25 before it is scaled.
    EXPECT_EQ(Brelo2DistanceScalar(1.0f, 30.0f, 40.0f, 1.5f, true), 25.0f * 2500.0f / 2000.0f);
    // A NaN coordinate, or a position of 0, 0 where the quotient would be 0 / 0, keeps the scalar;
    // a NaN scalar passes through as NaN.
    EXPECT_EQ(Brelo2DistanceScalar(4.0f, kNaN, 40.0f, 1.5f, false), 4.0f);
    EXPECT_EQ(Brelo2DistanceScalar(4.0f, 0.0f, 0.0f, 1.5f, false), 4.0f);
    EXPECT_TRUE(std::isnan(Brelo2DistanceScalar(kNaN, 30.0f, 40.0f, 1.5f, true)));
}

TEST(ActorVisibilityHook, OnlyItsSixteenPcsActAndUnreadableMemoryIsQuiet) {
    ActorScene scene;
    const auto pcs = NativeActorVisibilityHookPcs();
    ASSERT_EQ(pcs.size(), 16u);
    const auto before = scene.guest.Capture();
    // Four of these lie 4 or 8 bytes from a PC that is hooked, so a match by range instead of by
    // exact address would show here.
    for (std::uint32_t pc : {0x100000u, 0x1B5FE4u, 0x461AC0u, 0x461EC4u, 0x461ED0u}) {
        tavro::recomp::a32::GuestState state = tavro_test::DistinctGuestState(pc, 0x10003000);
        const auto copy = state;
        EXPECT_FALSE(scene.Enter(pc, state));
        EXPECT_EQ(0, std::memcmp(&copy, &state, sizeof state));
    }
    // Every hook PC with registers pointing at nothing readable: no exception, no write.
    for (std::uint32_t pc : pcs) {
        // 0x7000000 is not mapped in this scene. Enter must still return true: the result says
        // that the PC belongs to the hook, not that its work succeeded.
        tavro::recomp::a32::GuestState state{};
        for (int r = 0; r < 15; ++r) state.r[r] = 0x7000000;
        // The call site that WalkStart uses, so the walk entry is not turned away for its return
        // address before it looks at the other registers.
        state.r[14] = 0x2E2CE0;
        EXPECT_TRUE(scene.Enter(pc, state));
    }
    scene.guest.ExpectChangesWithin(before, {});
}

// The first two PCs zero s0 without regard to the actor, as r4 is 0 there; 0x341CD8 does so for id
// 0x16D and not for 0x100.
TEST(ActorVisibilityHook, ZeroesS0OnlyWithTheOption) {
    ActorScene scene;
    scene.guest.Put16(ActorScene::Actor(0), 0x16D);
    scene.guest.Put16(ActorScene::Actor(1), 0x100);
    struct Case {
        std::uint32_t pc;
        std::uint32_t actor;
        bool enabled;
        bool zeroed;
    };
    const Case cases[] = {
        {0x1B5FE0, 0, true, true},  {0x1B60E8, 0, true, true},  {0x1B5FE0, 0, false, false},
        {0x341CD8, ActorScene::Actor(0), true, true}, {0x341CD8, ActorScene::Actor(1), true, false},
        {0x341CD8, ActorScene::Actor(0), false, false},
    };
    for (const Case& c : cases) {
        scene.vis.extendedDrawDistance = c.enabled;
        tavro::recomp::a32::GuestState state{};
        state.vfp[0] = std::bit_cast<std::uint32_t>(3.5f);
        state.r[4] = c.actor;
        scene.Enter(c.pc, state);
        // Compares the raw bits, so the register must hold +0.0; a negative zero would not pass.
        EXPECT_EQ(state.vfp[0] == 0, c.zeroed) << std::hex << c.pc;
    }
}

TEST(ActorVisibilityHook, OptionOffAtFiveByThreeChangesNothingButAWideWindowOverridesTheClass) {
    ActorScene scene;
    scene.vis.extendedDrawDistance = false;
    // Culled at the side natively, inside the volume of a 16:9 window.
    const std::uint32_t actor = scene.Add(0, 0, 100.0f, 0x100, 11.03f);
    scene.guest.Put8(actor + 0x120, 1);
    scene.StartWalk();
    auto before = scene.guest.Capture();
    EXPECT_EQ(scene.Decide(actor), 0u);
    scene.guest.ExpectChangesWithin(before, {});
    EXPECT_EQ(scene.vis.extended, 0u);
    EXPECT_EQ(scene.vis.culled, 1u);
    // A verdict of 1 from the title is passed on and counted as visible; the hook does not take
    // visibility away.
    EXPECT_EQ(scene.Decide(actor, 1), 1u);
    EXPECT_EQ(scene.vis.visible, 1u);

    scene.vis.outputAspect = 16.0f / 9.0f;
    // 1.7778 / 1.6667 = 1.0667, the ratio of 16:9 to 5:3.
    scene.vis.horizontalExpansion = scene.vis.outputAspect / 1.6666666f;
    scene.vis.aspectExtension = 1;
    scene.vis.outputAspectValid = 1;
    // A new walk is started after the window fields change, and the volume checked next is the one
    // it leaves behind.
    scene.StartWalk();
    EXPECT_GT(scene.vis.presentedVolume.horizontal, 1.06f);
    EXPECT_EQ(scene.Decide(actor), 1u);
    EXPECT_EQ(scene.guest.Get8(actor + 0x120), 0);
    EXPECT_EQ(scene.vis.extended, 1u);
    // An actor of id 42 is never overridden.
    scene.guest.Put16(actor, 0x2A);
    // The override above cleared this byte. It is set again so that the last check can tell an
    // untouched class from an overridden one.
    scene.guest.Put8(actor + 0x120, 1);
    EXPECT_EQ(scene.Decide(actor), 0u);
    EXPECT_EQ(scene.guest.Get8(actor + 0x120), 1);
}

TEST(ActorVisibilityHook, ExtraVisibilityTestPassesActorsOfThePresentedVolume) {
    ActorScene scene;
    // Depth 3000 is past the native limit of 410 and within the extended reach, so r0 can become 1
    // only through the extension.
    const std::uint32_t actor = scene.Add(0, 0, 3000.0f);
    scene.guest.PutFloat(actor + 0xF8, 1.0f);
    tavro::recomp::a32::GuestState state{};
    state.r[4] = actor;
    state.r[11] = ActorScene::kPlayState + 0x2000;
    scene.Enter(0x34E854, state);
    EXPECT_EQ(state.r[0], 1u);
    // A non-positive w, a closed gate or the option off leave r0 alone.
    for (int variant = 0; variant < 3; ++variant) {
        // Each variant starts from a new scene, so just one condition is off at a time.
        ActorScene other;
        const std::uint32_t a = other.Add(0, 0, 3000.0f);
        if (variant == 0) other.guest.PutFloat(a + 0xF8, 0.0f);
        // 165 is the first total that closes the gate; 164 still leaves it open.
        if (variant == 1) other.guest.Put8(ActorScene::kPlayState + 0x2094, 165);
        if (variant == 2) other.vis.extendedDrawDistance = false;
        tavro::recomp::a32::GuestState s{};
        s.r[4] = a;
        s.r[11] = ActorScene::kPlayState + 0x2000;
        other.Enter(0x34E854, s);
        EXPECT_EQ(s.r[0], 0u) << variant;
    }
}

TEST(ActorVisibilityHook, Brelo2ScalarIsWrittenOnceForAWideWindow) {
    ActorScene scene;
    scene.vis.horizontalExpansion = 1.5f;
    const std::uint32_t actor = ActorScene::Actor(0);
    // 0x1DC is larger than kStride (0x1C0), so this field falls into the slot of Actor(1). The
    // scene must not use a second actor here.
    scene.guest.PutFloat(actor + 0x1DC, 4.0f);
    scene.guest.PutFloat(actor + 0xEC, 30.0f);
    scene.guest.PutFloat(actor + 0xF4, 40.0f);
    scene.guest.Put8(ActorScene::kPlayState + 0x2094, 200);  // gate closed: no 25 floor
    tavro::recomp::a32::GuestState state{};
    state.r[0] = actor;
    state.r[1] = ActorScene::kPlayState;
    scene.Enter(0x3AEF48, state);
    EXPECT_FLOAT_EQ(scene.guest.GetFloat(actor + 0x1DC), 5.0f);
    // With x = 300 a second scaling would multiply by 91600 / 41600, about 2.2, and turn 5 into
    // about 11, so a repeated write could not go unnoticed.
    scene.guest.PutFloat(actor + 0xEC, 300.0f);
    scene.Enter(0x3B30AC, state);
    EXPECT_FLOAT_EQ(scene.guest.GetFloat(actor + 0x1DC), 5.0f);  // no longer 1 or 4: left alone
}

// A guest address and the float that the title keeps there before any scaling.
struct DistanceWord {
    std::uint32_t address;
    float native;
};

// These six words change on a visit to 0x3BC5DC or 0x3CC298 and are multiplied by 5.
constexpr DistanceWord kBreloTable[] = {{0x5354B8, 1600.0f}, {0x5354BC, 1600.0f}, {0x5354C0, 1000.0f},
                                        {0x5354C4, 1000.0f}, {0x5354C8, 1000.0f}, {0x3CC430, 40.0f}};
// These two change at the start of a walk and are multiplied by 25, which is 5 * 5: 2102500 is
// 1450 squared and 1322500 is 1150 squared.
constexpr DistanceWord kBrelo3Pair[] = {{0x3AF234, 2102500.0f}, {0x3B3274, 1322500.0f}};

TEST(ActorVisibilityHook, DistanceWordsFollowTheExtensionGateInBothDirections) {
    ActorScene scene;
    for (const auto& w : kBreloTable) scene.guest.PutFloat(w.address, w.native);
    for (const auto& w : kBrelo3Pair) scene.guest.PutFloat(w.address, w.native);
    EXPECT_EQ(scene.guest.Get32(0x3AF234), 0x4A005390u);
    EXPECT_EQ(scene.guest.Get32(0x3B3274), 0x49A17020u);
    // The registers are zero, so the hook cannot get the play state or its gate byte from them.
    auto visitTable = [&](std::uint32_t pc) {
        tavro::recomp::a32::GuestState state{};
        scene.Enter(pc, state);
    };
    struct Step {
        std::uint8_t total;
        float table;
        float pair;
    };
    // The repeated 10 shows that scaled words are recognised and not multiplied again (1600, 8000,
    // 8000). 165 brings the native values back and 164 scales them once more.
    const Step steps[] = {{10, 5.0f, 25.0f}, {10, 5.0f, 25.0f}, {165, 1.0f, 1.0f}, {164, 5.0f, 25.0f}};
    for (const Step& step : steps) {
        scene.guest.Put8(ActorScene::kPlayState + 0x2094, step.total);
        visitTable(0x3BC5DC);
        scene.StartWalk();
        // Exact comparison works because these products are representable as floats.
        for (const auto& w : kBreloTable) EXPECT_EQ(scene.guest.GetFloat(w.address), w.native * step.table);
        for (const auto& w : kBrelo3Pair) EXPECT_EQ(scene.guest.GetFloat(w.address), w.native * step.pair);
    }
    // 2102500 * 25 = 52562500 and 1322500 * 25 = 33062500, checked as bits.
    EXPECT_EQ(scene.guest.Get32(0x3AF234), 0x4C488291u);
    EXPECT_EQ(scene.guest.Get32(0x3B3274), 0x4BFC3F32u);
    // Without guest memory for host-side writes the words stay as they are.
    scene.vis.memory = nullptr;
    // Closes the gate, which would take 8000 back to 1600 if the hook could still write.
    scene.guest.Put8(ActorScene::kPlayState + 0x2094, 200);
    visitTable(0x3CC298);
    EXPECT_EQ(scene.guest.GetFloat(0x5354B8), 8000.0f);
    EXPECT_FALSE(scene.vis.distanceWarned);
}

TEST(ActorVisibilityHook, AForeignDistanceWordWarnsOnceAndStopsTheTable) {
    ActorScene scene;
    for (const auto& w : kBreloTable) scene.guest.PutFloat(w.address, w.native);
    // The third word of the table, so there are words on both sides of it to check.
    scene.guest.PutFloat(0x5354C0, 1234.0f);
    testing::internal::CaptureStderr();
    tavro::recomp::a32::GuestState state{};
    scene.Enter(0x3BC5DC, state);
    // The second table visit and the foreign word of the pair below must stay silent, because one
    // warning flag covers them both.
    scene.Enter(0x3CC298, state);
    scene.guest.PutFloat(0x3AF234, 7.0f);
    scene.StartWalk();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(text, "not the EUR value"), 1u) << text;
    EXPECT_NE(text.find("[actor-visibility] Brelo distance 449a4000 at 005354c0 is not the EUR value\n"),
              std::string::npos)
        << text;
    // The word ahead of the foreign one is already scaled (1600 * 5) and is not rolled back; the
    // later ones keep their native values.
    EXPECT_EQ(scene.guest.GetFloat(0x5354B8), 8000.0f);
    EXPECT_EQ(scene.guest.GetFloat(0x5354C0), 1234.0f);
    EXPECT_EQ(scene.guest.GetFloat(0x5354C4), 1000.0f);
    EXPECT_EQ(scene.guest.GetFloat(0x3CC430), 40.0f);
    EXPECT_TRUE(scene.vis.distanceWarned);
}

TEST(ActorVisibilityHook, DiagnosticsLineEvery4096thCulledDecision) {
    ActorScene scene;
    scene.vis.diagnostics = true;
    const std::uint32_t actor = scene.Add(0, 0, 100.0f);
    testing::internal::CaptureStderr();
    // A line is printed at the 1st and the 4097th culled decision (1 + 4096); the 4098th shows
    // that the next one is quiet again.
    for (int i = 0; i < 4098; ++i) scene.Decide(actor);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(text, "[actor-visibility] presented="), 2u);
    // No walk is started in this test, so the walk and light counters in the line stay 0 and the
    // first line shows culled=1.
    EXPECT_NE(text.find("[actor-visibility] presented=1.0000,1.0000 visible=0 culled=1 extended=0 budget_denied=0 "
                        "limited_walks=0 invalid_walks=0 lights=0 previous=0 peak=0 overflow=0 wraps=0\n"),
              std::string::npos)
        << text;
}

}  // namespace
