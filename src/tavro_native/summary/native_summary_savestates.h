#pragma once

// The run summary's "savestates" section: where the run's savestates live and the session's save
// and load statistics, copied as kept.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 43 keys. Absent paths are empty strings, absent frames null.
nlohmann::json BuildSummarySavestates(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
