#pragma once

// At 60 game frames a second the title's player code steps some frame-counted timers twice per title
// frame. Around each run of its player collision routine the bridge records the player's floor-type
// and ledge-contact timers and rewrites what the title produced with the values the native gameplay
// rules compute in logical time; at three ledge-gate decisions it replaces the title's frame-count
// comparison by one in native time units.

#include <cstdint>
#include <span>

#include "tavro_native/guest/gameplay/time_context.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

// Ledge gates 0, 1, 2, the two collision returns, the collision entry and the ledge-timer increment
// path.
std::span<const std::uint32_t> NativeA32PlayerTemporalHookPcs();

struct NativeA32PlayerTemporalBridgeStats {
    std::uint64_t collision_entries = 0;
    std::uint64_t collision_returns = 0;
    std::uint64_t logical_frame_returns = 0;
    std::uint64_t intermediate_returns = 0;
    std::uint64_t reconciliations = 0;
    std::uint64_t immediate_floor_type_changes = 0;
    std::uint64_t native_mutation_mismatches = 0;
    std::uint64_t ledge_increment_paths = 0;
    std::uint64_t ledge_wire_overflow_reconciliations = 0;
    std::uint64_t immediate_ledge_type_changes = 0;
    std::uint64_t ledge_timer_resets = 0;
    std::uint64_t ledge_mutation_mismatches = 0;
    std::uint64_t dynamic_wall_gate_evaluations = 0;
    std::uint64_t high_ledge_gate_evaluations = 0;
    std::uint64_t low_ledge_gate_evaluations = 0;
    std::uint64_t ledge_gates_reached = 0;
    std::uint64_t unmatched_returns = 0;
    std::uint64_t unmatched_ledge_increment_paths = 0;
    std::uint64_t nested_collision_entries = 0;
    std::uint64_t returns_in_another_tick = 0;
    std::uint64_t read_failures = 0;
    std::uint64_t write_failures = 0;
};

// Never throws: failed reads and writes are counted and leave the guest value as the title wrote it.
class NativeA32PlayerTemporalBridge {
public:
    // Dispatches a hook address to its step; any other address is ignored.
    void ObserveBlockEntry(std::uint32_t pc, tavro::recomp::a32::GuestState& registers,
                           tavro::recomp::a32::MemoryBus& bus, const tavro::gameplay::TimeContext& time);

    // Collision entry: r1 is the player.
    void BeginCollision(const tavro::recomp::a32::GuestState& registers, tavro::recomp::a32::MemoryBus& bus,
                        const tavro::gameplay::TimeContext& time);
    void FinishCollision(tavro::recomp::a32::MemoryBus& bus, const tavro::gameplay::TimeContext& time);
    void ObserveLedgeIncrementPath();
    // Rewrites the registers the title's gate code consumes; an address that is no gate is ignored.
    void ApplyLedgeGate(std::uint32_t pc, tavro::recomp::a32::GuestState& registers,
                        const tavro::gameplay::TimeContext& time);

    void Reset();
    const NativeA32PlayerTemporalBridgeStats& Stats() const { return stats_; }

private:
    struct PlayerTimers {
        std::uint8_t floor_type_timer = 0;
        std::uint8_t floor_type = 0;
        std::uint8_t ledge_type = 0;
        std::uint8_t ledge_timer = 0;
    };
    struct PendingCollision {
        std::uint32_t player = 0;
        std::uint64_t simulation_tick = 0;
        PlayerTimers timers;
        bool ledge_increment_path = false;
    };

    static bool ReadTimers(tavro::recomp::a32::MemoryBus& bus, std::uint32_t player, PlayerTimers* timers);
    void ReconcileFloorTypeTimer(tavro::recomp::a32::MemoryBus& bus, const PendingCollision& entry,
                                 const PlayerTimers& now, const tavro::gameplay::TimeContext& time);
    void ReconcileLedgeTimer(tavro::recomp::a32::MemoryBus& bus, const PendingCollision& entry,
                             const PlayerTimers& now, const tavro::gameplay::TimeContext& time);
    void WriteTimer(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::uint8_t value,
                    std::uint64_t& counter);

    NativeA32PlayerTemporalBridgeStats stats_;
    PendingCollision pending_;
    bool collision_pending_ = false;
};

}  // namespace TavroNativeGame
