/*
 * Runs the typed gameplay routines against guest registers and memory set up by hand, then
 * compares registers, memory words, exit result and counters. The dispatcher
 * ExecuteTavroTypedGameplay answers true or false and keeps the shared counters, while the family
 * functions called directly return a value that names the outcome. A block that calls into title
 * code leaves the callee in r15 and the resume address in r14, so a test plays the callee by
 * changing r0 or doing nothing, then runs the block at the resume address with the same state.
 * When a routine declines or fails, registers and memory must be as before, because the title's
 * code then does the same work from the start.
 */
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "tavro_native/guest/gameplay/typed_native_routines.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

TEST(TypedGameplayTables, EntryAndExitLists) {
    const auto entries = TavroTypedGameplayEntryPoints();
    const auto exits = TavroTypedGameplayObservableExitPoints();
    ASSERT_EQ(entries.size(), 131u);
    ASSERT_EQ(exits.size(), 76u);
    // With greater_equal, adjacent_find stops at the first pair that is equal or descending, so
    // reaching the end proves strictly ascending order without duplicates. The includes and
    // binary_search calls below depend on that order and would give meaningless answers on an
    // unsorted table.
    EXPECT_TRUE(std::adjacent_find(entries.begin(), entries.end(), std::greater_equal<>()) == entries.end());
    EXPECT_TRUE(std::adjacent_find(exits.begin(), exits.end(), std::greater_equal<>()) == exits.end());
    EXPECT_TRUE(std::includes(entries.begin(), entries.end(), exits.begin(), exits.end()));
    // These addresses start whole functions, so they must not be listed as places where translated
    // code has to stop. The next group holds addresses that must be listed, among them 0x417024,
    // which is a resume point inside a function and is reached when a called function returns.
    for (std::uint32_t functionEntry : {0x200118u, 0x334354u, 0x3705A0u, 0x47C938u, 0x47CCDCu}) {
        EXPECT_FALSE(std::binary_search(exits.begin(), exits.end(), functionEntry)) << std::hex << functionEntry;
    }
    for (std::uint32_t block : {0x111CB0u, 0x417014u, 0x417024u, 0x47AF24u, 0x4BF6D8u}) {
        EXPECT_TRUE(std::binary_search(exits.begin(), exits.end(), block)) << std::hex << block;
    }
    EXPECT_EQ(entries.front(), 0x111CB0u);
    EXPECT_EQ(entries.back(), 0x4BF6D8u);
}

TEST(TypedGameplayTables, StatisticsAndTransientStateReset) {
    const auto names = TavroTypedGameplayStatNames();
    ASSERT_EQ(names.size(), 182u);
    EXPECT_STREQ(names[0], "calls");
    // Index 181 is the last of the 182 names. Names at both ends and one near the end are pinned,
    // so an entry inserted or dropped in between shows up as a shift.
    EXPECT_STREQ(names[181], "write_failures");
    EXPECT_STREQ(names[178], "game_state_update_returns");

    // Count something first, so that the reset has work to do.
    NativeA32Memory memory;
    GuestState state;
    ExecutionResult result;
    const tavro::gameplay::TimeContext time;
    ResetTavroTypedGameplayStats();
    // The call is expected to decline, which raises the fallback counter to 1. Without the
    // assertion on that counter, the second reset could do nothing and the comparison with zero
    // would still pass.
    EXPECT_FALSE(ExecuteTavroTypedGameplay(0x3705A0, state, memory, &result, {2.0f, &time}, nullptr));
    ASSERT_EQ(GetTavroTypedGameplayStats().retained_aot_fallbacks, 1u);
    ResetTavroTypedGameplayStats();
    const TavroTypedGameplayStats zero{};
    const TavroTypedGameplayStats stats = GetTavroTypedGameplayStats();
    EXPECT_EQ(std::memcmp(&stats, &zero, sizeof stats), 0);
    ResetTavroTypedGameplayTransientState();
    const TavroTypedGameplayTransientState t = GetTavroTypedGameplayTransientState();
    // The reset value here is -1, not 0, so filling the transient state with zero bytes would not
    // be a correct reset.
    EXPECT_EQ(t.actorCutsceneCamera.frameLimit, -1);
    EXPECT_FALSE(t.mainCutsceneCamera.bound);
    EXPECT_FALSE(t.quakePendingReturn.pending);
}

TEST_F(TypedRoutines, DispatcherDeclinesUnknownPcsAndBadContexts) {
    const tavro::gameplay::TimeContext time;
    const TavroTypedGameplayContext ctx{1.0f, &time};
    // Three refusals that must leave no trace in the counters: 0x417018 lies between the entries
    // 0x417014 and 0x417024 but is not one itself, the next call has no result to fill in, and the
    // third has a first context value of zero. The last two use a valid entry, so the arguments
    // alone cause the refusal.
    EXPECT_FALSE(ExecuteTavroTypedGameplay(0x417018, state, memory, &result, ctx, nullptr));
    EXPECT_FALSE(ExecuteTavroTypedGameplay(0x417014, state, memory, nullptr, ctx, nullptr));
    EXPECT_FALSE(ExecuteTavroTypedGameplay(0x417014, state, memory, &result, {0.0f, &time}, nullptr));
    const TavroTypedGameplayStats zero{};
    TavroTypedGameplayStats stats = GetTavroTypedGameplayStats();
    EXPECT_EQ(std::memcmp(&stats, &zero, sizeof stats), 0);

    // A recognised entry whose routine declines lets the title's code run, counted as a fallback.
    EXPECT_FALSE(ExecuteTavroTypedGameplay(0x3705A0, state, memory, &result, ctx, nullptr));
    EXPECT_EQ(GetTavroTypedGameplayStats().retained_aot_fallbacks, 1u);
}

TEST_F(TypedRoutines, NullObjectIsAPlainDeclineAndAnUnreadableOneAReadFailure) {
    // Whole-function routines that take their object (or value) in r0.
    const std::uint32_t pcs[] = {0x36C940, 0x371E40, 0x374428, 0x320D28, 0x36B4EC, 0x3FE340, 0x3705A0,
                                 0x372AA8, 0x466E2C, 0x3279DC, 0x35AF04, 0x349574, 0x367EF0};
    const tavro::gameplay::TimeContext time;
    const TavroTypedGameplayContext ctx{2.0f, &time};
    using Case = std::pair<std::uint32_t, std::size_t>;  // object address, read failures expected
    // Both rounds must give 13 fallbacks, one for each address. The null object must add no read
    // failures, while the unmapped address 0x30000000 must add 13. The counters accumulate over
    // calls, so they are reset at the start of each round.
    for (const auto& [object, readFailures] : {Case{0, 0}, Case{0x30000000, std::size(pcs)}}) {
        ResetTavroTypedGameplayStats();
        for (std::uint32_t pc : pcs) {
            state.r[0] = object;
            // The copy is taken after r0 is set, so the byte comparison covers the whole state,
            // flags included, and any register a routine changed before declining is caught.
            const GuestState before = state;
            EXPECT_FALSE(ExecuteTavroTypedGameplay(pc, state, memory, &result, ctx, nullptr)) << std::hex << pc;
            EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0) << std::hex << pc;
        }
        const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
        EXPECT_EQ(s.retained_aot_fallbacks, std::size(pcs)) << std::hex << object;
        EXPECT_EQ(s.read_failures, readFailures) << std::hex << object;
        EXPECT_EQ(s.write_failures, 0u);
        EXPECT_EQ(s.calls, 0u);
    }
}

TEST_F(TypedRoutines, RoutinesNotPerformedNativelyAreFallbacks) {
    const tavro::gameplay::TimeContext time;
    const TavroTypedGameplayContext ctx{2.0f, &time};
    const std::uint32_t pcs[] = {0x33BD9C, 0x3404A8, 0x34B17C, 0x34D628, 0x35302C, 0x358DFC, 0x359AA0,
                                 0x35FB14, 0x360190, 0x3604F0, 0x36B96C, 0x376864};
    // r0 points at mapped data, so a null or unreadable object cannot be the reason for these
    // declines. The 12 addresses are recognised, counted as fallbacks and never as calls.
    state.r[0] = kData;
    const GuestState before = state;
    for (std::uint32_t pc : pcs) {
        EXPECT_FALSE(ExecuteTavroTypedGameplay(pc, state, memory, &result, ctx, nullptr)) << pc;
    }
    EXPECT_EQ(std::memcmp(state.r, before.r, sizeof state.r), 0);
    EXPECT_EQ(state.cpsr, before.cpsr);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.retained_aot_fallbacks, std::size(pcs));
    EXPECT_EQ(s.calls, 0u);
}

// Follows one update through its two halves. The block at 0x417014 pushes r4 and r14, keeps the
// object in r4 and branches to the function stored at offset 4. The block at 0x417024 takes the
// object from r4, raises the word at 0xF8 from 41 to 42, returns the new count in r0 and pops r4
// and the return address.
TEST_F(TypedRoutines, GameStatePairKeepsTheStackAndCountsTheFrame) {
    const std::uint32_t game = kData + 0x100;
    SetWord(game + 4, 0x00500000);  // update function
    SetWord(game + 0xF8, 41);
    state.r[0] = game;
    const GuestState before = state;
    const tavro::gameplay::TimeContext time;
    const TavroTypedGameplayContext ctx{2.0f, &time};
    std::uint32_t blocks = 0;

    ASSERT_TRUE(ExecuteTavroTypedGameplay(0x417014, state, memory, &result, ctx, &blocks));
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
    EXPECT_EQ(result.pc, 0x00500000u);
    EXPECT_EQ(result.detail, 0x417014u);
    EXPECT_EQ(state.r[15], 0x00500000u);
    EXPECT_EQ(state.r[1], 0x00500000u);
    EXPECT_EQ(state.r[4], game);
    // r14 names the second block, so the title's function comes back to 0x417024. The caller's own
    // return address survives only in the stack word checked below.
    EXPECT_EQ(state.r[14], 0x417024u);
    EXPECT_EQ(state.r[13], kStackTop - 8);
    EXPECT_EQ(Word(kStackTop - 8), before.r[4]);
    EXPECT_EQ(Word(kStackTop - 4), before.r[14]);

    state.r[0] = 0;  // the update function's result is not used
    ASSERT_TRUE(ExecuteTavroTypedGameplay(0x417024, state, memory, &result, ctx, nullptr));
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[4], before.r[4]);
    EXPECT_EQ(state.r[15], before.r[14]);
    EXPECT_EQ(state.r[0], 42u);
    EXPECT_EQ(Word(game + 0xF8), 42u);
    EXPECT_EQ(result.detail, 0x417024u);

    const TavroTypedGameplayStats stats = GetTavroTypedGameplayStats();
    // Each half counts as a call of its own, so one complete update gives two calls, one dispatch
    // and one return.
    EXPECT_EQ(stats.calls, 2u);
    EXPECT_EQ(stats.game_state_update_calls, 1u);
    EXPECT_EQ(stats.game_state_update_dispatches, 1u);
    EXPECT_EQ(stats.game_state_update_returns, 1u);
    EXPECT_EQ(stats.retained_aot_fallbacks, 0u);
}

// Calls the family function directly to see its exact failure value. The function address must be
// read before anything is pushed, otherwise the stack word would hold r4 and a later run of the
// title's code would start from altered memory.
TEST_F(TypedRoutines, GameStateWithUnreadableStateWritesNothing) {
    state.r[0] = 0x30000000;  // unmapped
    const GuestState before = state;
    EXPECT_EQ(ExecuteTavroTypedGameState(0x417014, state, memory, &result), kGameStateReadFailure);
    EXPECT_EQ(std::memcmp(state.r, before.r, sizeof state.r), 0);
    EXPECT_EQ(state.cpsr, before.cpsr);
    EXPECT_EQ(Word(kStackTop - 8), 0u);
}

// The first block clears the words at 0x48 and 0x4C itself and hands the rest to a routine at
// 0x343280 with r1 = 72. Since 72 is 0x48, that length ends exactly where the two cleared words
// begin. The second block, at 0x2FFA40, restores the saved registers and returns the record.
TEST_F(TypedRoutines, RecordInitializer) {
    const std::uint32_t record = kData + 0x200;
    SetWord(record + 0x48, 0xAAAAAAAA);
    SetWord(record + 0x4C, 0xBBBBBBBB);
    state.r[0] = record;

    GuestState low = state;
    // Eight bytes of saved registers do not fit below address 4, and the subtraction would wrap
    // round to the top of the address space. The block must decline before it touches the record.
    low.r[13] = 4;
    EXPECT_EQ(ExecuteTavroTypedRecordInitializer(0x2FFA20, low, memory, &result), kRecordInitializerDecline);
    EXPECT_EQ(Word(record + 0x48), 0xAAAAAAAAu);

    GuestState readOnly = state;
    readOnly.r[0] = kReadOnly + 0x10;
    const GuestState before = readOnly;
    EXPECT_EQ(ExecuteTavroTypedRecordInitializer(0x2FFA20, readOnly, memory, &result),
              kRecordInitializerWriteFailure);
    EXPECT_EQ(std::memcmp(&readOnly, &before, sizeof readOnly), 0);
    EXPECT_EQ(Word(kStackTop - 8), 0u);  // the stack, the first target, is untouched as well

    ASSERT_EQ(ExecuteTavroTypedRecordInitializer(0x2FFA20, state, memory, &result),
              kRecordInitializerMemzeroDispatch);
    EXPECT_EQ(Word(record + 0x48), 0u);
    EXPECT_EQ(Word(record + 0x4C), 0u);
    EXPECT_EQ(state.r[1], 72u);
    EXPECT_EQ(state.r[15], 0x343280u);
    EXPECT_EQ(result.detail, 0x2FFA3Cu);
    // The called routine may leave anything in r0. The record address has to come back from the
    // preserved r4, which is then restored to the caller's 0x44444444.
    state.r[0] = 0xDEAD;
    ASSERT_EQ(ExecuteTavroTypedRecordInitializer(0x2FFA40, state, memory, &result), kRecordInitializerReturn);
    EXPECT_EQ(state.r[0], record);
    EXPECT_EQ(state.r[4], 0x44444444u);
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[15], 0x00123456u);
}

// Guest addresses for the interaction reset tests. The gaps keep the three objects from
// overlapping, and all the offsets used stay inside the 0x10000 bytes that the miss test compares.
struct DynaFixture {
    std::uint32_t context = kData;
    std::uint32_t table = kData + 0x4000;
    std::uint32_t actor = kData + 0x8000;
};

// No slot matches, so the search runs to its end with r3 at 50. Comparing 50 with 50 sets Z and C,
// which is the 0x60000000 checked below. The saved words stay visible below the stack pointer
// after it has been moved back to the top.
TEST_F(TypedRoutines, DynaResetMissWritesOnlyTheSavedWords) {
    const DynaFixture f;
    state.r[0] = f.context;
    state.r[1] = f.table;
    state.r[2] = f.actor;
    const std::vector<std::uint8_t> dataBefore = Bytes(kData, 0x10000);
    ASSERT_EQ(ExecuteTavroTypedDynaInteractionReset(0x47AF24, state, memory, &result), kDynaResetMiss);
    EXPECT_EQ(Bytes(kData, 0x10000), dataBefore);
    EXPECT_EQ(Word(kStackTop - 8), 0x44444444u);
    EXPECT_EQ(Word(kStackTop - 4), 0x00123456u);
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[3], 50u);
    EXPECT_EQ(state.r[14], f.context + 0xA98);
    EXPECT_EQ(state.r[0], f.actor);
    EXPECT_EQ(state.r[15], 0x00123456u);
    EXPECT_EQ(state.cpsr & 0xF0000000u, 0x60000000u);
    EXPECT_EQ(result.detail, 0x47AFACu);
}

TEST_F(TypedRoutines, DynaResetMatchClearsTheActorByte) {
    const DynaFixture f;
    const std::uint32_t i = 7;
    const std::uint16_t used = 1;
    // A slot matches when its halfword is set in both the table and the context and its record
    // holds the actor. Records are 108 bytes apart, so for slot 7 the actor word lies at 0xA98 +
    // 756 + 0x54 = 0xDE0 from the context.
    ASSERT_TRUE(memory.WriteHostBytes(f.table + 0x151C + 2 * i, {reinterpret_cast<const std::uint8_t*>(&used), 2}));
    ASSERT_TRUE(memory.WriteHostBytes(f.context + 0x2004 + 2 * i, {reinterpret_cast<const std::uint8_t*>(&used), 2}));
    SetWord(f.context + 0xA98 + 108 * i + 0x54, f.actor);
    SetWord(f.actor + 0x1B8, 0x000000FF);
    state.r[0] = f.context;
    state.r[1] = f.table;
    state.r[2] = f.actor;
    ASSERT_EQ(ExecuteTavroTypedDynaInteractionReset(0x47AF24, state, memory, &result), kDynaResetMatch);
    EXPECT_EQ(Word(f.actor + 0x1B8), 0u);
    EXPECT_EQ(state.r[3], i);
    EXPECT_EQ(state.r[1], 0u);
    EXPECT_EQ(state.r[14], 0x00123456u);
    EXPECT_EQ(result.detail, 0x483CA4u);

    // The same match with an unwritable actor byte: the saved words are not written either.
    GuestState again = state;
    again.r[0] = f.context;
    again.r[1] = f.table;
    again.r[2] = kReadOnly;
    // The first run already wrote saved words just below the stack top. Moving the stack pointer
    // down by 0x100 gives this run an untouched area, so a zero at kStackTop - 0x108 proves that
    // nothing was pushed.
    again.r[13] = kStackTop - 0x100;
    // The slot must name the read-only address too. Otherwise the search would miss and the write
    // to the actor byte would never be attempted.
    SetWord(f.context + 0xA98 + 108 * i + 0x54, kReadOnly);
    const GuestState before = again;
    EXPECT_EQ(ExecuteTavroTypedDynaInteractionReset(0x47AF24, again, memory, &result), kDynaResetWriteFailure);
    EXPECT_EQ(std::memcmp(&again, &before, sizeof again), 0);
    EXPECT_EQ(Word(kStackTop - 0x108), 0u);
}

// With no callback and no occupied slot there is nothing to call, so one run goes from entry to
// return. The result 2 in r0 is also stored in the byte at 0x198, and r4, r5 and r8 must come back
// unchanged.
TEST_F(TypedRoutines, LifecycleDestroyWithNothingToReleaseReturnsInOnePiece) {
    const std::uint32_t actor = kData + 0x1000;
    SetWord(actor + 0x194, 0);
    state.r[0] = actor;
    state.r[5] = 0x55;
    state.r[8] = 0x88;
    ASSERT_EQ(ExecuteTavroTypedActorLifecycle(0x2D644C, state, memory, &result), kLifecycleDestroyReturn);
    EXPECT_EQ(state.r[0], 2u);
    EXPECT_EQ(state.r[4], 0x44444444u);
    EXPECT_EQ(state.r[5], 0x55u);
    EXPECT_EQ(state.r[8], 0x88u);
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[15], 0x00123456u);
    EXPECT_EQ(Bytes(actor + 0x198, 1)[0], 2);
    EXPECT_EQ(result.detail, 0x2D64ECu);
}

TEST_F(TypedRoutines, LifecyclePieceWithUnwritableSecondTargetWritesNothing) {
    // The stack is writable, the actor (the second target) is not.
    const std::uint32_t actor = kReadOnly + 0x100;
    state.r[0] = actor;
    const GuestState before = state;
    EXPECT_EQ(ExecuteTavroTypedActorLifecycle(0x2D644C, state, memory, &result), kLifecycleWriteFailure);
    EXPECT_EQ(std::memcmp(state.r, before.r, sizeof state.r), 0);
    EXPECT_EQ(state.cpsr, before.cpsr);
    // The frame is six words, or 24 bytes. All of it must still be zero, which shows that the
    // actor was found unwritable before the first push.
    EXPECT_EQ(Bytes(kStackTop - 24, 24), std::vector<std::uint8_t>(24, 0));
}

// Walks the longer path in three runs on one state. The callback at 0x138 is called first, and the
// block at 0x2D646C then clears that word and searches the slots from 0x17C. Slot 2 holds an
// object whose first word points to a table, and the function at offset 4 of that table is called.
// The block at 0x2D64BC clears the slot, finds no more and returns.
TEST_F(TypedRoutines, LifecycleDestroyCallsTheCallbackThenReleasesASlot) {
    const std::uint32_t actor = kData + 0x1000;
    const std::uint32_t slotObject = kData + 0x3000;
    const std::uint32_t slotTable = kData + 0x3100;
    SetWord(actor + 0x138, 0x00600000);
    SetWord(actor + 0x17C + 8, slotObject);  // slot 2
    SetWord(slotObject, slotTable);
    SetWord(slotTable + 4, 0x00610000);
    state.r[0] = actor;
    ASSERT_EQ(ExecuteTavroTypedActorLifecycle(0x2D644C, state, memory, &result), kLifecycleDestroyDispatch);
    EXPECT_EQ(state.r[15], 0x00600000u);
    EXPECT_EQ(state.r[14], 0x2D646Cu);
    EXPECT_EQ(state.r[13], kStackTop - 24);
    ASSERT_EQ(ExecuteTavroTypedActorLifecycle(0x2D646C, state, memory, &result), kLifecycleCleanupDispatch);
    EXPECT_EQ(Word(actor + 0x138), 0u);
    // r4 carries the slot index over the call, and the block at 0x2D64BC needs it to know which
    // slot to clear.
    EXPECT_EQ(state.r[4], 2u);
    EXPECT_EQ(state.r[0], slotObject);
    EXPECT_EQ(state.r[15], 0x00610000u);
    ASSERT_EQ(ExecuteTavroTypedActorLifecycle(0x2D64BC, state, memory, &result), kLifecycleDestroyReturn);
    EXPECT_EQ(Word(actor + 0x17C + 8), 0u);
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[15], 0x00123456u);
}

TEST_F(TypedRoutines, UpdateRecordAndLockOn) {
    const std::uint32_t record = kData + 0x500;
    state.r[0] = record;
    // The title word lies at 0x47C960, which this memory does not map.
    EXPECT_EQ(ExecuteTavroTypedActorUpdateRecord(0x47C938, state, memory, &result), kActorUpdateRecordReadFailure);
    SetWord(record + 0x04, 0xFFFFFFFF);
    ASSERT_EQ(ExecuteTavroTypedActorUpdateRecord(0x47CCDC, state, memory, &result), kActorUpdateRecordClear);
    // Only the low halfword is cleared. Starting from all ones shows that the upper half is left
    // alone.
    EXPECT_EQ(Word(record + 0x04), 0xFFFF0000u);
    EXPECT_EQ(state.r[15], 0x00123456u);

    const std::uint32_t player = kData + 0x2000;
    SetWord(player + 0x1714, 0xFFFFFFFF);
    SetWord(player + 0x16F8, 0x1234);
    GuestState lock = state;
    lock.r[0] = player;
    ASSERT_EQ(ExecuteTavroTypedPlayerLockOn(0x334354, lock, memory, &result), kPlayerLockOnReleased);
    // Releasing the target clears bit 13 (0x2000) and keeps the other 31 bits, besides zeroing the
    // target word at 0x16F8.
    EXPECT_EQ(Word(player + 0x1714), 0xFFFFDFFFu);
    EXPECT_EQ(Word(player + 0x16F8), 0u);
    EXPECT_EQ(lock.r[0], player + 0x1000);
    EXPECT_EQ(lock.r[1], 0xFFFFDFFFu);
}

}  // namespace
}  // namespace TavroNativeGame
