/*
 * Corrects the title's player timers after its collision routine has stepped them, and takes over
 * its ledge decisions. ObserveBlockEntry routes each hooked address: a collision entry stores one
 * pending record, the increment path may flag it, and a return consumes it. If the return falls in
 * the same step, the timers are read again and the two reconcile methods rewrite a byte only when
 * its change matches the title's own step and the native rule gives another value. Gate hooks
 * stand apart from this sequence: they work on registers and need no pending record.
 */
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"

#include "tavro_native/guest/gameplay/player_rules.h"
#include "tavro_native/launcher/harness/native_a32_title_timing_table.h"

namespace TavroNativeGame {
namespace {

namespace Title = TitleTiming;
using tavro::gameplay::PlayerLedgeGate;

}  // namespace

std::span<const std::uint32_t> NativeA32PlayerTemporalHookPcs() { return Title::kPlayerTemporalHookPcs; }

void NativeA32PlayerTemporalBridge::ObserveBlockEntry(std::uint32_t pc, tavro::recomp::a32::GuestState& registers,
                                                      tavro::recomp::a32::MemoryBus& bus,
                                                      const tavro::gameplay::TimeContext& time) {
    switch (pc) {
        case Title::kDynamicWallGatePc:
        case Title::kHighLedgeGatePc:
        case Title::kLowLedgeGatePc: ApplyLedgeGate(pc, registers, time); break;
        // Either return address closes the pending record; a second return without a new entry in
        // between counts as unmatched.
        case Title::kCollisionReturnPc:
        case Title::kCollisionReturnAlternatePc: FinishCollision(bus, time); break;
        case Title::kCollisionEntryPc: BeginCollision(registers, bus, time); break;
        case Title::kLedgeIncrementPathPc: ObserveLedgeIncrementPath(); break;
        default: break;
    }
}

// Recomputes one gate decision from a timer the title holds in a register. The default case
// returns early, so gate and timer_register are set on each path that goes on to use them.
void NativeA32PlayerTemporalBridge::ApplyLedgeGate(std::uint32_t pc, tavro::recomp::a32::GuestState& registers,
                                                   const tavro::gameplay::TimeContext& time) {
    PlayerLedgeGate gate;
    std::uint32_t timer_register;
    switch (pc) {
        case Title::kDynamicWallGatePc:
            ++stats_.dynamic_wall_gate_evaluations;
            gate = PlayerLedgeGate::kGate0;
            timer_register = 1;
            break;
        case Title::kHighLedgeGatePc:
            ++stats_.high_ledge_gate_evaluations;
            gate = PlayerLedgeGate::kGate1;
            timer_register = 2;
            break;
        case Title::kLowLedgeGatePc:
            ++stats_.low_ledge_gate_evaluations;
            gate = PlayerLedgeGate::kGate2;
            timer_register = 1;
            break;
        default: return;
    }

    // The title counts the gate's timer in game frames; the rule compares native time units.
    const double elapsed = static_cast<double>(registers.r[timer_register] & 0xFF) * static_cast<double>(time.updateRate);
    // The mask above keeps the low byte, so higher register bits cannot change the decision. With
    // an updateRate of 3, a register holding 0x10A gives 10 * 3 = 30.0, which the rule then
    // compares.
    const bool reached = tavro::gameplay::PlayerLedgeGateReached(elapsed, gate);
    if (reached) ++stats_.ledge_gates_reached;
    const std::uint32_t outcome = reached ? 1 : 0;

    // The registers the title's code after each gate consumes.
    switch (gate) {
        // In all three cases the outcome goes into the register that held the timer, so elapsed
        // has to be computed before this switch runs.
        case PlayerLedgeGate::kGate0: registers.r[1] = outcome | Title::kDynamicWallGateFlags; break;
        case PlayerLedgeGate::kGate1:
            registers.r[1] = 0;
            registers.r[2] = outcome;
            break;
        case PlayerLedgeGate::kGate2:
            registers.r[0] = 0;
            registers.r[1] = outcome;
            break;
    }
}

// Takes the "before" picture that FinishCollision compares against. Only one record is kept: a
// nested entry replaces the outer one, so the inner return is matched and the outer return is
// later counted as unmatched.
void NativeA32PlayerTemporalBridge::BeginCollision(const tavro::recomp::a32::GuestState& registers,
                                                   tavro::recomp::a32::MemoryBus& bus,
                                                   const tavro::gameplay::TimeContext& time) {
    ++stats_.collision_entries;
    if (collision_pending_) {
        ++stats_.nested_collision_entries;
        // Dropped before the new read is tried. If that read fails, the old record must not stay
        // pending, or the next return would be compared with the wrong entry.
        collision_pending_ = false;
    }
    PendingCollision entry;
    entry.player = registers.r[1];
    entry.simulation_tick = time.stepIndex;
    // A null player is counted as a read failure, and no address is read for it. The record is
    // built in a local, so pending_ changes only once all four timers have been read.
    if (entry.player == 0 || !ReadTimers(bus, entry.player, &entry.timers)) {
        ++stats_.read_failures;
        return;
    }
    pending_ = entry;
    collision_pending_ = true;
}

// Flags that the title went through its ledge-timer increment during the pending run.
// ReconcileLedgeTimer needs this flag, because the timer value alone does not show whether a
// change came from that path.
void NativeA32PlayerTemporalBridge::ObserveLedgeIncrementPath() {
    if (!collision_pending_) {
        ++stats_.unmatched_ledge_increment_paths;
        return;
    }
    pending_.ledge_increment_path = true;
    ++stats_.ledge_increment_paths;
}

void NativeA32PlayerTemporalBridge::FinishCollision(tavro::recomp::a32::MemoryBus& bus,
                                                    const tavro::gameplay::TimeContext& time) {
    ++stats_.collision_returns;
    if (!collision_pending_) {
        ++stats_.unmatched_returns;
        return;
    }
    // Cleared ahead of the checks below, so a record is used at most once even when the tick
    // differs or the read fails. The reference to pending_ stays valid because nothing in this
    // method assigns it again.
    collision_pending_ = false;
    const PendingCollision& entry = pending_;
    // The rules step once per game-state update: a return in another one has nothing to compare with.
    if (entry.simulation_tick != time.stepIndex) {
        ++stats_.returns_in_another_tick;
        return;
    }
    PlayerTimers now;
    if (!ReadTimers(bus, entry.player, &now)) {
        ++stats_.read_failures;
        return;
    }
    if (time.nativeFrameCrossed) {
        ++stats_.logical_frame_returns;
    } else {
        ++stats_.intermediate_returns;
    }
    // Both calls use the same "now" values, read before either of them writes. Each writes its own
    // timer byte, so neither correction feeds into the other.
    ReconcileFloorTypeTimer(bus, entry, now, time);
    ReconcileLedgeTimer(bus, entry, now, time);
}

// Also forgets an open collision, so a return that arrives after a reset counts as unmatched.
void NativeA32PlayerTemporalBridge::Reset() {
    stats_ = {};
    pending_ = {};
    collision_pending_ = false;
}

// Stops at the first failed read, which can leave the output partly filled; both callers discard
// it when this returns false.
bool NativeA32PlayerTemporalBridge::ReadTimers(tavro::recomp::a32::MemoryBus& bus, std::uint32_t player,
                                               PlayerTimers* timers) {
    return bus.Read8(player + Title::kPlayerFloorTypeTimer, &timers->floor_type_timer) &&
           bus.Read8(player + Title::kPlayerPreviousFloorType, &timers->floor_type) &&
           bus.Read8(player + Title::kPlayerLedgeClimbType, &timers->ledge_type) &&
           bus.Read8(player + Title::kPlayerLedgeClimbDelayTimer, &timers->ledge_timer);
}

void NativeA32PlayerTemporalBridge::ReconcileFloorTypeTimer(tavro::recomp::a32::MemoryBus& bus,
                                                            const PendingCollision& entry, const PlayerTimers& now,
                                                            const tavro::gameplay::TimeContext& time) {
    const PlayerTimers& before = entry.timers;
    const bool type_changed = now.floor_type != before.floor_type;
    if (type_changed) ++stats_.immediate_floor_type_changes;

    // Only the title's own step is replaced; any other change came from elsewhere and stays.
    const auto title_step = static_cast<std::uint8_t>(type_changed ? 0 : before.floor_type_timer + 1);
    // The expected step is 0 after a type change, otherwise the old value plus one in 8 bits: 7
    // becomes 8, and 255 becomes 0. Any other value is counted and kept.
    if (now.floor_type_timer != title_step) {
        ++stats_.native_mutation_mismatches;
        return;
    }
    tavro::gameplay::PlayerFloorTypeTimerState state{before.floor_type_timer, before.floor_type};
    // The rule starts from the value saved at entry, not from the one the title has just stepped;
    // starting from the latter would count the same update twice.
    tavro::gameplay::PlayerUpdateFloorTypeTimer(state, now.floor_type, time);
    if (state.timer != now.floor_type_timer) {
        WriteTimer(bus, entry.player + Title::kPlayerFloorTypeTimer, state.timer, stats_.reconciliations);
    }
}

void NativeA32PlayerTemporalBridge::ReconcileLedgeTimer(tavro::recomp::a32::MemoryBus& bus,
                                                        const PendingCollision& entry, const PlayerTimers& now,
                                                        const tavro::gameplay::TimeContext& time) {
    const std::uint8_t type = entry.timers.ledge_type;
    const std::uint8_t before = entry.timers.ledge_timer;
    const std::uint8_t after = now.ledge_timer;

    // A new ledge type is left as the title wrote it. It is also counted as a mismatch if the
    // increment path ran or the timer is not 0.
    if (now.ledge_type != type) {
        ++stats_.immediate_ledge_type_changes;
        if (entry.ledge_increment_path || after != 0) ++stats_.ledge_mutation_mismatches;
        return;
    }
    // Without the increment path no step is expected, so nothing is written here: an unchanged
    // timer is normal, a drop to 0 is a reset, and anything else is a mismatch.
    if (!entry.ledge_increment_path) {
        if (after == before) return;
        if (after == 0 && before != 0) {
            ++stats_.ledge_timer_resets;
        } else {
            ++stats_.ledge_mutation_mismatches;
        }
        return;
    }
    // A nonzero timer that ends at 1 was cleared and then incremented within the run, for example
    // 9 to 0 to 1. From 0, reaching 1 is the ordinary step and goes on to the check below.
    if (before != 0 && after == 1) {
        ++stats_.ledge_timer_resets;
        return;
    }
    if (after != static_cast<std::uint8_t>(before + 1)) {
        ++stats_.ledge_mutation_mismatches;
        return;
    }

    // The title's 8-bit counter wraps where the native timer saturates.
    tavro::gameplay::PlayerLedgeContactTimerState state{static_cast<double>(before) * static_cast<double>(time.updateRate),
                                                        type};
    // The old count is first turned into native units, for example 20 * 3 = 60.0 at an updateRate
    // of 3, then advanced and projected back to a byte. When the title wraps from 255 to 0, the
    // check above still accepts it, and the projection decides whether the byte is replaced.
    tavro::gameplay::PlayerUpdateLedgeContactTimer(state, type, false, true, time);
    const auto projected = static_cast<std::uint8_t>(tavro::gameplay::PlayerProjectLedgeContactTimerToWire(state, time));
    if (projected != after) {
        WriteTimer(bus, entry.player + Title::kPlayerLedgeClimbDelayTimer, projected,
                   stats_.ledge_wire_overflow_reconciliations);
    }
}

// The counter is passed by reference so that each caller's own correction statistic grows only
// when the write succeeded.
void NativeA32PlayerTemporalBridge::WriteTimer(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address,
                                               std::uint8_t value, std::uint64_t& counter) {
    if (bus.Write8(address, value)) {
        ++counter;
    } else {
        ++stats_.write_failures;
    }
}

}  // namespace TavroNativeGame
