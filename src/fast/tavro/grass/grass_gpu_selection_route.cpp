/*
 * Prepares GPU selection of grass anchors and checks its picks against the CPU's. Placements
 * become sources with disjoint anchor ranges, while the level-of-detail policy and index topology
 * become a sorted slot list. That list then yields one indirect batch per slot, tied to its
 * command by placement and slot position. The verifier remembers the CPU's roots per parity and
 * compares them with a later readback of the same parity.
 */
#include "fast/tavro/grass/grass_gpu_selection_route.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace Fast::Tavro {

// On unless the value starts with '0', so an unset variable leaves selection on.
bool ParseGrassGpuSelectionSwitch(const char* value) { return value == nullptr || value[0] != '0'; }

bool GrassGpuSelectionEnabled() { return ParseGrassGpuSelectionSwitch(std::getenv("CORVANE_GRASS_GPU_SELECTION")); }

// Off unless the value starts with '1'; a word such as "true" leaves it off.
bool ParseGrassGpuSelectionVerifySwitch(const char* value) { return value != nullptr && value[0] == '1'; }

bool GrassGpuSelectionVerifyEnabled() {
    return ParseGrassGpuSelectionVerifySwitch(std::getenv("CORVANE_GRASS_GPU_SELECTION_VERIFY"));
}

// On failure `sources` is empty and `error` says why. On success the sources borrow the
// placements' cluster arrays, which must neither move nor be freed while the sources are in use.
bool BuildGrassGpuSelectionSources(std::span<const GrassSelectionPlacement> placements, std::uint64_t anchorCount,
                                   std::vector<GrassGpuSelectionSource>& sources, std::string& error) {
    sources.clear();
    error.clear();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(placements.size());
    for (std::size_t p = 0; p < placements.size(); ++p) {
        const GrassSelectionPlacement& sp = placements[p];
        const GrassWorldPlacement& placement = *sp.placement;
        const std::uint64_t own = placement.anchors.size();
        for (const GrassWorldCluster& c : placement.clusters) {
            // The sum is taken in 64 bits. With 100 own anchors, a cluster from 90 with 10 anchors
            // ends at 100 and passes; with 11 it is refused.
            if (std::uint64_t{c.firstAnchor} + c.anchorCount > own) {
                error = "grass selection source " + std::to_string(p) + " has a cluster past its " +
                        std::to_string(own) + " anchors";
                sources.clear();
                return false;
            }
        }
        const std::uint64_t begin = sp.rootOffset, end = begin + own;
        if (end > anchorCount) {
            error = "grass selection source " + std::to_string(p) + " passes the " + std::to_string(anchorCount) +
                    " static anchors";
            sources.clear();
            return false;
        }
        // An empty placement still becomes a source, so source indices match placement indices,
        // but it adds no range: an empty one at 5 inside 0 to 10 would look like an overlap below.
        if (own != 0) ranges.emplace_back(begin, end);
        GrassGpuSelectionSource source;
        source.clusters = reinterpret_cast<const std::uint32_t*>(placement.clusters.data());
        source.clusterCount = placement.clusters.size();
        source.anchorBase = sp.rootOffset;
        source.viewProjection = sp.positionToClip;
        source.eye = sp.cameraPosition;
        sources.push_back(source);
    }
    std::sort(ranges.begin(), ranges.end());
    // After sorting by start, comparing neighbours finds any overlap. Ends are exclusive: 0 to 100
    // and 100 to 150 may touch, while a second start of 99 fails.
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            error = "grass selection sources share anchors from " + std::to_string(ranges[i].first);
            sources.clear();
            return false;
        }
    }
    return true;
}

std::vector<GrassGpuSelectionSlot> BuildGrassGpuSelectionSlots(const GrassLodPolicy& policy,
                                                               const GrassIndexedTopology& topology) {
    const auto clampSegments = [](std::uint32_t s) { return std::clamp<std::uint32_t>(s, 1, kGrassMaxSegments); };
    const std::uint32_t blade = policy.nearSegments;
    const std::uint32_t far = policy.farSegments;
    std::vector<std::uint32_t> bins;
    // Three detail levels: far, half of near rounded up but not below far, and near. Near 5 and
    // far 2 give 2, 3 and 5 when the segment limit allows 5.
    for (const std::uint32_t s : {far, std::max((blade + 1) / 2, far), blade}) {
        const std::uint32_t segments = clampSegments(s);
        // Each segment count owns an even and an odd bin: 3 segments give 4 and 5. The clamp to at
        // least 1 keeps the unsigned subtraction from wrapping.
        bins.push_back(2 * (segments - 1));
        bins.push_back(2 * (segments - 1) + 1);
    }
    if (policy.farTufts) bins.push_back(kGrassSelectionTuftBin);
    std::sort(bins.begin(), bins.end());
    // Levels may coincide, as when near equals far, and each bin must give one slot. std::unique
    // drops only adjacent repeats, hence the sort first.
    bins.erase(std::unique(bins.begin(), bins.end()), bins.end());
    std::vector<GrassGpuSelectionSlot> slots;
    slots.reserve(bins.size());
    for (const std::uint32_t bin : bins) {
        // The tuft bin has its own range and must not be used to index `plain`.
        const GrassIndexRange range = bin == kGrassSelectionTuftBin ? topology.tuft : topology.plain[bin / 2][bin % 2];
        slots.push_back({bin, range.count, range.first});
    }
    return slots;
}

void AppendGrassIndirectBatches(std::uint32_t placement, const GrassStatePushConstants& prototype,
                                std::uint32_t projectionFlag, std::span<const GrassGpuSelectionSlot> slots,
                                std::vector<GrassDrawBatch>& batches) {
    for (std::uint32_t k = 0; k < slots.size(); ++k) {
        const std::uint32_t bin = slots[k].bin;
        GrassDrawBatch batch;
        // Reverses the bin encoding: bin 5 becomes 3 segments of type 2, bin 4 becomes 3 segments
        // of type 1. A tuft batch is marked by 0 segments.
        batch.segments = static_cast<std::uint8_t>(bin == kGrassSelectionTuftBin ? 0 : bin / 2 + 1);
        batch.type = static_cast<std::uint8_t>(bin % 2 == 1 ? 2 : 1);
        batch.pushConstants = prototype;
        batch.pushConstants.flags = {projectionFlag, batch.segments, batch.type, placement};
        batch.placement = placement;
        batch.indirect = 1;
        // The offset uses the slot's position, not its bin, so `slots` must keep the order in
        // which the indirect commands are laid out.
        batch.indirectOffset = GrassIndirectCommandOffset(placement, k);
        batches.push_back(batch);
    }
}

// Drops the stored CPU lists as well as the running totals, so the next call of either parity has
// nothing to compare.
void GrassGpuSelectionVerifier::Reset() { *this = {}; }

GrassGpuVerification GrassGpuSelectionVerifier::Verify(std::uint32_t parity, std::uint64_t frameIndex,
                                                       const GrassGpuSelectionReadback& readBack,
                                                       std::span<const std::uint32_t> cpuRoots, std::string& log) {
    GrassGpuVerification result;
    const std::size_t p = parity & 1u;
    char line[320];
    if (readBack.valid && storedValid_[p]) {
        result.compared = true;
        const std::vector<std::uint32_t>& cpu = stored_[p];
        const std::vector<std::uint32_t>& gpu = readBack.visible;
        // Sorted copies serve the set comparison; the originals keep their order for the check
        // further down.
        std::vector<std::uint32_t> sortedCpu = cpu, sortedGpu = gpu, cpuOnly, gpuOnly;
        std::sort(sortedCpu.begin(), sortedCpu.end());
        std::sort(sortedGpu.begin(), sortedGpu.end());
        std::set_difference(sortedCpu.begin(), sortedCpu.end(), sortedGpu.begin(), sortedGpu.end(),
                            std::back_inserter(cpuOnly));
        std::set_difference(sortedGpu.begin(), sortedGpu.end(), sortedCpu.begin(), sortedCpu.end(),
                            std::back_inserter(gpuOnly));
        if (!cpuOnly.empty() || !gpuOnly.empty()) {
            std::snprintf(line, sizeof line,
                          "[grass-gpu-selection-roots] frame=%llu only_cpu=%zu only_gpu=%zu cpu_first=%u gpu_first=%u\n",
                          static_cast<unsigned long long>(frameIndex), cpuOnly.size(), gpuOnly.size(),
                          cpuOnly.empty() ? 0u : cpuOnly.front(), gpuOnly.empty() ? 0u : gpuOnly.front());
            log += line;
            // Roots missing on either side both count: CPU 4, 7, 9 against GPU 4, 9, 12 gives 2,
            // for 7 and 12.
            result.differing = cpuOnly.size() + gpuOnly.size();
            result.first = 0;
        } else {
            const std::size_t shorter = std::min(cpu.size(), gpu.size());
            std::size_t first = 0;
            while (first < shorter && cpu[first] == gpu[first]) ++first;
            // Here both lists hold the same roots, so only order can differ, and that counts as 1
            // however many places moved. CPU 4, 7, 9 against GPU 4, 9, 7 gives `first` 1.
            result.differing = (first == cpu.size() && cpu.size() == gpu.size()) ? 0 : 1;
            result.first = result.differing != 0 ? first : 0;
        }
        ++frames_;
        if (result.differing != 0) {
            ++mismatchFrames_;
            mismatchRoots_ += result.differing;
        }
        // Matching frames still log when the frame index is a multiple of 60, which shows that
        // verification is running.
        if (result.differing != 0 || frameIndex % 60 == 0) {
            std::snprintf(line, sizeof line,
                          "[grass-gpu-selection] frame=%llu cpu=%zu gpu=%zu differing=%zu first=%zu frames=%llu "
                          "mismatch_frames=%llu mismatch_roots=%llu\n",
                          static_cast<unsigned long long>(frameIndex), cpu.size(), gpu.size(), result.differing,
                          result.first, static_cast<unsigned long long>(frames_),
                          static_cast<unsigned long long>(mismatchFrames_),
                          static_cast<unsigned long long>(mismatchRoots_));
            log += line;
        }
    }
    // Stored after the comparison, since the readback is matched with the list from the previous
    // call of this parity. It is stored even when the readback was invalid.
    stored_[p].assign(cpuRoots.begin(), cpuRoots.end());
    storedValid_[p] = true;
    return result;
}

}  // namespace Fast::Tavro
