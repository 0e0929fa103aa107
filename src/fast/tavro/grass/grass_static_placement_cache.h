#pragma once

// The grass pass's front door to placement: each preparation's requests are measured, given their
// share of the blade budget and handed to the asynchronous builder. While a mesh is rebuilt only
// because its overlays or shadow flag changed, its previous placement stays on screen; otherwise
// the render thread waits for the build. Render thread only.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "fast/tavro/grass/grass_async_placement_builder.h"
#include "fast/tavro/grass/grass_placement_request.h"

namespace Fast::Tavro {

// The grass candidates the request's surface holds at full density: per triangle within the
// rule's slope limit, its area in square metres times the density, rounded up.
double MeasureGrassSurfaceCandidates(const GrassAsyncPlacementRequest& request);

class GrassStaticPlacementCache {
public:
    struct Demand {
        double candidates = 0.0;
        std::uint64_t lastFrame = 0;
    };
    struct Shown {
        std::uint64_t base = 0;  // the base key the placement was made for
        std::shared_ptr<const GrassWorldPlacement> placement;
        double buildMilliseconds = 0.0;
        std::uint64_t lastFrame = 0;
    };

    // The builder's entry limit, worker count and byte budget.
    GrassStaticPlacementCache(std::uint64_t maxEntries, std::uint64_t workerCount, std::uint64_t byteBudget)
        : builder(maxEntries, workerCount, byteBudget) {}

    // One result per request, in order. Requests reach the builder unfocused, with their share.
    std::vector<GrassAsyncPlacementResult> Resolve(std::span<const GrassAsyncPlacementRequest> requests);
    void Clear();

    const std::unordered_map<std::uint64_t, Demand>& Demands() const { return demands_; }
    const std::unordered_map<std::uint64_t, Shown>& ShownPlacements() const { return shown_; }

    std::uint32_t budget = 8388608;  // blades shared by all requests of one Resolve
    GrassAsyncPlacementBuilder builder;

private:
    std::unordered_map<std::uint64_t, Demand> demands_;  // by demand key
    std::unordered_map<std::uint64_t, Shown> shown_;     // by world identity
};

}  // namespace Fast::Tavro
