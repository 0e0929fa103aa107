/*
 * Drives the bridge with hand-set registers, a sparse memory bus and a 60 Hz clock, and checks
 * registers, memory writes and counters. Ledge gates are decided from registers alone. For a
 * collision the entry hook records the player's timers, the test pokes in what the title's code
 * would have left, and the return hook compares the two and may put an old timer value back. Entry
 * and return have to fall in the same clock update for that, and the increment path hook counts
 * only between them.
 */
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"

#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

using tavro::gameplay::TimeContext;
using tavro::recomp::a32::GuestState;
using tavro_test::MemoryWrite;
using tavro_test::SparseMemoryBus;

// Stands for the player pointer that the entry hook takes from r1. The four fields below are
// single bytes at fixed offsets from it.
constexpr std::uint32_t kPlayer = 0x08500000;
constexpr std::uint32_t kFloorTypeTimer = kPlayer + 0x2489;
constexpr std::uint32_t kFloorType = kPlayer + 0x248B;
constexpr std::uint32_t kLedgeType = kPlayer + 0x2278;
constexpr std::uint32_t kLedgeTimer = kPlayer + 0x2279;

// Block addresses handed to ObserveBlockEntry, which picks the action by address: three ledge
// gates, two collision returns, the collision entry and the ledge increment path.
constexpr std::uint32_t kDynamicWallGate = 0x23C8A4;
constexpr std::uint32_t kHighLedgeGate = 0x23C8F0;
constexpr std::uint32_t kLowLedgeGate = 0x23CAB0;
constexpr std::uint32_t kCollisionReturn = 0x251708;
constexpr std::uint32_t kCollisionReturnAlternate = 0x251DDC;
constexpr std::uint32_t kCollisionEntry = 0x32EEB4;
constexpr std::uint32_t kLedgeIncrementPath = 0x32F75C;

// A 60 Hz clock advanced the given number of updates: odd counts stop between title frames, even
// ones on a crossing.
TimeContext SixtyHertz(int updates) {
    // The clock is new on each call, so equal counts give equal contexts. The tests rely on this:
    // two calls with 1 stand for the same update, while 1 and 3 are different updates that both
    // stop between title frames.
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    for (int k = 0; k < updates; ++k) clock.Advance();
    return clock.Context();
}

// Only the entry needs the pointer. FinishCollision takes no registers, so the return works from
// the address recorded at entry.
GuestState PlayerInR1() {
    GuestState registers;
    registers.r[1] = kPlayer;
    return registers;
}

// The rows below fill this by position: {5, 3, 7, 20} is floor timer 5, floor type 3, ledge type 7
// and ledge timer 20. That is not the order of the fields in guest memory.
struct Timers {
    std::uint8_t floor_type_timer;
    std::uint8_t floor_type;
    std::uint8_t ledge_type;
    std::uint8_t ledge_timer;
};

// Pokes do not appear in Writes(), so that list holds only what the bridge itself wrote.
void PokeTimers(SparseMemoryBus& bus, Timers timers) {
    bus.Poke8(kFloorTypeTimer, timers.floor_type_timer);
    bus.Poke8(kFloorType, timers.floor_type);
    bus.Poke8(kLedgeType, timers.ledge_type);
    bus.Poke8(kLedgeTimer, timers.ledge_timer);
}

TEST(NativeA32PlayerTemporalBridge, PublishesItsSevenHookAddresses) {
    // The two iterators come from separate calls, so the function has to return the same range
    // each time. The comparison also fixes the order of the addresses.
    const std::vector<std::uint32_t> pcs(NativeA32PlayerTemporalHookPcs().begin(),
                                         NativeA32PlayerTemporalHookPcs().end());
    EXPECT_EQ(pcs, (std::vector<std::uint32_t>{kDynamicWallGate, kHighLedgeGate, kLowLedgeGate, kCollisionReturn,
                                               kCollisionReturnAlternate, kCollisionEntry, kLedgeIncrementPath}));
}

TEST(NativeA32PlayerTemporalBridge, LedgeGatesCompareInNativeTimeUnits) {
    // Holds the registers on entry and after the gate. The r0, r1 and r2 values that are not the
    // timer are markers showing which registers a gate leaves alone.
    struct Case {
        std::uint32_t pc;
        std::uint32_t r0, r1, r2;      // on entry
        float update_rate;
        std::uint32_t out0, out1, out2;
        bool reached;
    };
    // The expected results follow from multiplying the timer's low byte by the update rate and
    // comparing with the threshold. At rate 2, 0x100 | 13 counts as 13 and gives 26, which reaches
    // 26, while 0x1A00 | 12 gives 24 and falls short although the whole register is far larger. At
    // rate 0 even 0xFF gives 0. Reaching the threshold exactly is enough.
    const Case cases[] = {
        // Dynamic wall: timer in r1, threshold 26; only the low byte counts.
        {kDynamicWallGate, 0x77, 26, 0x55, 1.0f, 0x77, 0xD, 0x55, true},
        {kDynamicWallGate, 0x77, 25, 0x55, 1.0f, 0x77, 0xC, 0x55, false},
        {kDynamicWallGate, 0x77, 0x100 | 13, 0x55, 2.0f, 0x77, 0xD, 0x55, true},
        {kDynamicWallGate, 0x77, 0x1A00 | 12, 0x55, 2.0f, 0x77, 0xC, 0x55, false},
        // High ledge: timer in r2, threshold 18.
        {kHighLedgeGate, 0x77, 0x99, 18, 1.0f, 0x77, 0, 1, true},
        {kHighLedgeGate, 0x77, 0x99, 17, 1.0f, 0x77, 0, 0, false},
        {kHighLedgeGate, 0x77, 18, 9, 2.0f, 0x77, 0, 1, true},
        // Low ledge: timer in r1, threshold 8.
        {kLowLedgeGate, 0x77, 8, 0x55, 1.0f, 0, 1, 0x55, true},
        {kLowLedgeGate, 0x77, 7, 0x55, 1.0f, 0, 0, 0x55, false},
        {kLowLedgeGate, 0x77, 0xFF, 0x55, 0.0f, 0, 0, 0x55, false},
    };
    // Shared by all rows, so the counters checked after the loop are totals.
    NativeA32PlayerTemporalBridge bridge;
    SparseMemoryBus bus;
    int reached = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pc << " r1 " << c.r1 << " r2 " << c.r2 << " rate "
                                        << c.update_rate);
        GuestState registers;
        registers.r[0] = c.r0;
        registers.r[1] = c.r1;
        registers.r[2] = c.r2;
        // No gate may touch r3; a marker makes a stray write visible.
        registers.r[3] = 0x3333;
        TimeContext time = SixtyHertz(1);
        // Replaces the clock's own rate, so each row sets its scaling directly.
        time.updateRate = c.update_rate;
        bridge.ObserveBlockEntry(c.pc, registers, bus, time);
        EXPECT_EQ(registers.r[0], c.out0);
        EXPECT_EQ(registers.r[1], c.out1);
        EXPECT_EQ(registers.r[2], c.out2);
        EXPECT_EQ(registers.r[3], 0x3333u);
        reached += c.reached ? 1 : 0;
    }
    const NativeA32PlayerTemporalBridgeStats& stats = bridge.Stats();
    EXPECT_EQ(stats.dynamic_wall_gate_evaluations, 4u);
    EXPECT_EQ(stats.high_ledge_gate_evaluations, 3u);
    EXPECT_EQ(stats.low_ledge_gate_evaluations, 3u);
    // Five of the ten rows reach their threshold; evaluations are counted whether or not they do.
    EXPECT_EQ(stats.ledge_gates_reached, static_cast<std::uint64_t>(reached));
    EXPECT_TRUE(bus.Writes().empty());

    // Addresses that are no gate change nothing.
    GuestState registers;
    // 26 is the dynamic wall threshold, so if either address were treated as that gate, r1 would
    // turn into 0xD.
    registers.r[1] = 26;
    bridge.ApplyLedgeGate(kCollisionEntry, registers, SixtyHertz(1));
    bridge.ObserveBlockEntry(0x100000, registers, bus, SixtyHertz(1));
    EXPECT_EQ(registers.r[1], 26u);
    EXPECT_EQ(bridge.Stats().dynamic_wall_gate_evaluations, 4u);
    EXPECT_EQ(bridge.Stats().collision_entries, 0u);
}

// One collision: entry with `before`, the title's code leaving `after`, and the return in the same
// update of a 60 Hz clock.
struct Collision {
    const char* name;
    Timers before;
    Timers after;
    // Whether the increment path hook runs between entry and return. The same change of the ledge
    // timer is judged differently with and without it.
    bool increment_path;
    // Chooses two clock updates over one, so that entry and return both fall on a title frame.
    bool crossed;
    // The exact writes expected from the bridge; {kFloorTypeTimer, 1, 5} puts 5 back into the
    // floor timer. Empty means the title's values stay.
    std::vector<MemoryWrite> writes;
    NativeA32PlayerTemporalBridgeStats stats;  // the reconciliation counters checked below
};

// Arguments are positional: three for the floor timer, then four for the ledge timer. Counters not
// named here stay at zero and are checked separately in the loop.
NativeA32PlayerTemporalBridgeStats Counted(std::uint64_t reconciliations, std::uint64_t floor_type_changes,
                                           std::uint64_t floor_mismatches, std::uint64_t wire_reconciliations,
                                           std::uint64_t ledge_type_changes, std::uint64_t ledge_resets,
                                           std::uint64_t ledge_mismatches) {
    NativeA32PlayerTemporalBridgeStats stats;
    stats.reconciliations = reconciliations;
    stats.immediate_floor_type_changes = floor_type_changes;
    stats.native_mutation_mismatches = floor_mismatches;
    stats.ledge_wire_overflow_reconciliations = wire_reconciliations;
    stats.immediate_ledge_type_changes = ledge_type_changes;
    stats.ledge_timer_resets = ledge_resets;
    stats.ledge_mutation_mismatches = ledge_mismatches;
    return stats;
}

TEST(NativeA32PlayerTemporalBridge, CollisionReturnKeepsTimersInLogicalTime) {
    // With the floor type unchanged, a step of one between title frames is undone: 5 to 6 writes 5
    // back, and 255 to 0 is the same step in a byte, so 255 returns. On a crossing the step
    // stands. A changed type should come with timer 0; any other value is also a mismatch. For the
    // ledge timer, the increment path allows a step of one or a restart at 1, and a wrap from 255
    // is written back as 255 even on a crossing. Mismatches are counted but never corrected.
    const Collision cases[] = {
        // Floor-type timer.
        {"floor timer stepped between title frames", {5, 3, 0, 0}, {6, 3, 0, 0}, false, false,
         {{kFloorTypeTimer, 1, 5}}, Counted(1, 0, 0, 0, 0, 0, 0)},
        {"floor timer stepped on a crossing", {5, 3, 0, 0}, {6, 3, 0, 0}, false, true, {}, Counted(0, 0, 0, 0, 0, 0, 0)},
        {"floor timer wrapped between title frames", {255, 3, 0, 0}, {0, 3, 0, 0}, false, false,
         {{kFloorTypeTimer, 1, 255}}, Counted(1, 0, 0, 0, 0, 0, 0)},
        {"floor type changed", {5, 3, 0, 0}, {0, 4, 0, 0}, false, false, {}, Counted(0, 1, 0, 0, 0, 0, 0)},
        {"floor type changed, timer not reset", {5, 3, 0, 0}, {6, 4, 0, 0}, false, false, {},
         Counted(0, 1, 1, 0, 0, 0, 0)},
        {"floor timer moved by something else", {5, 3, 0, 0}, {9, 3, 0, 0}, false, false, {},
         Counted(0, 0, 1, 0, 0, 0, 0)},
        {"floor timer untouched", {5, 3, 0, 0}, {5, 3, 0, 0}, false, false, {}, Counted(0, 0, 1, 0, 0, 0, 0)},
        // Ledge timer (floor timer stepped on a crossing, so it stays out of the way).
        {"ledge timer wrapped on the increment path", {5, 3, 7, 255}, {6, 3, 7, 0}, true, true,
         {{kLedgeTimer, 1, 255}}, Counted(0, 0, 0, 1, 0, 0, 0)},
        {"ledge timer stepped on the increment path", {5, 3, 7, 20}, {6, 3, 7, 21}, true, true, {},
         Counted(0, 0, 0, 0, 0, 0, 0)},
        {"ledge timer restarted on the increment path", {5, 3, 7, 20}, {6, 3, 7, 1}, true, true, {},
         Counted(0, 0, 0, 0, 0, 1, 0)},
        {"ledge timer jumped on the increment path", {5, 3, 7, 20}, {6, 3, 7, 25}, true, true, {},
         Counted(0, 0, 0, 0, 0, 0, 1)},
        {"ledge timer cleared off the increment path", {5, 3, 7, 20}, {6, 3, 7, 0}, false, true, {},
         Counted(0, 0, 0, 0, 0, 1, 0)},
        {"ledge timer stepped off the increment path", {5, 3, 7, 20}, {6, 3, 7, 21}, false, true, {},
         Counted(0, 0, 0, 0, 0, 0, 1)},
        {"ledge type changed and timer cleared", {5, 3, 7, 20}, {6, 3, 8, 0}, false, true, {},
         Counted(0, 0, 0, 0, 1, 0, 0)},
        {"ledge type changed on the increment path", {5, 3, 7, 20}, {6, 3, 8, 0}, true, true, {},
         Counted(0, 0, 0, 0, 1, 0, 1)},
        {"ledge type changed, timer kept", {5, 3, 7, 20}, {6, 3, 8, 20}, false, true, {},
         Counted(0, 0, 0, 0, 1, 0, 1)},
    };
    for (const Collision& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so every counter starts at zero and Writes() holds this row's writes
        // only.
        NativeA32PlayerTemporalBridge bridge;
        SparseMemoryBus bus;
        GuestState registers = PlayerInR1();
        const TimeContext time = SixtyHertz(c.crossed ? 2 : 1);
        // The rows depend on which counts land on a title frame, so a change in the clock stops
        // the test here instead of failing in the counters.
        ASSERT_EQ(time.nativeFrameCrossed, c.crossed);

        // The before values have to be in memory ahead of the entry hook, which records them; the
        // after values go in only once it has run.
        PokeTimers(bus, c.before);
        bridge.ObserveBlockEntry(kCollisionEntry, registers, bus, time);
        if (c.increment_path) bridge.ObserveBlockEntry(kLedgeIncrementPath, registers, bus, time);
        PokeTimers(bus, c.after);
        bridge.ObserveBlockEntry(kCollisionReturn, registers, bus, time);

        EXPECT_EQ(bus.Writes(), c.writes);
        const NativeA32PlayerTemporalBridgeStats& stats = bridge.Stats();
        EXPECT_EQ(stats.reconciliations, c.stats.reconciliations);
        EXPECT_EQ(stats.immediate_floor_type_changes, c.stats.immediate_floor_type_changes);
        EXPECT_EQ(stats.native_mutation_mismatches, c.stats.native_mutation_mismatches);
        EXPECT_EQ(stats.ledge_wire_overflow_reconciliations, c.stats.ledge_wire_overflow_reconciliations);
        EXPECT_EQ(stats.immediate_ledge_type_changes, c.stats.immediate_ledge_type_changes);
        EXPECT_EQ(stats.ledge_timer_resets, c.stats.ledge_timer_resets);
        EXPECT_EQ(stats.ledge_mutation_mismatches, c.stats.ledge_mutation_mismatches);
        EXPECT_EQ(stats.collision_entries, 1u);
        EXPECT_EQ(stats.collision_returns, 1u);
        // Each return is filed under one of two counters according to whether the update crossed a
        // title frame.
        EXPECT_EQ(stats.logical_frame_returns, c.crossed ? 1u : 0u);
        EXPECT_EQ(stats.intermediate_returns, c.crossed ? 0u : 1u);
        EXPECT_EQ(stats.ledge_increment_paths, c.increment_path ? 1u : 0u);
        // All three counters are unsigned, so a zero sum means each is zero.
        EXPECT_EQ(stats.read_failures + stats.write_failures + stats.unmatched_returns, 0u);
    }
}

TEST(NativeA32PlayerTemporalBridge, ReturnsThatMatchNoEntryChangeNothing) {
    NativeA32PlayerTemporalBridge bridge;
    SparseMemoryBus bus;
    GuestState registers = PlayerInR1();
    PokeTimers(bus, {5, 3, 7, 20});

    // A return without an entry, and an increment path outside a collision.
    bridge.ObserveBlockEntry(kCollisionReturnAlternate, registers, bus, SixtyHertz(1));
    bridge.ObserveLedgeIncrementPath();
    EXPECT_EQ(bridge.Stats().unmatched_returns, 1u);
    EXPECT_EQ(bridge.Stats().unmatched_ledge_increment_paths, 1u);
    // Returns are counted even when no entry matches them.
    EXPECT_EQ(bridge.Stats().collision_returns, 1u);

    // A return in another update: the floor timer the title stepped stays as it is.
    bridge.BeginCollision(registers, bus, SixtyHertz(1));
    PokeTimers(bus, {6, 3, 7, 20});
    // Floor timer 5 to 6 between title frames would be undone within one update. Here only the
    // update differs, and that alone keeps the bridge from writing.
    bridge.FinishCollision(bus, SixtyHertz(3));
    EXPECT_EQ(bridge.Stats().returns_in_another_tick, 1u);
    EXPECT_EQ(bridge.Stats().reconciliations, 0u);

    // The record was used up by that return.
    bridge.FinishCollision(bus, SixtyHertz(1));
    EXPECT_EQ(bridge.Stats().unmatched_returns, 2u);

    // An entry while one is pending replaces it.
    PokeTimers(bus, {5, 3, 7, 20});
    bridge.BeginCollision(registers, bus, SixtyHertz(1));
    PokeTimers(bus, {8, 3, 7, 20});
    bridge.BeginCollision(registers, bus, SixtyHertz(1));
    PokeTimers(bus, {9, 3, 7, 20});
    // Measured from the second entry, 8 to 9 is a single step and 8 goes back. Measured from the
    // first it would be 5 to 9, a mismatch without a write.
    bridge.FinishCollision(bus, SixtyHertz(1));
    EXPECT_EQ(bridge.Stats().nested_collision_entries, 1u);
    // The list covers the whole test, so it also shows that the earlier returns wrote nothing.
    EXPECT_EQ(bus.Writes(), (std::vector<MemoryWrite>{{kFloorTypeTimer, 1, 8}}));  // from the second entry
    EXPECT_EQ(bridge.Stats().reconciliations, 1u);

    EXPECT_EQ(bridge.Stats().collision_entries, 3u);
    EXPECT_EQ(bridge.Stats().read_failures + bridge.Stats().write_failures, 0u);

    bridge.Reset();
    // Reset clears the counters too, which is why the unmatched return below brings its count to 1
    // and not 3.
    EXPECT_EQ(bridge.Stats().collision_entries, 0u);
    bridge.FinishCollision(bus, SixtyHertz(1));
    EXPECT_EQ(bridge.Stats().unmatched_returns, 1u);  // nothing pending after a reset
}

TEST(NativeA32PlayerTemporalBridge, FailedReadsAndWritesAreCountedAndLeaveTheGuestValue) {
    struct Case {
        const char* name;
        std::uint32_t player;
        // In the three refused fields, 0 means nothing is refused.
        std::uint32_t refused_read_at_entry;
        std::uint32_t refused_read_at_return;
        std::uint32_t refused_write;
        std::uint64_t read_failures;
        std::uint64_t write_failures;
        std::uint64_t unmatched_returns;
    };
    // A failure at entry leaves no record, so the return that follows is unmatched as well. A
    // failed read at return does find its record, but stops all correction: the floor timer is not
    // rewritten either. A failed write affects only its own timer.
    const Case cases[] = {
        {"null player", 0, 0, 0, 0, 1, 0, 1},
        {"floor type unreadable at entry", kPlayer, kFloorType, 0, 0, 1, 0, 1},
        {"ledge timer unreadable at return", kPlayer, 0, kLedgeTimer, 0, 1, 0, 0},
        {"floor timer unwritable", kPlayer, 0, 0, kFloorTypeTimer, 0, 1, 0},
        {"ledge timer unwritable", kPlayer, 0, 0, kLedgeTimer, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32PlayerTemporalBridge bridge;
        SparseMemoryBus bus;
        GuestState registers;
        registers.r[1] = c.player;
        const TimeContext time = SixtyHertz(1);

        // Both timers need a rewrite: the floor timer stepped between title frames, the ledge timer wrapped.
        PokeTimers(bus, {5, 3, 7, 255});
        if (c.refused_read_at_entry != 0) bus.RefuseReadsAt(c.refused_read_at_entry);
        bridge.BeginCollision(registers, bus, time);
        // Needed for the ledge half: the change from 255 to 0 is to be taken as a wrap on the
        // increment path, not as a cleared timer.
        bridge.ObserveLedgeIncrementPath();
        PokeTimers(bus, {6, 3, 7, 0});
        // Set only after the entry has read its fields; any earlier and the entry would fail
        // instead of the return.
        if (c.refused_read_at_return != 0) bus.RefuseReadsAt(c.refused_read_at_return);
        if (c.refused_write != 0) bus.RefuseWritesAt(c.refused_write);
        bridge.FinishCollision(bus, time);

        const NativeA32PlayerTemporalBridgeStats& stats = bridge.Stats();
        EXPECT_EQ(stats.read_failures, c.read_failures);
        EXPECT_EQ(stats.write_failures, c.write_failures);
        EXPECT_EQ(stats.unmatched_returns, c.unmatched_returns);
        if (c.refused_write != 0) {
            // The refused timer keeps what the title left, 6 for the floor and 0 for the ledge,
            // and not the recorded 5 or 255.
            EXPECT_EQ(bus.Peek8(c.refused_write), c.refused_write == kFloorTypeTimer ? 6 : 0);
            EXPECT_EQ(bus.Writes().size(), 1u);  // the other timer is still reconciled
            // A correction is counted only if its write succeeds, so of the two attempted just one
            // appears.
            EXPECT_EQ(stats.reconciliations + stats.ledge_wire_overflow_reconciliations, 1u);
        } else {
            EXPECT_TRUE(bus.Writes().empty());
        }
    }
}

}  // namespace
}  // namespace TavroNativeGame
