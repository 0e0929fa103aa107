/*
 * Moves midrange cluster sets and condenses a placement request into one version number. The
 * version is a running hash, so the sequence of the calls is part of the result, and reordering
 * them changes it for the same request.
 */
#include "fast/tavro/grass/grass_world_placement.h"

#include <cmath>
#include <utility>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_mask_level.h"

namespace Fast::Tavro {

GrassMidrangeClusters& GrassMidrangeClusters::operator=(GrassMidrangeClusters&& other) noexcept {
    if (this == &other) return *this;
    // `std::exchange` with an empty value guarantees an empty source, which a plain move
    // assignment does not promise for a vector.
    anchorOrder = std::exchange(other.anchorOrder, {});
    clusters = std::exchange(other.clusters, {});
    anchorClusters = std::exchange(other.anchorClusters, {});
    clusterOrder = std::exchange(other.clusterOrder, {});
    nodes = std::exchange(other.nodes, {});
    largeClusterCount = other.largeClusterCount;
    largestCluster = other.largestCluster;
    splitInteriorRanges = other.splitInteriorRanges;
    return *this;
}

std::uint64_t TransformVersion(const GrassWorldPlacementRequest& request) {
    GrassFnvHasher h(kGrassFnvStandardBasis);
    h.Value(request.colorSource.ContentVersion());
    h.Value(static_cast<std::uint8_t>(request.wrapU));
    h.Value(static_cast<std::uint8_t>(request.wrapV));
    // Optional parts are hashed only when switched on, so a request without them hashes as if they
    // did not exist.
    if (request.buildShadowGrid) h.Value(std::uint8_t{1});
    for (const float m : request.transform) h.Value(m);
    h.Value(static_cast<std::uint8_t>(request.identityTransform ? 1 : 0));
    h.Value(request.normalOffset);
    h.Value(request.heightScale);
    if (request.midrangeCellExtent != 0.0f) h.Value(request.midrangeCellExtent);
    if (request.midrangeAdaptive) {
        h.Value(std::uint8_t{1});
        h.Value(request.midrangeAdaptiveCapacity);
        // The mask and rule count under the same condition that makes `BuildPlacement` build the
        // mask interior.
        if (request.interiorMask != nullptr && request.rule != nullptr) {
            h.Value(request.interiorMask->width);
            h.Value(request.interiorMask->height);
            h.Bytes(request.interiorMask->values.data(), request.interiorMask->values.size());
            // Fixed settings make the rule's version depend on the rule alone; altering a number
            // here can alter the versions of unchanged rules.
            GrassGenerationSettings settings;
            settings.InstancesPerSquareMeter = 8.0f;
            settings.MinimumSpacing = 8.0f;
            settings.Seed = 1;
            settings.IndividualRandomness = 1.0f;
            settings.ClusterStrength = 0.0f;
            settings.ClusterScale = 300.0f;
            settings.ClusterCoverage = 0.65f;
            settings.BladeHeightMin = 18.0f;
            settings.BladeHeightMax = 42.0f;
            settings.BladeWidthMin = 1.8f;
            settings.BladeWidthMax = 4.5f;
            h.Value(GrassPlacementRuleVersion(*request.rule, settings));
        }
    }
    // Anchors and clusters enter by count, not by content.
    h.Value(static_cast<std::uint64_t>(request.anchors.size()));
    h.Value(static_cast<std::uint64_t>(request.clusters.size()));
    const std::uint64_t version = h.Digest();
    return version == 0 ? 1 : version;
}

}  // namespace Fast::Tavro
