/*
 * Holds the latest published scene meshes by instance key and finds them again by texture for the
 * grass pass. Publishing checks a mesh, rejects overlays seen to animate, pins static meshes to a
 * remembered transform, then updates or inserts the held copy. A texture index covers meshes
 * without overlay alpha, while overlays are merely counted, so index and count must change
 * together with the mesh map. The state shared here is guarded by one mutex, and helpers ending in
 * Locked expect the caller to hold it.
 */
#include "fast/tavro/grass/grass_scene_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace Fast::Tavro {
namespace {

// Only the variable's presence matters; an empty value turns the messages on too.
bool SceneBridgeMaskDiagnostics() { return std::getenv("CORVANE_GRASS_MASK_DIAGNOSTICS") != nullptr; }

// Meshes without an anchor key of their own are anchored by instance.
std::uint64_t AnchorKeyOf(const GrassSceneMesh& mesh) { return mesh.anchorKey != 0 ? mesh.anchorKey : mesh.instanceKey; }

bool InScope(const GrassSceneMesh& mesh, const GrassSceneScope& scope) {
    return mesh.frameIndex == scope.frameIndex && mesh.targetKey == scope.targetKey &&
           mesh.targetSubKey == scope.targetSubKey;
}

// Small per-frame jitter of guest matrices is tolerated: 0.0001 in the linear part, 0.05 in the
// translation.
bool OverlayChanged(const GrassSceneBridge::OverlayHistory& history, const GrassSceneMesh& mesh) {
    // World-space vertices make the matrix irrelevant, so for them only the two tests at the end
    // can report movement.
    if (!mesh.worldSpaceVertices) {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const int i = row * 4 + column;
                // Column 3 holds the translation: a shift from 10.00 to 10.04 is tolerated, one to
                // 10.06 is a change.
                const float limit = column == 3 ? 0.05f : 0.0001f;
                if (std::fabs(mesh.worldFromLocal[i] - history.worldFromLocal[i]) > limit) return true;
            }
        }
    }
    return mesh.uvTransformVersion != history.uvTransformVersion || mesh.positionHash != history.positionHash;
}

// Whether a held mesh can be updated without re-indexing. The hash and overlay kind must agree
// because the index depends on them; the geometry version is left out, as the caller handles a new
// version separately.
bool SameStaticIdentity(const GrassSceneMesh& a, const GrassSceneMesh& b) {
    return a.isStatic && b.isStatic && a.geometryId == b.geometryId && a.positionHash == b.positionHash &&
           a.targetKey == b.targetKey && a.textureContentHash == b.textureContentHash && a.rgba8Hash == b.rgba8Hash &&
           a.textureWidth == b.textureWidth && a.textureHeight == b.textureHeight && a.textureSlot == b.textureSlot &&
           // The texture index keeps sources and overlays apart; a change of kind re-indexes.
           (a.overlayAlpha != nullptr) == (b.overlayAlpha != nullptr);
}

}  // namespace

GrassSceneBridge& GrassSceneBridge::Instance() {
    static GrassSceneBridge bridge;
    return bridge;
}

// Call once for a mesh as it enters the map. Its hash and overlay kind must then stay put until it
// is unindexed, or the matching removal will look in the wrong place.
void GrassSceneBridge::IndexMeshLocked(const GrassSceneMesh& mesh) {
    if (mesh.overlayAlpha) {
        ++overlayCount_;
    } else {
        textureIndex_[mesh.rgba8Hash].insert(mesh.instanceKey);
    }
}

void GrassSceneBridge::UnindexMeshLocked(const GrassSceneMesh& mesh) {
    if (mesh.overlayAlpha) {
        // The guard keeps the count from wrapping below zero.
        if (overlayCount_ > 0) --overlayCount_;
        return;
    }
    const auto entry = textureIndex_.find(mesh.rgba8Hash);
    if (entry == textureIndex_.end()) return;
    entry->second.erase(mesh.instanceKey);
    // Dropping an emptied set keeps the index from collecting hashes that no held mesh uses.
    if (entry->second.empty()) textureIndex_.erase(entry);
}

void GrassSceneBridge::EraseMeshLocked(std::uint64_t instanceKey) {
    const auto published = meshes_.find(instanceKey);
    if (published == meshes_.end()) return;
    // Unindexing reads the held mesh, so it has to come before the erase that destroys it. An
    // unknown key has already returned.
    UnindexMeshLocked(published->second);
    meshes_.erase(published);
}

// Clears the four per-instance results of overlay preparation together; the mesh, its overlay
// history and its static anchor are not touched.
void GrassSceneBridge::DropOverlayStateLocked(std::uint64_t instanceKey) {
    overlaySets_.erase(instanceKey);
    pendingPlacements_.erase(instanceKey);
    measurements_.erase(instanceKey);
    preparedScopes_.erase(instanceKey);
}

// Gives a static mesh the transform stored when its anchor was made, so later publishes with
// slightly different matrices stay at one place. A mesh that is no longer static loses its anchor,
// and one whose geometry, texture or slot differs starts a new anchor from its current transform.
void GrassSceneBridge::ResolveStaticAnchorLocked(GrassSceneMesh& mesh) {
    const std::uint64_t key = AnchorKeyOf(mesh);
    if (!mesh.isStatic) {
        staticAnchors_.erase(key);
        return;
    }
    const auto found = staticAnchors_.find(key);
    if (found != staticAnchors_.end()) {
        const StaticAnchor& anchor = found->second;
        // The target is compared only for meshes without an anchor key, so a keyed anchor carries
        // over from one target to another.
        const bool match = anchor.geometryId == mesh.geometryId && anchor.positionHash == mesh.positionHash &&
                           anchor.textureContentHash == mesh.textureContentHash &&
                           anchor.textureWidth == mesh.textureWidth && anchor.textureHeight == mesh.textureHeight &&
                           anchor.textureSlot == mesh.textureSlot &&
                           (mesh.anchorKey != 0 || anchor.targetKey == mesh.targetKey);
        if (match) {
            mesh.worldFromLocal = anchor.worldFromLocal;
            // Each use takes a fresh clock value, which makes the smallest stamp the least
            // recently used anchor.
            found->second.stamp = ++anchorClock_;
            return;
        }
        staticAnchors_.erase(found);
    }
    // Reached only when the key has no entry, since a mismatched one was just erased; replacing an
    // anchor therefore does not push out another.
    if (staticAnchors_.size() >= kAnchorCapacity) {
        auto oldest = staticAnchors_.begin();
        for (auto it = staticAnchors_.begin(); it != staticAnchors_.end(); ++it) {
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        }
        staticAnchors_.erase(oldest);
    }
    staticAnchors_.emplace(key, StaticAnchor{mesh.geometryId, mesh.positionHash, mesh.textureContentHash,
                                             mesh.targetKey, ++anchorClock_, mesh.textureWidth, mesh.textureHeight,
                                             mesh.textureSlot, mesh.worldFromLocal});
}

// Takes one mesh into the scene, silently ignoring it when a key is 0 or its vertices or indices
// are null or empty. The steps run in order: texture hash, overlay history, static anchor, then
// the mesh map.
void GrassSceneBridge::Publish(GrassSceneMesh mesh) {
    if (mesh.geometryId == 0 || mesh.instanceKey == 0 || !mesh.vertices || mesh.vertices->empty() || !mesh.indices ||
        mesh.indices->empty()) {
        return;
    }
    // The cache has its own lock and is never called under ours.
    if (!mesh.rgba8HashResolved) {
        mesh.rgba8Hash = GrassTextureSourceCache::Instance().ResolveObservedHash(mesh.textureContentHash,
                                                                                  mesh.textureWidth, mesh.textureHeight);
    }
    const std::lock_guard lock(mutex_);
    // The maximum keeps a late publish from an older frame from moving the latest frame back.
    latestFrame_ = std::max(latestFrame_, mesh.frameIndex);

    if (mesh.overlayAlpha) {
        // Room is made only for a new key; an overlay that is already tracked never evicts
        // another. The scan picks the entry seen longest ago.
        if (overlayHistory_.size() >= kOverlayHistoryCapacity && !overlayHistory_.contains(mesh.instanceKey)) {
            auto oldest = overlayHistory_.begin();
            for (auto it = overlayHistory_.begin(); it != overlayHistory_.end(); ++it) {
                if (it->second.lastSeenFrame < oldest->second.lastSeenFrame) oldest = it;
            }
            overlayHistory_.erase(oldest);
        }
        // An existing entry is left as it is, so an overlay is compared with its first recorded
        // state, not the previous frame. Slow drift thus adds up until it passes the limits.
        const auto [entry, inserted] = overlayHistory_.try_emplace(
            mesh.instanceKey, OverlayHistory{mesh.uvTransformVersion, mesh.positionHash, mesh.targetKey,
                                             mesh.frameIndex, mesh.worldFromLocal, false});
        OverlayHistory& history = entry->second;
        history.lastSeenFrame = mesh.frameIndex;
        // A first sighting has nothing to compare with. Once set, the exclusion lasts until the
        // history entry is evicted or removed, even if the overlay stops moving.
        if (!inserted && !history.excluded && OverlayChanged(history, mesh)) {
            history.excluded = true;
            if (SceneBridgeMaskDiagnostics()) {
                std::fprintf(stderr, "CORVANE_GRASS_MASK excluded=animated-geometry-or-uv geometry=%016llx\n",
                             static_cast<unsigned long long>(mesh.geometryId));
            }
        }
        if (history.excluded) {
            // Withdraws the copy held from earlier frames as well, before an excluded overlay can
            // reach the anchor step.
            EraseMeshLocked(mesh.instanceKey);
            return;
        }
    }

    // Has to run before the map update, because it may replace the transform that is about to be
    // stored.
    ResolveStaticAnchorLocked(mesh);

    const auto published = meshes_.find(mesh.instanceKey);
    if (published != meshes_.end()) {
        GrassSceneMesh& held = published->second;
        if (SameStaticIdentity(held, mesh)) {
            // With an unchanged version only the values that may vary between frames are
            // refreshed; the held transform and geometry buffers stay.
            if (held.geometryVersion == mesh.geometryVersion) {
                held.frameIndex = mesh.frameIndex;
                held.submission = mesh.submission;
                held.targetSubKey = mesh.targetSubKey;
                held.positionToClip = mesh.positionToClip;
                held.positionToClipValid = mesh.positionToClipValid;
                held.wrapU = mesh.wrapU;
                held.wrapV = mesh.wrapV;
                held.shading = mesh.shading;
                held.drawOrder = mesh.drawOrder;
                held.sequenceId = mesh.sequenceId;
                // Both sides have alpha or both lack it, so moving the new one in leaves the
                // overlay count correct.
                held.overlayAlpha = std::move(mesh.overlayAlpha);
                held.configuredRuleHash = mesh.configuredRuleHash;
                held.configuredRuleId = mesh.configuredRuleId;
            } else {
                // New geometry under the same identity keeps the held transform, even if its
                // anchor has been evicted meanwhile. Hash and kind are equal, so the index needs
                // no change.
                mesh.worldFromLocal = held.worldFromLocal;
                held = std::move(mesh);
            }
            return;
        }
        // Must see the old hash and overlay kind, so it precedes the assignment; the new values
        // are indexed after it.
        UnindexMeshLocked(held);
        held = std::move(mesh);
        IndexMeshLocked(held);
        return;
    }
    // Copied out first so that the map key does not refer into the mesh being moved from.
    const std::uint64_t key = mesh.instanceKey;
    // Indexes the stored mesh, as the argument has been moved from by then.
    IndexMeshLocked(meshes_.emplace(key, std::move(mesh)).first->second);
}

// Looks up the meshes that fit a selector. The count includes fits in any scope while the list
// holds only those in the given scope, so a positive count with an empty list means the texture is
// present elsewhere. A null scope accepts all of them.
GrassSceneMatch GrassSceneBridge::Match(const GrassTextureSelector& selector, const GrassSceneScope* scope) const {
    GrassSceneMatch match;
    const std::lock_guard lock(mutex_);
    // Overlays are not in this index, so they cannot match.
    const auto entry = textureIndex_.find(selector.Rgba8Hash);
    if (entry == textureIndex_.end()) return match;
    match.meshes.reserve(entry->second.size());
    for (const std::uint64_t key : entry->second) {
        const auto found = meshes_.find(key);
        if (found == meshes_.end()) continue;
        const GrassSceneMesh& mesh = found->second;
        // The slot is checked against 8 before it is used as a shift. With mask 5, slots 0 and 2
        // pass and slot 1 is skipped.
        if (mesh.textureSlot >= 8 || ((selector.MapperSlotMask >> mesh.textureSlot) & 1u) == 0) continue;
        // A selector width or height of 0 accepts any size.
        if (selector.Width != 0 && selector.Width != mesh.textureWidth) continue;
        if (selector.Height != 0 && selector.Height != mesh.textureHeight) continue;
        ++match.count;
        if (scope == nullptr || InScope(mesh, *scope)) match.meshes.push_back(mesh);
    }
    // Sorting by instance key gives the list an order that does not depend on how the index stores
    // its keys.
    std::sort(match.meshes.begin(), match.meshes.end(),
              [](const GrassSceneMesh& a, const GrassSceneMesh& b) { return a.instanceKey < b.instanceKey; });
    return match;
}

std::vector<GrassSceneMesh> GrassSceneBridge::Matching(const GrassTextureSelector& selector,
                                                       const GrassSceneScope* scope) const {
    return Match(selector, scope).meshes;
}

// Lists each combination of hash, width and height once, skipping overlays. The scan of earlier
// results makes the cost grow with meshes times distinct textures, all under the lock.
std::vector<GrassTextureSelector> GrassSceneBridge::AvailableTextures() const {
    std::vector<GrassTextureSelector> textures;
    const std::lock_guard lock(mutex_);
    for (const auto& entry : meshes_) {
        const GrassSceneMesh& mesh = entry.second;
        if (mesh.overlayAlpha) continue;
        const bool known = std::any_of(textures.begin(), textures.end(), [&](const GrassTextureSelector& texture) {
            return texture.Rgba8Hash == mesh.rgba8Hash && texture.Width == mesh.textureWidth &&
                   texture.Height == mesh.textureHeight;
        });
        if (known) continue;
        GrassTextureSelector texture;
        texture.Rgba8Hash = mesh.rgba8Hash;
        texture.Width = mesh.textureWidth;
        texture.Height = mesh.textureHeight;
        // The mask comes from the first mesh met with that texture: slot 3 gives 8. A slot of 8 or
        // more gives 0, a mask that Match accepts for no mesh.
        texture.MapperSlotMask = mesh.textureSlot < 8 ? static_cast<std::uint8_t>(1u << mesh.textureSlot) : 0;
        textures.push_back(std::move(texture));
    }
    return textures;
}

std::size_t GrassSceneBridge::Size() const {
    const std::lock_guard lock(mutex_);
    // Counts overlays as well as source meshes.
    return meshes_.size();
}

// Drops meshes and prepared overlay state older than the given frame; state from that frame itself
// stays. Overlay histories and static anchors survive, so a mesh that comes back later can regain
// its transform or its exclusion.
void GrassSceneBridge::PruneBeforeFrame(std::uint64_t frame) {
    const std::lock_guard lock(mutex_);
    latestFrame_ = std::max(latestFrame_, frame);
    for (auto it = preparedScopes_.begin(); it != preparedScopes_.end();) {
        if (it->second.frameIndex < frame) {
            // The three related entries go first, while the iterator that supplies their key is
            // still valid.
            overlaySets_.erase(it->first);
            pendingPlacements_.erase(it->first);
            measurements_.erase(it->first);
            it = preparedScopes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // A mesh published with frame 0 is exempt from pruning by age.
        if (it->second.frameIndex != 0 && it->second.frameIndex < frame) {
            UnindexMeshLocked(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

void GrassSceneBridge::RemoveInstance(std::uint64_t instanceKey) {
    const std::lock_guard lock(mutex_);
    staticAnchors_.erase(instanceKey);
    overlayHistory_.erase(instanceKey);
    DropOverlayStateLocked(instanceKey);
    EraseMeshLocked(instanceKey);
}

// Removes the histories, anchors and meshes of one target. Prepared overlay state, pending
// placements, measurements and the highlight are dropped for all targets, and the generation
// advances even if no mesh matched.
void GrassSceneBridge::RemoveRoom(std::uint64_t targetKey) {
    const std::lock_guard lock(mutex_);
    std::erase_if(overlayHistory_, [&](const auto& entry) { return entry.second.targetKey == targetKey; });
    overlaySets_.clear();
    pendingPlacements_.clear();
    measurements_.clear();
    ++generation_;
    maskRequestFrame_ = 0;
    preparedScopes_.clear();
    highlight_.reset();
    std::erase_if(staticAnchors_, [&](const auto& entry) { return entry.second.targetKey == targetKey; });
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.targetKey == targetKey) {
            // Unindexing each mesh keeps the texture index and overlay count right for the targets
            // that remain.
            UnindexMeshLocked(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

void GrassSceneBridge::Clear() {
    const std::lock_guard lock(mutex_);
    meshes_.clear();
    textureIndex_.clear();
    staticAnchors_.clear();
    // The clock can restart because no stamp is left to compare with.
    anchorClock_ = 0;
    overlayHistory_.clear();
    overlaySets_.clear();
    pendingPlacements_.clear();
    measurements_.clear();
    // Advances rather than returning to zero, so the generation still differs from the one before
    // the clear.
    ++generation_;
    maskRequestFrame_ = 0;
    preparedScopes_.clear();
    highlight_.reset();
    // Set directly because the meshes were cleared in bulk, without being unindexed one at a time.
    overlayCount_ = 0;
    latestFrame_ = 0;
}

}  // namespace Fast::Tavro
