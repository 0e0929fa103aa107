#pragma once

// The runtime record's top-screen group ("topscreen_temporal_state") and its pause projection, as
// savestate document members.

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/savestate/savestate_records.h"
#include "tavro_native/ui/topscreen_pause_projection_state.h"

namespace TavroNativeGame {

// Every member of the projection: flags, offsets, the two map positions and the 256 indicator
// positions, each position as [address, guest value, written value, valid].
nlohmann::json EncodeProjection(const TopScreenPauseProjectionState& projection);
// Throws std::runtime_error: "invalid TopScreen projection offset", "invalid TopScreen indicator
// state", "invalid TopScreen position state" or "invalid TopScreen position address"; the JSON
// library's own errors for a missing member or a value of the wrong kind.
TopScreenPauseProjectionState DecodeProjection(const nlohmann::json& json);

// All fourteen keys and "projection" (null without one).
nlohmann::json EncodeTopScreenTemporalState(const NativeA32SavestateRuntimeState::TopScreenTemporalState& state);
// Missing keys read as false or 0; a null or missing "projection" leaves has_projection false.
// Throws as DecodeProjection does.
NativeA32SavestateRuntimeState::TopScreenTemporalState DecodeTopScreenTemporalState(const nlohmann::json& json);

}  // namespace TavroNativeGame
