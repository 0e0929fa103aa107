#pragma once

// The run summary's "visual_interpolation" section: whether visual frames were interpolated, the
// transitions prepared between them and how their draws matched, the samples put on screen by
// each route, the time spent, the presentation scheduler and the recent transition records.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 32 keys. The session's transition records are taken out (its list is left empty) and written
// as 18-key objects, oldest first.
nlohmann::json BuildSummaryVisualInterpolation(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
