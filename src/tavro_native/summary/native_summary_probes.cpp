/*
 * Writes the two probe sections by joining a probe's live counters with a capture that the caller
 * took earlier. The captures are passed in, so no guest memory is read here. A missing probe gives
 * default counters and an empty error text, and a missing capture gives a null "state", so a
 * reader finds the same top-level keys either way. The player section also drains the observer's
 * event log, which makes it a one-time read.
 */
#include "tavro_native/summary/native_summary_probes.h"

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// Widening a float to double is exact, so the document shows the stored value and not a rounded
// decimal: 0.1f comes out as about 0.10000000149. Element order is kept, and a NaN or infinity
// would be printed as null when the library dumps the document.
template <std::size_t N>
Json Floats(const std::array<float, N>& values) {
    Json array = Json::array();
    for (const float value : values) array.push_back(static_cast<double>(value));
    return array;
}

// Flattens one snapshot into an object. Floats are widened to double, and the conversions to a
// 64-bit signed integer select JSON's signed number kind. The update rate is first narrowed to 16
// signed bits, so a raw 0xFFFD is written as -3 and not as 65533.
Json PlayerState(const TavroNativeGame::NativeA32PlayerTimingSnapshot& s) {
    Json state = Json::object();
    state["player_address"] = s.player_address;
    state["play_state_address"] = s.play_state_address;
    state["time_state_address"] = s.time_state_address;
    state["world_position"] = Floats(s.world_position);
    state["velocity"] = Floats(s.velocity);
    state["actor_speed"] = static_cast<double>(s.actor_speed);
    state["player_speed"] = static_cast<double>(s.player_speed);
    state["floor_height"] = static_cast<double>(s.floor_height);
    state["underwater_timer"] = s.underwater_timer;
    state["melee_weapon_action_timer"] = static_cast<std::int64_t>(s.melee_weapon_action_timer);
    state["melee_weapon_combo_state"] = s.melee_weapon_combo_state;
    state["item_action_state_or_burn_timer"] = static_cast<std::int64_t>(s.item_action_state_or_burn_timer);
    state["ledge_climb_type"] = s.ledge_climb_type;
    state["ledge_climb_delay_timer"] = s.ledge_climb_delay_timer;
    state["textbox_button_cooldown_timer"] = s.textbox_button_cooldown_timer;
    state["damage_flicker_animation_counter"] = s.damage_flicker_animation_counter;
    state["damage_run_timer"] = s.damage_run_timer;
    state["item_action_cooldown_timer"] = s.item_action_cooldown_timer;
    state["collision_sfx_cooldown_timer"] = s.collision_sfx_cooldown_timer;
    state["invincibility_timer"] = static_cast<std::int64_t>(s.invincibility_timer);
    state["floor_type_timer"] = s.floor_type_timer;
    state["previous_floor_type"] = s.previous_floor_type;
    state["respawn_damage_state"] = static_cast<std::int64_t>(s.respawn_damage_state);
    state["random_turn_state"] = static_cast<std::int64_t>(s.random_turn_state);
    state["random_turn_timer"] = static_cast<std::int64_t>(s.random_turn_timer);
    state["attention_persistence_counter"] = s.attention_persistence_counter;
    state["fairy_revive_grace_timer"] = s.fairy_revive_grace_timer;
    state["shape_yaw"] = static_cast<std::int64_t>(s.shape_yaw);
    state["background_check_flags"] = s.background_check_flags;
    state["action_function"] = s.action_function;
    state["state_flags_1"] = s.state_flags_1;
    state["state_flags_2"] = s.state_flags_2;
    state["animation_resource"] = s.animation_resource;
    state["animation_frame"] = static_cast<double>(s.animation_frame);
    state["animation_play_speed"] = static_cast<double>(s.animation_play_speed);
    state["animation_start_frame"] = static_cast<double>(s.animation_start_frame);
    state["animation_end_frame"] = static_cast<double>(s.animation_end_frame);
    state["animation_mode"] = s.animation_mode;
    // The timing state holds the update rate as a signed 16-bit value.
    state["time_state_update_rate"] = static_cast<std::int64_t>(static_cast<std::int16_t>(s.time_state_update_rate));
    return state;
}

}  // namespace

// The counters are read from the probe now, while the state comes from the given capture. When the
// preparation step has run first, its final capture is therefore already counted in these
// statistics.
Json BuildSummaryPlayerTiming(const NativeA32WindowSummaryInputs& inputs,
                              const std::optional<TavroNativeGame::NativeA32PlayerTimingSnapshot>& capture) {
    const TavroNativeGame::NativeA32PlayerTimingProbe* probe = inputs.playerTimingProbe;
    const TavroNativeGame::NativeA32PlayerTimingProbeStats stats =
        probe != nullptr ? probe->Stats() : TavroNativeGame::NativeA32PlayerTimingProbeStats{};
    // Not const, although the inputs are: taking the events below changes the observer that the
    // inputs point to.
    NativeWidescreenProjectionState* observer = inputs.widescreenProjection;
    Json section = Json::object();
    section["source"] = "code_bin_player_update_layout";
    section["update_entries_observed"] = stats.update_entries_observed;
    section["snapshots_captured"] = stats.snapshots_captured;
    section["read_failures"] = stats.read_failures;
    section["last_error"] = probe != nullptr ? probe->LastError() : std::string();
    // Both arms must have the same type, so the null is wrapped in a Json value. The key is
    // written even without a capture.
    section["state"] = capture.has_value() ? PlayerState(*capture) : Json(nullptr);
    // Without an observer this is false and the event array is empty, which reads the same as an
    // observer that recorded nothing.
    section["events_truncated"] = observer != nullptr && observer->playerEventsOverflow;
    // Taking the array avoids copying the log but empties it, so a second call on the same inputs
    // would report no events. Anything else that needs the events must read them before this call.
    section["events"] = observer != nullptr ? observer->playerEvents.TakeJson() : Json::array();
    return section;
}

// Follows the same pattern as the player section but changes nothing in its inputs, so it can be
// called again.
Json BuildSummarySceneView(const NativeA32WindowSummaryInputs& inputs,
                           const std::optional<TavroNativeGame::NativeA32SceneViewSnapshot>& capture) {
    const TavroNativeGame::NativeA32SceneViewProbe* probe = inputs.sceneViewProbe;
    const TavroNativeGame::NativeA32SceneViewProbeStats stats =
        probe != nullptr ? probe->Stats() : TavroNativeGame::NativeA32SceneViewProbeStats{};
    Json section = Json::object();
    section["source"] = "code_bin_mtx4x4_frustum_and_playstate_view";
    section["perspective_observations"] = stats.perspective_observations;
    section["invalid_perspective_observations"] = stats.invalid_perspective_observations;
    section["snapshots_captured"] = stats.snapshots_captured;
    section["read_failures"] = stats.read_failures;
    // This count has its own pointer in the inputs and does not come from the probe, so it can be
    // present without a probe, and a null pointer gives 0.
    section["published"] = inputs.sceneViewsPublished != nullptr ? *inputs.sceneViewsPublished : std::uint64_t{0};
    section["last_error"] = probe != nullptr ? probe->LastError() : std::string();
    if (capture.has_value()) {
        // The library turns a braced list into an object only when each element is a pair that
        // starts with a string. An entry of another shape would turn the whole state into an
        // array.
        section["state"] = {{"serial", capture->serial},
                            {"play_state_address", capture->play_state_address},
                            {"guest_function", capture->guest_function},
                            {"guest_return_address", capture->guest_return_address},
                            {"frustum", Floats(capture->frustum)},
                            {"eye", Floats(capture->eye)},
                            {"at", Floats(capture->at)},
                            {"camera_available", capture->camera_available}};
    } else {
        section["state"] = nullptr;
    }
    return section;
}

}  // namespace TavroA32Window
