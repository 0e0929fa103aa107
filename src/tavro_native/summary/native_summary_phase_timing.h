#pragma once

// The run summary's "phase_timing" section: the session's fifteen accumulated phase timers and the
// slowest measured frames with their phase times.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 17 keys: the fifteen timers in seconds, the slow frames slowest first and their note.
nlohmann::json BuildSummaryPhaseTiming(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
