/*
 * Checks three summary sections built from probes: the scene view, the player timing and the
 * ledger of player transitions. For the first two a test feeds a probe, takes a capture from a
 * sparse memory bus and passes both to the builder, so the capture must come before the build for
 * its counts and error text to appear. The ledger instead receives player snapshots stamped by a
 * gameplay clock, and its fingerprints are compared with a separate calculation run in Python.
 * Player events are moved into their section, whereas the ledger can be summarised repeatedly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_probes.h"
#include "tavro_native/summary/native_summary_temporal_ledger.h"
#include "tavro_test/sparse_memory_bus.h"
#include "vorn_test_support.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using namespace TavroNativeGame;
using TavroA32Window::NativeA32WindowSummaryInputs;
using tavro_test::SparseMemoryBus;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kFrustumFunction = 0x2FDE9C;
// The three records lie at least 0x100000 bytes apart, so the bytes written for one cannot run
// into another. kTimingStatePointer is the address of a word that holds kTimeState, so the probe
// has to follow one pointer to reach that record.
constexpr std::uint32_t kPlayState = 0x08400000;
constexpr std::uint32_t kPlayer = 0x08500000;
constexpr std::uint32_t kTimeState = 0x08200000;
constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;
// The FNV-1a 64-bit offset basis, 0xcbf29ce484222325 in hexadecimal. A fingerprint that has taken
// in no value yet equals it.
constexpr std::uint64_t kOffsetBasis = 14695981039346656037u;

using summary_test::KeySet;

// Two adjacent vectors of three floats: the eye at offsets 440, 444 and 448, the look-at point at
// 452, 456 and 460.
void PokeCamera(SparseMemoryBus& bus, std::array<float, 3> eye, std::array<float, 3> at) {
    for (std::uint32_t k = 0; k < 3; ++k) {
        bus.PokeFloat(kPlayState + 440 + 4 * k, eye[k]);
        bus.PokeFloat(kPlayState + 452 + 4 * k, at[k]);
    }
}

// The writer's final capture, then the section.
json SceneView(NativeA32SceneViewProbe& probe, SparseMemoryBus& bus, std::uint64_t published = 0) {
    // The builder is given the capture and does not take one itself. Each call of this helper
    // therefore adds one capture attempt to the probe's counts, and it may replace the probe's
    // last error before the section reads it.
    const std::optional<NativeA32SceneViewSnapshot> capture = probe.Capture(bus);
    NativeA32WindowSummaryInputs inputs;
    inputs.sceneViewProbe = &probe;
    // Points at this function's own parameter. That is enough because the section is built, with
    // the number in it, before the function returns.
    inputs.sceneViewsPublished = &published;
    return TavroA32Window::BuildSummarySceneView(inputs, capture);
}

// Each case breaks one condition of an otherwise valid frustum: the six values must be finite,
// left must differ from right and bottom from top, and near must be above 0 and below far. Equal
// near and far planes are refused too, as the case with 50 and 50 shows.
TEST(SummarySceneView, RejectedPerspectivesLeaveNoState) {
    struct Case {
        const char* name;
        float left, right, bottom, top, nearPlane, farPlane;
    };
    const Case cases[] = {
        {"NaN left", kNaN, 1, -1, 1, 0.1f, 100}, {"infinite right", -1, kInfinity, -1, 1, 0.1f, 100},
        {"NaN bottom", -1, 1, kNaN, 1, 0.1f, 100}, {"infinite top", -1, 1, -1, -kInfinity, 0.1f, 100},
        {"NaN near", -1, 1, -1, 1, kNaN, 100},     {"infinite far", -1, 1, -1, 1, 0.1f, kInfinity},
        {"left equals right", 1, 1, -1, 1, 0.1f, 100}, {"bottom equals top", -1, 1, 2, 2, 0.1f, 100},
        {"near 0", -1, 1, -1, 1, 0.0f, 100},       {"near negative", -1, 1, -1, 1, -1.0f, 100},
        {"near equals far", -1, 1, -1, 1, 50, 50}, {"near beyond far", -1, 1, -1, 1, 60, 50},
    };
    for (const Case& c : cases) {
        // A new probe for each case, so the counts of 1 below belong to that case alone.
        NativeA32SceneViewProbe probe;
        SparseMemoryBus bus;
        probe.ObservePerspective(kFrustumFunction, 0x100020, c.left, c.right, c.bottom, c.top, c.nearPlane, c.farPlane);
        // Must be read before SceneView. The capture made there finds no accepted perspective and
        // leaves its own message, which is the one the section shows.
        EXPECT_EQ(probe.LastError(), "native perspective frustum is invalid") << c.name;
        const json section = SceneView(probe, bus);
        EXPECT_EQ(section.at("perspective_observations"), 1) << c.name;
        EXPECT_EQ(section.at("invalid_perspective_observations"), 1) << c.name;
        EXPECT_EQ(section.at("snapshots_captured"), 0) << c.name;
        // A refused perspective counts as an invalid observation. The capture that follows counts
        // neither as a snapshot nor as a failed read, since there was nothing to read yet.
        EXPECT_EQ(section.at("read_failures"), 0) << c.name;
        EXPECT_TRUE(section.at("state").is_null()) << c.name;
        EXPECT_EQ(section.at("last_error"), "native perspective has not been observed") << c.name;
    }
}

TEST(SummarySceneView, AFrustumWithoutAPlayStateAndACameraWithoutADirection) {
    NativeA32SceneViewProbe probe;
    SparseMemoryBus bus;
    probe.ObservePerspective(kFrustumFunction, 0x100020, -1.0f, 1.0f, -0.6f, 0.6f, 0.1f, 1000.0f);
    // No play state has been observed, yet the capture succeeds: the frustum is enough for a
    // state. Eye and look-at point stay at zero and camera_available is false, which tells a
    // reader not to take those zeros for a camera position.
    const json section = SceneView(probe, bus, 3);
    EXPECT_EQ(KeySet(section), (std::set<std::string>{"source", "perspective_observations",
                                                    "invalid_perspective_observations", "snapshots_captured",
                                                    "read_failures", "published", "last_error", "state"}));
    EXPECT_EQ(section.at("source"), "code_bin_mtx4x4_frustum_and_playstate_view");
    EXPECT_EQ(section.at("snapshots_captured"), 1);  // the final capture counts
    EXPECT_EQ(section.at("published"), 3);
    EXPECT_EQ(section.at("last_error"), "");
    // The casts matter because the probe keeps floats: 0.1f widened to double is about
    // 0.10000000149, not 0.1. The values -1, 1 and 1000 are exact in both types and need no cast.
    EXPECT_EQ(section.at("state"),
              (json{{"serial", 0}, {"play_state_address", 0}, {"guest_function", kFrustumFunction},
                    {"guest_return_address", 0x100020},
                    {"frustum", {-1.0, 1.0, static_cast<double>(-0.6f), static_cast<double>(0.6f),
                                 static_cast<double>(0.1f), 1000.0}},
                    {"eye", {0.0, 0.0, 0.0}}, {"at", {0.0, 0.0, 0.0}}, {"camera_available", false}}));

    // A play state whose eye and look-at point coincide: one read failure for the final capture.
    probe.ObservePlayState(kPlayState);
    // Equal points give a view of length zero, which has no direction. Once a play state is known,
    // an unusable camera makes the whole capture fail instead of falling back to the frustum
    // alone.
    PokeCamera(bus, {5.0f, 6.0f, 7.0f}, {5.0f, 6.0f, 7.0f});
    const json coincident = SceneView(probe, bus);
    EXPECT_EQ(coincident.at("read_failures"), 1);
    // Still 1 from the earlier successful capture. The probe is the same one, so its counts carry
    // over between the sections.
    EXPECT_EQ(coincident.at("snapshots_captured"), 1);
    EXPECT_TRUE(coincident.at("state").is_null());
    EXPECT_EQ(coincident.at("last_error"), "could not read a valid native PlayState View");

    // Moving the look-at point by 1.5 along z gives the view a direction, and the same probe
    // succeeds again: an earlier failure does not stick.
    PokeCamera(bus, {5.0f, 6.0f, 7.0f}, {5.0f, 6.0f, 8.5f});
    const json camera = SceneView(probe, bus);
    EXPECT_EQ(camera.at("state").at("play_state_address"), kPlayState);
    EXPECT_EQ(camera.at("state").at("eye"), (json{5.0, 6.0, 7.0}));
    EXPECT_EQ(camera.at("state").at("at"), (json{5.0, 6.0, 8.5}));
    EXPECT_EQ(camera.at("state").at("camera_available"), true);

    // Without any probe: zero counts and no state.
    const json none = TavroA32Window::BuildSummarySceneView(NativeA32WindowSummaryInputs{}, std::nullopt);
    EXPECT_TRUE(none.at("state").is_null());
    EXPECT_EQ(none.at("published"), 0);
}

SparseMemoryBus PlayerFixture() {
    SparseMemoryBus bus;
    // Fills 0x2500 bytes, enough for the furthest offset read below, 9352. The product wraps at 32
    // bits and its top byte is kept, so offset 1 gives 0x9E and offset 2 gives 0x3C. Neighbouring
    // fields thus get different contents, and a read at a wrong offset is likely to show.
    for (std::uint32_t offset = 0; offset < 0x2500; ++offset) {
        bus.Poke8(kPlayer + offset, static_cast<std::uint8_t>((offset * 2654435761u) >> 24));
    }
    // Has to come after the fill, which would otherwise leave 0x3C in the category byte. The probe
    // accepts 2 as the player, and the case that writes 3 here is refused.
    bus.Poke8(kPlayer + 2, 2);
    bus.Poke32(kTimingStatePointer, kTimeState);
    // Written as an unsigned half word and expected back as -2, so reading it without sign
    // extension would give 65534 and fail.
    bus.Poke16(kTimeState + 272, 0xFFFE);  // -2
    return bus;
}

const std::set<std::string> kPlayerStateKeys = {
    "player_address", "play_state_address", "time_state_address", "world_position", "velocity", "actor_speed",
    "player_speed", "floor_height", "underwater_timer", "melee_weapon_action_timer", "melee_weapon_combo_state",
    "item_action_state_or_burn_timer", "ledge_climb_type", "ledge_climb_delay_timer", "textbox_button_cooldown_timer",
    "damage_flicker_animation_counter", "damage_run_timer", "item_action_cooldown_timer",
    "collision_sfx_cooldown_timer", "invincibility_timer", "floor_type_timer", "previous_floor_type",
    "respawn_damage_state", "random_turn_state", "random_turn_timer", "attention_persistence_counter",
    "fairy_revive_grace_timer", "shape_yaw", "background_check_flags", "action_function", "state_flags_1",
    "state_flags_2", "animation_resource", "animation_frame", "animation_play_speed", "animation_start_frame",
    "animation_end_frame", "animation_mode", "time_state_update_rate"};

TEST(SummaryPlayerTiming, TheFinalCaptureDecidesTheStateAndTheCounters) {
    struct Case {
        const char* name;
        bool entered;
        // A plain function pointer, so the lambdas in the table cannot capture. They use just the
        // bus they are given and the constants of this namespace.
        void (*prepare)(SparseMemoryBus&);
        bool state;
        std::uint64_t snapshots, failures;
        const char* error;
    };
    const Case cases[] = {
        {"never entered", false, [](SparseMemoryBus&) {}, false, 0, 0,
         "Player_Update has not supplied a player context"},
        {"null timing state", true, [](SparseMemoryBus& bus) { bus.Poke32(kTimingStatePointer, 0); }, false, 0, 1,
         "could not read the native Player timing state"},
        {"not the player", true, [](SparseMemoryBus& bus) { bus.Poke8(kPlayer + 2, 3); }, false, 0, 1,
         "Player_Update argument does not identify the player category"},
        {"success", true, [](SparseMemoryBus&) {}, true, 1, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from an intact player record and then damages at most one thing in it,
        // before the probe captures.
        SparseMemoryBus bus = PlayerFixture();
        c.prepare(bus);
        NativeA32PlayerTimingProbe probe;
        if (c.entered) {
            tavro::recomp::a32::GuestState registers;
            // The first two arguments of an Arm call are passed in r0 and r1. The probe takes the
            // player and the play state from there, so both are set before the entry is observed.
            registers.r[0] = kPlayer;
            registers.r[1] = kPlayState;
            probe.ObserveUpdateEntry(registers);
        }
        // Without an observed entry the capture returns nothing and counts no read failure,
        // because no address was known to read from. The null pointer and the wrong category each
        // count one failure.
        const std::optional<NativeA32PlayerTimingSnapshot> capture = probe.Capture(bus);
        NativeA32WindowSummaryInputs inputs;
        inputs.playerTimingProbe = &probe;
        const json section = TavroA32Window::BuildSummaryPlayerTiming(inputs, capture);
        EXPECT_EQ(KeySet(section), (std::set<std::string>{"source", "update_entries_observed", "snapshots_captured",
                                                        "read_failures", "last_error", "state", "events_truncated",
                                                        "events"}))
            << c.name;
        EXPECT_EQ(section.at("source"), "code_bin_player_update_layout") << c.name;
        EXPECT_EQ(section.at("update_entries_observed"), c.entered ? 1 : 0) << c.name;
        EXPECT_EQ(section.at("snapshots_captured"), c.snapshots) << c.name;
        EXPECT_EQ(section.at("read_failures"), c.failures) << c.name;
        EXPECT_EQ(section.at("last_error"), c.error) << c.name;
        EXPECT_EQ(section.at("state").is_object(), c.state) << c.name;
        EXPECT_EQ(section.at("events"), json::array()) << c.name;
        EXPECT_EQ(section.at("events_truncated"), false) << c.name;
        if (!c.state) continue;
        const json& state = section.at("state");
        EXPECT_EQ(KeySet(state), kPlayerStateKeys);
        EXPECT_EQ(state.at("player_address"), kPlayer);
        EXPECT_EQ(state.at("play_state_address"), kPlayState);
        EXPECT_EQ(state.at("time_state_address"), kTimeState);
        EXPECT_EQ(state.at("time_state_update_rate"), -2);
        // The expected values are read from the bus at the same offsets and cast to the signed
        // type, since the filler may set the top bit. This holds the probe to both the offset and
        // the sign of the field.
        EXPECT_EQ(state.at("shape_yaw"), static_cast<std::int16_t>(bus.Peek16(kPlayer + 190)));
        EXPECT_EQ(state.at("invincibility_timer"), static_cast<std::int8_t>(bus.Peek8(kPlayer + 9352)));
        EXPECT_EQ(state.at("action_function"), bus.Peek32(kPlayer + 5896));
        EXPECT_EQ(state.at("world_position").size(), 3u);
        EXPECT_EQ(state.at("actor_speed"), static_cast<double>(capture->actor_speed));
    }
}

TEST(SummaryPlayerTiming, TheObserversEventsAreMovedIn) {
    TavroA32Window::NativeWidescreenProjectionState observer;
    // The events come from the projection observer and not from the timing probe. This test sets
    // neither probe nor capture, and the section must still list them in the order they were
    // appended.
    observer.playerEvents.Append(json{{"host_frame", 1}});
    observer.playerEvents.Append(json{{"host_frame", 2}});
    observer.playerEventsOverflow = true;
    NativeA32WindowSummaryInputs inputs;
    inputs.widescreenProjection = &observer;
    const json section = TavroA32Window::BuildSummaryPlayerTiming(inputs, std::nullopt);
    EXPECT_EQ(section.at("events"), (json::array({json{{"host_frame", 1}}, json{{"host_frame", 2}}})));
    EXPECT_EQ(section.at("events_truncated"), true);
    // The list is handed over, not copied, so a second section built from the same observer would
    // have no events. Anything else that needs them must read them before the summary is built.
    EXPECT_EQ(observer.playerEvents.Size(), 0u);
}

// FNV-1a 64 over 8-byte little-endian values, by python3.
std::uint64_t ReferenceFingerprint(const std::vector<std::uint64_t>& values) {
    // A separate implementation, so an error in the ledger's hashing is not repeated in the
    // expected value. Python integers do not overflow; the remainder by 2 to the 64th stands in
    // for the wraparound of an unsigned 64-bit product.
    std::vector<std::string> command = {TAVRO_PYTHON3, "-c",
                                        "import sys\nh=0xcbf29ce484222325\n"
                                        "for v in sys.argv[1:]:\n"
                                        "    for b in int(v).to_bytes(8,'little'):\n"
                                        "        h=((h^b)*0x100000001b3)%(1<<64)\n"
                                        "print(h)"};
    for (const std::uint64_t value : values) command.push_back(std::to_string(value));
    const vorn_test::ProgramRun run = vorn_test::RunProgram(command, {}, 60);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // A failed run has already been reported by the expectation above. Returning 0 avoids
    // std::stoull throwing on output that holds no number.
    return run.exitCode == 0 ? std::stoull(run.output) : 0;
}

// Animation resource and category are the same in each snapshot, so between two observations of
// one address just the action and state flags 2 can cause a transition.
NativeA32PlayerTimingSnapshot Player(std::uint32_t address, std::uint32_t action, std::uint32_t flags2 = 0) {
    NativeA32PlayerTimingSnapshot snapshot;
    snapshot.player_address = address;
    snapshot.action_function = action;
    snapshot.animation_resource = 0x500;
    snapshot.state_flags_2 = flags2;
    snapshot.category = 2;
    return snapshot;
}

// Takes the ledger by const reference, so building does not drain it and a test can summarise the
// same ledger after each step. The extended diagnostics option decides the enabled key.
json Ledger(const NativeTemporalEventLedger& ledger, bool extended) {
    TavroNativeGameLaunch launch;
    launch.extendedDiagnostics = extended;
    NativeA32WindowSummaryInputs inputs;
    inputs.options = &launch;
    inputs.temporalEventLedger = &ledger;
    return TavroA32Window::BuildSummaryTemporalEventLedger(inputs);
}

TEST(SummaryTemporalEventLedger, CountsFingerprintsAndEventsInRecordingOrder) {
    NativeTemporalEventLedger ledger(kNativeTemporalEventLedgerCapacity);
    // With the option off the section keeps its full set of keys, and both fingerprints stand at
    // the offset basis because nothing has been hashed.
    const json idle = Ledger(ledger, false);
    EXPECT_EQ(idle, (json{{"enabled", false}, {"source", "a32_player_semantic_transition_probe"},
                          {"player_observations", 0}, {"player_identity_changes", 0}, {"events_observed", 0},
                          {"events_recorded", 0}, {"events_dropped", 0}, {"baseline_fingerprint", kOffsetBasis},
                          {"event_fingerprint", kOffsetBasis}, {"events", json::array()}}));

    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 60));
    ledger.ObservePlayer(clock.Advance(), Player(kPlayer, 0x1000));  // a baseline only
    json section = Ledger(ledger, true);
    EXPECT_EQ(section.at("enabled"), true);
    EXPECT_EQ(section.at("player_observations"), 1);
    EXPECT_EQ(section.at("player_identity_changes"), 0);
    EXPECT_EQ(section.at("events"), json::array());

    // Another player record: an identity change and no event, though its action differs too.
    ledger.ObservePlayer(clock.Advance(), Player(kPlayer + 0x100, 0x2000));
    section = Ledger(ledger, true);
    EXPECT_EQ(section.at("player_identity_changes"), 1);
    EXPECT_EQ(section.at("events_observed"), 0);

    // Action and state flags 2 changed: two events in kind order.
    ledger.ObservePlayer(clock.Advance(), Player(kPlayer + 0x100, 0x3000, 0x80));
    // This was the clock's third advance. At two ticks for each logical frame in this mode, tick 3
    // lies at logical frame 1.5, whose whole part is the index 1.
    section = Ledger(ledger, true);
    const json& events = section.at("events");
    ASSERT_EQ(events.size(), 2u);
    // The previous value 0x2000 comes from the second snapshot. Although the identity change
    // produced no event, it became the new baseline that later snapshots are compared with.
    EXPECT_EQ(events[0], (json{{"sequence", 0}, {"simulation_tick", 3}, {"logical_frame", 1.5},
                               {"logical_frame_index", 1}, {"kind", "player_action_transition"},
                               {"subject_address", kPlayer + 0x100}, {"previous_value", 0x2000},
                               {"current_value", 0x3000}}));
    EXPECT_EQ(events[1].at("sequence"), 1);
    EXPECT_EQ(events[1].at("kind"), "player_state_flags_2_transition");
    EXPECT_EQ(events[1].at("previous_value"), 0);
    EXPECT_EQ(events[1].at("current_value"), 0x80);

    // Both fingerprints recomputed outside over the 8-byte values.
    EXPECT_EQ(section.at("baseline_fingerprint"),
              ReferenceFingerprint({kPlayer, 0x1000, 0x500, 0, 0, 0, kPlayer + 0x100, 0x2000, 0x500, 0, 0, 0}));
    // Each event adds five values: a number for its kind, the tick, the address, the previous and
    // the current value. The leading 0 and 4 are not the sequence numbers, which are 0 and 1. The
    // baseline fingerprint above runs over six values for each of the two players, one after the
    // other, so the order of observation matters.
    EXPECT_EQ(section.at("event_fingerprint"),
              ReferenceFingerprint({0, 3, kPlayer + 0x100, 0x2000, 0x3000, 4, 3, kPlayer + 0x100, 0, 0x80}));
}

TEST(SummaryTemporalEventLedger, TheTransitionAfterAFullListIsDroppedYetFingerprinted) {
    NativeTemporalEventLedger ledger(kNativeTemporalEventLedgerCapacity);
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 60));
    // 4097 observations: the first sets the baseline, and each of the other 4096 switches the
    // action between 0x10 and 0x20, which fills the list exactly. The last one has k equal to
    // 4096, an even number, and so leaves the action at 0x10.
    for (int k = 0; k <= 4096; ++k) ledger.ObservePlayer(clock.Advance(), Player(kPlayer, k % 2 == 0 ? 0x10 : 0x20));
    const json full = Ledger(ledger, true);
    // Shows that the list is full before the next step. If the capacity changed, the loop above
    // and the counts below would have to change with it.
    ASSERT_EQ(full.at("events_recorded"), 4096);
    // 0x30 differs from the last action, so this is transition number 4097 and the first without
    // room. It counts as observed and dropped, and the recorded count stays at 4096.
    ledger.ObservePlayer(clock.Advance(), Player(kPlayer, 0x30));
    const json section = Ledger(ledger, true);
    EXPECT_EQ(section.at("events_observed"), 4097);
    EXPECT_EQ(section.at("events_recorded"), 4096);
    EXPECT_EQ(section.at("events_dropped"), 1);
    // The fingerprint covers dropped events as well, so two runs that differ only after the list
    // is full can still be told apart.
    EXPECT_NE(section.at("event_fingerprint"), full.at("event_fingerprint"));
    const json& events = section.at("events");
    ASSERT_EQ(events.size(), 4096u);
    // An assertion inside the loop, so a shifted list stops at its first wrong entry instead of
    // reporting thousands.
    for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i].at("sequence"), i);
    // The newest event is the one left out: the list ends with 0x10 from the loop, not 0x30, and
    // none of the older entries made way for it.
    EXPECT_EQ(events.back().at("current_value"), 0x10);
}

}  // namespace
