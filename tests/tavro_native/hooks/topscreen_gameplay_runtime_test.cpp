/*
 * Tests how the gameplay runtime picks the guest addresses it hooks and how its smaller features,
 * quick put-away and the landing roll fix, change guest state. A hook is observed when its switch
 * is on or when a sequence already begun still has to finish, and Execute declines elsewhere with
 * the state untouched. The landing hook works in two visits to one address: the first redirects
 * the guest into a routine whose return address is the hook, the second recognises the return and
 * ends the landing. The rows of compare flags come from a fixture file and serve two tests.
 */
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

#include <bit>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;

constexpr std::uint32_t kGameplaySp = GuestHookMemory::kStackTop - 0x100;
constexpr std::uint32_t kGameplayPlayer = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kLandingRecord = GuestHookMemory::kHeapBase + 0x6000;
constexpr std::uint32_t kFormTable = GuestHookMemory::kHeapBase + 0x8000;
// The instruction right after the quick put-away hook, so a near miss is tested as well as a plain
// decline.
constexpr std::uint32_t kOther = 0x3C49D0;

// The starting point for the tests here, which then turn on just the feature they need. A default
// TopScreenUiConfig has the features on.
TopScreenUiConfig AllOff() {
    TopScreenUiConfig config;
    config.quick_put_away = false;
    config.landing_roll_fix = false;
    config.roll_dash = false;
    config.aiming_reticle = false;
    return config;
}

class GameplayTest : public ::testing::Test {
protected:
    GameplayTest() : runtime(guest.Memory(), {}), dispatcher(guest) { runtime.SetConfig(AllOff()); }

    // Takes a pointer to the switch, so that one helper serves all features and keeps the other
    // switches as they are.
    void Enable(bool TopScreenUiConfig::*field, bool on = true) {
        TopScreenUiConfig config = runtime.Config();
        config.*field = on;
        runtime.SetConfig(config);
    }

    ScriptedGuestDispatcher::Outcome Play(std::uint32_t pc, const tavro::recomp::a32::GuestState& entry) {
        // The hook address is fixed at capture, so every visit of the play is passed to Execute
        // under the same PC.
        return dispatcher.Play(entry, [this, pc](auto& state, auto* result, auto* blocks) {
            return runtime.Execute(pc, state, result, blocks);
        });
    }

    GuestHookMemory guest;
    TopScreenGameplayRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

// Order is part of the check: the table is compared element by element with an ascending list.
TEST_F(GameplayTest, HookTableIsElevenAscendingPcs) {
    const auto pcs = TopScreenGameplayRuntime::HookPcs();
    const std::uint32_t expected[] = {0x12966C, 0x19AB08, 0x1E1B54, 0x251B40, 0x251D34, 0x2BE8B0,
                                      0x34807C, 0x3C49CC, 0x47B144, 0x47B814, 0x4BBE10};
    ASSERT_EQ(pcs.size(), 11u);
    for (std::size_t i = 0; i < pcs.size(); ++i) EXPECT_EQ(pcs[i], expected[i]) << i;
}

// Each case names the full set of observed hooks, and the others must be refused. The cases called
// pending or in flight run with the switches off: the hook that finishes the sequence must stay
// observed, or the guest would come back to an address that nobody handles.
TEST_F(GameplayTest, ShouldObserveFollowsSwitchesAndSequencesInFlight) {
    using Setup = std::function<void(TopScreenGameplayRuntime&, TopScreenUiConfig&)>;
    struct Case {
        const char* name;
        Setup setup;
        std::set<std::uint32_t> observed;
    };
    const Case cases[] = {
        {"all off", [](auto&, auto&) {}, {}},
        {"quick put-away", [](auto&, auto& c) { c.quick_put_away = true; }, {0x3C49CC}},
        {"landing roll", [](auto&, auto& c) { c.landing_roll_fix = true; }, {0x19AB08, 0x4BBE10}},
        {"roll dash idle", [](auto&, auto& c) { c.roll_dash = true; }, {0x1E1B54, 0x2BE8B0}},
        {"roll dash running",
         [](auto& r, auto& c) {
             c.roll_dash = true;
             r.dashActive = true;
             r.dashSpeedScale = 1.18f;
         },
         {0x12966C, 0x1E1B54, 0x251B40, 0x251D34, 0x2BE8B0}},
        {"dash fields with the switch off",
         [](auto& r, auto&) {
             r.dashActive = true;
             r.dashSpeedScale = 1.18f;
         },
         {}},
        {"reticle", [](auto&, auto& c) { c.aiming_reticle = true; }, {0x47B144}},
        {"reticle scaled",
         [](auto& r, auto& c) {
             c.aiming_reticle = true;
             r.reticleScale = 0.5f;
         },
         {0x47B144, 0x47B814}},
        {"reticle scale with the switch off", [](auto& r, auto&) { r.reticleScale = 0.5f; }, {}},
        {"swap pending", [](auto& r, auto&) { r.dashIdSwapped = true; }, {0x1E1B54}},
        {"restore pending", [](auto& r, auto&) { r.restorePending = true; }, {0x1E1B54}},
        {"dash query in flight", [](auto& r, auto&) { r.dashQueryPhase = 1; }, {0x1E1B54}},
        {"answers enabled", [](auto& r, auto&) { r.answerEnabled = true; }, {0x34807C}},
        {"roll step in flight", [](auto& r, auto&) { r.rollStepPhase = 3; }, {0x2BE8B0}},
        {"reticle call in flight", [](auto& r, auto&) { r.reticlePhase = 2; }, {0x47B144}},
        {"landing call in flight", [](auto& r, auto&) { r.landingPhase = 1; }, {0x4BBE10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runtime for each case, so that fields set by one setup do not reach the next.
        TopScreenGameplayRuntime r(guest.Memory(), {});
        TopScreenUiConfig config = AllOff();
        c.setup(r, config);
        // The config is applied after the setup has written the runtime's fields, so the pending
        // cases also show that SetConfig leaves those fields alone.
        r.SetConfig(config);
        for (const std::uint32_t pc : TopScreenGameplayRuntime::HookPcs()) {
            EXPECT_EQ(r.ShouldObserve(pc), c.observed.contains(pc)) << std::hex << pc;
        }
        EXPECT_FALSE(r.ShouldObserve(kOther));
    }
}

// Without SetConfig the observed set is the union of the four features' idle sets from the test
// above. The five remaining hooks need a dash, an enabled answer or a scaled reticle first.
TEST_F(GameplayTest, DefaultConfigurationObservesEveryIdleFeatureEntry) {
    TopScreenGameplayRuntime r(guest.Memory(), {});
    const std::set<std::uint32_t> observed = {0x19AB08, 0x1E1B54, 0x2BE8B0, 0x3C49CC, 0x47B144, 0x4BBE10};
    for (const std::uint32_t pc : TopScreenGameplayRuntime::HookPcs()) {
        EXPECT_EQ(r.ShouldObserve(pc), observed.contains(pc)) << std::hex << pc;
    }
}

TEST_F(GameplayTest, UnobservedPcDeclinesWithTheStateUntouched) {
    const auto entry = DistinctGuestState(0x3C49CC, kGameplaySp);
    auto state = entry;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    EXPECT_FALSE(runtime.Execute(0x3C49CC, state, &result, &blocks));
    EXPECT_FALSE(runtime.Execute(kOther, state, &result, &blocks));
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, state);
    // A declined visit adds nothing to the block count.
    EXPECT_EQ(blocks, 0u);
}

// The hook replaces a whole guest block: r0 gets the result 1 and control goes to 0x3C4B00. The
// other registers must keep their values.
TEST_F(GameplayTest, QuickPutAwaySkipsTheBlockWithR0One) {
    Enable(&TopScreenUiConfig::quick_put_away);
    auto state = DistinctGuestState(0x3C49CC, kGameplaySp);
    auto expected = state;
    expected.r[0] = 1;
    expected.r[15] = 0x3C4B00;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(runtime.Execute(0x3C49CC, state, &result, &blocks));
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, state);
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
    EXPECT_EQ(result.pc, 0x3C4B00u);
    // detail carries the hook's own address, while pc carries the branch target.
    EXPECT_EQ(result.detail, 0x3C49CCu);
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(runtime.quickPutAways, 1u);
}

class LandingRollTest : public GameplayTest {
protected:
    static constexpr std::uint32_t kHook = 0x4BBE10;

    LandingRollTest() {
        Enable(&TopScreenUiConfig::landing_roll_fix);
        dispatcher.AddHookPc(kHook);
        // The guest goes on here once the landing has ended, so a play that reaches it stops as
        // Resumed.
        dispatcher.AddResumePc(0x4BBCFC);
        // The byte 2 is used as an index: the table word is read from kFormTable + 0x198 + 4 * 2
        // and the byte itself is also passed on in r3.
        guest.Put8(kGameplayPlayer + 0x1B3, 2);
        guest.Put32(kGameplaySp + 0x30, 0x1234);
        guest.Put32(kFormTable + 4 * 2 + 0x198, 0x5678);
        // Any value other than 0xFFFF will do; the hook writes 0xFFFF when the landing ends, and
        // the tests look for that change.
        guest.Put16(kLandingRecord + 0x38, 0x0007);
    }

    tavro::recomp::a32::GuestState Entry() const {
        auto entry = DistinctGuestState(kHook, kGameplaySp);
        entry.r[4] = kGameplayPlayer;
        entry.r[6] = kLandingRecord;
        entry.r[11] = kFormTable;
        return entry;
    }
};

TEST_F(LandingRollTest, CallsTheAnimationChangeThenEndsTheLanding) {
    auto state = Entry();
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(runtime.Execute(kHook, state, &result, &blocks));
    EXPECT_EQ(state.r[15], 0x360190u);
    // The return address is the hook itself. That is how the runtime gets control back to end the
    // landing, and landingPhase tells this return from a new arrival.
    EXPECT_EQ(state.r[14], kHook);
    EXPECT_EQ(state.r[13], kGameplaySp) << "sp is not changed";
    // r1 comes from the stack word at sp + 0x30 and r2 from the form table, hence the two unlike
    // marker values.
    const std::uint32_t args[4] = {kGameplayPlayer + 0x254, 0x1234, 0x5678, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state.r[i], args[i]) << i;
    // The float arguments travel in s0 to s3 and are compared as bit patterns.
    const float floats[4] = {1.0f, 0.0f, 0.0f, 8.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state.vfp[i], std::bit_cast<std::uint32_t>(floats[i])) << i;
    EXPECT_TRUE(runtime.GuestCallOutstanding());
    EXPECT_EQ(runtime.landingRolls, 1u);
}

TEST_F(LandingRollTest, CallInFlightCompletesAfterTheSwitchIsTurnedOff) {
    // The switch goes off while the guest routine is running, which is the latest moment before
    // the return.
    dispatcher.OnCall([this](const auto&, std::size_t) { Enable(&TopScreenUiConfig::landing_roll_fix, false); });
    const auto entry = Entry();
    const auto before = guest.Capture();
    const auto outcome = Play(kHook, entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].routine, 0x360190u);
    auto expected = entry;
    // On the way out r0 is -1 and the PC is the resume address; the rest must equal the registers
    // at entry, whatever the call did to them.
    expected.r[0] = 0xFFFFFFFFu;
    expected.r[15] = 0x4BBCFC;
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);
    EXPECT_EQ(outcome.lastResult.detail, kHook);
    EXPECT_EQ(guest.Get16(kLandingRecord + 0x38), 0xFFFFu);
    // Guest memory may differ from the earlier capture only at the record's + 0x38.
    guest.ExpectChangesWithin(before, {kLandingRecord + 0x38});
    EXPECT_EQ(runtime.landingRollReturns, 1u);
    EXPECT_FALSE(runtime.GuestCallOutstanding());
}

// After a reset the guest can still return to the hook, but the runtime no longer knows of the
// call. The visit is then treated as new: declined with the switch off, or answered with a second
// landing call with it on.
TEST_F(LandingRollTest, ResetDropsTheCallInFlight) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Needed on each pass, because the body may have left the switch off.
        Enable(&TopScreenUiConfig::landing_roll_fix);
        auto state = Entry();
        ASSERT_TRUE(runtime.Execute(kHook, state, nullptr, nullptr));
        runtime.Reset();
        EXPECT_FALSE(runtime.GuestCallOutstanding());
        Enable(&TopScreenUiConfig::landing_roll_fix, on);
        // The guest returns to the hook: a fresh arrival.
        auto arrival = Entry();
        arrival.r[0] = 0xABCD;
        const auto kept = arrival;
        const bool taken = runtime.Execute(kHook, arrival, nullptr, nullptr);
        EXPECT_EQ(taken, on);
        if (on) {
            EXPECT_EQ(arrival.r[15], 0x360190u) << "a new landing call";
        } else {
            ScriptedGuestDispatcher::ExpectSameRegisters(kept, arrival);
        }
        EXPECT_EQ(runtime.landingRollReturns, 0u);
        // Drops the new call that the switched-on case has just started.
        runtime.Reset();
    }
    // No landing was ended in either pass, so the halfword still holds its first value.
    EXPECT_EQ(guest.Get16(kLandingRecord + 0x38), 0x0007u);
}

// A read or write that fails must raise an error that says which step of the landing broke.
TEST_F(LandingRollTest, FailuresNameTheLanding) {
    struct Case {
        const char* name;
        std::function<void(tavro::recomp::a32::GuestState&)> change;
        bool returnFirst;
        const char* message;
    };
    const Case cases[] = {
        {"player unreadable", [](auto& s) { s.r[4] = 0x40; }, false,
         "TopScreen landing roll cannot read the landing animation"},
        {"form table unreadable", [](auto& s) { s.r[11] = 0x40; }, false,
         "TopScreen landing roll cannot read the landing animation"},
        {"landing record unwritable", [](auto& s) { s.r[6] = GuestHookMemory::kCodeBase; }, true,
         "TopScreen landing roll cannot end the landing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a call in flight, and the next visit would be taken for
        // its return.
        runtime.Reset();
        auto state = Entry();
        c.change(state);
        // The record is written only on the return, so this case first makes the call and then
        // visits the hook a second time to reach the failing write.
        if (c.returnFirst) {
            ASSERT_TRUE(runtime.Execute(kHook, state, nullptr, nullptr));
        }
        try {
            runtime.Execute(kHook, state, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

class WebLandingTest : public GameplayTest {
protected:
    static constexpr std::uint32_t kHook = 0x19AB08;
    static constexpr std::uint32_t kHolder = GuestHookMemory::kHeapBase + 0x3000;
    static constexpr std::uint32_t kFloor = GuestHookMemory::kHeapBase + 0x4000;

    WebLandingTest() {
        Enable(&TopScreenUiConfig::landing_roll_fix);
        // The player is not in a register here; the hook follows r8 + 0xAC to find it.
        guest.Put32(kHolder + 0xAC, kGameplayPlayer);
        guest.Put8(kFloor + 0x2C9, 1);
        // Bit 0 must be clear for the hook to act. Bit 1 is set to show that the other bits do not
        // count.
        guest.Put16(kGameplayPlayer + 0x90, 0x0002);
        guest.Put8(kGameplayPlayer + 0x1B3, 3);
    }

    // Writes the player's current animation and the table word for form 3 together, since the hook
    // acts only when the two agree.
    void SetAnimation(std::uint32_t animation) {
        guest.Put32(kGameplayPlayer + 0x284, animation);
        guest.Put32(0x53A790 + 4 * 3, animation);
    }

    tavro::recomp::a32::GuestState Entry() const {
        auto entry = DistinctGuestState(kHook, kGameplaySp);
        entry.r[8] = kHolder;
        entry.r[4] = kFloor;
        return entry;
    }
};

// For animations 0x6B and 0x95 the hook leaves the guest's own code to run. The bad floor address
// proves that this is decided before the floor is looked at.
TEST_F(WebLandingTest, RollAnimationsDeclineBeforeAnyFurtherRead) {
    for (const std::uint32_t animation : {0x6Bu, 0x95u}) {
        SetAnimation(animation);
        auto state = Entry();
        state.r[4] = 0x40;  // the floor byte would be unreadable
        const auto kept = state;
        EXPECT_FALSE(runtime.Execute(kHook, state, nullptr, nullptr)) << animation;
        ScriptedGuestDispatcher::ExpectSameRegisters(kept, state);
    }
}

// Each case breaks one of the three conditions and leaves the other two in force, so a check that
// is dropped shows up by name.
TEST_F(WebLandingTest, DeclinesOffTheWebOrWithAnotherAnimation) {
    SetAnimation(0x20);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"floor flag 0", [this] { guest.Put8(kFloor + 0x2C9, 0); }},
        {"state bit 0", [this] { guest.Put16(kGameplayPlayer + 0x90, 0x0003); }},
        {"other form word", [this] { guest.Put32(0x53A790 + 4 * 3, 0x21); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores all three conditions, because the guest memory is shared by the cases.
        guest.Put8(kFloor + 0x2C9, 1);
        guest.Put16(kGameplayPlayer + 0x90, 0x0002);
        SetAnimation(0x20);
        c.change();
        auto state = Entry();
        EXPECT_FALSE(runtime.Execute(kHook, state, nullptr, nullptr));
    }
    EXPECT_EQ(runtime.landingRollWebBreaks, 0u);
}

// One compare of a with b: before holds the condition flags on entry and after holds those
// expected once the compare is done.
struct GameplayCompareRow {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t before;
    std::uint32_t after;
};

// The rows are included inside the braces, so the fixture file may hold initialisers and nothing
// else.
constexpr GameplayCompareRow kGameplayCompareRows[] = {
#include "../../fixtures/topscreen_gameplay/compare_flags.inc"
};

// The hook jumps over guest code that would have loaded r0 and r1 and compared the animation with
// 0x95. It must leave both registers and the flags as that code would.
TEST_F(WebLandingTest, BreakSetsTheFlagsOfTheSkippedCompare) {
    for (const GameplayCompareRow& row : kGameplayCompareRows) {
        // Keeps the rows for the constant 0x95 and leaves out 0x6B and 0x95 as animations, since
        // the hook declines on those.
        if (row.b != 0x95 || row.a == 0x95 || row.a == 0x6B) continue;
        SCOPED_TRACE(testing::Message() << std::hex << row.a << " flags " << row.before);
        SetAnimation(row.a);
        auto state = Entry();
        // The added bits lie outside N, Z, C and V: the sticky Q bit, the GE bits, the interrupt
        // masks and the mode. They must come through unchanged.
        state.cpsr = row.before | 0x080F01D3u;
        auto expected = state;
        expected.r[0] = kGameplayPlayer;
        expected.r[1] = row.a;
        expected.r[15] = 0x19AB1C;
        expected.cpsr = row.after | 0x080F01D3u;
        tavro::recomp::a32::ExecutionResult result{};
        std::uint32_t blocks = 0;
        ASSERT_TRUE(runtime.Execute(kHook, state, &result, &blocks));
        ScriptedGuestDispatcher::ExpectSameRegisters(expected, state);
        EXPECT_EQ(result.pc, 0x19AB1Cu);
        EXPECT_EQ(result.detail, kHook);
    }
    // Guards against an empty run: if the filter rejected every row, the loop would pass without
    // testing anything.
    EXPECT_GT(runtime.landingRollWebBreaks, 0u);
}

// Calls the flag helper directly on every row, including those the hook test filters out.
TEST(GameplayCompareFlags, MatchTheArmCompareForBothConstants) {
    int rows = 0;
    for (const GameplayCompareRow& row : kGameplayCompareRows) {
        const std::uint32_t cpsr = row.before | 0x080F01D3u;
        EXPECT_EQ(gameplay_guest::CompareFlags(cpsr, row.a, row.b), row.after | 0x080F01D3u)
            << std::hex << row.a << " " << row.b << " " << row.before;
        ++rows;
    }
    // Fails if the fixture file is empty, which would otherwise look like success.
    EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace TavroNativeGame
