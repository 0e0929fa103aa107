#pragma once

// The run summary's fifteen GPU-path root keys: the PICA drain's counters, what the submission
// queue still held at the end, the state the guest process was left in and the interface profile.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// True for the fifteen root keys this builder fills.
bool IsSummaryGpuPathKey(std::string_view key);
// The value of one of them: unsigned counts, the two constant signed zeros, the UI profile name.
nlohmann::json BuildSummaryGpuPathValue(const NativeA32WindowSummaryInputs& inputs, std::string_view key);

}  // namespace TavroA32Window
