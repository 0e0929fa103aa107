/*
 * Turns the top-screen state group into JSON and back, with an encoder and a decoder for each
 * level: group, projection, position. The two sides agree only through key names and array order,
 * so a change to one needs the same change in the other. The projection is read strictly, while
 * the group around it falls back to defaults for absent keys. Decoders fill a local value and
 * return it last, so a throw hands the caller no half-read state.
 */
#include "tavro_native/savestate/savestate_topscreen_state.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/savestate_value_reading.h"

namespace TavroNativeGame {

namespace {

using Position = TopScreenPauseProjectionState::TrackedPosition;
using TopScreenState = NativeA32SavestateRuntimeState::TopScreenTemporalState;
using SavestateDetail::IntegerFits;
using SavestateDetail::Optional;

// A position has no keys, so the element order is the format: DecodePosition reads the same four
// slots by index.
nlohmann::json EncodePosition(const Position& position) {
    return nlohmann::json::array({position.address, position.guest_value, position.written, position.valid});
}

Position DecodePosition(const nlohmann::json& json) {
    // The exact length is settled first because the library does not check an index past the end
    // of a const array.
    if (!json.is_array() || json.size() != 4) throw std::runtime_error("invalid TopScreen position state");
    Position position;
    // Negative numbers, fractions and values too wide for the field are refused; even 4.0 fails,
    // since JSON holds it as a float.
    if (!IntegerFits(json[0], position.address) || !IntegerFits(json[1], position.guest_value) ||
        !IntegerFits(json[2], position.written) || !json[3].is_boolean()) {
        throw std::runtime_error("invalid TopScreen position state");
    }
    position.valid = json[3].get<bool>();
    // Only a valid position needs a nonzero address on a 4-byte boundary: 0x1002 leaves a
    // remainder of 2 and is refused. An entry marked not valid may hold address 0.
    if (position.valid && (position.address == 0 || position.address % 4 != 0)) {
        throw std::runtime_error("invalid TopScreen position address");
    }
    return position;
}

float DecodeOffset(const nlohmann::json& json, const char* key) {
    // Judged as a double: a value beyond the float range would turn infinite in the narrowing.
    const double value = json.at(key).get<double>();
    // NaN fails every comparison, so the range test alone would let it through; 1e39 is finite as
    // a double but above the float limit of about 3.4e38.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        throw std::runtime_error("invalid TopScreen projection offset");
    }
    return static_cast<float>(value);
}

}  // namespace

nlohmann::json EncodeProjection(const TopScreenPauseProjectionState& projection) {
    nlohmann::json icons = nlohmann::json::array();
    for (const Position& icon : projection.icons) icons.push_back(EncodePosition(icon));
    return {
        {"visible", projection.visible},
        {"offset_x", projection.offset_x},
        {"offset_y", projection.offset_y},
        {"quest_gate", projection.quest_gate},
        {"model_adjusted", projection.model_adjusted},
        {"map_x", EncodePosition(projection.map_x)},
        {"map_y", EncodePosition(projection.map_y)},
        {"icons", std::move(icons)},
    };
}

TopScreenPauseProjectionState DecodeProjection(const nlohmann::json& json) {
    TopScreenPauseProjectionState projection;
    projection.visible = json.at("visible").get<bool>();
    // Both offsets are read before either is judged, so a bad offset_y is not hidden by the order.
    const float offsetX = DecodeOffset(json, "offset_x");
    const float offsetY = DecodeOffset(json, "offset_y");
    projection.offset_x = offsetX;
    projection.offset_y = offsetY;
    projection.quest_gate = json.at("quest_gate").get<bool>();
    projection.model_adjusted = json.at("model_adjusted").get<bool>();
    projection.map_x = DecodePosition(json.at("map_x"));
    projection.map_y = DecodePosition(json.at("map_y"));
    const nlohmann::json& icons = json.at("icons");
    // Entries carry no index, so slot i here is slot i of the save. A list of another length is
    // refused, as the loop below indexes it without a check of its own.
    if (!icons.is_array() || icons.size() != TopScreenPauseProjectionState::kIconCount) {
        throw std::runtime_error("invalid TopScreen indicator state");
    }
    for (std::size_t i = 0; i < projection.icons.size(); ++i) projection.icons[i] = DecodePosition(icons[i]);
    return projection;
}

// has_projection gets no key: a null projection stands for false, and DecodeTopScreenTemporalState
// derives the flag from that.
nlohmann::json EncodeTopScreenTemporalState(const TopScreenState& state) {
    return {
        {"available", state.available},
        {"profile_active", state.profile_active},
        {"pause_page_redraw_active", state.pause_page_redraw_active},
        {"pause_page_redraw_delay_calls", state.pause_page_redraw_delay_calls},
        {"pause_draw_native_transition_latched", state.pause_draw_native_transition_latched},
        {"pause_draw_suppression_delay_armed", state.pause_draw_suppression_delay_armed},
        {"pause_draw_suppression_delay_commands", state.pause_draw_suppression_delay_commands},
        {"pause_route_previous_runtime_mode", state.pause_route_previous_runtime_mode},
        {"pause_route_transition_phase", state.pause_route_transition_phase},
        {"pause_route_remaining_calls", state.pause_route_remaining_calls},
        {"aot_pause_route_previous_runtime_mode", state.aot_pause_route_previous_runtime_mode},
        {"aot_pause_route_transition_phase", state.aot_pause_route_transition_phase},
        {"aot_pause_route_remaining_calls", state.aot_pause_route_remaining_calls},
        {"touch_coordinate_runtime_scene_latch", state.touch_coordinate_runtime_scene_latch},
        {"projection", state.has_projection ? EncodeProjection(state.projection) : nlohmann::json(nullptr)},
    };
}

TopScreenState DecodeTopScreenTemporalState(const nlohmann::json& json) {
    TopScreenState state;
    // find gives end() for a value that is not an object, and Optional falls back too, so such a
    // value decodes to defaults instead of throwing.
    const auto projection = json.find("projection");
    if (projection != json.end() && !projection->is_null()) {
        state.projection = DecodeProjection(*projection);
        state.has_projection = true;
    }
    // The fallback covers absent keys only: a key present with null or the wrong kind throws,
    // unlike a null projection.
    state.available = Optional<bool>(json, "available", false);
    state.profile_active = Optional<bool>(json, "profile_active", false);
    state.pause_page_redraw_active = Optional<bool>(json, "pause_page_redraw_active", false);
    // The template argument sets the accepted range: 65535 passes, 65536 throws instead of
    // wrapping to 0.
    state.pause_page_redraw_delay_calls = Optional<std::uint16_t>(json, "pause_page_redraw_delay_calls", 0);
    state.pause_draw_native_transition_latched =
        Optional<bool>(json, "pause_draw_native_transition_latched", false);
    state.pause_draw_suppression_delay_armed = Optional<bool>(json, "pause_draw_suppression_delay_armed", false);
    state.pause_draw_suppression_delay_commands =
        Optional<std::uint16_t>(json, "pause_draw_suppression_delay_commands", 0);
    state.pause_route_previous_runtime_mode = Optional<std::uint32_t>(json, "pause_route_previous_runtime_mode", 0);
    state.pause_route_transition_phase = Optional<std::uint8_t>(json, "pause_route_transition_phase", 0);
    state.pause_route_remaining_calls = Optional<std::uint16_t>(json, "pause_route_remaining_calls", 0);
    // These three values have keys of their own and take nothing from the similar three above.
    state.aot_pause_route_previous_runtime_mode =
        Optional<std::uint32_t>(json, "aot_pause_route_previous_runtime_mode", 0);
    state.aot_pause_route_transition_phase = Optional<std::uint8_t>(json, "aot_pause_route_transition_phase", 0);
    state.aot_pause_route_remaining_calls = Optional<std::uint16_t>(json, "aot_pause_route_remaining_calls", 0);
    state.touch_coordinate_runtime_scene_latch =
        Optional<bool>(json, "touch_coordinate_runtime_scene_latch", false);
    return state;
}

}  // namespace TavroNativeGame
