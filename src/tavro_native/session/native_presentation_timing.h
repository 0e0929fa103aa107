#pragma once

// The presentation timing of a run, from the graphics settings' frame-rate setting and the run's
// frame-rate contract.

#include <cstdint>

#include "fast/records/pica_frame_composition_policy.h"
#include "fast/records/presentation_pacing_policy.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"

namespace TavroA32Window {

// Setting 0 original 30 FPS, 1 interpolated 2x, 2 interpolated 3x, 3 uncapped; any other value is
// taken as 0.
Fast::Tavro::PresentationPacingPolicy ResolvePresentationPacingPolicy(std::uint8_t frameRateSetting);

// The composition part at the contract's simulation rate; a contract that does not allow
// interpolation presents every guest frame once.
Fast::Renderer3ds::PicaFrameCompositionPolicy ResolveNativeFrameCompositionPolicy(
    const Fast::Tavro::PresentationPacingPolicy& pacing, const TavroNativeGame::NativeFrameRateContract& contract);

// Interpolated samples per guest frame for the visual sample cadence: 0 unless the composition
// interpolates.
std::uint8_t VisualCadenceSamples(const Fast::Renderer3ds::PicaFrameCompositionPolicy& composition);

struct NativePresentationTiming {
    Fast::Tavro::PresentationPacingPolicy pacing;
    Fast::Renderer3ds::PicaFrameCompositionPolicy composition;
    std::uint8_t cadenceSamples = 0;
    bool interpolation = false;
};

NativePresentationTiming ResolveNativePresentationTiming(std::uint8_t frameRateSetting,
                                                         const TavroNativeGame::NativeFrameRateContract& contract);

}  // namespace TavroA32Window
