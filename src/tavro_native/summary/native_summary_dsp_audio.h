#pragma once

// The run summary's "dsp_audio": how much guest audio the run mixed and its aggregate content, the
// PCM dump, the host audio player's set-up and (under "output_queue") how its queue behaved.

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// Reads the session's audio counters, continuity diagnostics, dump buffer and player; the one change
// it makes is to move the output collector's two event lists into the document.
nlohmann::json BuildSummaryDspAudio(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
