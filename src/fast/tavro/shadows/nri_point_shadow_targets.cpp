/*
 * Keeps a point-shadow depth atlas for each render target and lets readers fetch what was last
 * rendered into it. EnsurePointTarget reuses, replaces or creates the map entry and stamps it with
 * the current frame, which later decides evictions. FindLatestPointHistory reads the same map
 * without touching that stamp, so looking up a target's history does not protect it from eviction.
 */
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace Fast::Tavro {

using Impl = NriDirectionalShadowPass::Impl;

Impl::PointTarget* Impl::EnsurePointTarget(const ShadowTargetKey& key, const Renderer3ds::PointShadowLayout& layout,
                                           std::uint64_t frameId) {
    SweepRetired(frameId);
    const auto found = pointTargets.find(key);
    if (found != pointTargets.end() && found->second.texture.image != nullptr &&
        found->second.layout.atlasWidth == layout.atlasWidth && found->second.layout.atlasHeight == layout.atlasHeight) {
        // Only the atlas size decides reuse, so a layout with other face sizes or slot counts can
        // fit the same image and has to be taken over here.
        found->second.layout = layout;
        found->second.lastUsedFrame = frameId;
        return &found->second;
    }

    PointTarget fresh;
    // The new image is created first: on failure nullptr goes back and an older entry for this key
    // still has its image and layout.
    if (!CreateDepthImage(layout.atlasWidth, layout.atlasHeight, kShadowAtlasUsage, fresh.texture)) return nullptr;
    fresh.layout = layout;
    fresh.lastUsedFrame = frameId;
    if (found != pointTargets.end()) {
        // The old texture must be retired before the assignment overwrites its handle. The
        // assignment replaces the whole entry, so slots and lastRenderedFrame of the old image go
        // too.
        RetireTexture(found->second.texture, frameId);
        found->second = fresh;
        return &found->second;
    }
    // With the map full, the smallest lastUsedFrame makes room. Stamps 12, 9 and 9 evict the first
    // 9 met, because the comparison is strict.
    if (pointTargets.size() >= kShadowMaximumPointTargets) {
        auto oldest = pointTargets.begin();
        for (auto it = pointTargets.begin(); it != pointTargets.end(); ++it) {
            if (it->second.lastUsedFrame < oldest->second.lastUsedFrame) oldest = it;
        }
        RetireTexture(oldest->second.texture, frameId);
        pointTargets.erase(oldest);
    }
    // The pointer leads into the map, so it dangles once a later call evicts this entry.
    return &pointTargets.emplace(key, fresh).first->second;
}

NriPointShadowHistorySnapshot NriDirectionalShadowPass::FindLatestPointHistory(std::uint64_t targetIdentity,
                                                                               std::uint32_t targetId,
                                                                               std::uint64_t frameId) const {
    const Impl& impl = *impl_;
    NriPointShadowHistorySnapshot snapshot;
    if (!impl.Available() || frameId == 0) return snapshot;
    const auto found = impl.pointTargets.find({targetIdentity, targetId});
    if (found == impl.pointTargets.end()) return snapshot;
    const Impl::PointTarget& target = found->second;
    const std::uint64_t rendered = target.lastRenderedFrame;
    // A stamp of 0 means no render yet. For frameId 42, stamps 41 and 42 pass, while 43 gives the
    // empty snapshot.
    if (rendered == 0 || rendered > frameId || !Renderer3ds::PointShadowLayoutValid(target.layout) ||
        target.texture.image == nullptr) {
        return snapshot;
    }
    snapshot.image = target.texture.image;
    snapshot.faceSize = target.layout.faceSize;
    snapshot.tileSize = target.layout.tileSize;
    snapshot.slotCount = target.layout.slotCount;
    snapshot.atlasWidth = target.layout.atlasWidth;
    snapshot.atlasHeight = target.layout.atlasHeight;
    snapshot.slots = target.slots;
    snapshot.range = target.range;
    snapshot.strength = target.strength;
    snapshot.renderedFrame = rendered;
    return snapshot;
}

}  // namespace Fast::Tavro
