#pragma once

// What the writer takes before it builds the root: the final captures of the scene-view and
// player-timing probes, the refresh pacer's statistics, the graphics settings snapshot and the
// benchmark window's length. The sections built later read these, not the live parts.

#include <optional>

#include "fast/tavro/settings/graphics_settings.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/native_refresh_pacer.h"

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

struct SummaryPreparation {
    std::optional<TavroNativeGame::NativeA32SceneViewSnapshot> sceneView;
    std::optional<TavroNativeGame::NativeA32PlayerTimingSnapshot> playerTiming;
    TavroNativeGame::NativeRealtimePacerStats pacerStats;
    Fast::Tavro::GraphicsSettings graphicsSettings;
    // Seconds from the window's start to its last measured frame; 0 before a frame was measured.
    double benchmarkWindowSeconds = 0.0;
};

// Captures the scene view, then the player timing, against the guest memory (each capture counts
// in its probe), then takes the settings snapshot, the pacer statistics and the window length.
SummaryPreparation PrepareSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
