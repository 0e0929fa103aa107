#include "tavro_native/hooks/object_bank_extension.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;
using State = tavro::recomp::a32::GuestState;
using Result = tavro::recomp::a32::ExecutionResult;

constexpr std::uint32_t kPlayWord = 0x5043E0;
constexpr std::uint32_t kBankPlay = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kNativeBank = kBankPlay + 0x3A58;
constexpr std::uint32_t kBankSp = GuestHookMemory::kStackTop - 0x1000;
constexpr std::uint32_t kBank = 0x6200000;
constexpr std::uint32_t kQueue = 0x6201000;
constexpr std::uint32_t kAges = 0x6200A04;

std::uint32_t NativeRecord(std::uint32_t i) { return kBankPlay + 0x3A5C + 128 * i; }
std::uint32_t ExtraRecord(std::uint32_t k) { return 0x6200004 + 128 * k; }

struct BankCompareRow {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t before;
    std::uint32_t after;
};
constexpr BankCompareRow kBankCompareRows[] = {
#include "../../fixtures/object_bank/compare_flags.inc"
};

// The NZCV the ARM `cmp a, b` left under qemu-arm.
std::uint32_t ArmCompare(std::uint32_t a, std::uint32_t b) {
    for (const BankCompareRow& row : kBankCompareRows) {
        if (row.a == a && row.b == b && row.before == 0) return row.after;
    }
    ADD_FAILURE() << "no reference row for cmp " << a << ", " << b;
    return 0;
}

template <typename F>
void ExpectThrowMessage(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

class ObjectBankTest : public ::testing::Test {
protected:
    ObjectBankTest() : bank(guest.Memory()), dispatcher(guest) {
        guest.Put32(kPlayWord, kBankPlay);
        for (std::uint32_t pc : ObjectBankExtension::HookPcs()) dispatcher.AddHookPc(pc);
        for (std::uint32_t pc : {0x33AB28u, 0x33AB54u, 0x3A763Cu, 0x46053Cu}) dispatcher.AddResumePc(pc);
    }

    void MapRegion(std::uint8_t count = 0, std::uint8_t keep = 0) {
        std::string error;
        ASSERT_TRUE(bank.EnsureRegion(&error)) << error;
        guest.Put8(kBank, count);
        guest.Put8(kBank + 1, keep);
    }
    void MapQueue(std::uint8_t queued) {
        std::string error;
        ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
        guest.Put8(kQueue, queued);
    }

    bool Run(std::uint32_t pc, State& state, Result* result = nullptr) {
        Result local{};
        std::uint32_t blocks = 0;
        state.r[15] = pc;
        return bank.Execute(pc, state, result ? result : &local, &blocks);
    }

    ScriptedGuestDispatcher::Outcome Play(std::uint32_t pc, State entry) {
        entry.r[15] = pc;
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return bank.Execute(state.r[15], state, result, blocks);
        });
    }

    GuestHookMemory guest;
    ObjectBankExtension bank;
    ScriptedGuestDispatcher dispatcher;
};

TEST_F(ObjectBankTest, TablesAreTheTitlesAddresses) {
    const auto hooks = ObjectBankExtension::HookPcs();
    ASSERT_EQ(hooks.size(), 34u);
    EXPECT_TRUE(std::is_sorted(hooks.begin(), hooks.end()));
    EXPECT_EQ(std::set<std::uint32_t>(hooks.begin(), hooks.end()).size(), 34u);
    ASSERT_EQ(ObjectBankExtension::LookupSites().size(), 20u);
    for (std::uint32_t site : ObjectBankExtension::LookupSites()) {
        EXPECT_TRUE(std::binary_search(hooks.begin(), hooks.end(), site)) << std::hex << site;
        const auto resumes = ObjectBankExtension::ResumePcs();
        EXPECT_NE(std::find(resumes.begin(), resumes.end(), site + 4), resumes.end()) << std::hex << site;
    }
    ASSERT_EQ(ObjectBankExtension::ResumePcs().size(), 28u);
    const auto calls = ObjectBankExtension::NativeCallPcs();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], 0x2F70C4u);
    EXPECT_EQ(calls[1], 0x32E21Cu);
    EXPECT_EQ(calls[2], 0x31B99Cu);
    EXPECT_EQ(calls[3], 0x34FC6Cu);
    EXPECT_EQ(calls[4], 0x46053Cu);
}

TEST_F(ObjectBankTest, SlotAddressingGivesRecordsAndTheCompareFlags) {
    bank.SetEnabled(true);
    struct Case {
        std::uint32_t index;
        std::uint32_t bound;
        std::uint32_t address;
    };
    const Case cases[] = {
        {0, 0, NativeRecord(0)},   {18, 0, NativeRecord(18)}, {19, 38, 0x6200004},
        {38, 38, 0x6200004 + 19 * 128}, {39, 38, 0}, {0xFFFFFFFF, 0, 0},
    };
    for (const std::uint32_t site : {0x164BC8u, 0x372F7Cu, 0x34F270u}) {
        for (const Case& c : cases) {
            State state = DistinctGuestState(site, kBankSp);
            state.r[0] = c.index;
            state.cpsr = 0x000001D3;
            const State before = state;
            Result result{};
            ASSERT_TRUE(Run(site, state, &result));
            EXPECT_EQ(state.r[0], c.address) << std::hex << site << " " << c.index;
            EXPECT_EQ(state.cpsr, 0x000001D3u | ArmCompare(c.index, c.bound)) << std::hex << site << " " << c.index;
            const std::uint32_t resume = site == 0x34F270 ? 0x34F274 : site + 4;
            EXPECT_EQ(state.r[15], resume);
            EXPECT_EQ(state.r[14], site == 0x34F270 ? before.r[14] : site + 4);
            EXPECT_EQ(result.pc, resume);
            EXPECT_EQ(result.detail, site);
        }
    }
    EXPECT_TRUE(bank.HasRegion());  // mapped by the first extra index
    EXPECT_EQ(guest.Get32(kBank + 0xFF0), 0x424F5654u);
    EXPECT_EQ(bank.lookups, 18u);

    // Without a play state the native slots have no address.
    guest.Put32(kPlayWord, 0);
    State state = DistinctGuestState(0x164BC8, kBankSp);
    state.r[0] = 18;
    ASSERT_TRUE(Run(0x164BC8, state));
    EXPECT_EQ(state.r[0], 0u);
}

TEST_F(ObjectBankTest, LookupsByIdSeeNativeAndExtraSlotsAndNegatedIds) {
    MapRegion(3);
    guest.Put8(kNativeBank, 19);
    guest.Put16(NativeRecord(18), static_cast<std::uint16_t>(-77));  // load in flight
    guest.Put16(ExtraRecord(2), static_cast<std::uint16_t>(-91));
    guest.Put8(kAges + 2, 5);
    EXPECT_EQ(bank.FindSlot(77), NativeRecord(18));
    EXPECT_EQ(bank.FindSlot(91), ExtraRecord(2));
    EXPECT_EQ(guest.Get8(kAges + 2), 0);  // found: in use again
    EXPECT_EQ(bank.extraHits, 1u);
    EXPECT_EQ(bank.FindExtra(91), 21u);
    EXPECT_EQ(bank.FindSlot(1234), 0u);
    EXPECT_EQ(bank.FindExtra(1234), 0xFFFFFFFFu);

    guest.Put8(kNativeBank, 20);
    ExpectThrowMessage([&] { bank.FindSlot(77); }, "native object bank count exceeds nineteen");
    guest.Put32(kPlayWord, 0);
    ExpectThrowMessage([&] { bank.FindSlot(77); }, "object bank has no PlayState");
}

TEST_F(ObjectBankTest, InvalidCountsEndTheRunFromAnyHookThatAsks) {
    const std::pair<int, int> counts[] = {{21, 0}, {3, 4}};
    for (const auto& [count, keep] : counts) {
        MapRegion(static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(keep));
        ExpectThrowMessage([&] { (void)bank.ShouldObserve(0x164BC8); }, "object bank counts are invalid");
        bank.SetEnabled(true);
        State state = DistinctGuestState(0x363CAC, kBankSp);
        ExpectThrowMessage([&] { Run(0x363CAC, state); }, "object bank counts are invalid");
        bank.SetEnabled(false);
    }
    guest.Put8(kBank, 20);
    guest.Put8(kBank + 1, 20);
    EXPECT_EQ(bank.Count(), 20);
}

TEST_F(ObjectBankTest, SpawnGuardReturnsMinusOneOnlyForAFullBank) {
    bank.SetEnabled(true);
    MapRegion();
    struct Case {
        std::uint32_t bankBase;
        std::uint8_t count;
        bool taken;
    };
    for (const Case& c : {Case{kBank, 19, false}, Case{kBank, 20, true}, Case{kNativeBank, 18, false},
                          Case{kNativeBank, 19, true}}) {
        guest.Put8(c.bankBase, c.count);
        if (c.bankBase == kBank) guest.Put8(kBank + 1, 0);
        State state = DistinctGuestState(0x32E21C, kBankSp);
        state.r[0] = c.bankBase;
        const State before = state;
        ASSERT_EQ(Run(0x32E21C, state), c.taken) << std::hex << c.bankBase << " " << int{c.count};
        if (c.taken) {
            EXPECT_EQ(state.r[0], 0xFFFFFFFFu);
            EXPECT_EQ(state.r[15], before.r[14]);
        }
    }
}

TEST_F(ObjectBankTest, SpawnWithoutBufferEmptiesTheSlotAndPopsTheFrame) {
    bank.SetEnabled(true);
    guest.Put8(kNativeBank, 2);
    const std::uint32_t v = kNativeBank + 128 * 2;
    guest.Put16(v + 4, 55);
    guest.Put32(v + 12, 9);
    for (std::uint32_t k = 0; k < 5; ++k) guest.Put32(kBankSp + 0x210 + 4 * k, 0xA0 + k);
    guest.Put32(kBankSp + 0x224, 0x2468AC);
    State state = DistinctGuestState(0x32E274, kBankSp);
    state.r[0] = 0;
    state.r[4] = kNativeBank;
    state.cpsr = 0x900001D3;
    ASSERT_TRUE(Run(0x32E274, state));
    EXPECT_EQ(guest.Get16(v + 4), 0);
    EXPECT_EQ(guest.Get32(v + 12), 0u);
    EXPECT_EQ(state.r[0], 0xFFFFFFFFu);
    EXPECT_EQ(state.r[1], v);
    EXPECT_EQ(state.r[2], 0u);
    for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(state.r[4 + k], 0xA0 + k);
    EXPECT_EQ(state.r[13], kBankSp + 0x228);
    EXPECT_EQ(state.r[15], 0x2468ACu);
    EXPECT_EQ(state.cpsr, 0x600001D3u);

    guest.Put8(kNativeBank, 19);
    State full = DistinctGuestState(0x32E274, kBankSp);
    full.r[0] = 0;
    full.r[4] = kNativeBank;
    ExpectThrowMessage([&] { Run(0x32E274, full); }, "object bank failed allocation index is invalid");
}

TEST_F(ObjectBankTest, IsLoadedTestsAnswerForBothBanks) {
    bank.SetEnabled(true);
    MapRegion(2);
    guest.Put16(ExtraRecord(0), 12);
    guest.Put16(ExtraRecord(1), static_cast<std::uint16_t>(-12));
    guest.Put16(NativeRecord(4), 0);
    struct Case {
        std::uint32_t index;
        std::int32_t h;
    };
    for (const Case& c : {Case{19, 12}, Case{20, -12}, Case{4, 0}, Case{39, -1}}) {
        State state = DistinctGuestState(0x373074, kBankSp);
        state.r[0] = kNativeBank;
        state.r[1] = c.index;
        state.cpsr = 0x000001D3;
        ASSERT_TRUE(Run(0x373074, state));
        EXPECT_EQ(state.r[0], c.h > 0 ? 1u : 0u) << c.index;
        EXPECT_EQ(state.cpsr, 0x000001D3u | ArmCompare(static_cast<std::uint32_t>(c.h), 0)) << c.index;

        const std::uint32_t actor = GuestHookMemory::kHeapBase + 0x9000;
        guest.Put8(actor + 0x1E, static_cast<std::uint8_t>(c.index));
        State actorState = DistinctGuestState(0x4849F0, kBankSp);
        actorState.r[7] = kNativeBank;
        actorState.r[4] = actor;
        ASSERT_TRUE(Run(0x4849F0, actorState));
        EXPECT_EQ(actorState.r[0], c.h >= 0 ? 1u : 0u) << c.index;
        EXPECT_EQ(actorState.r[15], 0x4849FCu);
    }
}

TEST_F(ObjectBankTest, RoomMarkAgesOnlyInTheRightVariant) {
    MapRegion(4, 1);
    for (std::uint32_t k = 0; k < 4; ++k) guest.Put16(ExtraRecord(k), k == 2 ? 0 : 30 + k);
    guest.Put8(kBankPlay + 0x101, 1);
    const GuestHookMemory::Snapshot variantOne = guest.Capture();
    bank.MarkRoom(kBankPlay);
    EXPECT_TRUE(guest.ChangesSince(variantOne).empty());
    EXPECT_EQ(bank.roomMarks, 0u);

    guest.Put8(kBankPlay + 0x101, 2);
    bank.MarkRoom(kBankPlay);
    EXPECT_EQ(guest.Get8(kAges + 0), 0);  // below the keep boundary
    EXPECT_EQ(guest.Get8(kAges + 1), 1);
    EXPECT_EQ(guest.Get8(kAges + 2), 0);  // empty
    EXPECT_EQ(guest.Get8(kAges + 3), 1);
    EXPECT_EQ(guest.Get32(0x6200A1C), kBankPlay);
    EXPECT_EQ(guest.Get8(0x6200A18), 1);
    EXPECT_EQ(bank.roomMarks, 1u);
}

TEST_F(ObjectBankTest, ACyclicActorListEndsTheRun) {
    MapRegion(1);
    guest.Put8(kBankPlay + 0x101, 2);
    guest.Put32(0x6200A1C, kBankPlay);
    guest.Put8(0x6200A18, 1);
    const std::uint32_t a = GuestHookMemory::kHeapBase + 0x8000;
    const std::uint32_t b = a + 0x200;
    guest.Put32(kBankPlay + 0x209C + 8 * 5, a);
    guest.Put32(a + 0x130, b);
    guest.Put32(b + 0x130, 0);
    guest.Put8(a + 0x1E, 19);
    guest.Put16(ExtraRecord(0), 3);
    guest.Put8(kAges, 2);
    EXPECT_TRUE(bank.PrepareSweep());
    EXPECT_EQ(guest.Get8(kAges), 1);  // used: refreshed
    guest.Put32(b + 0x130, a);
    ExpectThrowMessage([&] { bank.PrepareSweep(); }, "object bank actor list is cyclic");
}

TEST_F(ObjectBankTest, ObservationWhileDisabledCoversOnlyTheReleasePoints) {
    const auto observed = [&] {
        std::set<std::uint32_t> pcs;
        for (std::uint32_t pc : ObjectBankExtension::HookPcs()) {
            if (bank.ShouldObserve(pc)) pcs.insert(pc);
        }
        return pcs;
    };
    EXPECT_EQ(observed(), (std::set<std::uint32_t>{0x3A75F0, 0x44E778}));
    MapQueue(1);
    EXPECT_EQ(observed(), (std::set<std::uint32_t>{0x3A75F0, 0x44E768, 0x44E778, 0x452430}));
    MapRegion(1);
    EXPECT_EQ(observed().size(), 34u);
    guest.Put8(kBank, 0);
    bank.SetEnabled(true);
    EXPECT_EQ(observed().size(), 34u);
    EXPECT_FALSE(bank.ShouldObserve(0x164BCC));
}

// ---- sequences ----

class ObjectBankSequenceTest : public ObjectBankTest {
protected:
    static constexpr std::uint32_t kModelTable = GuestHookMemory::kHeapBase + 0xA000;
    static constexpr std::uint32_t kModelOwner = GuestHookMemory::kHeapBase + 0xB000;

    State LoadEntry(std::uint32_t id) {
        guest.Put32(kModelOwner + 4, kModelTable);
        guest.Put32(kModelTable + 8 * 3, id);
        State state = DistinctGuestState(0x33AB24, kBankSp);
        state.r[4] = kModelOwner;
        state.r[5] = 3;
        return state;
    }
};

TEST_F(ObjectBankSequenceTest, ALoadSpawnsIntoTheNextExtraSlot) {
    bank.SetEnabled(true);
    const State entry = LoadEntry(700);
    dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        EXPECT_TRUE(bank.Pending());
        guest.Put16(ExtraRecord(0), 700);
        guest.Put8(kBank, 1);
        guest.Put8(kAges, 9);
        (void)call;
    });
    const auto outcome = Play(0x33AB24, entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 1u);
    const auto& spawn = outcome.calls[0];
    EXPECT_EQ(spawn.routine, 0x32E21Cu);
    EXPECT_EQ(spawn.r[0], kBank);
    EXPECT_EQ(spawn.r[1], 700u);
    EXPECT_EQ(spawn.r[2], kBankPlay);
    EXPECT_EQ(spawn.sp, kBankSp - 32);
    EXPECT_EQ(spawn.lr, 0x33AB24u);
    State expected = entry;
    expected.r[0] = ExtraRecord(0);
    expected.r[14] = 0x33AB28;
    expected.r[15] = 0x33AB28;
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);
    EXPECT_EQ(guest.Get8(kAges), 0);
    EXPECT_EQ(bank.loads, 1u);
    EXPECT_EQ(bank.nativeCalls, 1u);
    EXPECT_FALSE(bank.Pending());
}

TEST_F(ObjectBankSequenceTest, LoadsThatDoNotEndWithTheSlotContinueAtTheFailurePath) {
    struct Case {
        const char* name;
        std::uint32_t returned;
        std::uint8_t count;
        std::int16_t id;
        std::uint32_t cancel;
    };
    const Case cases[] = {
        {"other index", 1, 1, 700, 0},
        {"count unchanged", 0, 0, 700, 0},
        {"still loading", 0, 1, -700, 0},
        {"cancel handle left", 0, 1, 700, 5},
    };
    MapRegion();
    for (const Case& c : cases) {
        ObjectBankExtension fresh(guest.Memory());
        bank = fresh;
        bank.SetEnabled(true);
        guest.Put8(kBank, 0);
        guest.Put16(ExtraRecord(0), 0);
        guest.Put32(ExtraRecord(0) + 12, 0);
        const State entry = LoadEntry(700);
        dispatcher.ScriptReturn(0x32E21C, {c.returned});
        dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call&, std::size_t) {
            guest.Put16(ExtraRecord(0), static_cast<std::uint16_t>(c.id));
            guest.Put8(kBank, c.count);
            guest.Put32(ExtraRecord(0) + 12, c.cancel);
        });
        const auto outcome = Play(0x33AB24, entry);
        ASSERT_EQ(outcome.end, End::Resumed) << c.name;
        EXPECT_EQ(outcome.state.r[15], 0x33AB54u) << c.name;
        EXPECT_EQ(outcome.state.r[0], 0u) << c.name;
        EXPECT_EQ(outcome.state.r[13], kBankSp) << c.name;
        EXPECT_EQ(bank.loadFailures, 1u) << c.name;
        EXPECT_EQ(bank.loads, 0u) << c.name;
        EXPECT_FALSE(bank.Pending()) << c.name;
    }
    // Disabled: no spawn, one more failure.
    bank.SetEnabled(false);
    guest.Put8(kBank, 1);
    State entry = LoadEntry(701);
    ASSERT_TRUE(Run(0x33AB24, entry));
    EXPECT_EQ(entry.r[15], 0x33AB54u);
    EXPECT_EQ(bank.loadFailures, 2u);
}

TEST_F(ObjectBankSequenceTest, TheRoomSweepFreesOnlyTheOldLastSlots) {
    struct Case {
        const char* name;
        std::uint32_t request;
        std::vector<std::uint32_t> routines;
    };
    for (const Case& c : {Case{"data only", 0, {0x34FC6C}}, Case{"request and data", 0x77, {0x2F70C4, 0x34FC6C}}}) {
        ObjectBankExtension fresh(guest.Memory());
        bank = fresh;
        MapRegion(5, 2);
        const std::uint8_t ages[] = {0, 0, 5, 0, 3};  // {0, 0, 6, 0, 4} after the preparation
        for (std::uint32_t k = 0; k < 5; ++k) {
            guest.Put16(ExtraRecord(k), 40 + k);
            guest.Put32(ExtraRecord(k) + 4, 0xD000 + k);
            guest.Put8(kAges + k, ages[k]);
        }
        guest.Put32(ExtraRecord(4) + 8, c.request);
        guest.Put8(kBankPlay + 0x101, 2);
        guest.Put32(0x6200A1C, kBankPlay);
        guest.Put8(0x6200A18, 1);
        for (std::uint32_t k = 0; k < 8; ++k) guest.Put32(kBankSp + 0x214 + 4 * k, 0xB0 + k);
        guest.Put32(kBankSp + 0x234, 0x2E5000);
        dispatcher.AddResumePc(0x2E5000);
        dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call&, std::size_t) { EXPECT_TRUE(bank.Pending()); });

        const State entry = DistinctGuestState(0x2E4FC8, kBankSp);
        const auto outcome = Play(0x2E4FC8, entry);
        ASSERT_EQ(outcome.end, End::Resumed) << c.name;
        ASSERT_EQ(outcome.calls.size(), c.routines.size()) << c.name;
        for (std::size_t i = 0; i < c.routines.size(); ++i) EXPECT_EQ(outcome.calls[i].routine, c.routines[i]);
        if (c.request != 0) {
            EXPECT_EQ(outcome.calls[0].r[0], ExtraRecord(4) + 0x10);
        }
        EXPECT_EQ(outcome.calls.back().r[0], 0xD004u);
        EXPECT_EQ(guest.Get8(kBank), 4);
        EXPECT_EQ(guest.Get16(ExtraRecord(4)), 0);
        EXPECT_EQ(guest.Get32(ExtraRecord(4) + 4), 0u);
        EXPECT_EQ(guest.Get32(ExtraRecord(4) + 8), 0u);
        EXPECT_EQ(guest.Get16(ExtraRecord(3)), 43);
        EXPECT_EQ(guest.Get8(kAges + 2), 6);
        EXPECT_EQ(guest.Get8(0x6200A18), 1);  // slot 2 is still aging
        State expected = entry;
        for (std::uint32_t k = 0; k < 8; ++k) expected.r[4 + k] = 0xB0 + k;
        expected.r[13] = kBankSp + 0x238;
        expected.r[15] = 0x2E5000;
        ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);
        EXPECT_EQ(bank.frees, 1u);
        EXPECT_EQ(bank.sweeps, 1u);
        EXPECT_FALSE(bank.Pending());
    }
}

TEST_F(ObjectBankSequenceTest, PlayEndCancelsLoadsThenFreesEveryExtraSlot) {
    MapRegion(2, 1);
    guest.Put16(NativeRecord(3), static_cast<std::uint16_t>(-8));
    guest.Put32(NativeRecord(3) + 12, 0xCA);
    guest.Put16(ExtraRecord(0), 50);
    guest.Put32(ExtraRecord(0) + 4, 0xDA);
    guest.Put16(ExtraRecord(1), 51);
    guest.Put32(ExtraRecord(1) + 4, 0xDB);
    guest.Put8(kAges + 1, 3);
    guest.Put8(0x6200A18, 1);
    guest.Put32(0x6200A1C, kBankPlay);
    dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call&, std::size_t) { EXPECT_TRUE(bank.Pending()); });
    State entry = DistinctGuestState(0x44E778, kBankSp);
    entry.r[5] = kBankPlay;
    const auto outcome = Play(0x44E778, entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 3u);
    EXPECT_EQ(outcome.calls[0].routine, 0x31B99Cu);
    EXPECT_EQ(outcome.calls[0].r[0], 0xCAu);
    EXPECT_EQ(outcome.calls[1].routine, 0x34FC6Cu);
    EXPECT_EQ(outcome.calls[1].r[0], 0xDAu);
    EXPECT_EQ(outcome.calls[2].routine, 0x34FC6Cu);
    EXPECT_EQ(outcome.calls[2].r[0], 0xDBu);
    State expected = entry;
    expected.r[14] = 0x44E784;
    expected.r[15] = 0x46053C;
    ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);
    EXPECT_EQ(guest.Get16(NativeRecord(3)), 0);
    EXPECT_EQ(guest.Get32(NativeRecord(3) + 12), 0u);
    EXPECT_EQ(guest.Get32(kBank), 0u);
    EXPECT_EQ(guest.Get8(kAges + 1), 0);
    EXPECT_EQ(guest.Get8(0x6200A18), 0);
    EXPECT_EQ(guest.Get32(0x6200A1C), 0u);
    EXPECT_EQ(bank.loadingCancels, 1u);
    EXPECT_EQ(bank.frees, 2u);
    EXPECT_EQ(bank.nativeCalls, 4u);
    EXPECT_FALSE(bank.Pending());
}

TEST_F(ObjectBankSequenceTest, PlayEndWithoutRegionOrLoadingRecordDeclines) {
    State entry = DistinctGuestState(0x44E778, kBankSp);
    entry.r[5] = kBankPlay;
    const auto snapshot = guest.Capture();
    const auto outcome = Play(0x44E778, entry);
    EXPECT_EQ(outcome.end, End::TitleBlockRuns);
    EXPECT_TRUE(outcome.calls.empty());
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_TRUE(guest.ChangesSince(snapshot).empty());
    EXPECT_FALSE(bank.HasRegion());
}

TEST_F(ObjectBankSequenceTest, ReplacementQueuesTheRequestUnlessTheQueueIsFull) {
    const std::uint32_t rec = NativeRecord(6);
    const std::uint32_t owner = kBankPlay;
    for (const std::uint8_t queued : {std::uint8_t{0}, std::uint8_t{19}}) {
        MapQueue(queued);
        for (std::uint32_t k = 0; k < 28; ++k) guest.Put32(rec + 0x10 + 4 * k, 0x500 + k);
        guest.Put32(rec + 4, 0xDD);
        guest.Put32(rec + 8, 0xEE);
        guest.Put32(rec + 12, 0);
        guest.Put16(owner + 0x43DC, 19);
        guest.Put16(owner + 0x43DE, 0);
        State state = DistinctGuestState(0x3A75F0, kBankSp);
        state.r[4] = rec;
        state.r[9] = owner;
        ASSERT_TRUE(Run(0x3A75F0, state));
        EXPECT_EQ(state.r[15], 0x3A763Cu);
        EXPECT_EQ(guest.Get32(rec + 4), 0u);
        EXPECT_EQ(guest.Get32(rec + 8), 0u);
        EXPECT_EQ(guest.Get16(owner + 0x43DE), 1);
        if (queued == 0) {
            EXPECT_EQ(guest.Get8(kQueue), 1);
            EXPECT_EQ(guest.Get32(kQueue + 0x10), 0x500u);
            EXPECT_EQ(guest.Get32(kQueue + 0x10 + 27 * 4), 0x500u + 27);
            EXPECT_EQ(bank.deferredQueued, 1u);
        } else {
            EXPECT_EQ(guest.Get8(kQueue), 19);  // the request is dropped
            EXPECT_EQ(bank.deferredQueued, 1u);
        }
    }
}

TEST_F(ObjectBankSequenceTest, ReplacementOfACancellableRecordCancelsThenFrees) {
    const std::uint32_t rec = NativeRecord(6);
    guest.Put16(rec, static_cast<std::uint16_t>(-4));
    guest.Put32(rec + 12, 0xC1);
    dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        if (call.routine == 0x31B99C) guest.Put32(rec + 4, 0xD1);  // data arrives with the cancel
    });
    State entry = DistinctGuestState(0x3A75F0, kBankSp);
    entry.r[4] = rec;
    entry.r[9] = kBankPlay;
    const auto outcome = Play(0x3A75F0, entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(outcome.calls.size(), 2u);
    EXPECT_EQ(outcome.calls[0].routine, 0x31B99Cu);
    EXPECT_EQ(outcome.calls[1].routine, 0x34FC6Cu);
    EXPECT_EQ(outcome.calls[1].r[0], 0xD1u);
    EXPECT_EQ(outcome.state.r[15], 0x3A763Cu);
    EXPECT_EQ(guest.Get16(rec), 0);
    EXPECT_EQ(guest.Get32(rec + 4), 0u);
    EXPECT_EQ(guest.Get32(rec + 12), 0u);
}

TEST_F(ObjectBankSequenceTest, DeferredReleaseFinishesAndFreesEveryQueuedRequest) {
    MapQueue(2);
    guest.Put32(kQueue + 0x10 + 0x18, 0xF0);
    guest.Put32(kQueue + 0x10 + 112 + 0x18, 0xF1);
    for (const std::uint32_t pc : {0x44E768u, 0x452430u}) {
        EXPECT_TRUE(bank.ShouldObserve(pc));
    }
    dispatcher.OnCall([&](const ScriptedGuestDispatcher::Call&, std::size_t) { EXPECT_TRUE(bank.Pending()); });
    const State entry = DistinctGuestState(0x452430, kBankSp);
    const auto outcome = Play(0x452430, entry);
    ASSERT_EQ(outcome.end, End::TitleBlockRuns);
    ASSERT_EQ(outcome.calls.size(), 4u);
    const std::uint32_t routines[] = {0x2F70C4, 0x34FC6C, 0x2F70C4, 0x34FC6C};
    const std::uint32_t arguments[] = {kQueue + 0x10, 0xF0, kQueue + 0x10 + 112, 0xF1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outcome.calls[i].routine, routines[i]) << i;
        EXPECT_EQ(outcome.calls[i].r[0], arguments[i]) << i;
    }
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, outcome.state);
    EXPECT_EQ(guest.Get8(kQueue), 0);
    EXPECT_EQ(bank.deferredReleases, 2u);
    EXPECT_FALSE(bank.ShouldObserve(0x452430));
}

TEST_F(ObjectBankSequenceTest, OneSequenceAtATimeAndOnlyFromItsOwnCaller) {
    bank.SetEnabled(true);
    State state = LoadEntry(700);
    state.r[15] = 0x33AB24;
    Result result{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(bank.Execute(0x33AB24, state, &result, &blocks));
    ASSERT_TRUE(bank.Pending());
    const State saved = bank.saved;
    ExpectThrowMessage([&] { bank.Begin(ObjectBankExtension::Operation::FreeAll, saved); },
                       "object bank continuation is already active");

    State wrong = saved;  // arrives with the caller's sp, not 32 below it
    ExpectThrowMessage([&] { bank.Execute(0x33AB24, wrong, &result, &blocks); },
                       "object bank re-entry caller does not match");
    ScriptedGuestDispatcher::ExpectSameRegisters(saved, wrong);

    bank.Reset();
    EXPECT_FALSE(bank.Pending());
    EXPECT_TRUE(bank.Enabled());
    EXPECT_EQ(bank.nativeCalls, 0u);

    State noStack = LoadEntry(700);
    noStack.r[13] = 16;
    ExpectThrowMessage([&] { bank.Execute(0x33AB24, noStack, &result, &blocks); },
                       "object bank native call has no caller stack");
}

}  // namespace
}  // namespace TavroNativeGame
