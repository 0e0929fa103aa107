#pragma once

// The presentation side of a savestate. This build cannot decode the replay block of a savestate.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_continuity_tracker.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace TavroNativeGame {

struct TavroPicaVisualReplayState {
    TavroPicaPresentationSchedulerState scheduler;
    TavroPicaVisualContinuityTrackerState continuity;
    std::optional<TavroPicaVisualFrame> previous_frame;
    std::optional<TavroPicaVisualFrame> current_frame;
    bool transition_prepared = false;
    std::map<std::uint32_t, TavroPicaDisplayTransferSubmission> transfers_by_output_address;
    std::uint64_t last_presented_transfer_id = 0;
    std::uint64_t last_draw_submission_id = 0;
};

// False with "visual replay decoding is not available in this build"; the state is left as it is.
bool DecodeTavroPicaVisualReplayState(std::span<const std::uint8_t> bytes, TavroPicaVisualReplayState& replay,
                                      std::string* error);

}  // namespace TavroNativeGame
