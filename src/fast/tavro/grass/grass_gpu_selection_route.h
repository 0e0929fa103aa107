#pragma once

// The CPU side of the GPU blade selection: the bins it fills (slots), the indirect draw batches
// that read its commands, and the check of its root list against the CPU selection of the same
// frame parity ("CORVANE_GRASS_GPU_SELECTION_VERIFY").

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_draw_batch.h"
#include "fast/tavro/grass/grass_frame_selection.h"
#include "fast/tavro/grass/grass_gpu_selector.h"
#include "fast/tavro/grass/grass_indexed_topology.h"
#include "fast/tavro/grass/grass_lod.h"

namespace Fast::Tavro {

// On unless the value begins with '0' ("CORVANE_GRASS_GPU_SELECTION"); read when asked (a pass reads
// it when it is made).
bool ParseGrassGpuSelectionSwitch(const char* value);
bool GrassGpuSelectionEnabled();
// On only when the value begins with '1' ("CORVANE_GRASS_GPU_SELECTION_VERIFY"); read when asked.
bool ParseGrassGpuSelectionVerifySwitch(const char* value);
bool GrassGpuSelectionVerifyEnabled();

// The bins of the far, middle and near segment counts (both types each), and the tuft bin when
// the policy has tufts; ascending, without repeats, with the topology's index range of each.
std::vector<GrassGpuSelectionSlot> BuildGrassGpuSelectionSlots(const GrassLodPolicy& policy,
                                                               const GrassIndexedTopology& topology);

// One selection source per placement, in order. The count pass writes one slot word per anchor,
// so each source must own its anchors: false with `error` when a cluster reaches past its
// placement's anchors, a range passes the `anchorCount` static anchors, or two ranges meet.
bool BuildGrassGpuSelectionSources(std::span<const GrassSelectionPlacement> placements, std::uint64_t anchorCount,
                                   std::vector<GrassGpuSelectionSource>& sources, std::string& error);

// Byte offset of the indirect command of placement p and slot k in the selector's command buffer.
constexpr std::uint64_t GrassIndirectCommandOffset(std::uint32_t placement, std::uint32_t slot) {
    return (4ull + 40ull * placement + 5ull * slot) * 4ull;
}

// One indirect batch per slot for placement `placement`, with the placement's push constants and
// `flags` = (projection flag, segments, type, placement).
void AppendGrassIndirectBatches(std::uint32_t placement, const GrassStatePushConstants& prototype,
                                std::uint32_t projectionFlag, std::span<const GrassGpuSelectionSlot> slots,
                                std::vector<GrassDrawBatch>& batches);

// The outcome of one verified frame.
struct GrassGpuVerification {
    bool compared = false;
    std::size_t differing = 0;
    std::size_t first = 0;
};

// Compares the GPU's root list of a parity with the CPU list stored for the same parity, then
// stores this frame's CPU list there. The lines go to `log` (standard error in the pass).
class GrassGpuSelectionVerifier {
public:
    GrassGpuVerification Verify(std::uint32_t parity, std::uint64_t frameIndex, const GrassGpuSelectionReadback& readBack,
                                std::span<const std::uint32_t> cpuRoots, std::string& log);
    void Reset();

    std::uint64_t Frames() const { return frames_; }
    std::uint64_t MismatchFrames() const { return mismatchFrames_; }
    std::uint64_t MismatchRoots() const { return mismatchRoots_; }

private:
    std::array<std::vector<std::uint32_t>, 2> stored_;
    std::array<bool, 2> storedValid_{};
    std::uint64_t frames_ = 0;
    std::uint64_t mismatchFrames_ = 0;
    std::uint64_t mismatchRoots_ = 0;
};

}  // namespace Fast::Tavro
