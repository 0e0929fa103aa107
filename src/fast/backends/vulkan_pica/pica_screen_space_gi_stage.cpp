/*
 * Runs the global-illumination provider through the port when its inputs are ready, and clears the
 * output when they are not or when the run fails. Run compares the scene identity, source weights
 * and frame number with what it remembers to decide whether history restarts before Execute. The
 * provider's counters are read last, and a statistics line is added only when one of three has
 * changed. The fallback count is shared by the whole process; the remembered values belong to one
 * stage.
 */
#include "fast/backends/vulkan_pica/pica_screen_space_gi_stage.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/settings/global_illumination_sources.h"

namespace Fast::Renderer3ds {
namespace {

std::atomic<std::uint64_t> gFallbacks{0};

// Formats in two passes: the first measures, the second writes, with size() + 1 leaving room for
// the terminator. A negative size from a failed measurement gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

std::uint64_t PicaScreenSpaceGiStage::FallbackCount() { return gFallbacks.load(); }

PicaScreenSpaceGiStageResult PicaScreenSpaceGiStage::Run(PicaScreenSpaceGiStageInput input,
                                                         PicaScreenSpaceGiPort& port) {
    PicaScreenSpaceGiStageResult result;
    if (!input.inputsReady) {
        // The input is a by-value copy, so these edits reach ClearOutput below but not the
        // caller's frame.
        input.frame.camera = nullptr;
        input.frame.temporal = nullptr;
        input.frame.jitterUv = {};
    } else {
        // The first run counts as a new scene: nothing was seen before it. The temporal view spans one
        // frame, so a history older than the previous frame (the mode was off, or the pass was skipped or
        // failed in between) would be reprojected from the wrong place.
        const std::uint64_t frame = input.frame.frame;
        // After a run at frame 10, frames 10 and 11 continue the history; frame 12 restarts it.
        const bool continues = executed_ && (frame == lastExecutedFrame_ || frame == lastExecutedFrame_ + 1);
        if (lastIdentity_ != input.sceneIdentity ||
            Tavro::RestartsGlobalIlluminationHistory(lastSources_, input.sources) || !continues) {
            port.ResetHistory();
        }
        // Remembered even if Execute fails, while the frame number moves only on success: run at
        // 10, fail at 11, and frame 12 restarts.
        lastIdentity_ = input.sceneIdentity;
        lastSources_ = input.sources;
        result.executed = port.Execute(input.frame);
        if (result.executed) {
            executed_ = true;
            lastExecutedFrame_ = frame;
        }
    }

    if (result.executed) {
        result.outcome = Tavro::DisplayEffectExecutionOutcome::Executed;
    } else {
        // fetch_add returns the count before this fallback, so the printed number is one higher
        // and starts at 1.
        const std::uint64_t before = gFallbacks.fetch_add(1);
        if (PicaGiFallbackPrints(before)) {
            const std::string reason =
                input.inputsReady ? port.LastError() : std::string("motion vectors or temporal view unavailable");
            result.lines.push_back(Format("CORVANE_SCREEN_SPACE_GI fallback=%llu reason=\"%s\"\n",
                                          static_cast<unsigned long long>(before + 1), reason.c_str()));
        }
        // The output has to be either freshly written or cleared when Run returns, so a failed
        // clear throws instead of reporting a skip.
        if (!port.ClearOutput(input.frame)) {
            throw std::runtime_error("screen-space global illumination output could not be cleared: " +
                                     port.LastError());
        }
        result.outcome = Tavro::DisplayEffectExecutionOutcome::Skipped;
    }

    // Read after Execute or ClearOutput so that a reset or reconfiguration made by this run shows
    // up in its own line. A rise in executions or clears alone prints nothing.
    const Tavro::ScreenSpaceGiProviderStats stats = port.Stats();
    if (stats.configurationGeneration != printedGeneration_ || stats.reconfigurations != printedReconfigurations_ ||
        stats.historyResets != printedHistoryResets_) {
        printedGeneration_ = stats.configurationGeneration;
        printedReconfigurations_ = stats.reconfigurations;
        printedHistoryResets_ = stats.historyResets;
        printedStats_ = stats;
        result.lines.push_back(Format(
            "CORVANE_SCREEN_SPACE_GI frame=%llu surface=%ux%u factor=%u instances=%u buffer_bytes=%llu "
            "executions=%llu republications=%llu clears=%llu reconfigurations=%llu history_resets=%llu "
            "reset_frames=%llu last_reset=0x%x allocation_ms=%.1f\n",
            static_cast<unsigned long long>(input.frame.frame), input.frame.surfaceWidth, input.frame.surfaceHeight,
            Tavro::ScreenSpaceGiWorkFactor(input.workScale), stats.instanceCount,
            static_cast<unsigned long long>(stats.bufferBytes), static_cast<unsigned long long>(stats.executions),
            static_cast<unsigned long long>(stats.republications), static_cast<unsigned long long>(stats.clears),
            static_cast<unsigned long long>(stats.reconfigurations),
            static_cast<unsigned long long>(stats.historyResets), static_cast<unsigned long long>(stats.resetFrames),
            stats.lastReset, stats.allocationMs));
    }
    return result;
}

}  // namespace Fast::Renderer3ds
