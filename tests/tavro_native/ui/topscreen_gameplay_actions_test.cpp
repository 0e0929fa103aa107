/*
 * Runs the top-screen D-pad actions against a scripted guest process and checks guest memory,
 * recorded calls, counters and error text after the frames. SetUp maps the regions and puts
 * recorders in place of four guest routines, OpenGates writes the words that let a frame act, and
 * Consume runs one frame. The runtime and stats objects live as long as the fixture, so in the
 * tests with several frames each Consume call depends on the ones before it. The table tests at
 * the end need no process and check how pressed buttons, owned bits and equipped values select an
 * equipment change.
 */
#include "tavro_native/ui/topscreen_gameplay_actions.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/process/process_test_support.h"

namespace TavroNativeGame {
namespace {

using process_test::Config;
using process_test::GuestState;
using process_test::Jump;
using process_test::MemoryFault;
using process_test::Script;
using process_test::ScriptedHost;
using A = TopScreenDpadAction;

// Return address given to the guest calls. It lies outside the three regions SetUp maps, and a
// scripted routine ends its call by jumping here.
constexpr std::uint32_t kReturn = 0x60000000;
constexpr std::uint32_t kSound = 0x0037547C;
constexpr std::uint32_t kChangeEquipment = 0x0033187C;
constexpr std::uint32_t kRefresh = 0x0034913C;
constexpr std::uint32_t kReaction = 0x0036F59C;
constexpr std::uint32_t kGameplayOwner = 0x01000000;
// Shares the heap region with the owner, 0x10000 above it, so the owner offsets used here (up to
// 0x20AC) cannot overlap player fields.
constexpr std::uint32_t kGameplayPlayer = 0x01010000;
constexpr std::uint32_t kStackTop = 0x08008000;
constexpr std::uint32_t kMailbox = 0x005879E1;

// Snapshot taken while a guest routine is entered. The two memory fields are sampled at that
// moment because later steps of the same frame overwrite them, and the order of those writes is
// what the sword test checks.
struct GuestCall {
    std::uint32_t entry = 0;
    std::array<std::uint32_t, 4> r{};
    std::uint32_t sp = 0;
    // The words at sp and sp + 4, which hold the fifth and sixth arguments under the ARM calling
    // convention; the first four travel in r0 to r3.
    std::array<std::uint32_t, 2> stack{};
    std::uint8_t swordItemAtCall = 0;
    std::uint32_t equipmentStateAtCall = 0;
};

// A process over the title's code range, its data words, a heap for the owner and player, and a
// stack; guest routines are scripted blocks that record their calls.
class GameplayGuest : public ::testing::Test {
protected:
    void SetUp() override {
        // This local shadows the fixture's error, so the member is still empty when a test body
        // starts.
        std::string error;
        ASSERT_TRUE(process.MapRegion(Config("code", 0x00300000, 0x00080000, false, true), &error)) << error;
        ASSERT_TRUE(process.MapRegion(Config("data", 0x004D0000, 0x000C0000), &error)) << error;
        ASSERT_TRUE(process.MapRegion(Config("heap", kGameplayOwner, 0x00020000), &error)) << error;
        TavroNativeGame::NativeA32PrimaryThreadConfig config = process_test::PrimaryConfig();
        config.entrypoint = 0x00300000;
        ASSERT_TRUE(process.CreatePrimaryThread(config, &error)) << error;
        // An 8-aligned stack pointer, which lets the tests name the borrowed argument slot as
        // kStackTop - 8 and kStackTop - 4.
        process.PrimaryThreadState().r[13] = kStackTop;
        process.SetNativeBlockCallback(&Script::Callback, &script);
        for (const std::uint32_t entry : {kSound, kChangeEquipment, kRefresh, kReaction}) Record(entry);
    }

    // Makes the routine return at once and log its registers, stack words and two memory values. A
    // test that assigns a new step to the same entry removes the recorder too, so a routine
    // scripted to fail leaves no entry in calls.
    void Record(std::uint32_t entry) {
        script.steps[entry] = Jump(kReturn);
        script.steps[entry].effect = [this, entry](GuestState& s) {
            GuestCall call;
            call.entry = entry;
            for (int i = 0; i < 4; ++i) call.r[static_cast<std::size_t>(i)] = s.r[i];
            call.sp = s.r[13];
            call.stack = {Get<std::uint32_t>(s.r[13]), Get<std::uint32_t>(s.r[13] + 4)};
            call.swordItemAtCall = Get<std::uint8_t>(0x005879D8);
            call.equipmentStateAtCall = Get<std::uint32_t>(kGameplayPlayer + 0x172C);
            calls.push_back(call);
        };
    }

    template <typename T>
    void Put(std::uint32_t address, T value) {
        // The value keeps the host's byte order. A failed write marks the test as failed but only
        // returns from Put, so the caller carries on with its next line.
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        ASSERT_TRUE(process.Memory().WriteHostBytes(address, bytes)) << std::hex << address;
    }
    template <typename T>
    T Get(std::uint32_t address) {
        std::array<std::uint8_t, sizeof(T)> bytes{};
        // An unreadable address gives zero and no test failure, which also lets the recorder
        // sample a stack pointer that is not mapped.
        if (!process.Memory().ReadBytes(address, bytes)) return T{};
        return std::bit_cast<T>(bytes);
    }

    // Every gate open for a player of the given age; boomerang in slot 5 with action 0x21, slingshot
    // in slot 6 with action 0x22, owned as asked.
    void OpenGates(bool child, bool boomerang = false, bool slingshot = false) {
        Put<std::uint32_t>(0x005043E0, kGameplayOwner);
        Put<std::uint32_t>(0x0050AF68, 2);
        Put<std::uint32_t>(0x0058795C, child ? 1 : 0);
        Put<std::uint16_t>(0x0058799C, 48);
        Put<std::uint8_t>(kGameplayOwner + 0x100, 3);
        Put<std::uint8_t>(kGameplayOwner + 0x101, 2);
        Put<std::uint32_t>(kGameplayOwner + 0x20AC, kGameplayPlayer);
        Put<std::uint8_t>(kGameplayPlayer + 0x1A9, 0);
        Put<std::uint8_t>(kGameplayPlayer + 0x1AC, 0);
        // Starts with unrelated bits set, so that a toggle can be seen to add bit 3 and keep the
        // others: 0x40000001 becomes 0x40000009.
        Put<std::uint32_t>(kGameplayPlayer + 0x1714, 0x40000001);
        // A non-zero marker; the equipment sequence writes 0 here, which could not be seen if the
        // word started at 0.
        Put<std::uint32_t>(kGameplayPlayer + 0x172C, 0x77);
        // The boomerang is found in three steps: this byte gives slot 5, the item array at
        // 0x005879E4 holds item 14 in that slot, and the action table at 0x004DBD9A gives 0x21 for
        // item 14. The slingshot follows the same path through slot 6, item 6 and action 0x22.
        Put<std::uint8_t>(0x0053CC00 + 0x52, 5);
        Put<std::uint8_t>(0x0053CC00 + 0x4A, 6);
        Put<std::uint8_t>(0x004DBD9A + 14, 0x21);
        Put<std::uint8_t>(0x004DBD9A + 6, 0x22);
        // 255 marks an item that is not owned. Both slots are written on every call, so a second
        // OpenGates in the same test also takes away items the first one gave.
        Put<std::uint8_t>(0x005879E4 + 5, boomerang ? 14 : 255);
        Put<std::uint8_t>(0x005879E4 + 6, slingshot ? 6 : 255);
    }

    bool Consume(const TopScreenDpadActionState& dpad, bool blocked = false) {
        // Drops the text of an earlier frame, so a message seen after the call belongs to this
        // frame.
        error.clear();
        return ConsumeTopScreenGameplayActions(process, dpad, blocked, kReturn, &runtime, &stats, &error);
    }

    // process is constructed from registry and host, and members are initialized in declaration
    // order, so these two must stay above it.
    tavro::recomp::a32::Registry registry{};
    ScriptedHost host;
    NativeA32Process process{registry, host};
    Script script;
    std::vector<GuestCall> calls;
    TopScreenDirectItemRuntime runtime;
    TopScreenGameplayActionConsumerStats stats;
    std::string error;
};

// The first frame of a press: the button is both newly pressed and held. Equipment toggles need
// the pressed flag.
TopScreenDpadActionState Pressed(A action) {
    TopScreenDpadActionState s;
    s.pressed[static_cast<std::size_t>(action)] = true;
    s.held[static_cast<std::size_t>(action)] = true;
    return s;
}

// A later frame of the same press, held but not newly pressed. It is enough for a direct item and
// does nothing for an equipment toggle.
TopScreenDpadActionState Held(A action) {
    TopScreenDpadActionState s;
    s.held[static_cast<std::size_t>(action)] = true;
    return s;
}

TEST_F(GameplayGuest, SoundCallPassesSixArgumentsAndRestoresTheBorrowedWords) {
    // An sp that is not 8-aligned is rounded down before the slot below it is borrowed.
    process.PrimaryThreadState().r[13] = kStackTop + 4;
    // Marker values in the eight bytes that the call borrows for its fifth and sixth arguments.
    // The guest may have live data there, so both must be back afterwards.
    Put<std::uint32_t>(kStackTop - 8, 0xAAAA0001);
    Put<std::uint32_t>(kStackTop - 4, 0xBBBB0002);
    ASSERT_TRUE(PlayTopScreenUiSound(process, 0x01000498, kReturn, &error)) << error;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r, (std::array<std::uint32_t, 4>{0x01000498, 0, 4, 0x0054AC20}));
    // 0x08008004 rounds down to 0x08008000, and the two-word slot below it starts at 0x08007FF8.
    EXPECT_EQ(calls[0].sp, kStackTop - 8);
    EXPECT_EQ(calls[0].stack, (std::array<std::uint32_t, 2>{0x0054AC20, 0x0054AC24}));
    EXPECT_EQ(Get<std::uint32_t>(kStackTop - 8), 0xAAAA0001u);
    EXPECT_EQ(Get<std::uint32_t>(kStackTop - 4), 0xBBBB0002u);
    // The caller's own unaligned value comes back, not the rounded one.
    EXPECT_EQ(process.PrimaryThreadState().r[13], kStackTop + 4);
}

TEST_F(GameplayGuest, SoundCallRestoresTheStackWhenTheCallFails) {
    Put<std::uint32_t>(kStackTop - 8, 0x11111111);
    Put<std::uint32_t>(kStackTop - 4, 0x22222222);
    struct Case {
        const char* name;
        process_test::Step step;
        // Only a prefix of the expected message; the comparison cuts the real text to this length
        // and ignores what follows.
        std::string error;
    };
    // The two ways a call can fail: the routine faults, or it keeps jumping to its own entry until
    // the transition limit stops it. The entry is printed in decimal, so the first message begins
    // with entry=3626108.
    const Case cases[] = {
        {"fault", MemoryFault(0xDEAD0000), "entry=" + std::to_string(kSound) + " exit_kind="},
        {"never returns", Jump(kSound, 1000000), "native A32 function exceeded host-transition limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.steps[kSound] = c.step;
        EXPECT_FALSE(PlayTopScreenUiSound(process, 7, kReturn, &error));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        // The markers are written once, before the loop, so the second case also relies on the
        // first having restored them.
        EXPECT_EQ(Get<std::uint32_t>(kStackTop - 8), 0x11111111u);
        EXPECT_EQ(Get<std::uint32_t>(kStackTop - 4), 0x22222222u);
    }
}

TEST_F(GameplayGuest, SoundCallNeedsAStackAndItsArguments) {
    // 7 rounds down to 0, which counts as having no stack at all and has its own message, apart
    // from the one for a slot that cannot be used.
    process.PrimaryThreadState().r[13] = 7;
    EXPECT_FALSE(PlayTopScreenUiSound(process, 1, kReturn, &error));
    EXPECT_EQ(error, "native TopScreen UI sound has no guest stack");
    // A stack below any mapping, and a slot that would wrap past zero, are both unavailable.
    for (const std::uint32_t sp : {0x00000008u, 0x00200000u}) {
        process.PrimaryThreadState().r[13] = sp;
        error.clear();
        EXPECT_FALSE(PlayTopScreenUiSound(process, 1, kReturn, &error));
        EXPECT_EQ(error, "native TopScreen UI sound arguments are unavailable");
    }
    // All three attempts are refused before the sound routine is entered.
    EXPECT_TRUE(calls.empty());
}

TEST_F(GameplayGuest, SwordToggleRunsTheEquipmentSequenceInOrder) {
    OpenGates(false);
    // The owned word has one bit per sword, bit 1 for sword 2 and bit 2 for sword 3, while the
    // equipped word below holds the sword's number itself. That is why 0x0006 here goes with
    // 0x0002 there.
    Put<std::uint16_t>(0x00587A0E, 0x0006);  // swords 2 and 3
    Put<std::uint16_t>(0x005879E2, 0x0002);  // sword 2 equipped
    // 60 is the button item that goes with sword 2. The toggle to sword 3 must turn it into 61.
    Put<std::uint8_t>(0x005879D8, 60);
    ASSERT_TRUE(Consume(Pressed(A::SwordToggle))) << error;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].entry, kChangeEquipment);
    // r0 carries the equipment category, 0 for swords, and r1 the value to equip. With sword 2 on
    // and sword 3 owned, the next value is 3.
    EXPECT_EQ(calls[0].r[0], 0u);
    EXPECT_EQ(calls[0].r[1], 3u);
    // The button item and the equipment state are written between the change and the refresh.
    EXPECT_EQ(calls[0].swordItemAtCall, 60);
    EXPECT_EQ(calls[0].equipmentStateAtCall, 0x77u);
    EXPECT_EQ(calls[1].entry, kRefresh);
    EXPECT_EQ(calls[1].r[0], kGameplayOwner);
    EXPECT_EQ(calls[1].r[1], kGameplayPlayer);
    EXPECT_EQ(calls[1].swordItemAtCall, 61);
    EXPECT_EQ(calls[1].equipmentStateAtCall, 0u);
    EXPECT_EQ(calls[2].entry, kReaction);
    EXPECT_EQ(calls[2].r[0], kGameplayPlayer);
    EXPECT_EQ(calls[2].r[1], 0x01000036u);
    EXPECT_EQ(Get<std::uint32_t>(kGameplayPlayer + 0x1714), 0x40000009u);
    EXPECT_EQ(stats.attempts, 1u);
    EXPECT_EQ(stats.eligible, 1u);
    EXPECT_EQ(stats.equipment_changes, 1u);
    EXPECT_EQ(stats.player_refreshes, 1u);

    // A failing guest routine is a failure with the process's text; nothing after it runs.
    calls.clear();
    script.steps[kChangeEquipment] = MemoryFault(0xDEAD0000);
    // Takes out the bit the first toggle added. Otherwise the check below could not tell a
    // sequence that stopped at the fault from one that ran on and set it again.
    Put<std::uint32_t>(kGameplayPlayer + 0x1714, 0x40000001);
    Put<std::uint16_t>(0x005879E2, 0x0002);
    EXPECT_FALSE(Consume(Pressed(A::SwordToggle)));
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("entry=" + std::to_string(kChangeEquipment), 0), 0u) << error;
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Get<std::uint32_t>(kGameplayPlayer + 0x1714), 0x40000001u);
    EXPECT_EQ(Get<std::uint8_t>(0x005879D8), 61);
}

TEST_F(GameplayGuest, UnreadableGatesMeanNoActionButFixedWordsFail) {
    OpenGates(false);
    Put<std::uint16_t>(0x00587A0E, 0x0006);
    Put<std::uint16_t>(0x005879E2, 0x0002);
    // Non-default values in the counters and the runtime, so that a frame which resets or advances
    // them is noticed.
    stats.attempts = 5;
    runtime.activeItem = 14;
    runtime.count = 3;
    // Low memory holds open gates and a player: a wrapped owner offset would find them there.
    NativeA32MemoryRegionConfig low = Config("low", 0, 0x4000);
    ASSERT_TRUE(process.Memory().MapRegion(low, &error)) << error;
    // With owner 0xFFFFFF00, 32-bit addition would turn the offsets 0x100, 0x101 and 0x20AC into
    // 0x0, 0x1 and 0x1FAC. Valid gate values at those addresses make a missing range check show up
    // as an action.
    Put<std::uint8_t>(0x0, 3);
    Put<std::uint8_t>(0x1, 2);
    Put<std::uint32_t>(0x1FAC, kGameplayPlayer);
    // An owner whose bytes lie outside memory, and one so near the top of the address space that its
    // offsets run past it.
    for (const std::uint32_t owner : {0x02000000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(owner);
        Put<std::uint32_t>(0x005043E0, owner);
        // An owner that cannot be read counts as a closed gate: the frame succeeds, and neither
        // the counters nor the pending item change.
        EXPECT_TRUE(Consume(Pressed(A::SwordToggle))) << error;
        EXPECT_EQ(stats.attempts, 5u);
        EXPECT_EQ(stats.eligible, 0u);
        EXPECT_EQ(runtime.activeItem, 14);
        EXPECT_EQ(runtime.count, 3);
    }
    EXPECT_TRUE(calls.empty());

    TopScreenDirectItemRuntime fresh;
    EXPECT_FALSE(ConsumeTopScreenGameplayActions(process, {}, false, kReturn, nullptr, &stats, &error));
    EXPECT_EQ(error, "TopScreen gameplay action runtime is null");
    // Without stats the frame still runs.
    Put<std::uint32_t>(0x005043E0, 0);
    EXPECT_TRUE(ConsumeTopScreenGameplayActions(process, {}, false, kReturn, &fresh, nullptr, &error)) << error;
}

// The mapping ends at 0x0054FFFF, so the owner word at 0x005043E0 can be read but the age word at
// 0x0058795C cannot. Fixed addresses should be readable in any running title, so here the frame
// fails instead of passing as a closed gate.
TEST(GameplayGuestWithoutSave, FixedWordsThatCannotBeReadFail) {
    tavro::recomp::a32::Registry registry{};
    ScriptedHost host;
    NativeA32Process process{registry, host};
    std::string error;
    // The data words stop short of the save record.
    ASSERT_TRUE(process.MapRegion(Config("data", 0x004D0000, 0x00080000), &error)) << error;
    TopScreenDirectItemRuntime runtime;
    EXPECT_FALSE(ConsumeTopScreenGameplayActions(process, {}, false, kReturn, &runtime, nullptr, &error));
    EXPECT_EQ(error, "cannot read native TopScreen gameplay action state");
    bool child = true;
    EXPECT_FALSE(ReadTopScreenChildJorv(process.Memory(), &child, &error));
    EXPECT_EQ(error, "cannot read native TopScreen Jorv age");
    EXPECT_FALSE(ReadTopScreenChildJorv(process.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen Jorv age output is null");
}

TEST_F(GameplayGuest, DirectItemFrameScript) {
    OpenGates(true, true, false);
    const TopScreenDpadActionState none;
    // Hold: the request byte and the trigger are written every held frame.
    ASSERT_TRUE(Consume(Held(A::Boomerang))) << error;
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0x21);
    // These two player words are the trigger that goes with the request byte; the item is asked
    // for through memory alone, without a guest call.
    EXPECT_EQ(Get<std::uint32_t>(kGameplayPlayer + 0x29E4), 3u);
    EXPECT_EQ(Get<std::uint32_t>(kGameplayPlayer + 0x29E8), 1u);
    EXPECT_EQ(stats.direct_item_assignments, 1u);
    EXPECT_EQ(stats.direct_item_triggers, 1u);
    EXPECT_EQ(runtime.activeItem, 14);
    EXPECT_EQ(runtime.count, 1);

    // Released without the player taking the item up: the request stands for 29 more frames and is
    // cleared on the 30th.
    for (int frame = 1; frame <= 29; ++frame) {
        ASSERT_TRUE(Consume(none)) << error;
        ASSERT_EQ(Get<std::uint8_t>(kMailbox), 0x21) << frame;
    }
    ASSERT_TRUE(Consume(none)) << error;
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0);
    EXPECT_EQ(stats.direct_item_clears, 1u);
    EXPECT_EQ(runtime.activeItem, 0);
    // One held frame plus 30 idle ones; idle frames count as attempts too.
    EXPECT_EQ(stats.attempts, 31u);

    // Confirmed: the player's action matches, so the request waits past the late limit until the
    // player's action moves on, then clears.
    ASSERT_TRUE(Consume(Held(A::Boomerang)));
    // The request counts as taken up once the player's action bytes equal the requested 0x21.
    Put<std::uint8_t>(kGameplayPlayer + 0x1A9, 0x21);
    Put<std::uint8_t>(kGameplayPlayer + 0x1AC, 0x21);
    // Forty idle frames run past the 30-frame limit, so only the confirmation can be keeping the
    // request byte set.
    for (int frame = 0; frame < 40; ++frame) ASSERT_TRUE(Consume(none));
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0x21);
    EXPECT_TRUE(runtime.confirmed);
    // Changing this one byte is enough to end the request on the next frame, even though the other
    // still holds 0x21.
    Put<std::uint8_t>(kGameplayPlayer + 0x1A9, 0);
    ASSERT_TRUE(Consume(none));
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0);

    // A blocked frame clears a pending request byte at once.
    ASSERT_TRUE(Consume(Held(A::Boomerang)));
    ASSERT_EQ(Get<std::uint8_t>(kMailbox), 0x21);
    // The button is still held here, so blocking takes priority over a live request.
    ASSERT_TRUE(Consume(Held(A::Boomerang), true));
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0);
    EXPECT_EQ(runtime.activeItem, 0);

    // The slingshot is not owned: holding it asks for nothing.
    const std::uint64_t triggers = stats.direct_item_triggers;
    ASSERT_TRUE(Consume(Held(A::Slingshot)));
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0);
    EXPECT_EQ(stats.direct_item_triggers, triggers);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GameplayGuest, AdultsGetNoDirectItemsAndChildrenNoEquipment) {
    // An adult who owns both items, so age is the only thing left that can stop the request. The
    // frame still counts as eligible.
    OpenGates(false, true, true);
    ASSERT_TRUE(Consume(Held(A::Boomerang))) << error;
    EXPECT_EQ(Get<std::uint8_t>(kMailbox), 0);
    EXPECT_EQ(stats.eligible, 1u);

    OpenGates(true);
    // The same sword words that make an adult change to sword 3 in the toggle test, now with a
    // child.
    Put<std::uint16_t>(0x00587A0E, 0x0006);
    Put<std::uint16_t>(0x005879E2, 0x0002);
    ASSERT_TRUE(Consume(Pressed(A::SwordToggle))) << error;
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(stats.equipment_changes, 0u);
}

TEST(TopScreenEquipmentActions, NextOwnedValueWraps) {
    struct Case {
        std::uint8_t current, owned, mask;
        // 0x100 plus the chosen value, or 0 when no owned bit is left after the mask. The high
        // byte separates a result from nothing found.
        std::uint16_t expected;
    };
    // The search starts at bit current mod 3 and tries three bits, where bit n stands for value n
    // + 1. For {3, 0x6, 6} it starts at bit 0, which is not owned, then finds bit 1 and returns
    // 0x102. The third bit tried is the current value's own, so a single owned value returns
    // itself.
    const Case cases[] = {
        {3, 0x6, 6, 0x102},  // shields 2 and 3 with 3 equipped: wraps to 2
        {2, 0x6, 6, 0x103},  // from 2 onward
        {3, 0x4, 6, 0x103},  // only 3 owned: itself
        {1, 0x1, 6, 0x000},  // owned outside the mask
        {0, 0x5, 7, 0x101},  // starts at bit 0 for an unset value
        {2, 0x1, 7, 0x101},  // from 2 the search goes 3, then 1
        {5, 0x2, 7, 0x102},  // current taken mod 3
    };
    for (const Case& c : cases) {
        // The casts make the values print as numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(NextOwnedValue(c.current, c.owned, c.mask), c.expected)
            << int(c.current) << " " << int(c.owned) << " " << int(c.mask);
    }
}

TEST(TopScreenEquipmentActions, ResolverEdgeCases) {
    struct Case {
        const char* name;
        A action;
        std::uint16_t owned, current;
        bool valid;
        std::uint32_t category, value;
        // 0 stands for no button item write; only the sword rows expect one.
        std::uint8_t swordItem;
    };
    // Both words use four bits per category: swords lowest, then shields, tunics and boots. Shield
    // words 0x0060 and 0x0030 shift down to 6 and 3, and the next owned value after 3 is 2. Boots
    // can return to value 1 although its owned bit is clear, as in the row with 0x4000 and 0x3000.
    // A search that lands on the equipped value gives no action.
    const Case cases[] = {
        {"sword 2 only", A::SwordToggle, 0x0002, 0x0002, false, 0, 0, 0},
        {"swords 2 and 3", A::SwordToggle, 0x0006, 0x0002, true, 0, 3, 61},
        {"back to sword 2", A::SwordToggle, 0x0006, 0x0003, true, 0, 2, 60},
        {"sword 1 equipped", A::SwordToggle, 0x0006, 0x0001, false, 0, 0, 0},
        {"shields 2 and 3 with 3", A::ShieldToggle, 0x0060, 0x0030, true, 1, 2, 0},
        {"only shield 3", A::ShieldToggle, 0x0040, 0x0030, false, 0, 0, 0},
        {"iron boots on", A::IronBoots, 0x2000, 0x1000, true, 3, 2, 0},
        {"iron boots off", A::IronBoots, 0x2000, 0x2000, true, 3, 1, 0},
        {"iron boots not owned", A::IronBoots, 0x0000, 0x1000, false, 0, 0, 0},
        {"hover boots off", A::HoverBoots, 0x4000, 0x3000, true, 3, 1, 0},
        {"all boots cycle", A::AllBootsToggle, 0x4000, 0x1000, true, 3, 3, 0},
        {"all boots wrap", A::AllBootsToggle, 0x4000, 0x3000, true, 3, 1, 0},
        {"one tunic", A::TunicToggle, 0x0100, 0x0100, false, 0, 0, 0},
        {"tunics 1 and 3", A::TunicToggle, 0x0500, 0x0100, true, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TopScreenEquipmentAction a = ResolveTopScreenEquipmentAction(Pressed(c.action), {true, c.owned, c.current});
        EXPECT_EQ(a.valid, c.valid);
        // The other fields carry no meaning in an invalid action, so they are left unchecked.
        if (!c.valid) continue;
        EXPECT_EQ(a.category, c.category);
        EXPECT_EQ(a.value, c.value);
        EXPECT_EQ(a.writeSwordItem, c.swordItem != 0);
        EXPECT_EQ(a.swordItem, c.swordItem);
    }
    // Not allowed, or nothing pressed: nothing.
    EXPECT_FALSE(ResolveTopScreenEquipmentAction(Pressed(A::SwordToggle), {false, 0x6, 0x2}).valid);
    EXPECT_FALSE(ResolveTopScreenEquipmentAction(Held(A::SwordToggle), {true, 0x6, 0x2}).valid);
    // The first pressed action decides, even when it has nothing to do.
    TopScreenDpadActionState both = Pressed(A::SwordToggle);
    // The sword digits, owned 2 and equipped 1, give no action, while the boots digits alone would
    // switch to value 2. The invalid result shows that the search does not move on to the second
    // button.
    both.pressed[static_cast<std::size_t>(A::IronBoots)] = true;
    EXPECT_FALSE(ResolveTopScreenEquipmentAction(both, {true, 0x2002, 0x1001}).valid);
}

TEST(TopScreenEquipmentActions, ActionStateIgnoresValuesOutsideTheTable) {
    TopScreenDpadActionState s = Pressed(A::ShieldToggle);
    EXPECT_TRUE(s.WasPressed(A::ShieldToggle));
    // 14 and 200 lie past the end of the button arrays, so both lookups must answer false without
    // indexing them.
    EXPECT_FALSE(s.WasPressed(static_cast<A>(14)));
    EXPECT_FALSE(s.IsHeld(static_cast<A>(200)));
    EXPECT_TRUE(HasTopScreenEquipmentActionInput(s));
    EXPECT_FALSE(HasTopScreenDirectItemActionInput(s));
    // Direct items look at the held flag, so a button that is down without a new press still
    // counts as input.
    EXPECT_TRUE(HasTopScreenDirectItemActionInput(Held(A::Slingshot)));
    EXPECT_FALSE(HasTopScreenEquipmentActionInput(Pressed(A::Boomerang)));
}

}  // namespace
}  // namespace TavroNativeGame
