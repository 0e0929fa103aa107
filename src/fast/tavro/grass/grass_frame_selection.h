#pragma once

// The pieces of a frame's CPU root selection that do not depend on the pass: the placement record
// it reads, the emission of one cluster's roots into the 25 bins, the coarse midrange walk, the
// route choice, the batch assembly rules and the selection hash.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_draw_batch.h"
#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_midrange_draws.h"
#include "fast/tavro/grass/grass_selection_bins.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

struct InteractiveGrassSettings;

// One prepared placement as the selection reads it; the view is in placement space.
struct GrassSelectionPlacement {
    const GrassWorldPlacement* placement = nullptr;
    std::uint32_t rootOffset = 0;  // global id of its first anchor
    std::array<float, 16> positionToClip{};
    std::array<float, 3> cameraPosition{};
    GrassStatePushConstants prototype;  // `flags` are completed per batch
    std::uint32_t projectionFlag = 0;
};

using GrassMidrangeBins = std::array<std::vector<GrassMidrangeDraw>, kGrassSelectionBinCount>;

// What one selection job emits.
struct GrassWorkerOutput {
    GrassSelectionBins bins;
    std::uint64_t evaluated = 0;
    std::uint32_t emitted = 0;

    void Clear();
};

// The bin of a blade: 24 for a tuft, else by segments (held at 1..12) and type (held at 1..2).
std::uint32_t GrassSelectionBin(std::uint32_t segments, std::uint32_t type, bool tuft);

// The fixed inputs of emitting the roots of one placement.
struct GrassEmitContext {
    const GrassWorldPlacement* placement = nullptr;
    std::uint32_t rootOffset = 0;
    const GrassLodEvaluator* evaluator = nullptr;
    std::array<float, 3> camera{};
    float drawDistanceSquared = 0.0f;
    std::array<float, 16> positionToClip{};
    GrassFrustumRadiusScale radiusScale;
    float boundScale = 1.0f;
};

struct GrassEmitCounts {
    std::uint64_t evaluated = 0;
    std::uint32_t emitted = 0;
};

// The retained anchors of one work item, up to `limit` roots, appended as global ids.
GrassEmitCounts EmitGrassClusterWork(const GrassEmitContext& context, const GrassClusterWork& work,
                                     GrassSelectionBins& bins, std::uint32_t limit);

struct GrassDrawableClusterStats {
    std::uint32_t emitted = 0;
    std::uint64_t visitedNodes = 0;
    std::uint64_t clusters = 0;
};

// The coarse walk over the midrange clusters: near clusters root by root, far ones as the leading
// share of their roots with one draw range each, and only when the whole share fits the budget.
GrassDrawableClusterStats SelectGrassDrawableClusters(const GrassWorldPlacement& placement, std::uint32_t rootOffset,
                                                      const std::array<float, 16>& m,
                                                      const std::array<float, 3>& camera,
                                                      const GrassLodPolicy& policy, float farFraction,
                                                      float boundScale, bool frustumCulling, std::uint32_t budget,
                                                      GrassSelectionBins& bins, GrassMidrangeBins& ranges);

// Instances per draw of a midrange group of `count` roots: 1 below 2, the next power of two up to
// 8192, else 10000.
std::uint32_t GrassMidrangeGroupClass(std::uint32_t count);

// How the frame is selected.
struct GrassSelectionRoute {
    bool gpu = false;  // the GPU selects
    bool cpu = true;   // the CPU selection runs (alone, or beside the GPU to verify it)
};
GrassSelectionRoute ChooseGrassSelectionRoute(bool gpuSelectionEnabled, bool gpuVerify, bool compactorAvailable,
                                              bool selectorAvailable, std::size_t placements,
                                              bool midrangeInUse);

// The factor cluster spheres grow by for tall, curved, bending blades and the spread of far tufts.
float GrassSelectionBoundScale(const InteractiveGrassSettings& settings);

// FNV-1a 64 over the root ids and the batches' ranges, segments and types.
std::uint64_t GrassSelectionHash(std::span<const std::uint32_t> roots, std::span<const GrassDrawBatch> batches);
// "CORVANE_GRASS_SELECTION_HASH" beginning with '1'; read once.
bool ParseGrassSelectionHashSwitch(const char* value);
bool GrassSelectionHashEnabled();

}  // namespace Fast::Tavro
