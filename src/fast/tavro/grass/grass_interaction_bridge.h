#pragma once

// Carries grass-bending actors from the guest's frames to the renderer's host frames. The guest side
// publishes one actor list per guest frame (at most four stay queued); before each host frame the
// session selects the list of the frame's temporal sample, interpolating positions between the two
// guest frames the sample blends, and derives each actor's previous position and velocity from the
// previous selection.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fast/records/grass_interactor.h"
#include "fast/records/pica_frame_temporal_sample.h"

namespace Fast::Tavro {

class GrassInteractionBridge {
public:
    static constexpr std::size_t kQueuedFrames = 4;

    static GrassInteractionBridge& Instance();

    GrassInteractionBridge(const GrassInteractionBridge&) = delete;
    GrassInteractionBridge& operator=(const GrassInteractionBridge&) = delete;

    // Actors with a radius or height that is not a positive finite number, or a position that is not
    // finite, are dropped. An id below the newest queued one restarts the queue.
    void PublishFrame(std::uint64_t frameId, std::span<const GrassInteractor> interactors);
    void SelectSample(const Renderer3ds::PicaFrameTemporalSample& sample);
    std::vector<GrassInteractor> LatestActors() const;
    void Reset();

    void PublishJorv(const std::array<float, 3>& position, const std::array<float, 3>& velocity, float radius,
                     float height, std::uint64_t frame, std::uint64_t identity, std::uint64_t context);
    void PublishJorv(const std::array<float, 3>& position, float radius, float height, std::uint64_t frame);
    std::optional<GrassInteractor> LatestJorv() const;

private:
    GrassInteractionBridge();

    static Renderer3ds::PicaFrameTemporalSample InitialSample();

    mutable std::mutex mutex_;
    std::optional<GrassInteractor> latestPlayer_;
    std::deque<std::pair<std::uint64_t, std::vector<GrassInteractor>>> frames_;
    std::vector<GrassInteractor> latestActors_;
    Renderer3ds::PicaFrameTemporalSample lastSample_;
    std::uint64_t selectionCount_ = 0;
};

}  // namespace Fast::Tavro
