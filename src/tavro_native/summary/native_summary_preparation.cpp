/*
 * Takes the final probe captures, the settings snapshot, the pacer statistics and the benchmark
 * length in one pass. A source that is null leaves its member at the default, so an empty optional
 * means that no capture was made or that the capture itself gave none.
 */
#include "tavro_native/summary/native_summary_preparation.h"

#include <chrono>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/session/records/host_frame_timing.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

SummaryPreparation PrepareSummary(const NativeA32WindowSummaryInputs& inputs) {
    SummaryPreparation preparation;
    // The scene view first, then the player timing: each capture reads guest memory as it is now.
    if (inputs.process != nullptr) {
        if (inputs.sceneViewProbe != nullptr) {
            preparation.sceneView = inputs.sceneViewProbe->Capture(inputs.process->Memory());
        }
        if (inputs.playerTimingProbe != nullptr) {
            preparation.playerTiming = inputs.playerTimingProbe->Capture(inputs.process->Memory());
        }
    }
    preparation.graphicsSettings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
    // The input is a pointer to an optional, so both levels are tested before the pacer is
    // reached.
    if (inputs.refreshPacer != nullptr && inputs.refreshPacer->has_value()) {
        preparation.pacerStats = (*inputs.refreshPacer)->Stats();
    }
    if (inputs.benchmarkTimers != nullptr && inputs.benchmarkTimers->frames != 0) {
        // The two time points are read only once a frame was counted; 2,500,000,000 ns becomes 2.5
        // seconds.
        const auto length = std::chrono::duration_cast<std::chrono::nanoseconds>(
            inputs.benchmarkTimers->lastFrameTime - inputs.benchmarkTimers->startTime);
        preparation.benchmarkWindowSeconds = static_cast<double>(length.count()) / 1e9;
    }
    return preparation;
}

}  // namespace TavroA32Window
