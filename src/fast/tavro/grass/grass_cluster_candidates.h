#pragma once

// Candidate clusters of a placement for every frame inside an envelope around the camera and
// matrix of the frame that selected them, so later frames only refine the candidates.

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

struct GrassCandidateEnvelope {
    std::array<double, 12> rows{};       // m[0..11] at build time
    std::array<double, 4> cameraClip{};  // clip x, y, z, w of the build camera
    std::array<float, 3> origin{};
    float cameraTravel = 0.0f;
    float rowTolerance = 0.0f;
    std::array<float, 3> clipSlack{};  // clip x, y, w
};

// A candidate carries a copy of its cluster, so refining a list reads the list and the anchors
// only, not clusters scattered over the placement.
struct GrassClusterCandidate {
    std::uint32_t cluster = 0;
    std::uint32_t anchorEnd = 0;  // absolute index into the culling anchors
    GrassWorldCluster geometry;   // placement.clusters[cluster]; zero for a cluster it does not have
};

struct GrassClusterSelectionStats {
    std::uint32_t visitedNodes = 0;
    std::uint32_t selected = 0;
    std::uint64_t anchors = 0;
};

GrassClusterCandidate GrassCandidateOfCluster(const GrassWorldPlacement& placement, std::uint32_t cluster,
                                              std::uint32_t anchorEnd);

GrassCandidateEnvelope MakeGrassCandidateEnvelope(const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                                  float cameraTravel, float rowTolerance, float offsetMargin);
bool GrassCandidateEnvelopeContains(const GrassCandidateEnvelope& envelope, const std::array<float, 16>& m,
                                    const std::array<float, 3>& camera);

// Clears `out` and fills it, in traversal order, with the candidates of the subtree at `startNode`.
GrassClusterSelectionStats SelectGrassClusterCandidates(const GrassWorldPlacement& placement,
                                                        const GrassCandidateEnvelope& envelope,
                                                        const GrassLodPolicy& policy, float bladeRadiusScale,
                                                        bool frustumCulling, std::uint32_t startNode,
                                                        std::vector<GrassClusterCandidate>& out);
// Subtree roots for about `parts` parallel candidate jobs; returns the nodes classified.
std::uint32_t SplitGrassClusterCandidates(const GrassWorldPlacement& placement, const GrassCandidateEnvelope& envelope,
                                          const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t parts, std::vector<std::uint32_t>& roots);

// First anchor of [first, end) whose visibility exceeds `bound`: a short linear scan, then a binary
// search over the ascending rest.
std::uint32_t GrassRetainedAnchorEnd(const GrassWorldPlacement& placement, std::uint32_t first, std::uint32_t end,
                                     float bound);

}  // namespace Fast::Tavro
