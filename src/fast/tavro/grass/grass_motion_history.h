#pragma once

// The previous-frame view of every drawn grass placement, for motion vectors: one record per
// placement and render target, kept while the placement is drawn in consecutive frames.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "fast/tavro/grass/grass_environment_record.h"

namespace Fast::Tavro {

struct GrassWorldPlacement;

struct GrassMotionHistoryRecord {
    std::uint64_t frame = 0;
    std::array<float, 16> positionToClip{};
    std::array<float, 2> jitter{};  // clip space
    std::array<float, 3> cameraPosition{};  // placement space
    float time = 0.0f;  // visual time
    std::uint32_t projectionFlag = 0;
};

using GrassMotionHistory = std::unordered_map<std::uint64_t, GrassMotionHistoryRecord>;

// FNV-1a 64 over the placement's leading identity key, the target key and the target sub-key.
std::uint64_t GrassMotionKey(const GrassWorldPlacement& placement, std::uint64_t targetKey, std::uint32_t targetSubKey);

// Gives each record of `environments` (parallel to `placements`) the previous frame's view of its
// placement when that was drawn in frame `frameIndex` - 1 with the same kind of projection, then
// records this frame and forgets older records. Without `trackMotion` the history is emptied and no
// record gets previous-frame data. Placements without a placement pointer are skipped.
void UpdateGrassMotionHistory(GrassMotionHistory& history, std::span<const GrassPreparedPlacement> placements,
                              std::span<GrassEnvironmentRecord> environments, std::uint64_t frameIndex,
                              std::uint64_t targetKey, std::uint32_t targetSubKey, float visualTime, bool trackMotion);

}  // namespace Fast::Tavro
