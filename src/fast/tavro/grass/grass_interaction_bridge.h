#pragma once

// Carries grass-bending actors from the guest's frames to the renderer's host frames. Interaction is
// not built in this version: published frames are dropped, a selection chooses nothing and the
// latest actor list stays empty, so no grass bends around movers.

#include <cstdint>
#include <span>
#include <vector>

#include "fast/records/grass_interactor.h"
#include "fast/records/pica_frame_temporal_sample.h"

namespace Fast::Tavro {

class GrassInteractionBridge {
public:
    static GrassInteractionBridge& Instance();

    GrassInteractionBridge(const GrassInteractionBridge&) = delete;
    GrassInteractionBridge& operator=(const GrassInteractionBridge&) = delete;

    void PublishFrame(std::uint64_t /*frameId*/, std::span<const GrassInteractor> /*interactors*/) {}
    void SelectSample(const Renderer3ds::PicaFrameTemporalSample& /*sample*/) {}
    std::vector<GrassInteractor> LatestActors() const { return {}; }
    void Reset() {}

private:
    GrassInteractionBridge() = default;
};

}  // namespace Fast::Tavro
