#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/display_effect_execution_ledger.h"
#include "fast/tavro/gi/screen_space_gi_frame.h"
#include "fast/tavro/gi/screen_space_gi_provider.h"

// The screen-space global-illumination stage of the display graph: whether the provider runs or its
// output is cleared, when its history restarts, and its rate-limited diagnostic lines.
namespace Fast::Renderer3ds {

// How the stage reaches the provider. The backend forwards to its `ScreenSpaceGiProvider` with the
// frame's command buffer, settings, output binding and barrier plan; tests script it.
class PicaScreenSpaceGiPort {
public:
    virtual ~PicaScreenSpaceGiPort() = default;
    virtual bool Prepare() = 0;
    virtual bool KernelsReady() const = 0;
    virtual bool Execute(const Tavro::ScreenSpaceGiFrame& frame) = 0;
    virtual bool ClearOutput(const Tavro::ScreenSpaceGiFrame& frame) = 0;
    virtual void ResetHistory() = 0;
    virtual std::string LastError() const = 0;
    virtual Tavro::ScreenSpaceGiProviderStats Stats() const = 0;
};

struct PicaScreenSpaceGiStageInput {
    bool inputsReady = false;  // temporal view valid, motion vectors bound and camera valid
    std::uint64_t sceneIdentity = 0;  // the scene identity last published with the title scene view
    std::array<float, 4> sources{};   // the resolved source weights
    Tavro::GlobalIlluminationResolution workScale = Tavro::GlobalIlluminationResolution::Quarter;
    // The frame; without ready inputs its camera, temporal view and jitter are dropped.
    Tavro::ScreenSpaceGiFrame frame;
};

struct PicaScreenSpaceGiStageResult {
    bool executed = false;
    Tavro::DisplayEffectExecutionOutcome outcome = Tavro::DisplayEffectExecutionOutcome::Skipped;
    std::vector<std::string> lines;  // for standard error, each ending in a newline
};

class PicaScreenSpaceGiStage {
public:
    // Throws "screen-space global illumination output could not be cleared: " + the provider's text
    // when a fallback clear fails.
    PicaScreenSpaceGiStageResult Run(PicaScreenSpaceGiStageInput input, PicaScreenSpaceGiPort& port);

    // Fallbacks of every stage of the process.
    static std::uint64_t FallbackCount();

private:
    std::uint64_t lastIdentity_ = 0;
    std::array<float, 4> lastSources_{};
    bool executed_ = false;
    std::uint64_t lastExecutedFrame_ = 0;  // the frame the provider's history was last carried to
    std::uint64_t printedGeneration_ = 0;
    std::uint64_t printedReconfigurations_ = 0;
    std::uint64_t printedHistoryResets_ = 0;
    Tavro::ScreenSpaceGiProviderStats printedStats_;
};

}  // namespace Fast::Renderer3ds
