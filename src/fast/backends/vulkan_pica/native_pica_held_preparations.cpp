/*
 * Tracks unfinished shader programs and pipelines, each held at most once, and drops them as they
 * turn out to be made. Ready serves both as the poll and as the blocking wait, and reports whether
 * both lists have become empty.
 */
#include "fast/backends/vulkan_pica/native_pica_held_preparations.h"

#include <algorithm>
#include <atomic>

namespace Fast::Renderer3ds {

namespace {

bool Made(const NativePicaProgramPreparation& preparation) {
    return preparation.task == nullptr || preparation.finished.load(std::memory_order_acquire);
}

}  // namespace

void NativePicaHeldPreparations::Add(const std::shared_ptr<NativePicaProgramPreparation>& preparation) {
    if (preparation == nullptr || Made(*preparation)) return;
    if (std::find(programs_.begin(), programs_.end(), preparation) == programs_.end()) programs_.push_back(preparation);
}

void NativePicaHeldPreparations::AddPipeline(NriPicaPipelineId id) {
    if (std::find(pipelines_.begin(), pipelines_.end(), id) == pipelines_.end()) pipelines_.push_back(id);
}

bool NativePicaHeldPreparations::Ready(bool wait, Tavro::NriPicaPipelineBridge& bridge) {
    if (wait) {
        for (const auto& preparation : programs_) {
            // Runs before the erase below, so that programs completed here are forgotten in the
            // same call.
            if (!Made(*preparation) && preparation->queue != nullptr) preparation->queue->Complete(*preparation->task);
        }
    }
    std::erase_if(programs_, [](const auto& preparation) { return Made(*preparation); });
    // A failed pipeline is made no better by waiting: the draw that needs it reports it.
    std::erase_if(pipelines_, [&](NriPicaPipelineId id) {
        // Only the pending result keeps an id, so true from Ready does not promise that every
        // pipeline succeeded.
        return (wait ? bridge.CompleteOwnedPipeline(id) : bridge.PollOwnedPipeline(id)) != kNriPicaOwnedPipelinePending;
    });
    return programs_.empty() && pipelines_.empty();
}

}  // namespace Fast::Renderer3ds
