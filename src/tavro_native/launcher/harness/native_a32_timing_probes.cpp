/*
 * Observes the running guest and turns what it sees into snapshots and a comparable record of
 * player changes. The two probes first receive addresses or projection values through their
 * Observe methods; Capture then reads guest memory and returns either a complete snapshot or
 * nothing, with the reason in last_error_. The ledger takes successive player snapshots, compares
 * neighbours and logs each changed field as an event. It also folds baselines and events into
 * running FNV-1a fingerprints, so two runs can be compared without their full event lists.
 */
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/launcher/harness/native_a32_title_timing_table.h"

namespace TavroNativeGame {
namespace {

namespace Title = TitleTiming;
using tavro::recomp::a32::MemoryBus;

// Eye and target closer than this give no view direction.
constexpr float kMinimumEyeToTargetSquared = 1e-8f;

// Twice the logical frame, rounded half away from zero: 0 for a position that is not finite, the
// nearest end of the signed 64-bit range beyond it.
std::int64_t HalfFrameStamp(double logicalFrame) {
    // Must come first: a NaN fails both range comparisons below and would reach llround, whose
    // result is then unspecified.
    if (!std::isfinite(logicalFrame)) return 0;
    const double doubled = 2.0 * logicalFrame;
    // 2^63 is exact in double; every double at or above it (and below -2^63) is out of range.
    constexpr double kLimit = 9223372036854775808.0;
    // Doubling a huge finite value can overflow to infinity, which these range tests also catch.
    // The lower test is strict because -2^63 itself fits in the signed type. In range, 10.25
    // doubles to 20.5 and gives 21, while 10.5 gives 21 exactly, so the two share a stamp.
    if (doubled >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (doubled < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return std::llround(doubled);
}

bool AllFinite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// Reads a sequence of fields of one guest object; the first failure ends the sequence.
class FieldReader {
public:
    // Keeps a reference to the bus, which must outlive the reader. A caller can issue a run of
    // reads and test Ok() once at the end.
    FieldReader(MemoryBus& bus, std::uint32_t base) : bus_(bus), base_(base) {}

    bool Ok() const { return ok_; }

    // The size of T picks the bus access. One- and two-byte values are converted by static_cast,
    // so 0xFF read into a signed byte is -1; four-byte values keep their bits, so 0x3F800000 read
    // into a float is 1.0f. Other sizes do not compile. After a failure, later reads leave their
    // outputs untouched, so outputs are meaningful only while Ok() holds.
    template <typename T>
    void Read(std::uint32_t offset, T& out) {
        if (!ok_) return;
        if constexpr (sizeof(T) == 1) {
            std::uint8_t value = 0;
            ok_ = bus_.Read8(base_ + offset, &value);
            out = static_cast<T>(value);
        } else if constexpr (sizeof(T) == 2) {
            std::uint16_t value = 0;
            ok_ = bus_.Read16(base_ + offset, &value);
            out = static_cast<T>(value);
        } else {
            static_assert(sizeof(T) == 4);
            std::uint32_t value = 0;
            ok_ = bus_.Read32(base_ + offset, &value);
            out = std::bit_cast<T>(value);
        }
    }

    // Reads elements one after another at sizeof(T) steps: three floats at offset 0x20 come from
    // 0x20, 0x24 and 0x28. A failure partway leaves the remaining elements as they were.
    template <typename T, std::size_t N>
    void Read(std::uint32_t offset, std::array<T, N>& out) {
        for (std::size_t k = 0; k < N; ++k) Read(offset + static_cast<std::uint32_t>(k * sizeof(T)), out[k]);
    }

private:
    MemoryBus& bus_;
    std::uint32_t base_;
    bool ok_ = true;
};

}  // namespace

// A zero address is ignored and the last known one is kept; Reset is what clears it.
void NativeA32SceneViewProbe::ObservePlayState(std::uint32_t play_state) {
    if (play_state != 0) play_state_address_ = play_state;
}

void NativeA32SceneViewProbe::ObservePerspective(std::uint32_t guest_function, std::uint32_t guest_return_address,
                                                 float left, float right, float bottom, float top, float near_plane,
                                                 float far_plane) {
    ++stats_.perspective_observations;
    // The finite test is needed beside the comparisons, since NaN != NaN is true and would pass as
    // a non-empty width. A rejected frustum leaves the previous perspective in place, and Capture
    // can still use it.
    const bool valid = AllFinite({left, right, bottom, top, near_plane, far_plane}) && left != right &&
                       bottom != top && near_plane > 0.0f && far_plane > near_plane;
    if (!valid) {
        ++stats_.invalid_perspective_observations;
        last_error_ = "native perspective frustum is invalid";
        return;
    }
    // Starts from an empty snapshot so that nothing from the earlier perspective carries over. The
    // serial advances only for accepted perspectives, so a changed serial means a new valid one
    // was seen.
    perspective_ = NativeA32SceneViewSnapshot{};
    perspective_.serial = perspective_serial_++;
    perspective_.guest_function = guest_function;
    perspective_.guest_return_address = guest_return_address;
    perspective_.frustum = {left, right, bottom, top, near_plane, far_plane};
    perspective_observed_ = true;
    last_error_.clear();
}

// Combines the last accepted perspective with the camera read from the guest now. A perspective
// must have been observed first; its absence sets an error but is not counted as a read failure.
std::optional<NativeA32SceneViewSnapshot> NativeA32SceneViewProbe::Capture(MemoryBus& bus) {
    if (!perspective_observed_) {
        last_error_ = "native perspective has not been observed";
        return std::nullopt;
    }
    // Without a play state the perspective alone is still a successful capture, with no scene or
    // camera read from the guest.
    if (play_state_address_ == 0) {
        ++stats_.snapshots_captured;
        last_error_.clear();
        return perspective_;
    }

    // Works on a copy, so a failed camera read leaves the stored perspective ready for the next
    // capture.
    NativeA32SceneViewSnapshot snapshot = perspective_;
    snapshot.play_state_address = play_state_address_;
    std::uint16_t scene = 0;
    // The scene is optional: if the read fails or the number is out of range, it stays unset and
    // the capture goes on. It bypasses the FieldReader below, where one failure would reject the
    // camera as well.
    if (bus.Read16(play_state_address_ + Title::kPlayStateScene, &scene) && scene < Title::kSceneNumberLimit) {
        snapshot.scene = scene;
    }

    FieldReader reader(bus, play_state_address_);
    reader.Read(Title::kPlayStateEye, snapshot.eye);
    reader.Read(Title::kPlayStateAt, snapshot.at);
    const auto& [ex, ey, ez] = snapshot.eye;
    const auto& [ax, ay, az] = snapshot.at;
    const float dx = ax - ex;
    const float dy = ay - ey;
    const float dz = az - ez;
    // The threshold applies to the squared distance, so eye and target must lie more than about
    // 0.0001 units apart.
    if (!reader.Ok() || !AllFinite({ex, ey, ez, ax, ay, az}) || dx * dx + dy * dy + dz * dz <= kMinimumEyeToTargetSquared) {
        ++stats_.read_failures;
        last_error_ = "could not read a valid native PlayState View";
        return std::nullopt;
    }
    snapshot.camera_available = true;
    ++stats_.snapshots_captured;
    last_error_.clear();
    return snapshot;
}

// The statistics and the perspective serial are kept, so serials issued after a reset continue
// instead of repeating earlier ones.
void NativeA32SceneViewProbe::Reset() {
    play_state_address_ = 0;
    perspective_observed_ = false;
    perspective_ = NativeA32SceneViewSnapshot{};
    last_error_.clear();
}

// Stores both arguments as they are, zeros included; a zero in either makes Capture refuse until a
// later entry supplies both.
void NativeA32PlayerTimingProbe::ObserveUpdateEntry(const tavro::recomp::a32::GuestState& registers) {
    ++stats_.update_entries_observed;
    player_address_ = registers.r[0];
    play_state_address_ = registers.r[1];
}

// Reads the fields through one FieldReader and checks the outcome once, after the last of them.
// Nothing partial gets out: on any failure the half-filled snapshot is dropped.
std::optional<NativeA32PlayerTimingSnapshot> NativeA32PlayerTimingProbe::Capture(MemoryBus& bus) {
    if (player_address_ == 0 || play_state_address_ == 0) {
        last_error_ = "Player_Update has not supplied a player context";
        return std::nullopt;
    }

    NativeA32PlayerTimingSnapshot s;
    s.player_address = player_address_;
    s.play_state_address = play_state_address_;
    FieldReader player(bus, player_address_);
    player.Read(Title::kPlayerCategoryByte, s.category);
    player.Read(Title::kPlayerWorldPosition, s.world_position);
    player.Read(Title::kPlayerVelocity, s.velocity);
    player.Read(Title::kPlayerActorSpeed, s.actor_speed);
    player.Read(Title::kPlayerSpeed, s.player_speed);
    player.Read(Title::kPlayerFloorHeight, s.floor_height);
    std::array<float, 4> animation{};  // frame, play speed, start frame, end frame
    // One array read covers four neighbouring floats, so their order in guest memory must match
    // the indices used below.
    player.Read(Title::kPlayerAnimationFrame, animation);
    s.animation_frame = animation[0];
    s.animation_play_speed = animation[1];
    s.animation_start_frame = animation[2];
    s.animation_end_frame = animation[3];
    player.Read(Title::kPlayerAnimationResource, s.animation_resource);
    player.Read(Title::kPlayerActionFunction, s.action_function);
    player.Read(Title::kPlayerStateFlags1, s.state_flags_1);
    player.Read(Title::kPlayerStateFlags2, s.state_flags_2);
    player.Read(Title::kPlayerRandomTurnState, s.random_turn_state);
    player.Read(Title::kPlayerRandomTurnTimer, s.random_turn_timer);
    player.Read(Title::kPlayerAttentionPersistenceCounter, s.attention_persistence_counter);
    player.Read(Title::kPlayerUnderwaterTimer, s.underwater_timer);
    player.Read(Title::kPlayerMeleeWeaponActionTimer, s.melee_weapon_action_timer);
    player.Read(Title::kPlayerMeleeWeaponComboState, s.melee_weapon_combo_state);
    player.Read(Title::kPlayerItemActionStateOrBurnTimer, s.item_action_state_or_burn_timer);
    std::uint16_t ledge_pair = 0;    // type, delay timer
    std::uint16_t textbox_pair = 0;  // textbox cooldown, damage flicker
    player.Read(Title::kPlayerLedgeClimbType, ledge_pair);
    player.Read(Title::kPlayerTextboxButtonCooldownTimer, textbox_pair);
    // Each pair is split by byte, low byte first: a ledge pair of 0x0501 gives type 1 and delay
    // timer 5. If the read failed, these values mean nothing, but the check below discards the
    // snapshot.
    s.ledge_climb_type = static_cast<std::uint8_t>(ledge_pair);
    s.ledge_climb_delay_timer = static_cast<std::uint8_t>(ledge_pair >> 8);
    s.textbox_button_cooldown_timer = static_cast<std::uint8_t>(textbox_pair);
    s.damage_flicker_animation_counter = static_cast<std::uint8_t>(textbox_pair >> 8);
    player.Read(Title::kPlayerDamageRunTimer, s.damage_run_timer);
    player.Read(Title::kPlayerItemActionCooldownTimer, s.item_action_cooldown_timer);
    player.Read(Title::kPlayerCollisionSfxCooldownTimer, s.collision_sfx_cooldown_timer);
    std::uint32_t timer_word = 0;  // invincibility, floor-type timer, -, previous floor type
    player.Read(Title::kPlayerInvincibilityTimer, timer_word);
    // For example, 0x030007FF splits into invincibility -1 (0xFF as a signed byte), floor-type
    // timer 7 and previous floor type 3. Bits 16 to 23 are skipped.
    s.invincibility_timer = static_cast<std::int8_t>(timer_word);
    s.floor_type_timer = static_cast<std::uint8_t>(timer_word >> 8);
    s.previous_floor_type = static_cast<std::uint8_t>(timer_word >> 24);
    player.Read(Title::kPlayerRespawnDamageState, s.respawn_damage_state);
    player.Read(Title::kPlayerFairyReviveGraceTimer, s.fairy_revive_grace_timer);
    player.Read(Title::kPlayerBackgroundCheckFlags, s.background_check_flags);
    player.Read(Title::kPlayerShapeYaw, s.shape_yaw);
    player.Read(Title::kPlayerAnimationMode, s.animation_mode);

    // The && chain sets the order: the timing-state pointer is read only if all player fields
    // succeeded, and the update rate only if that pointer is not zero.
    bool ok = player.Ok() && bus.Read32(Title::kTimingStatePointer, &s.time_state_address) &&
              s.time_state_address != 0;
    ok = ok && bus.Read16(s.time_state_address + Title::kTimingStateUpdateRate, &s.time_state_update_rate);
    if (!ok) {
        ++stats_.read_failures;
        last_error_ = "could not read the native Player timing state";
        return std::nullopt;
    }
    // Tested after the reads, because the category byte means something only if they succeeded. A
    // mismatch rejects the snapshot and shares the read-failure counter.
    if (s.category != Title::kPlayerCategory) {
        ++stats_.read_failures;
        last_error_ = "Player_Update argument does not identify the player category";
        return std::nullopt;
    }
    ++stats_.snapshots_captured;
    last_error_.clear();
    return s;
}

// The names are string literals, so the returned view stays valid for the whole run. A value
// outside the listed kinds falls through to "unknown".
std::string_view NativeTemporalEventKindName(NativeTemporalEventKind kind) {
    switch (kind) {
        case NativeTemporalEventKind::PlayerActionTransition: return "player_action_transition";
        case NativeTemporalEventKind::PlayerAnimationTransition: return "player_animation_transition";
        case NativeTemporalEventKind::PlayerBackgroundFlagsTransition: return "player_background_flags_transition";
        case NativeTemporalEventKind::PlayerStateFlags1Transition: return "player_state_flags_1_transition";
        case NativeTemporalEventKind::PlayerStateFlags2Transition: return "player_state_flags_2_transition";
    }
    return "unknown";
}

// Memory for the full capacity is reserved at once. ObserveTransition never stores more than that,
// so recording an event does not reallocate. A capacity of 0 stores no events, but they are still
// counted and fingerprinted.
NativeTemporalEventLedger::NativeTemporalEventLedger(std::uint64_t capacity)
    : capacity_(capacity), baseline_fingerprint_(Fnv1a64::kOffsetBasis), event_fingerprint_(Fnv1a64::kOffsetBasis) {
    events_.reserve(capacity_);
}

// Compares a snapshot with the one before it, as long as both belong to the same player address.
// The first snapshot, or one from another address, sets a baseline and logs no events, because
// differences between two players are not transitions.
void NativeTemporalEventLedger::ObservePlayer(const tavro::gameplay::TimeContext& time,
                                              const NativeA32PlayerTimingSnapshot& snapshot) {
    ++stats_.player_observations;
    if (previous_ && previous_->player_address == snapshot.player_address) {
        const NativeA32PlayerTimingSnapshot& before = *previous_;
        const std::uint32_t subject = snapshot.player_address;
        // The order of these five calls is part of the result. If action and state flags 1 change
        // together, the action gets the lower sequence number and is hashed first, so reordering
        // the calls changes the fingerprint.
        ObserveTransition(time, NativeTemporalEventKind::PlayerActionTransition, subject, before.action_function,
                          snapshot.action_function);
        ObserveTransition(time, NativeTemporalEventKind::PlayerAnimationTransition, subject, before.animation_resource,
                          snapshot.animation_resource);
        ObserveTransition(time, NativeTemporalEventKind::PlayerBackgroundFlagsTransition, subject,
                          before.background_check_flags, snapshot.background_check_flags);
        ObserveTransition(time, NativeTemporalEventKind::PlayerStateFlags1Transition, subject, before.state_flags_1,
                          snapshot.state_flags_1);
        ObserveTransition(time, NativeTemporalEventKind::PlayerStateFlags2Transition, subject, before.state_flags_2,
                          snapshot.state_flags_2);
    } else {
        if (previous_) ++stats_.player_identity_changes;
        EstablishBaseline(snapshot);
    }
    // Assigned last, because "before" refers to the object inside previous_ and would otherwise
    // already show the new values.
    previous_ = snapshot;
}

// Puts both fingerprints back to the starting basis, so equal input after a reset gives equal
// results. Sequence numbers restart at 0, and the next snapshot becomes a baseline.
void NativeTemporalEventLedger::Reset() {
    stats_ = {};
    baseline_fingerprint_ = Fnv1a64::kOffsetBasis;
    event_fingerprint_ = Fnv1a64::kOffsetBasis;
    previous_.reset();
    events_.clear();
}

void NativeTemporalEventLedger::EstablishBaseline(const NativeA32PlayerTimingSnapshot& snapshot) {
    // Continues from the stored value, so each further baseline, such as after a player change,
    // extends the fingerprint. The five fields compared for transitions go in along with the
    // address, in a fixed order.
    Fnv1a64 hash(baseline_fingerprint_);
    for (const std::uint64_t value : {std::uint64_t{snapshot.player_address}, std::uint64_t{snapshot.action_function},
                                      std::uint64_t{snapshot.animation_resource},
                                      std::uint64_t{snapshot.background_check_flags},
                                      std::uint64_t{snapshot.state_flags_1}, std::uint64_t{snapshot.state_flags_2}}) {
        hash.AddLe(value, 8);
    }
    baseline_fingerprint_ = hash.Value();
}

void NativeTemporalEventLedger::ObserveTransition(const tavro::gameplay::TimeContext& time,
                                                  NativeTemporalEventKind kind, std::uint32_t subject,
                                                  std::uint64_t previous, std::uint64_t current) {
    // Unchanged values leave before a sequence number is taken, so numbers count real changes
    // without gaps.
    if (previous == current) return;
    const std::uint64_t sequence = stats_.events_observed++;

    // Stamped in half logical frames, so that the same transition half a frame later differs.
    Fnv1a64 hash(event_fingerprint_);
    // The numeric value of the kind goes into the hash, so renumbering the enumerators changes the
    // fingerprints.
    hash.AddLe(static_cast<std::uint8_t>(kind), 8);
    hash.AddLe(static_cast<std::uint64_t>(HalfFrameStamp(time.nativeFrameAfter)), 8);
    hash.AddLe(subject, 8);
    hash.AddLe(previous, 8);
    hash.AddLe(current, 8);
    event_fingerprint_ = hash.Value();

    // Hashing is already done here, so the fingerprint covers dropped events too. With a capacity
    // of 2 and three changes, sequences 0 and 1 are stored, 2 is dropped, and the observed count
    // of 3 equals 2 recorded plus 1 dropped.
    if (events_.size() < capacity_) {
        events_.push_back({sequence, time.stepIndex, time.nativeFrameAfter, time.nativeFrameIndex, kind, subject,
                           previous, current});
        ++stats_.events_recorded;
    } else {
        ++stats_.events_dropped;
    }
}

}  // namespace TavroNativeGame
