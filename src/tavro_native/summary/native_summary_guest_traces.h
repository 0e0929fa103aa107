#pragma once

// The run summary's guest routine traces and the renderer queue's recorded entries, taken out of the
// block-entry observer's state: its event arrays are moved into the document, leaving them empty.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeWidescreenProjectionState;

// "tulvo_trace", "ui_lifecycle_trace" and "game_state_trace" (objects) and "renderer_queue_events"
// (array) and "renderer_queue_call_counts" (object), under those keys of one object.
nlohmann::json TakeSummaryGuestTraces(NativeWidescreenProjectionState* observer);

}  // namespace TavroA32Window
