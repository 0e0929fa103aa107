#pragma once

// The presentation side of a savestate, stored as one compact binary payload.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The newest form of `replay`. A state the decoder would refuse is refused here: false, `bytes`
// empty and the broken rule in `error` (when not null). Never throws: running out of memory fails
// the same way, with the allocator's message.
bool EncodeTavroPicaVisualReplayState(const TavroPicaVisualReplayState& replay, std::vector<std::uint8_t>& bytes,
                                      std::string* error);

// Any version of the payload. On a malformed payload: false, "native PICA visual replay state is
// incompatible", and `replay` exactly as it was; only running out of memory throws.
bool DecodeTavroPicaVisualReplayState(std::span<const std::uint8_t> bytes, TavroPicaVisualReplayState& replay,
                                      std::string* error);

}  // namespace TavroNativeGame
