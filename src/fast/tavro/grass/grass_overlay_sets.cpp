// The overlay set of one grass source: which later overlay draws of its frame, target and sequence
// lie over it, their triangles near it, and the debounce that keeps a flickering overlay from
// forcing placements to be rebuilt.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_scene_transform.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint64_t kSourceSignatureSeed = 0x629c6f72cf9ed05ull;

// Only the variable's presence counts, so setting it to 0 or to an empty string also turns the
// output on. OverlaySetMaskDiagnostics runs once per set that gets built, not on calls that reuse
// a set.
bool OverlaySetMaskDiagnostics() { return std::getenv("CORVANE_GRASS_MASK_DIAGNOSTICS") != nullptr; }

// Folds the placement of a mesh into a hash, so a mesh that moves without any change to its
// geometry still counts as changed. The signature of the source and the hash of an overlay both
// end with this step.
std::uint64_t CombineTransform(std::uint64_t seed, const GrassSceneMesh& mesh) {
    seed = GrassHashCombine(seed, mesh.worldSpaceVertices);
    for (const float value : mesh.worldFromLocal) seed = GrassHashCombine(seed, value);
    return seed;
}

// Takes in only the geometry version and the placement. OverlaysFor compares it first: while it
// stays equal, a difference between versions must come from the overlays.
std::uint64_t SourceSignature(const GrassSceneMesh& source) {
    return CombineTransform(GrassHashCombine(kSourceSignatureSeed, source.geometryVersion), source);
}

// Prefers the anchor key and falls back to the instance key when there is no anchor. Dereferences
// overlayAlpha without a check, so it may run only on meshes that passed the candidate filter in
// OverlaysFor.
std::uint64_t OverlayHash(const GrassSceneMesh& overlay) {
    std::uint64_t f = overlay.anchorKey != 0 ? overlay.anchorKey : overlay.instanceKey;
    f = GrassHashCombine(f, overlay.geometryVersion);
    f = GrassHashCombine(f, overlay.overlayAlpha->version);
    return CombineTransform(f, overlay);
}

// Zero is reserved for "not set", so a hash or frame index that happens to be 0 is stored as 1.
std::uint64_t NeverZero(std::uint64_t value) { return value != 0 ? value : 1; }

// Starts inverted, with min at plus infinity and max at minus infinity, so the first point folded
// in sets both ends.
struct Bounds {
    std::array<float, 3> min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()};
    std::array<float, 3> max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
};

// Works in world space because the triangle bounds it is compared with are in world space. Needs
// non-null vertices, which OverlaysFor has checked by then.
Bounds SourceBounds(const GrassSceneMesh& source) {
    Bounds bounds;
    for (const GrassSourceVertex& vertex : *source.vertices) {
        const std::array<float, 3> p = GrassSceneWorldPoint(source, vertex.position);
        for (int axis = 0; axis < 3; ++axis) {
            bounds.min[axis] = std::min(bounds.min[axis], p[axis]);
            bounds.max[axis] = std::max(bounds.max[axis], p[axis]);
        }
    }
    return bounds;
}

// Grown by one world unit on every side; touching counts.
bool NearSource(const GrassOverlayTriangle& triangle, const Bounds& source) {
    for (int axis = 0; axis < 3; ++axis) {
        // A gap on a single axis is enough to reject. With a source ending at x = 10, a triangle
        // starting at 11 is kept (10 > 10 is false) and one starting at 11.5 is dropped (10.5 >
        // 10).
        if (triangle.boundsMin[axis] - 1.0f > source.max[axis] || triangle.boundsMax[axis] + 1.0f < source.min[axis]) {
            return false;
        }
    }
    return true;
}

// Appends the candidate's usable triangles near the source; returns how many.
std::size_t AppendTriangles(const GrassSceneMesh& candidate, const Bounds& source,
                            std::vector<GrassOverlayTriangle>& triangles) {
    std::size_t added = 0;
    if (!candidate.vertices || !candidate.indices) return added;
    const std::vector<GrassSourceVertex>& vertices = *candidate.vertices;
    const std::vector<std::uint32_t>& indices = *candidate.indices;
    const std::vector<float>* vertexAlpha = candidate.vertexAlpha.get();
    // Stops before an incomplete last triangle: 8 indices give the triangles at 0 and 3, and the
    // last two indices are ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        GrassOverlayTriangle triangle;
        bool usable = true;
        for (std::size_t corner = 0; corner < 3 && usable; ++corner) {
            const std::uint32_t index = indices[i + corner];
            // One index outside the vertices, or outside the alpha array when there is one, drops
            // just this triangle; the rest of the mesh is still used.
            if (index >= vertices.size() || (vertexAlpha != nullptr && index >= vertexAlpha->size())) {
                usable = false;
                break;
            }
            GrassOverlayCorner& c = triangle.vertices[corner];
            c.position = GrassSceneWorldPoint(candidate, vertices[index].position);
            c.uv = vertices[index].uv;
            // A mesh without per-vertex alpha counts as fully opaque here, so its alpha pipeline
            // sees a primary alpha of 1.
            c.primaryAlpha = vertexAlpha != nullptr ? (*vertexAlpha)[index] : 1.0f;
        }
        if (!usable) continue;
        // All triangles of a candidate point to the same alpha record. ResolveGrassOverlayTextures
        // relies on this to fill each record once rather than once per triangle.
        triangle.alpha = candidate.overlayAlpha;
        triangle.drawOrder = candidate.drawOrder;
        triangle.overlayKey = candidate.instanceKey;
        // The order matters: PrepareGrassOverlayTriangle writes the bounds that NearSource reads,
        // and those are still zero before it.
        if (!PrepareGrassOverlayTriangle(triangle) || !NearSource(triangle, source)) continue;
        triangles.push_back(std::move(triangle));
        ++added;
    }
    return added;
}

void PrintPair(const GrassSceneMesh& source, const GrassSceneMesh& candidate, std::size_t added) {
    std::fprintf(stderr,
                 "CORVANE_GRASS_MASK pair source_order=%llu source_submission=%llu source_geometry=%016llx "
                 "source_native=%016llx source_texture_hash=%016llx configured_rule_hash=%016llx "
                 "configured_rule_id=%u mask_order=%llu mask_submission=%llu mask_geometry=%016llx "
                 "mask_native=%016llx mask_rule_hash=%016llx candidate_triangles=%zu\n",
                 static_cast<unsigned long long>(source.drawOrder), static_cast<unsigned long long>(source.submission),
                 static_cast<unsigned long long>(source.geometryId),
                 static_cast<unsigned long long>(source.nativeTextureId),
                 static_cast<unsigned long long>(source.rgba8Hash),
                 static_cast<unsigned long long>(source.configuredRuleHash), source.configuredRuleId,
                 static_cast<unsigned long long>(candidate.drawOrder),
                 static_cast<unsigned long long>(candidate.submission),
                 static_cast<unsigned long long>(candidate.geometryId),
                 static_cast<unsigned long long>(candidate.nativeTextureId),
                 static_cast<unsigned long long>(candidate.rgba8Hash), added);
}

}  // namespace

// Holds the lock for the whole call, because the candidate pointers refer straight into meshes_.
// Returns null when nothing lies over the source, either because there are no candidates or
// because none of their triangles came near.
std::shared_ptr<const GrassOverlaySet> GrassSceneBridge::OverlaysFor(const GrassSceneMesh& source) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t key = source.instanceKey;
    if (overlayCount_ == 0 || !source.vertices || source.vertices->empty() || !source.indices ||
        source.indices->empty()) {
        DropOverlayStateLocked(key);
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();

    std::vector<const GrassSceneMesh*> candidates;
    for (const auto& entry : meshes_) {
        const GrassSceneMesh& mesh = entry.second;
        // The strict comparison of draw orders keeps only overlays drawn after the source, and
        // also stops a source from becoming its own candidate.
        if (mesh.overlayAlpha && mesh.frameIndex == source.frameIndex && mesh.sequenceId == source.sequenceId &&
            mesh.targetKey == source.targetKey && mesh.targetSubKey == source.targetSubKey &&
            mesh.drawOrder > source.drawOrder) {
            candidates.push_back(&mesh);
        }
    }
    if (candidates.empty()) {
        DropOverlayStateLocked(key);
        return nullptr;
    }
    const GrassSceneScope scope{source.frameIndex, source.targetKey, source.targetSubKey};
    preparedScopes_[key] = scope;
    // The hashes below are chained, so they depend on order. Sorting by instance key makes the
    // versions independent of the order in which meshes_ is walked.
    std::sort(candidates.begin(), candidates.end(),
              [](const GrassSceneMesh* a, const GrassSceneMesh* b) { return a->instanceKey < b->instanceKey; });

    const std::uint64_t signature = SourceSignature(source);
    std::uint64_t version = signature;
    std::uint64_t coverableVersion = signature;
    for (const GrassSceneMesh* candidate : candidates) {
        const std::uint64_t f = OverlayHash(*candidate);
        version = GrassHashCombine(version, f);
        // An overlay that cannot cover changes only `version`: its triangles are refreshed in the
        // set, but the change does not go through the debounce.
        if (GrassOverlayCanCover(*candidate->overlayAlpha)) coverableVersion = GrassHashCombine(coverableVersion, f);
    }
    version = NeverZero(version);
    coverableVersion = NeverZero(coverableVersion);

    const auto held = overlaySets_.find(key);
    const std::shared_ptr<const GrassOverlaySet> current = held != overlaySets_.end() ? held->second : nullptr;
    // A set without triangles stays stored, so the next call with the same version skips the
    // triangle work, yet the caller gets null.
    const auto orNull = [](const std::shared_ptr<const GrassOverlaySet>& set) {
        return set->triangles.empty() ? nullptr : set;
    };
    const std::uint64_t adoptedFrame = NeverZero(source.frameIndex);
    std::uint64_t placedFrame = 0;
    if (current) {
        if (current->version == version) {
            QueueMaskMeasurement(source, candidates, current);
            return orNull(current);
        }
        // A source that changed itself gets its new set at once. Its base goes back to 0, so the
        // next change of the covering overlays is adopted without waiting too.
        if (current->sourceSignature != signature) {
            placedFrame = 0;
        } else if (current->coverableVersion == coverableVersion) {
            placedFrame = current->placedFrame;
        } else if (!pendingPlacements_.contains(key) &&
                   (current->placedFrame == 0 || source.frameIndex >= current->placedFrame + kOverlayDebounceFrames)) {
            placedFrame = adoptedFrame;
        } else {
            PendingOverlayPlacement& pending = pendingPlacements_[key];
            // A coverable version other than the pending one restarts the wait at this frame.
            // Until the wait is over the previous set is served, and no measurement is queued for
            // it.
            if (pending.coverableVersion != coverableVersion) pending = {coverableVersion, source.frameIndex};
            if (source.frameIndex < pending.sinceFrame + kOverlayDebounceFrames) return orNull(current);
            placedFrame = adoptedFrame;
        }
    }

    // Reached only when a new set will be built, so any wait for this source is over.
    pendingPlacements_.erase(key);
    auto set = std::make_shared<GrassOverlaySet>();
    set->version = version;
    set->coverableVersion = coverableVersion;
    set->sourceSignature = signature;
    set->placedFrame = placedFrame;
    const Bounds bounds = SourceBounds(source);
    const bool diagnostics = OverlaySetMaskDiagnostics();
    for (const GrassSceneMesh* candidate : candidates) {
        const std::size_t added = AppendTriangles(*candidate, bounds, set->triangles);
        if (diagnostics && added > 0) PrintPair(source, *candidate, added);
    }
    if (diagnostics) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "CORVANE_GRASS_MASK prepare source=%016llx overlays=%zu triangles=%zu ms=%.3f version=%016llx\n",
                     static_cast<unsigned long long>(source.geometryId), candidates.size(), set->triangles.size(), ms,
                     static_cast<unsigned long long>(set->version));
    }
    // Past the capacity, all per-source state is dropped together instead of evicting single
    // entries. This runs before the new set is stored, so that set survives, and the scope
    // recorded earlier in this call has to be put back. Sets that callers still hold stay alive
    // through their shared pointers.
    if (overlaySets_.size() > kOverlaySetCapacity) {
        overlaySets_.clear();
        pendingPlacements_.clear();
        measurements_.clear();
        ++generation_;
        preparedScopes_.clear();
        preparedScopes_[key] = scope;
    }
    // From here the set is reachable only as const, since callers keep reading it after the lock
    // is released.
    std::shared_ptr<const GrassOverlaySet> published = std::move(set);
    overlaySets_[key] = published;
    QueueMaskMeasurement(source, candidates, published);
    return orNull(published);
}

}  // namespace Fast::Tavro
