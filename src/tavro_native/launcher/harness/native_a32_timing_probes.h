#pragma once

// Observers of the title's live state at known points of its code: the scene view (last perspective
// frustum with the play state's camera and scene), the player's timing fields, and a ledger of the
// player's state transitions stamped in logical time, so that runs at different timing modes can be
// compared event by event.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/guest/gameplay/time_context.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

struct NativeA32SceneViewSnapshot {
    std::uint64_t serial = 0;  // 0-based number of the valid perspective it was built from
    std::uint32_t play_state_address = 0;
    std::uint32_t guest_function = 0;
    std::uint32_t guest_return_address = 0;
    std::array<float, 6> frustum{};  // left, right, bottom, top, near, far
    std::array<float, 3> eye{};
    std::array<float, 3> at{};
    bool camera_available = false;
    std::optional<std::uint16_t> scene;
};

struct NativeA32SceneViewProbeStats {
    std::uint64_t perspective_observations = 0;
    std::uint64_t invalid_perspective_observations = 0;
    std::uint64_t snapshots_captured = 0;
    std::uint64_t read_failures = 0;
};

class NativeA32SceneViewProbe {
public:
    // 0 is ignored: the last play state stays in use.
    void ObservePlayState(std::uint32_t play_state);
    // An invalid frustum keeps the previous perspective and consumes no serial.
    void ObservePerspective(std::uint32_t guest_function, std::uint32_t guest_return_address, float left, float right,
                            float bottom, float top, float near_plane, float far_plane);
    // The last perspective with the current camera and scene; empty with LastError() set when no
    // perspective was observed or the camera cannot be read.
    std::optional<NativeA32SceneViewSnapshot> Capture(tavro::recomp::a32::MemoryBus& bus);
    // Forgets the play state and the perspective; statistics and serials continue.
    void Reset();

    const NativeA32SceneViewProbeStats& Stats() const { return stats_; }
    // The play state observed last; 0 while none is known.
    std::uint32_t PlayStateAddress() const { return play_state_address_; }
    const std::string& LastError() const { return last_error_; }

private:
    NativeA32SceneViewProbeStats stats_;
    std::uint32_t play_state_address_ = 0;
    NativeA32SceneViewSnapshot perspective_;
    bool perspective_observed_ = false;
    std::uint64_t perspective_serial_ = 0;
    std::string last_error_;
};

// Floats are the guest's raw bit patterns.
struct NativeA32PlayerTimingSnapshot {
    std::uint32_t player_address = 0;
    std::uint32_t play_state_address = 0;
    std::uint32_t time_state_address = 0;
    std::array<float, 3> world_position{};
    std::array<float, 3> velocity{};
    float actor_speed = 0.0f;
    float player_speed = 0.0f;
    float floor_height = 0.0f;
    float animation_frame = 0.0f;
    float animation_play_speed = 0.0f;
    float animation_start_frame = 0.0f;
    float animation_end_frame = 0.0f;
    std::uint32_t animation_resource = 0;
    std::uint32_t action_function = 0;
    std::uint32_t state_flags_1 = 0;
    std::uint32_t state_flags_2 = 0;
    std::uint16_t background_check_flags = 0;
    std::int16_t shape_yaw = 0;
    std::int16_t random_turn_state = 0;
    std::int16_t random_turn_timer = 0;
    std::uint8_t attention_persistence_counter = 0;
    std::uint8_t category = 0;  // always the player category in a captured snapshot
    std::uint8_t animation_mode = 0;
    std::uint16_t underwater_timer = 0;
    std::int8_t melee_weapon_action_timer = 0;
    std::uint8_t melee_weapon_combo_state = 0;
    std::int16_t item_action_state_or_burn_timer = 0;
    std::uint8_t ledge_climb_type = 0;
    std::uint8_t ledge_climb_delay_timer = 0;
    std::uint8_t textbox_button_cooldown_timer = 0;
    std::uint8_t damage_flicker_animation_counter = 0;
    std::uint8_t damage_run_timer = 0;
    std::uint8_t item_action_cooldown_timer = 0;
    std::uint8_t collision_sfx_cooldown_timer = 0;
    std::int8_t invincibility_timer = 0;
    std::uint8_t floor_type_timer = 0;
    std::uint8_t previous_floor_type = 0;
    std::int8_t respawn_damage_state = 0;
    std::uint8_t fairy_revive_grace_timer = 0;
    std::uint16_t time_state_update_rate = 0;
};

struct NativeA32PlayerTimingProbeStats {
    std::uint64_t update_entries_observed = 0;
    std::uint64_t snapshots_captured = 0;
    std::uint64_t read_failures = 0;
};

class NativeA32PlayerTimingProbe {
public:
    // At the player update entry: r0 is the player, r1 the play state.
    void ObserveUpdateEntry(const tavro::recomp::a32::GuestState& registers);
    // Empty with LastError() set before an update entry, on a failed read or for an object that is
    // not the player.
    std::optional<NativeA32PlayerTimingSnapshot> Capture(tavro::recomp::a32::MemoryBus& bus);

    const NativeA32PlayerTimingProbeStats& Stats() const { return stats_; }
    // The player actor noted at the last update entry; 0 while none is known.
    std::uint32_t PlayerAddress() const { return player_address_; }
    const std::string& LastError() const { return last_error_; }

private:
    NativeA32PlayerTimingProbeStats stats_;
    std::uint32_t player_address_ = 0;
    std::uint32_t play_state_address_ = 0;
    std::string last_error_;
};

enum class NativeTemporalEventKind : std::uint8_t {
    PlayerActionTransition = 0,
    PlayerAnimationTransition = 1,
    PlayerBackgroundFlagsTransition = 2,
    PlayerStateFlags1Transition = 3,
    PlayerStateFlags2Transition = 4,
};

// "unknown" for a value that names no kind.
std::string_view NativeTemporalEventKindName(NativeTemporalEventKind kind);

struct NativeTemporalEvent {
    std::uint64_t sequence = 0;
    std::uint64_t simulation_tick = 0;
    double logical_frame = 0.0;
    std::uint64_t logical_frame_index = 0;
    NativeTemporalEventKind kind = NativeTemporalEventKind::PlayerActionTransition;
    std::uint32_t subject_address = 0;
    std::uint64_t previous_value = 0;
    std::uint64_t current_value = 0;
};

struct NativeTemporalEventLedgerStats {
    std::uint64_t player_observations = 0;
    std::uint64_t player_identity_changes = 0;
    std::uint64_t events_observed = 0;
    std::uint64_t events_recorded = 0;
    std::uint64_t events_dropped = 0;
};

// What the session keeps of one run.
inline constexpr std::uint64_t kNativeTemporalEventLedgerCapacity = 4096;

class NativeTemporalEventLedger {
public:
    // Holds at most `capacity` events; later ones are only counted and fingerprinted.
    explicit NativeTemporalEventLedger(std::uint64_t capacity);

    void ObservePlayer(const tavro::gameplay::TimeContext& time, const NativeA32PlayerTimingSnapshot& snapshot);
    void Reset();

    const NativeTemporalEventLedgerStats& Stats() const { return stats_; }
    const std::vector<NativeTemporalEvent>& Events() const { return events_; }
    // Running FNV-1a 64 over every baseline and over every observed event, dropped ones included.
    std::uint64_t BaselineFingerprint() const { return baseline_fingerprint_; }
    std::uint64_t EventFingerprint() const { return event_fingerprint_; }

private:
    void EstablishBaseline(const NativeA32PlayerTimingSnapshot& snapshot);
    void ObserveTransition(const tavro::gameplay::TimeContext& time, NativeTemporalEventKind kind,
                           std::uint32_t subject, std::uint64_t previous, std::uint64_t current);

    std::uint64_t capacity_;
    NativeTemporalEventLedgerStats stats_;
    std::uint64_t baseline_fingerprint_;
    std::uint64_t event_fingerprint_;
    std::optional<NativeA32PlayerTimingSnapshot> previous_;
    std::vector<NativeTemporalEvent> events_;
};

}  // namespace TavroNativeGame
