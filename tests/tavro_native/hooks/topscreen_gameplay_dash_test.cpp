/*
 * Drives the roll dash hooks of the gameplay runtime against a scripted guest. The state hook asks
 * the guest whether the dash may go on, and the answer sets a speed scale that the turn and move
 * hooks later apply. The roll site hook fades between two animations by chaining guest calls that
 * return to the hook itself, with a phase number in the runtime telling one return from the next.
 * The tests therefore depend on order: frames are played one after another on the same runtime,
 * and the fixture's memory layout supplies every pointer the hooks follow.
 */
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;

constexpr std::uint32_t kDashSp = GuestHookMemory::kStackTop - 0x100;
constexpr std::uint32_t kDashPlay = GuestHookMemory::kHeapBase + 0x8000;
constexpr std::uint32_t kDashPlayer = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kSource = GuestHookMemory::kHeapBase + 0x14000;
constexpr std::uint32_t kEntries = GuestHookMemory::kHeapBase + 0x15000;
constexpr std::uint32_t kHandles = GuestHookMemory::kHeapBase + 0x16000;
constexpr std::uint32_t kSwapRecord = GuestHookMemory::kHeapBase + 0x18000;
constexpr std::uint32_t kAnimData = GuestHookMemory::kHeapBase + 0x19000;
constexpr std::uint32_t kTitleHandle = GuestHookMemory::kHeapBase + 0x19F00;  // a word holding kAnimData
// The fixture stores this at 0x53A7C0. A frame whose word at player + 0x284 equals it counts as
// the start frame; the tests write 0x10 there to move past it.
constexpr std::uint32_t kStartWord = 0x77;
constexpr std::uint32_t kDashState = 0x1E1B54;
constexpr std::uint32_t kRollSite = 0x2BE8B0;
constexpr std::uint32_t kRollResume = 0x2BE8BC;

float F(std::uint32_t bits) { return std::bit_cast<float>(bits); }

class DashTest : public ::testing::Test {
protected:
    // The other three features are switched off so that their hooks cannot take part in these
    // tests.
    DashTest() : runtime(guest.Memory(), {}), dispatcher(guest) {
        TopScreenUiConfig config;
        config.quick_put_away = config.landing_roll_fix = config.aiming_reticle = false;
        config.roll_dash = true;
        runtime.SetConfig(config);
        // 0x251D4C and kRollResume are return addresses, not entry hooks. Registering them makes
        // the dispatcher stop there and ask the runtime, which declines, so those plays end as
        // TitleBlockRuns.
        for (const std::uint32_t pc : {kDashState, kRollSite, kRollResume, 0x251D4Cu}) dispatcher.AddHookPc(pc);
        guest.Put32(0x5043E0, kDashPlay);
        guest.Put8(kDashPlay + 0x100, 3);
        guest.Put8(kDashPlay + 0x101, 2);
        guest.Put32(kDashPlay + 0x20AC, kDashPlayer);
        guest.Put32(kDashPlay + 0x14, 1);
        guest.Put16(0x58799C, 1);
        guest.Put8(kDashPlayer + 0x1B3, 0);
        guest.Put32(0x53A7C0, kStartWord);
        guest.Put32(0x51B2F4, kSwapRecord);
        // The halfword the dash exchanges: 0x1B2 is the resting value, 0x1C9 the one expected
        // while a dash runs.
        guest.Put16(kSwapRecord + 0x60, 0x1B2);
        guest.Put16(kSwapRecord + 0x110, 2);
        // Animation source: standard archive, handle table indexed by animation number.
        guest.Put32(kDashPlayer + 0x258, kSource);
        // The lookup for animation 109 runs from the source through kHandles[109] to kTitleHandle,
        // then to kAnimData. The word at kAnimData + 0x14 is an offset, 0x20, so the 9 is found at
        // kAnimData + 0x30.
        guest.Put32(kSource + 0x20, 3);
        guest.Put32(kSource + 0xC, kEntries);
        guest.Put32(kEntries + 16 * 3, 0x246);
        guest.Put32(kSource + 0x50, kHandles);
        guest.Put32(kHandles + 4 * 109, kTitleHandle);
        guest.Put32(kTitleHandle, kAnimData);
        guest.Put32(kAnimData + 0x14, 0x20);
        guest.Put32(kAnimData + 0x20 + 0x10, 9);
        guest.PutFloat(kDashPlayer + 0x2254, 2.0f);
        // These four values differ from one another so that a fade call which receives the wrong
        // player field is caught. They come back below as 20, 7, 0xA0A0 and 0xB0B0.
        guest.Put8(kDashPlayer + 0x2C8, 20);
        guest.Put8(kDashPlayer + 0x2D5, 7);
        guest.Put32(kDashPlayer + 0x27C, 0xA0A0);
        guest.Put32(kDashPlayer + 0x2CC, 0xB0B0);
    }

    // Plays one arrival at pc, asking the runtime at whatever hook PC the guest reaches.
    ScriptedGuestDispatcher::Outcome Play(std::uint32_t pc, tavro::recomp::a32::GuestState entry) {
        entry.r[15] = pc;
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            // The PC is read from the state on each visit, because a guest call may come back at a
            // different hook from the one where play began.
            return runtime.Execute(state.r[15], state, result, blocks);
        });
    }

    // One frame at the dash state hook with the query answering `queryResult`.
    void Frame(std::uint32_t queryResult) {
        // An answer of 0 lets the dash go on and 1 refuses it. Either way the hook makes exactly
        // one guest call, on the caller's own stack pointer, and then hands back the entry
        // registers unchanged so that the title's block runs as if nothing had happened.
        dispatcher.ScriptReturn(0x37577C, {queryResult});
        const auto entry = DistinctGuestState(kDashState, kDashSp);
        const auto outcome = Play(kDashState, entry);
        ASSERT_EQ(outcome.end, End::TitleBlockRuns);
        ASSERT_EQ(outcome.calls.size(), 1u);
        EXPECT_EQ(outcome.calls[0].routine, 0x37577Cu);
        EXPECT_EQ(outcome.calls[0].r[0], kDashPlay);
        EXPECT_EQ(outcome.calls[0].sp, kDashSp);
        ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    }

    // Puts the runtime in the state it would have with one extra animation loaded: the image bytes
    // are mapped in guest memory and the three load fields are set by hand. A test that calls this
    // must also set dashAnimRate and activeSource before it visits the roll site.
    void EnableAnswers() {
        TopScreenJorvExtImage image;
        image.bytes.assign(0x1000, 0);
        image.available[0][1] = true;
        const std::uint32_t cell = kAnimData;  // the extra animation shares the test data
        // Offset 0x84 is the cell for index 1 of the table at 0x80, matching available[0][1]. The
        // switch-back test expects this same address as its blend source.
        std::memcpy(image.bytes.data() + 0x84, &cell, 4);
        NativeA32MemoryRegionConfig config;
        config.name = "topscreen_jorv_ext";
        config.base = kTopScreenJorvExtBase;
        config.size = image.bytes.size();
        config.writable = true;
        config.initial_image = image.bytes;
        std::string error;
        ASSERT_TRUE(guest.Memory().MapRegion(config, &error)) << error;
        // The image is moved only after its size and bytes have gone into the region config above.
        runtime.image = std::move(image);
        runtime.imageLoadAttempted = true;
        runtime.regionReady = true;
    }

    // The guest comes first because the runtime and the dispatcher are both constructed from it;
    // members are initialised in declaration order.
    GuestHookMemory guest;
    TopScreenGameplayRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

// After the start frame the first two dash frames use the fast scale and later ones 1.18. The fast
// scale is 1.425 for the adult and 1.35 for the child, chosen by the word at 0x58795C.
TEST_F(DashTest, SpeedScalesFollowTheDashFrames) {
    struct Case {
        bool child;
        std::vector<float> scales;
    };
    for (const Case& c : {Case{false, {1.425f, 1.425f, 1.18f, 1.18f}}, Case{true, {1.35f, 1.35f, 1.18f, 1.18f}}}) {
        SCOPED_TRACE(c.child);
        runtime.Reset();
        guest.Put32(0x58795C, c.child ? 1 : 0);
        // runtime.Reset() does not touch guest memory, so the words changed by the previous case
        // are put back by hand.
        guest.Put16(kDashPlayer + 0x90, 0);
        guest.Put32(kDashPlayer + 0x284, kStartWord);
        Frame(0);
        EXPECT_TRUE(runtime.dashActive);
        EXPECT_EQ(runtime.dashSpeedScale, 1.0f) << "the start frame";
        EXPECT_EQ(runtime.dashAnimRate, 1.425f) << "no extra animations";
        EXPECT_EQ(guest.Get16(kSwapRecord + 0x60), 0x1C9u);
        guest.Put32(kDashPlayer + 0x284, 0x10);
        for (const float scale : c.scales) {
            Frame(0);
            EXPECT_EQ(runtime.dashSpeedScale, scale);
        }
        // State bit 0 resets the count.
        guest.Put16(kDashPlayer + 0x90, 1);
        // With bit 0 set the frame still gets the fast scale but the count stays at 0, so the four
        // frames that follow run through the whole sequence again.
        Frame(0);
        EXPECT_EQ(runtime.dashSpeedScale, c.scales[0]);
        EXPECT_EQ(runtime.dashFrameCount, 0u);
        guest.Put16(kDashPlayer + 0x90, 0);
        for (const float scale : c.scales) {
            Frame(0);
            EXPECT_EQ(runtime.dashSpeedScale, scale);
        }
        // A refused query ends the dash and gives the halfword back.
        Frame(1);
        EXPECT_FALSE(runtime.dashActive);
        EXPECT_FALSE(runtime.answerEnabled);
        EXPECT_EQ(runtime.dashSpeedScale, 1.0f);
        EXPECT_EQ(guest.Get16(kSwapRecord + 0x60), 0x1B2u);
    }
    EXPECT_GT(runtime.dashQueries, 0u);
}

// A byte of 1 at player + 0x1A7 lowers the adult's first scale from 1.425 to 1.25.
TEST_F(DashTest, SelectorOneGivesTheSlowerAdultScale) {
    guest.Put8(kDashPlayer + 0x1A7, 1);
    guest.Put32(kDashPlayer + 0x284, kStartWord);
    Frame(0);
    guest.Put32(kDashPlayer + 0x284, 0x10);
    Frame(0);
    EXPECT_EQ(runtime.dashSpeedScale, 1.25f);
}

// The swapped halfword lives in guest memory, so turning the feature off must not stop the state
// hook before it is restored. One more visit puts 0x1B2 back without a guest query, and only then
// is the hook released. The gait hook at 0x12966C has nothing to restore and is dropped at once.
TEST_F(DashTest, SwitchedOffMidDashKeepsTheStateHookUntilTheHalfwordIsBack) {
    guest.Put32(kDashPlayer + 0x284, kStartWord);
    Frame(0);
    ASSERT_TRUE(runtime.dashIdSwapped);
    TopScreenUiConfig config = runtime.Config();
    config.roll_dash = false;
    runtime.SetConfig(config);
    EXPECT_TRUE(runtime.ShouldObserve(kDashState));
    EXPECT_FALSE(runtime.ShouldObserve(0x12966C));
    auto state = DistinctGuestState(kDashState, kDashSp);
    EXPECT_FALSE(runtime.Execute(kDashState, state, nullptr, nullptr)) << "no query: the decision runs at once";
    EXPECT_EQ(guest.Get16(kSwapRecord + 0x60), 0x1B2u);
    EXPECT_FALSE(runtime.ShouldObserve(kDashState));
}

// A change of animation source starts a fade whose weight falls by 1/6 per frame: 5/6 on frame 11,
// 4/6 on frame 12, down to 1/6 on frame 15 and 0 on frame 16. While the weight is above 0 the hook
// adds four calls to the title's own one.
TEST_F(DashTest, CrossFadeDecaysOverSixFramesWithTheFourCalls) {
    EnableAnswers();
    runtime.dashAnimRate = 1.0f;
    runtime.activeSource = kSource;
    auto visit = [&](std::uint32_t frame, bool answer) {
        // The frame number is advanced by hand on every visit; consecutive numbers make the visits
        // one continuous animation.
        guest.Put32(kDashPlay + 0x5BF4, frame);
        runtime.answerEnabled = answer;
        auto entry = DistinctGuestState(kRollSite, kDashSp);
        entry.r[4] = kDashPlayer;
        entry.r[8] = 109;
        entry.r[9] = kDashPlay;
        entry.vfp[0] = std::bit_cast<std::uint32_t>(1.0f);
        return Play(kRollSite, entry);
    };
    auto first = visit(10, false);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].routine, 0x2DD8B0u);
    // Without a fade the single call returns straight to the resume address, so the hook is not
    // entered again.
    EXPECT_EQ(first.calls[0].lr, kRollResume);

    auto expectFade = [&](const ScriptedGuestDispatcher::Outcome& o, float weight) {
        ASSERT_EQ(o.end, End::TitleBlockRuns);
        ASSERT_EQ(o.calls.size(), 5u);
        const std::uint32_t routines[5] = {0x2DD8B0, 0x324154, 0x2BD9EC, 0x324154, 0x2C3814};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(o.calls[i].routine, routines[i]) << i;
        // In a fade the first call returns to the hook itself, which lets the runtime issue the
        // next one. The last call is given kRollResume instead, and that ends the chain.
        EXPECT_EQ(o.calls[0].lr, kRollSite);
        EXPECT_EQ(o.calls[1].r[0], kDashPlay + 0x3410);
        EXPECT_EQ(o.calls[1].r[1], kDashPlayer + 0x254);
        // This call takes arguments on the stack, so sp is lowered by 32 bytes for it and is back
        // in place by the next call.
        EXPECT_EQ(o.calls[2].sp, kDashSp - 32);
        EXPECT_EQ(o.calls[2].stack0, 0x6210000u);
        EXPECT_EQ(o.calls[2].stack1, 7u);
        EXPECT_EQ(o.calls[2].r[1], 0xA0A0u);
        EXPECT_EQ(o.calls[2].r[3], 20u);
        // The value is about 0.69 and stays the same on each fade frame; the weight in the last
        // call is what changes.
        EXPECT_FLOAT_EQ(F(o.calls[2].s0), 10.0f * 0.03448276f * 2.0f);
        EXPECT_EQ(o.calls[3].sp, kDashSp);
        EXPECT_EQ(o.calls[4].r[1], 20u);
        EXPECT_EQ(o.calls[4].r[2], 0xB0B0u);
        EXPECT_EQ(o.calls[4].r[3], 0x6210000u);
        EXPECT_EQ(o.calls[4].lr, kRollResume);
        EXPECT_NEAR(F(o.calls[4].s0), weight, 1e-4);
        EXPECT_EQ(o.state.r[15], kRollResume);
    };
    // Switch to the extra animation: the outgoing pose is the title's handle.
    auto fade = visit(11, true);
    expectFade(fade, 0.8333f);
    EXPECT_FALSE(runtime.blendFromAnswer);
    EXPECT_EQ(runtime.blendSource, kTitleHandle);
    EXPECT_EQ(fade.calls[2].r[2], kTitleHandle);
    // Frame 12 gives (16 - 12) / 6 = 0.667 and frame 15 gives 0.167.
    for (std::uint32_t frame = 12; frame <= 15; ++frame) expectFade(visit(frame, true), (16 - frame) / 6.0f);
    const auto sixth = visit(16, true);
    EXPECT_EQ(sixth.calls.size(), 1u) << "the weight reaches 0 on the sixth frame";
    EXPECT_EQ(runtime.blendWeight, 0.0f);
    EXPECT_EQ(runtime.dashBlendPoses, 5u);
    EXPECT_EQ(runtime.dashBlends, 1u);
    EXPECT_GT(guest.Memory().IsWritable(0x6210000, 0x1000), false);
}

// Reversing a fade must not make the pose jump. After frame 12 the weight w is 4/6, so the
// opposite fade begins at 1 - 4/6 = 2/6 and, with the step of the current frame taken off, frame
// 13 shows 1/6. Starting again from 1 would give 5/6.
TEST_F(DashTest, SwitchBackMidFadeStartsFromOneMinusTheWeight) {
    EnableAnswers();
    runtime.dashAnimRate = 1.0f;
    runtime.activeSource = kSource;
    auto visit = [&](std::uint32_t frame, bool answer) {
        guest.Put32(kDashPlay + 0x5BF4, frame);
        runtime.answerEnabled = answer;
        auto entry = DistinctGuestState(kRollSite, kDashSp);
        entry.r[4] = kDashPlayer;
        entry.r[8] = 109;
        entry.r[9] = kDashPlay;
        entry.vfp[0] = std::bit_cast<std::uint32_t>(1.0f);
        return Play(kRollSite, entry);
    };
    visit(10, false);
    visit(11, true);
    visit(12, true);
    const float w = runtime.blendWeight;
    const auto back = visit(13, false);
    EXPECT_TRUE(runtime.blendFromAnswer);
    EXPECT_EQ(runtime.blendSource, kTopScreenJorvExtBase + 0x80 + 4);
    EXPECT_FLOAT_EQ(runtime.blendWeight, 1.0f - w - 1.0f / 6.0f);
    EXPECT_EQ(runtime.dashBlends, 2u);
    ASSERT_EQ(back.calls.size(), 5u);
}

// Covers two early exits of the call chain: a skeleton too large to blend, and a return that does
// not belong to the chain.
TEST_F(DashTest, LargeSkeletonEndsAtPhaseOneAndReentryIsChecked) {
    EnableAnswers();
    runtime.dashAnimRate = 1.0f;
    runtime.activeSource = kSource;
    dispatcher.AddResumePc(kRollResume);
    // With 20 here the fade runs in full; with 26 it is given up after the first call, the weight
    // drops to 0 and the phase returns to idle.
    guest.Put8(kDashPlayer + 0x2C8, 26);
    auto entry = DistinctGuestState(kRollSite, kDashSp);
    entry.r[4] = kDashPlayer;
    entry.r[8] = 109;
    entry.r[9] = kDashPlay;
    entry.vfp[0] = std::bit_cast<std::uint32_t>(1.0f);
    guest.Put32(kDashPlay + 0x5BF4, 10);
    runtime.answerEnabled = false;
    Play(kRollSite, entry);
    guest.Put32(kDashPlay + 0x5BF4, 11);
    runtime.answerEnabled = true;
    const auto ended = Play(kRollSite, entry);
    // This test registers kRollResume as a resume PC, so reaching it ends the play as Resumed and
    // not as TitleBlockRuns.
    EXPECT_EQ(ended.end, End::Resumed);
    EXPECT_EQ(ended.calls.size(), 1u);
    EXPECT_EQ(runtime.blendWeight, 0.0f);
    EXPECT_EQ(runtime.rollStepPhase, 0u);

    // Phase 3 expects the stack 32 bytes down; arriving with the saved sp is another caller.
    runtime.rollSaved = entry;
    runtime.rollStepPhase = 3;
    auto wrong = entry;
    // A marker that differs from the saved r0, so that the restore can be seen in the comparison
    // below.
    wrong.r[0] = 0x5555;
    try {
        runtime.Execute(kRollSite, wrong, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "TopScreen roll dash re-entry caller does not match");
    }
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, wrong);
    EXPECT_EQ(runtime.rollStepPhase, 0u) << "the sequence is abandoned with its registers restored";
}

// The turn hook stands in for a compare of the angle distance with 0x6000. It must leave the
// flags, r0, r9 and s23 as later guest code expects them, and s23 carries the scaled speed, 2.0 *
// 1.5 = 3.0.
TEST_F(DashTest, TurnSiteSetsTheCompareFlagsAndBranches) {
    runtime.dashSpeedScale = 1.5f;
    constexpr std::uint32_t kTurnRecord = GuestHookMemory::kHeapBase + 0x1A000;
    constexpr std::uint32_t kActor = GuestHookMemory::kHeapBase + 0x1B000;
    guest.PutFloat(kTurnRecord + 0x21C, 2.0f);
    struct Case {
        std::uint16_t target;
        std::uint16_t current;
        std::uint32_t distance;
        std::uint32_t next;
    };
    // Angles are 16-bit and wrap: from 0x0100 to 0xF000 the short way is 0x1100, not 0xEF00. A
    // distance above 0x6000 goes to 0x251B64, while 0x6000 itself still takes 0x251B80, which the
    // first case pins down.
    for (const Case c : {Case{0x1000, 0x7000, 0x6000, 0x251B80}, Case{0x0000, 0x8000, 0x8000, 0x251B64},
                         Case{0x9000, 0x1000, 0x8000, 0x251B64}, Case{0xF000, 0x0100, 0x1100, 0x251B80}}) {
        SCOPED_TRACE(c.target);
        guest.Put16(kTurnRecord + 0x20, c.target);
        guest.Put16(kActor + 0x36, c.current);
        auto state = DistinctGuestState(0x251B40, kDashSp);
        state.r[7] = kTurnRecord;
        state.r[4] = kActor;
        state.r[6] = kTurnRecord;
        // N and V are set on entry. V has to be cleared in each case, and the low bits 0x1D3 must
        // survive.
        state.cpsr = 0x900001D3;
        ASSERT_TRUE(runtime.Execute(0x251B40, state, nullptr, nullptr));
        EXPECT_EQ(state.r[0], c.distance);
        EXPECT_EQ(state.r[15], c.next);
        // The target is loaded as a signed halfword, so 0x9000 becomes 0xFFFF9000.
        EXPECT_EQ(state.r[9], static_cast<std::uint32_t>(static_cast<std::int16_t>(c.target)));
        EXPECT_EQ(F(state.vfp[23]), 3.0f);
        // Flags of distance - 0x6000: 0x1100 borrows and gives N, 0x6000 gives Z and C, and 0x8000
        // gives C alone.
        const std::uint32_t nzcv = (c.distance < 0x6000 ? 0x80000000u : 0u) | (c.distance == 0x6000 ? 0x40000000u : 0u) |
                                   (c.distance >= 0x6000 ? 0x20000000u : 0u);
        EXPECT_EQ(state.cpsr, nzcv | 0x000001D3u);
    }
}

TEST_F(DashTest, MoveSiteCallsTheMovementStepAtTheScaledSpeed) {
    constexpr std::uint32_t kSpeedRecord = GuestHookMemory::kHeapBase + 0x1A000;
    constexpr std::uint32_t kActor = GuestHookMemory::kHeapBase + 0x1B000;
    guest.PutFloat(kSpeedRecord + 0x21C, 2.0f);
    guest.Put16(kSpeedRecord + 0x20, 0x1234);
    auto state = DistinctGuestState(0x251D34, kDashSp);
    state.r[4] = kActor;
    state.r[6] = kSpeedRecord;
    state.r[7] = kSpeedRecord;
    // At scale 1.0 there is nothing to change, so the hook stays out of the way.
    EXPECT_FALSE(runtime.ShouldObserve(0x251D34)) << "scale 1.0";
    runtime.dashSpeedScale = 1.25f;
    const auto outcome = Play(0x251D34, state);
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].routine, 0x35FB14u);
    EXPECT_EQ(outcome.calls[0].r[0], kActor);
    // The record's speed of 2.0 times 1.25. The same product is stored at actor + 0x6C and passed
    // in s0, and the two must agree.
    EXPECT_EQ(F(outcome.calls[0].s0), 2.5f);
    EXPECT_EQ(outcome.calls[0].lr, 0x251D4Cu);
    EXPECT_EQ(guest.GetFloat(kActor + 0x6C), 2.5f);
    EXPECT_EQ(guest.Get16(kActor + 0x36), 0x1234u);
    EXPECT_EQ(runtime.dashSpeedApplications, 1u);

    // A failed store raises an exception that names the feature; the hook does not decline quietly
    // with the move half done.
    state.r[4] = GuestHookMemory::kCodeBase;  // not writable
    try {
        runtime.Execute(0x251D34, state, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "TopScreen roll dash cannot move the player");
    }
}

// The hook skips from 0x12966C to 0x129680, five A32 instructions, but only when dashActive is
// set.
TEST_F(DashTest, GaitSkipOnlyWhileDashing) {
    auto state = DistinctGuestState(0x12966C, kDashSp);
    EXPECT_FALSE(runtime.Execute(0x12966C, state, nullptr, nullptr));
    runtime.dashActive = true;
    ASSERT_TRUE(runtime.Execute(0x12966C, state, nullptr, nullptr));
    EXPECT_EQ(state.r[15], 0x129680u);
}

}  // namespace
}  // namespace TavroNativeGame
