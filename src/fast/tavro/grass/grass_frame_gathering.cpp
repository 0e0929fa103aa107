/*
 * Turns placement rules into one frame's work lists and later folds the results back into them.
 * GatherGrassPlacements appends one request, one prepared placement and one lighting request for
 * each usable mesh under each rule, so one index means the same mesh and rule in all three lists.
 * ApplyGrassSurfaceLighting and AttachGrassPlacements rely on that index. Attaching erases entries
 * from the prepared list, so the lighting step has to come before it.
 */
#include "fast/tavro/grass/grass_frame_gathering.h"

#include <algorithm>

#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

void GatherGrassPlacements(const GrassGatherInputs& inputs, std::span<const GrassPlacementRule> rules,
                           GrassTextureSourceCache& textures, GrassSceneBridge& bridge, GrassGatherLists& lists) {
    lists.requests.clear();
    lists.prepared.clear();
    lists.lighting.clear();
    lists.counts = {};
    const InteractiveGrassSettings& settings = *inputs.frame.settings;
    for (const GrassPlacementRule& rule : rules) {
        // A texture the cache never saw contributes nothing, not even to the match counters.
        if (!textures.Contains(rule.Target.Rgba8Hash)) continue;
        // Counted before matching, so known textures without a matching mesh leave `masks` above 0
        // and `matches` at 0, which GrassUnplacedStatus reports as 7.
        ++lists.counts.masks;
        const std::optional<std::array<float, 3>> average = textures.AcquireAverageColor(rule.Target.Rgba8Hash);
        const GrassSceneMatch match = bridge.Match(rule.Target, &inputs.scope);
        lists.counts.matches += match.count;
        lists.counts.scoped += match.meshes.size();
        for (const GrassSceneMesh& mesh : match.meshes) {
            // The skip comes before the first push, so a mesh without geometry leaves no gap in
            // the parallel lists, though it stays counted in `scoped`.
            if (!mesh.vertices || mesh.vertices->empty() || !mesh.indices || mesh.indices->empty()) continue;
            const std::uint64_t ruleVersion = GrassPlacementRuleVersion(rule, settings.Generation);
            lists.requests.push_back(BuildGrassPlacementRequest(mesh, rule, ruleVersion, settings,
                                                                inputs.scope.frameIndex, inputs.shadowFlag,
                                                                bridge.OverlaysFor(mesh)));
            lists.prepared.push_back(PrepareGrassPlacement(inputs.frame, inputs.cameraPositionToClip,
                                                           inputs.cameraEye, inputs.clipJitter, mesh, average));
            Renderer3ds::PicaSurfaceLightingRequest& lighting = lists.lighting.emplace_back();
            lighting.drawIdentity = mesh.submission;
            lighting.submissionId = mesh.submission;
            // With lighting off the entry is still added, with zero vertices, because a missing
            // one would shift the index of later meshes.
            lighting.vertexCount =
                settings.Appearance.ReceiveLighting ? static_cast<std::uint32_t>(mesh.vertices->size()) : 0;
        }
    }
}

std::size_t ApplyGrassSurfaceLighting(std::span<GrassPreparedPlacement> prepared,
                                      std::span<const Renderer3ds::PicaSurfaceLightingRequest> lighting,
                                      bool receiveLighting, bool shadowFlag) {
    if (!receiveLighting) return 0;
    std::size_t available = 0;
    for (std::size_t i = 0; i < prepared.size() && i < lighting.size(); ++i) {
        const Renderer3ds::PicaSurfaceLightingRequest& request = lighting[i];
        // An entry without an allocation keeps its environment record as it was built and is not
        // counted.
        if (!request.allocated) continue;
        ApplyGrassNativeLighting(prepared[i].environment, request.atlasOffset, shadowFlag, request.packedScales,
                                 request.responseAvailable ? 1u : 0u);
        ++available;
    }
    return available;
}

GrassAttachCounts AttachGrassPlacements(std::span<const GrassAsyncPlacementResult> results,
                                        std::vector<GrassPreparedPlacement>& prepared,
                                        std::span<const Renderer3ds::PicaSurfaceLightingRequest> lighting) {
    GrassAttachCounts counts;
    for (std::size_t i = 0; i < results.size() && i < prepared.size(); ++i) {
        const std::shared_ptr<const GrassWorldPlacement>& placement = results[i].placement;
        // Usable means at least one anchor and exactly one culling anchor per anchor; other
        // entries get no placement here.
        if (!placement || placement->anchors.empty() || placement->cullingAnchors.size() != placement->anchors.size()) {
            continue;
        }
        // Checked after usability, so the counter holds only placements that could have been
        // drawn. With the default empty span nothing waits.
        if (i < lighting.size() && lighting[i].pipelinePending) {
            ++counts.awaitingLighting;
            continue;
        }
        ++counts.placements;
        counts.anchors += placement->anchors.size();
        counts.clusters += placement->clusters.size();
        counts.midrangeClusters += placement->midrange.clusters.size();
        counts.largeMidrangeClusters += placement->midrange.largeClusterCount;
        counts.largestMidrangeCluster = std::max(counts.largestMidrangeCluster, placement->midrange.largestCluster);
        counts.capacityLimitedRanges += placement->midrange.splitInteriorRanges;
        prepared[i].placement = placement;
    }
    // Erasing waits until the loop is done, since removing entries earlier would break the index
    // match with `results` and `lighting`. It also removes entries past the end of `results` that
    // still have a null placement from gathering.
    std::erase_if(prepared, [](const GrassPreparedPlacement& p) { return p.placement == nullptr; });
    return counts;
}

}  // namespace Fast::Tavro
