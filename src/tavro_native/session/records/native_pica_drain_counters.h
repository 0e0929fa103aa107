#pragma once

// The session's PICA drain counters, one record for the whole run (never reset), read by the run
// summary. The first eight are the drain's own, in the order the summary reports them; the drain,
// the display-transfer and memory-fill handlers and the renderer's PPF callback all count here, and
// the main thread's present step counts the selected top-screen transfers after them.

#include <cstdint>

namespace TavroA32Window {

struct NativePicaDrainCounters {
    std::uint64_t drawsSubmitted = 0;             // "draws_submitted"
    std::uint64_t refreshesWithDraws = 0;         // "refreshes_with_native_draws"
    std::uint64_t displayTransfersSubmitted = 0;  // "display_transfers_submitted"
    std::uint64_t completionsRecorded = 0;        // "pica_completions_recorded": every interrupt delivered
    std::uint64_t p3dCompletions = 0;             // "p3d_completions_delivered": interrupt id 5
    std::uint64_t ppfCompletions = 0;             // "ppf_completions_delivered": interrupt id 4
    std::uint64_t drainPasses = 0;                // "pica_drain_passes": passes that found work
    std::uint64_t maxDrainPasses = 0;             // "maximum_pica_drain_passes_per_refresh"
    // Top-screen transfers newly selected by the present step (while the LCD is not forced black).
    std::uint64_t selectedTopTransfers = 0;
    // Guest draws left out while a native menu covers the top screen.
    std::uint64_t suppressedBackdropDraws = 0;
    std::uint64_t suppressedTargetInitDraws = 0;
};

}  // namespace TavroA32Window
