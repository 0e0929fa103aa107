/*
 * Answers one root key of the run summary at a time, from the PICA drain counters, the submission
 * queue's pending lists, the last run result and the launch options. A key table decides which
 * names belong here, and a chain of comparisons then picks the value, so the membership test
 * should come before the value lookup. Nothing is cached between calls: the sources are read again
 * for each key. A source pointer that is null falls back to a default, so a run that stopped early
 * still gets a value for each key in the table.
 */
#include "tavro_native/summary/native_summary_gpu_path.h"

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/session/records/native_pica_drain_counters.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/ui/tavro_ui_profile.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// These names and the comparisons in BuildSummaryGpuPathValue must stay in step: a name listed
// here without a branch there passes the membership test and then yields null. The size is written
// out, so a sixteenth name fails to compile until the 15 is raised, while a shorter list compiles
// and is padded with empty views.
constexpr std::array<std::string_view, 15> kGpuPathKeys = {
    "draws_submitted", "refreshes_with_native_draws", "display_transfers_submitted", "gpu_completions_queued",
    "pica_completions_recorded", "p3d_completions_delivered", "ppf_completions_delivered", "pending_gpu_completions",
    "pica_drain_passes", "maximum_pica_drain_passes_per_refresh", "pending_draws", "pending_completion_markers",
    "pending_display_transfers", "process_run_kind", "ui_profile",
};

}  // namespace

bool IsSummaryGpuPathKey(std::string_view key) {
    for (std::string_view k : kGpuPathKeys) {
        if (k == key) return true;
    }
    return false;
}

Json BuildSummaryGpuPathValue(const NativeA32WindowSummaryInputs& inputs, std::string_view key) {
    // The counters are copied, with a value-initialized set standing in for a null pointer, so the
    // branches below need no null test of their own.
    const NativePicaDrainCounters drain = inputs.picaDrainCounters != nullptr ? *inputs.picaDrainCounters : NativePicaDrainCounters{};
    // May be null. The lambda below receives a pointer to one of the queue's list accessors and
    // calls it only when the queue exists; otherwise the count is 0.
    const TavroNativeGame::TavroNativePicaSubmissionQueue* queue = inputs.submissionQueue;
    // The worker has been joined, so the pending lists are read without the queue's lock.
    const auto pending = [&](auto list) { return queue != nullptr ? std::uint64_t{(queue->*list)().size()} : std::uint64_t{0}; };
    if (key == "draws_submitted") return drain.drawsSubmitted;
    if (key == "refreshes_with_native_draws") return drain.refreshesWithDraws;
    if (key == "display_transfers_submitted") return drain.displayTransfersSubmitted;
    if (key == "pica_completions_recorded") return drain.completionsRecorded;
    if (key == "p3d_completions_delivered") return drain.p3dCompletions;
    if (key == "ppf_completions_delivered") return drain.ppfCompletions;
    if (key == "pica_drain_passes") return drain.drainPasses;
    if (key == "maximum_pica_drain_passes_per_refresh") return drain.maxDrainPasses;
    // Nothing in this system queues GPU completions apart from the submission queue's markers.
    if (key == "gpu_completions_queued" || key == "pending_gpu_completions") return std::int64_t{0};
    if (key == "pending_draws") return pending(&TavroNativeGame::TavroNativePicaSubmissionQueue::PendingDraws);
    if (key == "pending_completion_markers") {
        return pending(&TavroNativeGame::TavroNativePicaSubmissionQueue::PendingCompletions);
    }
    if (key == "pending_display_transfers") {
        return pending(&TavroNativeGame::TavroNativePicaSubmissionQueue::PendingDisplayTransfers);
    }
    // A run without a last result reports 0, which can't be told apart from a result whose status
    // is itself 0.
    if (key == "process_run_kind") {
        return inputs.lastRunResult != nullptr ? std::uint64_t{inputs.lastRunResult->status} : std::uint64_t{0};
    }
    if (key == "ui_profile") {
        return TavroNativeGame::TavroUiProfileName(inputs.options != nullptr ? inputs.options->uiProfile
                                                                              : TavroNativeGame::TavroUiProfile::Tavro);
    }
    // Reached only by a key that has no branch above, so null marks a name this builder does not
    // know.
    return nullptr;
}

}  // namespace TavroA32Window
