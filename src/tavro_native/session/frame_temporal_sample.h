#pragma once

// The temporal sample handed to the renderer before each execution of a visual frame, and the
// composition of the top screen's frontend draws into a finished frame.

#include <cstdint>

#include "fast/records/pica_frame_composition_policy.h"
#include "fast/records/pica_frame_temporal_sample.h"

namespace TavroNativeGame {
struct TavroPicaVisualFrame;
}

namespace Fast::Tavro {

// A non-finite alpha counts as 1 and is clamped to [0, 1]. The duration of one presentation is the
// policy's presentation interval, else `frameSeconds` when positive and finite, else the guest's.
Renderer3ds::PicaFrameTemporalSample BuildNativeFrameTemporalSample(const Renderer3ds::PicaFrameCompositionPolicy& policy,
                                                                    Renderer3ds::PicaFrameTemporalSampleKind kind,
                                                                    std::uint64_t previousSequence,
                                                                    std::uint64_t currentSequence,
                                                                    std::uint64_t historyEpoch, float alpha,
                                                                    float frameSeconds);

}  // namespace Fast::Tavro

namespace TavroNativeGame {

// With the backdrop suppressed, pulls the frontend draws the title issues into the scanout source
// after the closing transfer into the frame, so that its scanout follows them. True when changed.
bool ComposeTopScreenFrontendFrame(TavroPicaVisualFrame& frame, bool suppressBackdrop);

}  // namespace TavroNativeGame
