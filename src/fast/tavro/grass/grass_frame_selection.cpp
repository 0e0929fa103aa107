/*
 * Picks the grass roots a view draws and sorts their global ids into bins by segment count and
 * blade type. One path tests the anchors of a single cluster root by root. The other walks the
 * midrange node tree, decides for whole clusters where it can, and records a first-and-count range
 * for each share it takes. Both add the placement's root offset to local anchor indices and append
 * without clearing, so the caller empties the bins between selections. The remaining functions
 * choose between GPU and CPU selection, size the cull spheres and hash a finished selection.
 */
#include "fast/tavro/grass/grass_frame_selection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

namespace {

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

void GrassWorkerOutput::Clear() {
    // Emptying the vectors instead of replacing them keeps their capacity, so a reused output does
    // not allocate until a bin outgrows its earlier size.
    for (std::vector<std::uint32_t>& bin : bins) bin.clear();
    evaluated = 0;
    emitted = 0;
}

std::uint32_t GrassSelectionBin(std::uint32_t segments, std::uint32_t type, bool tuft) {
    if (tuft) return 24;
    const std::uint32_t s = segments == 0 ? 1 : std::min(segments, 12u);
    const std::uint32_t t = type == 0 ? 1 : std::min(type, 2u);
    // Two bins per segment count: (1, 1) gives 0, (1, 2) gives 1 and (12, 2) gives 23, just below
    // the tuft bin. Holding both inputs at 1 or more keeps this unsigned sum from wrapping.
    return 2 * s + t - 3;
}

GrassEmitCounts EmitGrassClusterWork(const GrassEmitContext& c, const GrassClusterWork& work, GrassSelectionBins& bins,
                                     std::uint32_t limit) {
    GrassEmitCounts counts;
    const GrassWorldPlacement& p = *c.placement;
    if (work.cluster >= p.clusters.size()) return counts;
    // The end is clamped to `anchors`, yet the loop indexes `cullingAnchors` with the same number,
    // so the two arrays must run in parallel.
    const std::uint32_t end = std::min<std::uint32_t>(work.anchorEnd, static_cast<std::uint32_t>(p.anchors.size()));
    for (std::uint32_t a = p.clusters[work.cluster].firstAnchor; a < end && counts.emitted < limit; ++a) {
        ++counts.evaluated;
        const GrassWorldCullingAnchor& root = p.cullingAnchors[a];
        const float dx = root.position[0] - c.camera[0], dy = root.position[1] - c.camera[1],
                    dz = root.position[2] - c.camera[2];
        const float squared = dx * dx + dy * dy + dz * dz;
        // Comparing squares spares the square root for roots beyond the draw distance.
        if (squared > c.drawDistanceSquared) continue;
        const GrassLodResolution lod = c.evaluator->Resolve(std::sqrt(squared), root.visibility);
        if (!lod.visible) continue;
        // Roots of an item not marked partial skip the frustum test, so that flag must be set
        // wherever the cluster may cross the frustum boundary.
        if (work.partial) {
            const GrassWorldAnchor& anchor = p.anchors[a];
            if (!GrassSphereIntersectsFrustum(c.positionToClip, c.radiusScale, anchor.position,
                                              anchor.height * c.boundScale + 2.0f * anchor.halfWidth)) {
                continue;
            }
        }
        bins[GrassSelectionBin(lod.segments, lod.planes, lod.tuft)].push_back(a + c.rootOffset);
        ++counts.emitted;
    }
    return counts;
}

GrassDrawableClusterStats SelectGrassDrawableClusters(const GrassWorldPlacement& placement, std::uint32_t rootOffset,
                                                      const std::array<float, 16>& m,
                                                      const std::array<float, 3>& camera,
                                                      const GrassLodPolicy& policy, float farFraction,
                                                      float boundScale, bool frustumCulling, std::uint32_t budget,
                                                      GrassSelectionBins& bins, GrassMidrangeBins& ranges) {
    GrassDrawableClusterStats stats;
    const GrassMidrangeClusters& mid = placement.midrange;
    const auto& nodes = mid.nodes;
    const float drawDistance = policy.drawDistance;
    const float segmentEnd = policy.segmentLodEndDistance;
    // A reference distance that is unset or not below the draw distance falls back to the draw
    // distance.
    const float reference =
        policy.lodReferenceDistance > 0.0f && policy.lodReferenceDistance < drawDistance ? policy.lodReferenceDistance
                                                                                          : drawDistance;
    // A far fraction below 0.02 keeps 2 % at the far end rather than nothing.
    const float g = farFraction < 0.02f ? 0.98f : 1.0f - std::min(farFraction, 1.0f);
    const GrassFrustumRadiusScale radiusScale = BuildGrassFrustumRadiusScale(m);
    std::uint32_t& emitted = stats.emitted;

    // The nodes are read as a depth-first array: stepping by one enters a node's subtree, and
    // jumping to `subtreeEnd` passes over it.
    for (std::uint32_t n = 0; n < nodes.size() && emitted < budget;) {
        const GrassMidrangeClusters::Node& node = nodes[n];
        ++stats.visitedNodes;
        const float grown = node.radius + node.maxHeight * boundScale;
        // The nearest that anything inside the grown sphere can be to the camera, 0 when the
        // camera is within it.
        const float w = std::max(0.0f, Distance(node.center, camera) - grown);
        bool culled = false;
        // Clusters that resolve to three or more segments are judged by each root's own
        // visibility, so nodes that may hold them are dropped by distance alone. Elsewhere a node
        // also goes when its lowest visibility exceeds the retention bound at `w`.
        if ((policy.nearSegments > 2 && (w < segmentEnd || w > drawDistance)) || policy.farSegments > 2) {
            culled = w > drawDistance;
        } else {
            culled = w > drawDistance || node.minVisibility > GrassLodRetentionUpperBound(policy, w);
        }
        if (!culled && frustumCulling && !GrassSphereIntersectsFrustum(m, radiusScale, node.center, grown)) {
            culled = true;
        }
        if (culled) {
            // Taking at least n + 1 guarantees progress even if `subtreeEnd` does not lie past the
            // node.
            n = std::max(node.subtreeEnd, n + 1);
            continue;
        }
        for (std::uint32_t i = 0; i < node.clusterCount && emitted < budget; ++i) {
            ++stats.clusters;
            const std::uint32_t reference_ = node.firstCluster + i;
            // Later references would be out of range as well, hence the break; a bad cluster index
            // below costs just that one cluster.
            if (reference_ >= mid.clusterOrder.size()) break;
            const std::uint32_t index = mid.clusterOrder[reference_];
            if (index >= mid.clusters.size()) continue;
            const GrassMidrangeCluster& cluster = mid.clusters[index];
            const float d = Distance(cluster.representative, camera);
            const float r = cluster.radius;
            const float R = r + cluster.maxHeight * boundScale;
            // `d` is measured to the representative, not the centre, so the sphere's diameter
            // comes off along with the grown radius. With r = 2 and R = 3 a cluster is dropped
            // once `d` exceeds the draw distance by more than 7.
            if (d - 2.0f * r - R > drawDistance) continue;
            if (frustumCulling && !GrassSphereIntersectsFrustum(m, radiusScale, cluster.center, R)) continue;
            const GrassLodResolution lod = ResolveGrassLodWithStableVisibility(policy, d, cluster.visibility);
            const std::uint32_t first = cluster.firstAnchor;
            const std::uint32_t count = cluster.anchorCount;
            // Testing `first` before subtracting keeps the difference from wrapping, and no sum of
            // the two is formed that could overflow.
            if (first > mid.anchorOrder.size() || count > mid.anchorOrder.size() - first) continue;
            if (lod.segments >= 3) {
                const std::uint32_t s = std::min<std::uint32_t>(lod.segments, 12);
                for (std::uint32_t j = 0; j < count && emitted < budget; ++j) {
                    const std::uint32_t a = mid.anchorOrder[first + j];
                    const GrassWorldCullingAnchor& root = placement.cullingAnchors[a];
                    const GrassLodResolution own =
                        ResolveGrassLodWithStableVisibility(policy, Distance(root.position, camera), root.visibility);
                    if (!own.visible) continue;
                    // The segment count comes from the cluster and the type from the root itself,
                    // so one cluster's roots share a segment count but may land in two bins. No
                    // range is recorded for them.
                    bins[2 * s + (own.planes == 0 ? 1u : std::min<std::uint32_t>(own.planes, 2)) - 3].push_back(
                        a + rootOffset);
                    ++emitted;
                }
                continue;
            }
            if (!lod.visible) continue;
            float u = 0.0f;
            // The ramp needs a positive span to divide by; without one it becomes a step at
            // `segmentEnd`.
            if (reference > segmentEnd) {
                u = std::clamp((d - segmentEnd) / (reference - segmentEnd), 0.0f, 1.0f);
            } else {
                u = d > segmentEnd ? 1.0f : 0.0f;
            }
            // Smoothstep thinning: with segmentEnd 20, reference 60, d = 40 and g = 0.75, `u` is
            // 0.5, the smoothstep is 0.5 and `keep` is 0.625, so 10 roots give ceil(6.25) = 7.
            const double keep = 1.0 - static_cast<double>(u * u * (3.0f - 2.0f * u) * g);
            const std::uint32_t k = static_cast<std::uint32_t>(
                std::min<double>(count, std::max(0.0, std::ceil(keep * static_cast<double>(count)))));
            // The loop condition holds `emitted` below `budget`, so the difference cannot wrap. A
            // cluster that does not fit is skipped, and a smaller one later may still be taken.
            if (k == 0 || budget - emitted < k) continue;
            // A segment count of 0 counts as 1, as the per-root emission does.
            const std::uint32_t b = GrassSelectionBin(std::max<std::uint32_t>(lod.segments, 1), lod.planes, false);
            // The range starts at the bin's present size, so it must be recorded before the roots
            // are appended.
            ranges[b].push_back({static_cast<std::uint32_t>(bins[b].size()), k});
            // Taking a prefix of a fixed order means a shrinking share loses roots from its tail
            // while the others stay the same.
            for (std::uint32_t j = 0; j < k; ++j) bins[b].push_back(mid.anchorOrder[first + j] + rootOffset);
            emitted += k;
        }
        ++n;
    }
    return stats;
}

std::uint32_t GrassMidrangeGroupClass(std::uint32_t count) {
    if (count < 2) return 1;
    // 5 gives 8 and 8192 gives 8192, while 8193 already falls through to 10000.
    if (count - 1 < 8192) return std::bit_ceil(count);
    return 10000;
}

GrassSelectionRoute ChooseGrassSelectionRoute(bool gpuSelectionEnabled, bool gpuVerify, bool compactorAvailable,
                                              bool selectorAvailable, std::size_t placements,
                                              bool midrangeInUse) {
    GrassSelectionRoute route;
    route.gpu = gpuSelectionEnabled && compactorAvailable && selectorAvailable && placements <= 16 && !midrangeInUse;
    // The CPU runs whenever the GPU does not, so a frame has at least one selection.
    route.cpu = !route.gpu || gpuVerify;
    return route;
}

float GrassSelectionBoundScale(const InteractiveGrassSettings& settings) {
    const float variation = settings.Appearance.ShapeVariation;
    // `h` is the sideways reach per unit of height, joined below with the upright 1: no variation,
    // curvature 0.6 and bend 0.15 give 0.75 and a scale of 1.25.
    const float h = variation * 0.35f + (variation + 1.0f) * settings.Appearance.BladeCurvature +
                    settings.JorvInteraction.MaximumBend;
    float scale = std::sqrt(h * h + 1.0f);
    if (settings.Performance.FarTuftsEnabled) {
        // A tuft's width in blade widths, 4 for three blades at spread 1.5, is divided by the
        // least blade height because callers multiply the scale by a height. The 0.001 floor
        // prevents division by zero.
        scale += ((static_cast<float>(settings.Performance.FarTuftBladeCount) - 1.0f) *
                      settings.Performance.FarTuftSpread +
                  1.0f) *
                 settings.Generation.BladeWidthMax / std::max(settings.Generation.BladeHeightMin, 0.001f);
    }
    return scale;
}

std::uint64_t GrassSelectionHash(std::span<const std::uint32_t> roots, std::span<const GrassDrawBatch> batches) {
    std::uint64_t h = kFnvBasis;
    // Each id is folded in as one word, not byte by byte, and order counts: the same roots in
    // another order generally hash differently.
    for (const std::uint32_t r : roots) h = (h ^ r) * kFnvPrime;
    for (const GrassDrawBatch& b : batches) {
        const std::uint64_t word = (std::uint64_t{b.first} << 32) | b.count;
        h = (h ^ word ^ (std::uint64_t{b.segments} << 24) ^ (std::uint64_t{b.type} << 16)) * kFnvPrime;
    }
    return h;
}

bool ParseGrassSelectionHashSwitch(const char* value) { return value != nullptr && value[0] == '1'; }

bool GrassSelectionHashEnabled() {
    // A function-local static is initialised once even if threads race here, so later changes to
    // the variable go unseen by the process.
    static const bool enabled = ParseGrassSelectionHashSwitch(std::getenv("CORVANE_GRASS_SELECTION_HASH"));
    return enabled;
}

}  // namespace Fast::Tavro
