/*
 * Exercises two probes that read guest memory and a ledger that turns player snapshots into
 * events. The probes work in two steps: an Observe call stores a frustum or guest addresses, and a
 * later Capture reads a SparseMemoryBus and returns a snapshot, or an empty optional with the
 * reason in LastError. The ledger takes player snapshots with a clock's time context, compares
 * each with the one before and records changed words up to a fixed capacity, while its
 * fingerprints cover dropped events too. Those fingerprints are checked against values from a
 * python3 process, so the ledger tests need popen and the interpreter named by TAVRO_PYTHON3.
 */
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

using tavro_test::SparseMemoryBus;

constexpr float kProbeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kProbeInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kPerspectiveFunction = 0x2FDE9C;
// The three object addresses lie far enough apart that the fixtures cannot overlap: the player
// fixture fills 0x2500 bytes, while play state and player are 0x100000 apart.
constexpr std::uint32_t kProbePlayState = 0x08400000;
constexpr std::uint32_t kProbePlayer = 0x08500000;
constexpr std::uint32_t kTimeState = 0x08200000;
// Address of a guest word that holds a pointer, not of the timing state itself. The player fixture
// stores kTimeState there, and the probe has to follow it.
constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;

// Writes the two points of the view as adjacent float triples: the eye at 0x1B8, 0x1BC and 0x1C0,
// the target at 0x1C4, 0x1C8 and 0x1CC. No test pokes only part of it, so a refused read is the
// one way a component goes missing.
void PokeCamera(SparseMemoryBus& bus, std::array<float, 3> eye, std::array<float, 3> at) {
    for (std::uint32_t k = 0; k < 3; ++k) {
        bus.PokeFloat(kProbePlayState + 0x1B8 + 4 * k, eye[k]);
        bus.PokeFloat(kProbePlayState + 0x1C4 + 4 * k, at[k]);
    }
}

// Feeds one frustum that passes validation. Tests call it first because Capture refuses to work
// until a valid perspective has been seen, whatever else was observed.
void ObserveUnitFrustum(NativeA32SceneViewProbe& probe) {
    probe.ObservePerspective(kPerspectiveFunction, 0x100020, -1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 1000.0f);
}

// Shows that a rejected frustum sets the error and is counted, yet neither replaces the frustum
// kept before it nor uses up a serial.
TEST(NativeA32SceneViewProbe, OnlyValidFrustumsAreKeptAndNumbered) {
    struct Frustum {
        float left, right, bottom, top, near_plane, far_plane;
    };
    // Each row breaks one rule and keeps the other values valid, so a failure points at one check:
    // far must exceed near, near must be above zero, width and height must not be zero, and the
    // values must be finite.
    const Frustum invalid[] = {
        {-1, 1, -1, 1, 0.1f, 0.1f},       // near = far
        {-1, 1, -1, 1, 0.1f, 0.05f},      // far below near
        {-1, 1, -1, 1, 0.0f, 10.0f},      // near at the eye
        {-1, 1, -1, 1, -0.1f, 10.0f},
        {1, 1, -1, 1, 0.1f, 10.0f},       // no width
        {-1, 1, 2, 2, 0.1f, 10.0f},       // no height
        {kProbeNaN, 1, -1, 1, 0.1f, 10.0f},
        {-1, 1, -1, kProbeInfinity, 0.1f, 10.0f},
        {-1, 1, -1, 1, 0.1f, kProbeInfinity},
    };
    NativeA32SceneViewProbe probe;
    SparseMemoryBus bus;
    // A capture without a perspective fails before any memory is read, which is why read_failures
    // is still 0 at the end of this test.
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.LastError(), "native perspective has not been observed");

    ObserveUnitFrustum(probe);
    EXPECT_TRUE(probe.LastError().empty());
    // The odd function and return addresses 0x1 and 0x2 would show up in the next snapshot if an
    // invalid observation overwrote the stored one.
    for (const Frustum& f : invalid) {
        probe.ObservePerspective(0x1, 0x2, f.left, f.right, f.bottom, f.top, f.near_plane, f.far_plane);
        EXPECT_EQ(probe.LastError(), "native perspective frustum is invalid");
    }
    // A successful capture here proves that the last error, left by the final invalid row, does
    // not block Capture; what matters is that a valid perspective is held.
    std::optional<NativeA32SceneViewSnapshot> first = probe.Capture(bus);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->serial, 0u);
    EXPECT_EQ(first->guest_function, kPerspectiveFunction);
    EXPECT_EQ(first->guest_return_address, 0x100020u);
    EXPECT_EQ(first->frustum, (std::array<float, 6>{-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 1000.0f}));
    // No play state was observed, so the snapshot carries the frustum alone. A missing play state
    // is not an error, unlike one whose view cannot be read.
    EXPECT_FALSE(first->camera_available);
    EXPECT_EQ(first->play_state_address, 0u);
    EXPECT_FALSE(first->scene);

    probe.ObservePerspective(0x3, 0x4, -2.0f, 2.0f, -1.5f, 1.5f, 1.0f, 50.0f);
    std::optional<NativeA32SceneViewSnapshot> second = probe.Capture(bus);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->serial, 1u);  // the invalid ones took no serial
    EXPECT_EQ(second->guest_function, 0x3u);

    const NativeA32SceneViewProbeStats& stats = probe.Stats();
    // The observation count includes the rejected ones: two valid calls and nine invalid rows give
    // 11, of which 9 are counted as invalid.
    EXPECT_EQ(stats.perspective_observations, 2u + std::size(invalid));
    EXPECT_EQ(stats.invalid_perspective_observations, std::size(invalid));
    EXPECT_EQ(stats.snapshots_captured, 2u);
    EXPECT_EQ(stats.read_failures, 0u);
}

// Brackets the least distance between eye and target: 0.001 is accepted and 0.00005 is not.
// Non-finite coordinates are refused as well, since no view direction can be formed from them.
TEST(NativeA32SceneViewProbe, CameraNeedsTwoDistinctFinitePoints) {
    struct Case {
        const char* name;
        std::array<float, 3> eye;
        std::array<float, 3> at;
        bool accepted;
    };
    const Case cases[] = {
        {"0.001 apart", {1.0f, 2.0f, 3.0f}, {1.001f, 2.0f, 3.0f}, true},
        {"0.00005 apart", {0.0f, 0.0f, 0.0f}, {0.0f, 0.00005f, 0.0f}, false},
        {"identical", {5.0f, 5.0f, 5.0f}, {5.0f, 5.0f, 5.0f}, false},
        {"NaN eye", {kProbeNaN, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
        {"infinite target", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kProbeInfinity}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32SceneViewProbe probe;
        SparseMemoryBus bus;
        PokeCamera(bus, c.eye, c.at);
        // Puts a valid scene number in place for each case, so a refused snapshot can come only
        // from the camera points.
        bus.Poke16(kProbePlayState + 0x104, 0x0042);
        ObserveUnitFrustum(probe);
        probe.ObservePlayState(kProbePlayState);
        const std::optional<NativeA32SceneViewSnapshot> snapshot = probe.Capture(bus);
        // Must be an assertion that ends the test, because the accepted branch dereferences the
        // optional.
        ASSERT_EQ(snapshot.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(snapshot->camera_available);
            EXPECT_EQ(snapshot->play_state_address, kProbePlayState);
            EXPECT_EQ(snapshot->eye, c.eye);
            EXPECT_EQ(snapshot->at, c.at);
            EXPECT_EQ(snapshot->scene, std::optional<std::uint16_t>(0x42));
            EXPECT_TRUE(probe.LastError().empty());
        } else {
            EXPECT_EQ(probe.LastError(), "could not read a valid native PlayState View");
        }
        // A view that was read without trouble but has unusable values still counts as a read
        // failure, and no snapshot is counted for it.
        EXPECT_EQ(probe.Stats().read_failures, c.accepted ? 0u : 1u);
        EXPECT_EQ(probe.Stats().snapshots_captured, c.accepted ? 1u : 0u);
    }
}

TEST(NativeA32SceneViewProbe, SceneAndCameraReads) {
    NativeA32SceneViewProbe probe;
    SparseMemoryBus bus;
    PokeCamera(bus, {0.0f, 10.0f, 20.0f}, {0.0f, 0.0f, 0.0f});
    ObserveUnitFrustum(probe);
    probe.ObservePlayState(kProbePlayState);
    // The zero must leave the earlier address in force. If it replaced it, the capture below would
    // report no camera and a play state address of 0.
    probe.ObservePlayState(0);  // ignored

    // 0xFFFF is reported as no scene, while 0x7FFF further down, the largest positive signed
    // 16-bit value, is a scene like any other. The camera is unaffected in both cases.
    bus.Poke16(kProbePlayState + 0x104, 0xFFFF);
    std::optional<NativeA32SceneViewSnapshot> snapshot = probe.Capture(bus);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->scene);
    EXPECT_TRUE(snapshot->camera_available);
    EXPECT_EQ(snapshot->play_state_address, kProbePlayState);

    bus.Poke16(kProbePlayState + 0x104, 0x7FFF);
    EXPECT_EQ(probe.Capture(bus)->scene, std::optional<std::uint16_t>(0x7FFF));

    // An unreadable scene word only takes the scene away.
    bus.RefuseReadsAt(kProbePlayState + 0x105);
    snapshot = probe.Capture(bus);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->scene);
    EXPECT_TRUE(snapshot->camera_available);

    // An unreadable camera word takes the whole snapshot.
    bus.RefuseReadsAt(kProbePlayState + 0x1CC);
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.LastError(), "could not read a valid native PlayState View");
    // Just one failure is counted although two captures met an unreadable address: losing the
    // scene is tolerated and leaves the counter alone.
    EXPECT_EQ(probe.Stats().read_failures, 1u);
}

// Separates what Reset clears (the held frustum, the play state and the last error) from what runs
// on (the serial and the statistics).
TEST(NativeA32SceneViewProbe, ResetForgetsViewButKeepsCounting) {
    NativeA32SceneViewProbe probe;
    SparseMemoryBus bus;
    ObserveUnitFrustum(probe);
    probe.ObservePlayState(kProbePlayState);
    // An all-zero frustum is invalid and is used here to leave an error behind for Reset to clear.
    probe.ObservePerspective(0x1, 0x2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_FALSE(probe.LastError().empty());

    probe.Reset();
    EXPECT_TRUE(probe.LastError().empty());
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.LastError(), "native perspective has not been observed");

    ObserveUnitFrustum(probe);
    const std::optional<NativeA32SceneViewSnapshot> snapshot = probe.Capture(bus);
    ASSERT_TRUE(snapshot);
    // The first valid frustum took serial 0 before the reset, so this one gets 1. Snapshots from
    // either side of a reset therefore never share a serial.
    EXPECT_EQ(snapshot->serial, 1u);
    EXPECT_EQ(snapshot->play_state_address, 0u);  // the play state was forgotten
    // Counts the valid, the invalid and the second valid call; starting again from zero at the
    // reset would give 1.
    EXPECT_EQ(probe.Stats().perspective_observations, 3u);
}

// Every byte of the player object differs from its neighbours and from the bytes a few offsets
// away, so a field read from a wrong offset or with a wrong width shows.
SparseMemoryBus PlayerFixture() {
    SparseMemoryBus bus;
    for (std::uint32_t offset = 0; offset < 0x2500; ++offset) {
        // Takes the top byte of the offset times a large odd constant, modulo 2^32. Offset 1 gives
        // 0x9E and offset 2 gives 0x3C, so neighbouring fields hold unrelated bytes.
        bus.Poke8(kProbePlayer + offset, static_cast<std::uint8_t>((offset * 2654435761u) >> 24));
    }
    // Has to follow the loop, which would otherwise overwrite it. Without category 2 at this
    // offset, Capture refuses the object as not being the player.
    bus.Poke8(kProbePlayer + 0x02, 2);
    bus.Poke32(kTimingStatePointer, kTimeState);
    // A value with its top bit set and two different bytes, so sign extension, swapped bytes or a
    // one-byte read would change the result.
    bus.Poke16(kTimeState + 0x110, 0xA5C3);
    return bus;
}

// Builds a probe as it stands right after the entry of the player update, with the player address
// in r0 and the play state in r1. Nothing is read from memory yet, so bad addresses are noticed
// only by Capture.
NativeA32PlayerTimingProbe ProbeAtUpdateEntry(std::uint32_t player, std::uint32_t play_state) {
    tavro::recomp::a32::GuestState registers;
    registers.r[0] = player;
    registers.r[1] = play_state;
    NativeA32PlayerTimingProbe probe;
    probe.ObserveUpdateEntry(registers);
    return probe;
}

// Turns a field into its raw bits, widened with zeros. Floats must be compared this way because
// the byte pattern may form a NaN, which is unequal even to itself, and a signed 16-bit -1 becomes
// 0xFFFF instead of 64 set bits.
template <typename T>
std::uint64_t Bits(T value) {
    if constexpr (sizeof(T) == 1) {
        return std::bit_cast<std::uint8_t>(value);
    } else if constexpr (sizeof(T) == 2) {
        return std::bit_cast<std::uint16_t>(value);
    } else {
        // Stops the build for a field of another width, which would otherwise need its own case
        // here and a matching size in the table.
        static_assert(sizeof(T) == 4);
        return std::bit_cast<std::uint32_t>(value);
    }
}

// Compares each listed snapshot field with the bytes the bus holds at the expected offset. A new
// field belongs in the table with its offset and width, within the 0x2500 bytes that the fixture
// fills.
TEST(NativeA32PlayerTimingProbe, ReadsEveryFieldFromItsOffset) {
    SparseMemoryBus bus = PlayerFixture();
    NativeA32PlayerTimingProbe probe = ProbeAtUpdateEntry(kProbePlayer, kProbePlayState);
    const std::optional<NativeA32PlayerTimingSnapshot> snapshot = probe.Capture(bus);
    ASSERT_TRUE(snapshot) << probe.LastError();
    const NativeA32PlayerTimingSnapshot& s = *snapshot;

    struct Field {
        const char* name;
        std::uint64_t value;
        std::uint32_t offset;
        std::uint32_t size;
    };
    // The size column is the width in guest memory. Too small a size would make the expected value
    // lose its upper bytes, so the row would fail even when the probe reads correctly.
    const Field fields[] = {
        {"world_position.x", Bits(s.world_position[0]), 0x28, 4},
        {"world_position.y", Bits(s.world_position[1]), 0x2C, 4},
        {"world_position.z", Bits(s.world_position[2]), 0x30, 4},
        {"velocity.x", Bits(s.velocity[0]), 0x60, 4},
        {"velocity.y", Bits(s.velocity[1]), 0x64, 4},
        {"velocity.z", Bits(s.velocity[2]), 0x68, 4},
        {"actor_speed", Bits(s.actor_speed), 0x6C, 4},
        {"player_speed", Bits(s.player_speed), 0x221C, 4},
        {"floor_height", Bits(s.floor_height), 0x84, 4},
        {"animation_frame", Bits(s.animation_frame), 0x290, 4},
        {"animation_play_speed", Bits(s.animation_play_speed), 0x294, 4},
        {"animation_start_frame", Bits(s.animation_start_frame), 0x298, 4},
        {"animation_end_frame", Bits(s.animation_end_frame), 0x29C, 4},
        {"animation_resource", s.animation_resource, 0x284, 4},
        {"action_function", s.action_function, 0x1708, 4},
        {"state_flags_1", s.state_flags_1, 0x1710, 4},
        {"state_flags_2", s.state_flags_2, 0x1714, 4},
        {"background_check_flags", s.background_check_flags, 0x90, 2},
        {"shape_yaw", Bits(s.shape_yaw), 0xBE, 2},
        {"random_turn_state", Bits(s.random_turn_state), 0x1220, 2},
        {"random_turn_timer", Bits(s.random_turn_timer), 0x1222, 2},
        {"attention_persistence_counter", s.attention_persistence_counter, 0x174F, 1},
        {"category", s.category, 0x02, 1},
        {"animation_mode", s.animation_mode, 0x2C5, 1},
        {"underwater_timer", s.underwater_timer, 0x2224, 2},
        {"melee_weapon_action_timer", Bits(s.melee_weapon_action_timer), 0x2228, 1},
        {"melee_weapon_combo_state", s.melee_weapon_combo_state, 0x2229, 1},
        {"item_action_state_or_burn_timer", Bits(s.item_action_state_or_burn_timer), 0x2248, 2},
        {"ledge_climb_type", s.ledge_climb_type, 0x2278, 1},
        {"ledge_climb_delay_timer", s.ledge_climb_delay_timer, 0x2279, 1},
        {"textbox_button_cooldown_timer", s.textbox_button_cooldown_timer, 0x227A, 1},
        {"damage_flicker_animation_counter", s.damage_flicker_animation_counter, 0x227B, 1},
        {"damage_run_timer", s.damage_run_timer, 0x227C, 1},
        {"item_action_cooldown_timer", s.item_action_cooldown_timer, 0x247E, 1},
        {"collision_sfx_cooldown_timer", s.collision_sfx_cooldown_timer, 0x2482, 1},
        {"invincibility_timer", Bits(s.invincibility_timer), 0x2488, 1},
        {"floor_type_timer", s.floor_type_timer, 0x2489, 1},
        {"previous_floor_type", s.previous_floor_type, 0x248B, 1},
        {"respawn_damage_state", Bits(s.respawn_damage_state), 0x249E, 1},
        {"fairy_revive_grace_timer", s.fairy_revive_grace_timer, 0x249F, 1},
    };
    // Expected values are peeked from the same bus and not written out, so the fixture's byte
    // pattern can change without touching the table.
    for (const Field& field : fields) {
        EXPECT_EQ(field.value, bus.Peek(kProbePlayer + field.offset, field.size)) << field.name;
    }
    EXPECT_EQ(s.player_address, kProbePlayer);
    EXPECT_EQ(s.play_state_address, kProbePlayState);
    EXPECT_EQ(s.time_state_address, kTimeState);
    EXPECT_EQ(s.time_state_update_rate, 0xA5C3);
    // Signed fields keep their sign.
    EXPECT_EQ(static_cast<std::int64_t>(s.shape_yaw), static_cast<std::int16_t>(bus.Peek16(kProbePlayer + 0xBE)));
    // Capturing must only observe: a write to guest memory here would let the probe alter the
    // state it measures.
    EXPECT_TRUE(bus.Writes().empty());
    EXPECT_EQ(probe.Stats().snapshots_captured, 1u);
    EXPECT_EQ(probe.Stats().update_entries_observed, 1u);
}

// Walks through the reasons for Capture to refuse. Each case starts from a complete fixture and
// spoils one thing, and a refusal must give no snapshot and count none.
TEST(NativeA32PlayerTimingProbe, RefusesWhatIsNotThePlayer) {
    struct Case {
        const char* name;
        std::uint32_t player;
        std::uint32_t play_state;
        void (*prepare)(SparseMemoryBus&);
        const char* error;
        // Zero for the two cases with a missing address, since these are refused before memory is
        // touched; one for a wrong category or a failed timing read.
        std::uint64_t read_failures;
    };
    // The last row refuses byte 0x248A, which no listed field uses. It lies between
    // floor_type_timer at 0x2489 and previous_floor_type at 0x248B, so the capture fails only
    // because the four bytes from 0x2488 are read as one word.
    const Case cases[] = {
        {"no player", 0, kProbePlayState, [](SparseMemoryBus&) {},
         "Player_Update has not supplied a player context", 0},
        {"no play state", kProbePlayer, 0, [](SparseMemoryBus&) {},
         "Player_Update has not supplied a player context", 0},
        {"category 3", kProbePlayer, kProbePlayState, [](SparseMemoryBus& bus) { bus.Poke8(kProbePlayer + 0x02, 3); },
         "Player_Update argument does not identify the player category", 1},
        {"timing-state pointer 0", kProbePlayer, kProbePlayState, [](SparseMemoryBus& bus) { bus.Poke32(kTimingStatePointer, 0); },
         "could not read the native Player timing state", 1},
        {"update rate unreadable", kProbePlayer, kProbePlayState,
         [](SparseMemoryBus& bus) { bus.RefuseReadsAt(kTimeState + 0x111); },
         "could not read the native Player timing state", 1},
        {"last player field unreadable", kProbePlayer, kProbePlayState,
         [](SparseMemoryBus& bus) { bus.RefuseReadsAt(kProbePlayer + 0x2C5); },
         "could not read the native Player timing state", 1},
        {"timer word unreadable in its unused byte", kProbePlayer, kProbePlayState,
         [](SparseMemoryBus& bus) { bus.RefuseReadsAt(kProbePlayer + 0x248A); },
         "could not read the native Player timing state", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparseMemoryBus bus = PlayerFixture();
        c.prepare(bus);
        NativeA32PlayerTimingProbe probe = ProbeAtUpdateEntry(c.player, c.play_state);
        EXPECT_FALSE(probe.Capture(bus));
        EXPECT_EQ(probe.LastError(), c.error);
        EXPECT_EQ(probe.Stats().read_failures, c.read_failures);
        EXPECT_EQ(probe.Stats().snapshots_captured, 0u);
    }
}

// FNV-1a 64 over 8-byte little-endian values, computed by python3 as an outside reference.
std::uint64_t ReferenceFingerprint(const std::vector<std::uint64_t>& values) {
    // The values travel as plain decimal arguments, so they need no quoting for the shell. The
    // modulo in the script stands in for the 64-bit overflow that C++ gets for free, as python
    // integers do not wrap.
    std::string command = std::string(TAVRO_PYTHON3) +
                          " -c \"import sys\nh=0xcbf29ce484222325\n"
                          "for v in sys.argv[1:]:\n"
                          "    for b in int(v).to_bytes(8,'little'):\n"
                          "        h=((h^b)*0x100000001b3)%(1<<64)\n"
                          "print(h)\"";
    for (const std::uint64_t value : values) command += " " + std::to_string(value);
    FILE* pipe = popen(command.c_str(), "r");
    // Failures return 0 instead of throwing, so a missing interpreter shows up as a fingerprint
    // mismatch in the calling test.
    if (pipe == nullptr) return 0;
    // Large enough for any result: a 64-bit number has at most 20 decimal digits, plus the line
    // end and the terminator.
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose stands first in the condition so that the pipe is closed and the process waited for
    // even when nothing was read.
    if (pclose(pipe) != 0 || !read) return 0;
    return std::stoull(line);
}

// Builds a snapshot holding the five words the ledger watches. The defaults stay the same from
// call to call, so two snapshots that differ only in the action produce exactly one event.
NativeA32PlayerTimingSnapshot PlayerState(std::uint32_t player, std::uint32_t action, std::uint32_t animation = 0x500,
                                          std::uint16_t background = 0, std::uint32_t flags_1 = 0,
                                          std::uint32_t flags_2 = 0) {
    NativeA32PlayerTimingSnapshot snapshot;
    snapshot.player_address = player;
    snapshot.action_function = action;
    snapshot.animation_resource = animation;
    snapshot.background_check_flags = background;
    snapshot.state_flags_1 = flags_1;
    snapshot.state_flags_2 = flags_2;
    snapshot.category = 2;
    return snapshot;
}

TEST(NativeTemporalEventLedger, KindNames) {
    // The five kinds have the values 0 to 4, and 5 is the first value past them. It must give a
    // name and not fail, since a kind can be cast from any number.
    const std::pair<NativeTemporalEventKind, std::string_view> names[] = {
        {NativeTemporalEventKind::PlayerActionTransition, "player_action_transition"},
        {NativeTemporalEventKind::PlayerAnimationTransition, "player_animation_transition"},
        {NativeTemporalEventKind::PlayerBackgroundFlagsTransition, "player_background_flags_transition"},
        {NativeTemporalEventKind::PlayerStateFlags1Transition, "player_state_flags_1_transition"},
        {NativeTemporalEventKind::PlayerStateFlags2Transition, "player_state_flags_2_transition"},
        {static_cast<NativeTemporalEventKind>(5), "unknown"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(NativeTemporalEventKindName(kind), name);
}

TEST(NativeTemporalEventLedger, RecordsTransitionsAfterABaseline) {
    // In this mode each Advance moves the clock by half a logical frame, so ticks and logical
    // frames differ and the test can tell them apart.
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    NativeTemporalEventLedger ledger(16);

    // The first observation has nothing to be compared with. It only sets the baseline, so the
    // action 0x1000 is not reported as a change.
    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer, 0x1000));
    EXPECT_TRUE(ledger.Events().empty());
    EXPECT_EQ(ledger.Stats().events_observed, 0u);

    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer, 0x2000));
    ASSERT_EQ(ledger.Events().size(), 1u);
    const NativeTemporalEvent& event = ledger.Events()[0];
    EXPECT_EQ(NativeTemporalEventKindName(event.kind), "player_action_transition");
    EXPECT_EQ(event.sequence, 0u);
    // This is the second Advance, so the tick is 2 and the logical frame is 2 times 0.5, that is
    // 1.0.
    EXPECT_EQ(event.simulation_tick, 2u);
    EXPECT_EQ(event.logical_frame, 1.0);
    EXPECT_EQ(event.logical_frame_index, 1u);
    EXPECT_EQ(event.subject_address, kProbePlayer);
    EXPECT_EQ(event.previous_value, 0x1000u);
    EXPECT_EQ(event.current_value, 0x2000u);

    // All five words at once come in kind order.
    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer, 0x3000, 0x501, 0xFFFF, 1, 0x80000000));
    ASSERT_EQ(ledger.Events().size(), 6u);
    for (std::size_t k = 1; k < 6; ++k) {
        EXPECT_EQ(static_cast<std::size_t>(ledger.Events()[k].kind), k - 1);
        EXPECT_EQ(ledger.Events()[k].sequence, k);
    }
    EXPECT_EQ(ledger.Events()[3].current_value, 0xFFFFu);  // zero-extended
    EXPECT_EQ(ledger.Events()[5].current_value, 0x80000000u);

    // Another player object starts a new baseline and no events.
    const std::uint64_t baseline = ledger.BaselineFingerprint();
    // All that differs here is compared against another object, so reporting it as transitions
    // would be meaningless. The new baseline is instead mixed into the baseline fingerprint.
    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer + 0x4000, 0x9000));
    EXPECT_EQ(ledger.Events().size(), 6u);
    EXPECT_NE(ledger.BaselineFingerprint(), baseline);

    const NativeTemporalEventLedgerStats& stats = ledger.Stats();
    EXPECT_EQ(stats.player_observations, 4u);
    EXPECT_EQ(stats.player_identity_changes, 1u);
    EXPECT_EQ(stats.events_observed, 6u);
    EXPECT_EQ(stats.events_recorded, 6u);
    EXPECT_EQ(stats.events_dropped, 0u);

    ledger.Reset();
    EXPECT_TRUE(ledger.Events().empty());
    EXPECT_EQ(ledger.Stats().player_observations, 0u);
    // The starting value of 64-bit FNV-1a, so both fingerprints are back to having hashed nothing.
    EXPECT_EQ(ledger.BaselineFingerprint(), 0xcbf29ce484222325u);
    EXPECT_EQ(ledger.EventFingerprint(), 0xcbf29ce484222325u);
    // Uses the address seen last before the reset with a different action. Had the old snapshot
    // survived, this would be an event.
    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer + 0x4000, 0x9001));
    EXPECT_TRUE(ledger.Events().empty());  // no previous snapshot after a reset
    EXPECT_EQ(ledger.Stats().player_identity_changes, 0u);
}

// One action change per observation, alternating between two actions, from the given clock.
void RunAlternating(NativeTemporalEventLedger& ledger, NativeGameplayClock& clock, int observations) {
    // On a fresh ledger the first observation is the baseline, so n observations give n - 1
    // events.
    for (int k = 0; k < observations; ++k) {
        ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer, k % 2 == 0 ? 0x1000 : 0x2000));
    }
}

// Fills the ledger exactly and then goes one event past the limit. Events beyond the capacity are
// counted and fingerprinted but not stored, and those already stored are kept.
TEST(NativeTemporalEventLedger, StaysWithinItsCapacityAndKeepsFingerprinting) {
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0));
    NativeTemporalEventLedger ledger(kNativeTemporalEventLedgerCapacity);
    RunAlternating(ledger, clock, 4097);  // 4,096 events
    ASSERT_EQ(ledger.Stats().events_dropped, 0u);
    const std::uint64_t before = ledger.EventFingerprint();

    // The loop ended on action 0x1000, so 0x7777 is a real change and becomes event number 4,097.
    ledger.ObservePlayer(clock.Advance(), PlayerState(kProbePlayer, 0x7777));
    const NativeTemporalEventLedgerStats& stats = ledger.Stats();
    EXPECT_EQ(stats.events_observed, 4097u);
    EXPECT_EQ(stats.events_recorded, 4096u);
    EXPECT_EQ(stats.events_dropped, 1u);
    EXPECT_EQ(ledger.Events().size(), 4096u);
    // The vector must not have grown beyond the ledger's limit, which keeps memory use bounded
    // however long a session runs.
    EXPECT_EQ(ledger.Events().capacity(), 4096u);
    // Sequences start at 0, so 4095 at the back means that the newest event was dropped and no
    // older one was pushed out.
    EXPECT_EQ(ledger.Events().back().sequence, 4095u);
    EXPECT_NE(ledger.EventFingerprint(), before);  // the dropped event is still covered
}

TEST(NativeTemporalEventLedger, FingerprintsAreRepeatableAndStampedInHalfFrames) {
    // Makes a ledger from a fresh clock and returns it by value. The idle updates run before the
    // first observation, so they shift the time stamps and leave the player values alone.
    const auto run = [](int idle_updates) {
        NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
        for (int k = 0; k < idle_updates; ++k) clock.Advance();
        NativeTemporalEventLedger ledger(2);
        RunAlternating(ledger, clock, 5);  // 4 events, 2 of them dropped
        return ledger;
    };
    const NativeTemporalEventLedger first = run(0);
    const NativeTemporalEventLedger again = run(0);
    const NativeTemporalEventLedger later = run(1);  // every transition half a logical frame later
    EXPECT_EQ(first.EventFingerprint(), again.EventFingerprint());
    EXPECT_EQ(first.BaselineFingerprint(), again.BaselineFingerprint());
    EXPECT_NE(first.EventFingerprint(), later.EventFingerprint());
    // A baseline carries no time, so starting half a frame later changes the event fingerprint but
    // not this one.
    EXPECT_EQ(first.BaselineFingerprint(), later.BaselineFingerprint());

    // The same sequences of 8-byte values hashed outside: the baseline (player, the five words) and
    // each event (kind, twice the logical frame, subject, previous, current).
    EXPECT_EQ(first.BaselineFingerprint(), ReferenceFingerprint({kProbePlayer, 0x1000, 0x500, 0, 0, 0}));
    std::vector<std::uint64_t> events;
    // Rebuilds the four events by hand. For k = 1 the tick is 2 and the logical frame 1.0, so the
    // stamp is 2, and the action goes from 0x1000 to 0x2000. The leading 0 is the kind of an
    // action transition.
    for (std::uint64_t k = 1; k < 5; ++k) {
        const std::uint64_t previous = k % 2 == 0 ? 0x2000 : 0x1000;
        const std::uint64_t current = k % 2 == 0 ? 0x1000 : 0x2000;
        events.insert(events.end(), {0, k + 1, kProbePlayer, previous, current});  // tick k + 1 is at frame (k + 1) / 2
    }
    // The ledger stored two events, but the reference hashes all four, so a match proves that the
    // dropped ones went in with the same fields.
    EXPECT_EQ(first.EventFingerprint(), ReferenceFingerprint(events));
    EXPECT_EQ(first.Stats().events_dropped, 2u);
}

// Twice a logical frame that is not finite stamps as 0; one beyond the signed 64-bit range as the
// range's nearest end, and a half rounds away from zero.
TEST(NativeTemporalEventLedger, OutOfRangeLogicalFramesStampAsZeroOrTheRangesEnd) {
    constexpr double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kDoubleInfinity = std::numeric_limits<double>::infinity();
    // Pairs a logical frame with its expected stamp. 1.25 doubles to 2.5 and stamps as 3, and
    // -1.25 as -3. The signed maximum is 2^63 - 1, so a doubled value of exactly 2^63 is already
    // one too large.
    const std::pair<double, std::int64_t> frames[] = {
        {kDoubleNaN, 0},
        {kDoubleInfinity, 0},
        {-kDoubleInfinity, 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {4611686018427387904.0, std::numeric_limits<std::int64_t>::max()},  // 2^62: doubled is 2^63
        {-4611686018427387904.0, std::numeric_limits<std::int64_t>::min()},
        {1.25, 3},
        {-1.25, -3},
    };
    for (const auto& [frame, stamp] : frames) {
        NativeTemporalEventLedger ledger(4);
        // The context is filled in by hand because a clock that steps by half or whole frames
        // would not reach these values in a test.
        tavro::gameplay::TimeContext time;
        time.stepIndex = 9;
        time.nativeFrameAfter = frame;
        ledger.ObservePlayer(time, PlayerState(kProbePlayer, 0x1000));
        ledger.ObservePlayer(time, PlayerState(kProbePlayer, 0x2000));
        ASSERT_EQ(ledger.Events().size(), 1u) << frame;
        // A negative stamp is hashed through its two's complement form, so -3 enters as 2^64 - 3.
        // The baseline left no trace here, which is why a single event's five values suffice.
        EXPECT_EQ(ledger.EventFingerprint(),
                  ReferenceFingerprint({0, static_cast<std::uint64_t>(stamp), kProbePlayer, 0x1000, 0x2000}))
            << frame;
    }
}

}  // namespace
}  // namespace TavroNativeGame
