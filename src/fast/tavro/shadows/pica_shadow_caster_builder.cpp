/*
 * Turns one draw into a shadow caster: a world box, a category, and stamps that tell whether the
 * caster changed. The cheapest answer is tried first, from the anchor or the cache, and only then
 * are the corners walked through the vertex pose and the box widened. A walk of a rigid draw with
 * an identity refreshes the caller's cache and anchor, which lets a later call skip the vertices.
 * Skinned draws and draws without an identity go straight to the walk.
 */
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

#include <algorithm>
#include <cmath>

#include "fast/pica/pica_vertex_pose.h"
#include "fast/tavro/shadows/pica_shadow_capture_walk.h"

namespace Fast::Renderer3ds {

namespace {

using namespace ShadowCapture;

constexpr std::uint8_t kRigid = 1;
constexpr std::uint8_t kUncacheable = 2;
constexpr std::uint8_t kSkinned = 3;
constexpr std::uint8_t kNonhomogeneous = 4;

// Translation moves by up to 1/128 unit and rotation or scale by 2^-17 without a new walk; the fourth
// row must stay exact.
double AnchorTolerance(std::size_t i) {
    if (i == 12 || i == 13 || i == 14) return 0.0078125;
    if (i == 3 || i == 7 || i == 11 || i == 15) return 0.0;
    return 0.00000762939453125;
}

bool WithinAnchor(const PicaShadowCasterAnchor& anchor, const std::array<float, 16>& transform) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (!std::isfinite(transform[i])) return false;
        const double delta = std::fabs(static_cast<double>(transform[i]) - static_cast<double>(anchor.transform[i]));
        // The negated comparison also rejects a NaN difference, which a plain greater-than test
        // would let through.
        if (!(delta <= AnchorTolerance(i))) return false;
    }
    return true;
}

struct Walk {
    ShadowBounds box;
    float largest = 0.0f;  // the largest |x| + |y| + |z| of the object-space positions
    bool homogeneous = true;
};

bool WalkCorner(const PoseStreams& streams, VertexGeometry::Pose& pose, std::uint32_t vertex, Walk& walk) {
    std::array<float, 4> position{};
    std::array<float, 4> indices{};
    std::array<float, 4> weights{};
    if (!streams.Read(vertex, position, indices, weights)) return false;
    // A rigid position with w other than 1 marks the whole walk, and the builder then neither
    // caches nor stamps the result. Skinned draws are exempt because their category is decided
    // first.
    if (!streams.skinned && position[3] != 1.0f) walk.homogeneous = false;
    std::array<float, 3> world{};
    if (!pose.Position(position, indices, weights, world)) return false;
    // The first corner seeds the box; growing it from zeros would pull the world origin into every
    // caster.
    if (!walk.box.valid) {
        walk.box = {world, world, true};
    } else {
        for (int a = 0; a < 3; ++a) {
            walk.box.min[a] = std::min(walk.box.min[a], world[a]);
            walk.box.max[a] = std::max(walk.box.max[a], world[a]);
        }
    }
    walk.largest = std::max(walk.largest, std::fabs(position[0]) + std::fabs(position[1]) + std::fabs(position[2]));
    return true;
}

bool WalkCorners(const PicaShadowGeometryView& view, const PoseStreams& streams, VertexGeometry::Pose& pose, Walk& walk) {
    if (!view.indexed && streams.AllPerInstance()) {
        // Every corner reads the same record: check the vertex numbers at both ends and read it once.
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        // Vertex numbers of a non-indexed draw rise by one per corner, so if both ends are in
        // range all between them are. The count - 1 relies on the builder having rejected an empty
        // draw.
        if (!CornerVertex(view, 0, first) || !CornerVertex(view, view.count - 1, last)) return false;
        return WalkCorner(streams, pose, first, walk);
    }
    for (std::uint32_t k = 0; k < view.count; ++k) {
        std::uint32_t vertex = 0;
        if (!CornerVertex(view, k, vertex) || !WalkCorner(streams, pose, vertex, walk)) return false;
    }
    return true;
}

// An anchor's box is reused while the transform drifts, so the margin has to cover that drift. The
// tolerances move a coordinate by at most largest / 131072 + 1/128, which is less than m. With
// largest 655.36 and an edge at 1000, the margin is 0.01 + 0.05 + 0.02 = 0.08. Raising
// AnchorTolerance means checking this margin again.
void Widen(ShadowBounds& box, float largest) {
    const float m = largest / 65536.0f + 0.05f;
    for (int a = 0; a < 3; ++a) {
        const float margin = std::max(std::fabs(box.min[a]), std::fabs(box.max[a])) * 0.00002f + m;
        box.min[a] -= margin;
        box.max[a] += margin;
    }
    box.valid = true;
}

}  // namespace

VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                          std::uint32_t boolUniforms, std::span<const std::uint8_t> uniformBytes,
                                          const std::array<float, 16>& viewToWorld, std::uint64_t drawIdentity,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) {
    if (!TransformUsable(layout) || view.count == 0 || !TransformRegistersReadable(layout, uniformBytes)) return {};
    const bool skinned = Skinned(layout, boolUniforms);

    // Stays 0 for skinned draws and for draws without an identity, which later keeps them out of
    // the cache and the anchor.
    std::uint64_t placement = 0;
    std::array<float, 16> transform{};
    if (!skinned && drawIdentity != 0) {
        transform = ObjectToWorld(layout, uniformBytes, viewToWorld);
        // On a hit the box and content stamp stay those of the anchor's walk, while the identity
        // is hashed from the current transform and so can still change. WithinAnchor has already
        // proved the elements finite, as the unchecked signature expects.
        if (anchor != nullptr && anchor->valid && anchor->drawIdentity == drawIdentity && WithinAnchor(*anchor, transform)) {
            VirtualShadowCaster out;
            out.bounds = anchor->bounds;
            out.contentStamp = anchor->contentStamp;
            out.category = kRigid;
            out.identity = PlacementSignature(drawIdentity, transform, false);
            return out;
        }
        placement = PlacementSignature(drawIdentity, transform);
        if (placement == 0) return {};
        // The cache is consulted only without an anchor; with one, a miss must walk so that the
        // anchor gets a new base. No vertex is read on a hit, so drawIdentity has to stand for the
        // geometry as well.
        if (anchor == nullptr && cache.key == placement && cache.bounds.valid) {
            VirtualShadowCaster out;
            out.bounds = cache.bounds;
            out.contentStamp = placement;
            out.category = kRigid;
            out.identity = placement;
            return out;
        }
    }

    VertexGeometry::Pose pose(layout, boolUniforms, uniformBytes, viewToWorld);
    if (!pose.ok) return {};
    const PoseStreams streams = ResolvePoseStreams(view, layout, pose.skinned, pose.weighted);
    Walk walk;
    if (!WalkCorners(view, streams, pose, walk)) return {};
    Widen(walk.box, walk.largest);

    const std::uint64_t stamped = walk.homogeneous ? placement : 0;
    // Also filled when an anchor is in use, but never with key 0.
    if (stamped != 0) cache = {stamped, walk.box};
    const std::uint8_t category = skinned ? kSkinned : !walk.homogeneous ? kNonhomogeneous : stamped != 0 ? kRigid : kUncacheable;

    VirtualShadowCaster out;
    out.bounds = walk.box;
    out.category = category;
    if (category == kRigid) {
        out.contentStamp = stamped;
        out.identity = stamped;
        if (anchor != nullptr) {
            // The revision goes into the stamp, so each new walk gives new content even when the
            // draw returns to an earlier placement.
            ++anchor->revision;
            const std::uint64_t stamp = Hash(stamped, anchor->revision);
            anchor->transform = transform;
            anchor->bounds = walk.box;
            anchor->drawIdentity = drawIdentity;
            anchor->contentStamp = stamp == 0 ? 1 : stamp;
            anchor->valid = true;
            out.contentStamp = anchor->contentStamp;
        }
    } else if (anchor != nullptr) {
        // The draw was walked but is not rigid, so the old anchor no longer describes it.
        anchor->valid = false;
    }
    return out;
}

}  // namespace Fast::Renderer3ds
