#pragma once

// The run summary's "frame_rate" section: the frame-rate contract in force, the presentation
// scheduler's statistics, the gameplay clock, the visual interpolation and sample cadence state,
// the player temporal bridge and the frame-rate policy's reads and writes of the title's timing.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 52 keys, two of them objects ("visual_sample_cadence", "player_temporal_bridge").
nlohmann::json BuildSummaryFrameRate(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
