/*
 * Turns a placement request into world-space records. Anchors are transformed and coloured in
 * parallel chunks, then the optional shadow grid, the cluster bounds with their tree and the
 * optional midrange clusters follow. This order matters, because clusters take their visibility
 * from the finished culling anchors and the midrange step reads the finished world anchors.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_mask_interior.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_shadow_grid.h"
#include "fast/tavro/grass/grass_visibility_index.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {
namespace {

using Vec3 = std::array<float, 3>;

// -32767 .. 32767 as the low 16 bits; a value that is not finite counts as 0.
std::uint32_t QuantisePlacement(float v) {
    // Only NaN turns into 0 here; infinities end at -32767 or 32767 through the clamps below.
    if (std::isnan(v)) v = 0.0f;
    const long q = v < -1.0f ? -32767 : std::lround(std::min(v, 1.0f) * 32767.0f);
    // Going through 16 unsigned bits stops the sign from spreading into the upper half, which
    // `Pack` fills with the second value.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(q));
}
// For example, 1 and -1 pack to 0x80017FFF.
std::uint32_t Pack(float x, float y) { return QuantisePlacement(x) | (QuantisePlacement(y) << 16); }

struct Transform {
    const GrassWorldPlacementRequest& request;

    Vec3 Point(const Vec3& p) const {
        if (request.identityTransform) return p;
        const auto& m = request.transform;
        const float w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
        // A w near zero, or NaN, skips the perspective divide instead of blowing the point up. An
        // affine matrix has w = 1 and is unaffected.
        const float s = std::fabs(w) > 1e-6f ? 1.0f / w : 1.0f;
        return {(m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) * s, (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) * s,
                (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) * s};
    }
    // Uses the 3x3 part alone, since translation must not turn a direction.
    Vec3 Normal(const Vec3& n) const {
        Vec3 out = n;
        if (!request.identityTransform) {
            const auto& m = request.transform;
            out = {m[0] * n[0] + m[1] * n[1] + m[2] * n[2], m[4] * n[0] + m[5] * n[1] + m[6] * n[2],
                   m[8] * n[0] + m[9] * n[1] + m[10] * n[2]};
            const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            if (std::isfinite(length) && length > 1e-6f) {
                out = {out[0] / length, out[1] / length, out[2] / length};
            } else {
                out = {0.0f, 0.0f, 0.0f};
            }
        }
        // Catches collapsed transforms as well as zero normals in the input, so later steps always
        // get a direction; up is the fallback.
        if (out[0] == 0.0f && out[1] == 0.0f && out[2] == 0.0f) out = {0.0f, 1.0f, 0.0f};
        return out;
    }
};

// Projects the normal onto an octahedron and folds the half with negative z over the outer
// corners: (0, 0, 1) maps to (0, 0) and (0, 0, -1) to (1, 1). The starting value (0, 1) stands for
// straight up, as in `Normal`.
std::uint32_t Octahedral(const Vec3& n) {
    const float a = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
    float px = 0.0f, py = 1.0f;
    if (std::isfinite(a) && a > 1e-6f) {
        px = n[0] / a;
        py = n[1] / a;
        if (n[2] / a < 0.0f) {
            const float sx = px < 0.0f ? -1.0f : 1.0f, sy = py < 0.0f ? -1.0f : 1.0f;
            const float x = (1.0f - std::fabs(py)) * sx, y = (1.0f - std::fabs(px)) * sy;
            px = x;
            py = y;
        }
    }
    return Pack(px, py);
}

}  // namespace

GrassWorldPlacement BuildGrassWorldPlacement(const GrassWorldPlacementRequest& request) {
    return BuildPlacement(request, TransformVersion(request));
}

GrassWorldPlacement BuildPlacement(const GrassWorldPlacementRequest& request, std::uint64_t version) {
    GrassWorldPlacement placement;
    placement.world = request.world;
    placement.frame = request.frame;
    {
        // The stored version mixes the request's own version with the computed one, so a change in
        // either shows.
        GrassFnvHasher h(kGrassFnvStandardBasis);
        h.Value(request.transformVersion);
        h.Value(version);
        placement.transformVersion = h.Digest() == 0 ? 1 : h.Digest();
    }
    const std::size_t n = request.anchors.size();
    placement.anchors.resize(n);
    placement.cullingAnchors.resize(n);
    std::vector<GrassTextureGridSample> samples(request.buildShadowGrid ? n : 0);
    const Transform transform{request};

    // Small placements stay in one chunk; above 65535 anchors there is one per hardware thread, at
    // most 16.
    const std::uint64_t chunks = n > 65535 && GrassHardwareThreads() >= 2 ? std::min<std::uint64_t>(GrassHardwareThreads(), 16) : 1;
    RunGrassParallelWork(chunks, [&](std::uint64_t k) {
        // Neighbouring chunks share their boundary, so nothing is skipped or done twice: 70000
        // anchors in 3 chunks split at 23333 and 46666. Each index is written by one chunk, so no
        // lock is needed.
        const std::uint64_t first = k * n / chunks, last = (k + 1) * n / chunks;
        for (std::uint64_t i = first; i < last; ++i) {
            const GrassAnchor& source = request.anchors[i];
            const Vec3 p = transform.Point(source.position);
            const Vec3 normal = transform.Normal(source.normal);
            GrassWorldAnchor& out = placement.anchors[i];
            // Applied after the transform, so the offset is in world units and not scaled by the
            // matrix.
            for (std::size_t a = 0; a < 3; ++a) out.position[a] = p[a] + normal[a] * request.normalOffset;
            out.height = source.height * request.heightScale;
            out.halfWidth = source.width * 0.5f;
            out.phase = source.phase;
            out.widthAxis = Pack(source.widthAxis[0], source.widthAxis[1]);
            out.normal = Octahedral(normal);
            out.seed = source.seed;
            out.surfaceReference = source.surfaceReference;
            if (request.buildShadowGrid) {
                // Kept because the shadow grid reads the same samples after the loop.
                samples[i] = ResolveGrassTextureGridSample(source.uv[0], source.uv[1], request.wrapU, request.wrapV);
                out.color = request.colorSource.SamplePacked(samples[i]);
            } else {
                out.color = request.colorSource.SamplePacked(source.uv[0], source.uv[1], request.wrapU, request.wrapV);
            }
            // Must follow the position and seed assignments above, as it copies the offset
            // position and derives visibility from the seed.
            placement.cullingAnchors[i] = {out.position, GrassStableVisibilityValue(out.seed)};
        }
    });

    if (request.buildShadowGrid && n > 0) {
        BuildGrassShadowGrid(request, samples, [&](const Vec3& p) { return transform.Point(p); }, placement);
    }

    float maxAxisScale = 1.0f;
    if (!request.identityTransform) {
        const auto& m = request.transform;
        maxAxisScale = 1e-6f;
        for (std::size_t c = 0; c < 3; ++c) {
            // Length of a matrix column, which is how far one mesh axis is stretched: scales 2, 1
            // and 3 give 3.
            maxAxisScale = std::max(maxAxisScale, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
        }
    }
    placement.clusters.reserve(request.clusters.size());
    for (const GrassAnchorCluster& source : request.clusters) {
        GrassWorldCluster cluster;
        cluster.firstAnchor = source.firstAnchor;
        // Limits the range to existing anchors: with 100 anchors, a start of 90 and a count of 20
        // leave 10. The start is tested first because the unsigned subtraction would otherwise
        // wrap.
        cluster.anchorCount = source.firstAnchor < n ? static_cast<std::uint32_t>(std::min<std::uint64_t>(source.anchorCount, n - source.firstAnchor)) : 0;
        cluster.center = transform.Point(source.center);
        cluster.height = source.height * request.heightScale;
        // The centre is not moved by the normal offset but the anchors are, so its size is added,
        // as is the blade height. Offset -1, radius 10, scale 2 and height 30 give 51.
        cluster.radius = std::fabs(request.normalOffset) + source.radius * maxAxisScale + cluster.height;
        // A matrix with infinite entries can make the bound NaN; an unbounded sphere stays conservative.
        if (!(cluster.radius >= 0.0f)) cluster.radius = std::numeric_limits<float>::infinity();
        cluster.visibility = source.firstAnchor < n ? placement.cullingAnchors[source.firstAnchor].visibility : 1.0f;
        placement.clusters.push_back(cluster);
    }
    placement.clusterOrder.resize(placement.clusters.size());
    // The tree build permutes this list and needs it to start as 0 to count - 1.
    std::iota(placement.clusterOrder.begin(), placement.clusterOrder.end(), 0u);
    if (!placement.clusters.empty()) BuildVisibilityIndex(placement);

    if (request.midrangeCellExtent != 0.0f) {
        GrassMaskInterior interior;
        if (request.midrangeAdaptive && request.interiorMask != nullptr && request.rule != nullptr) {
            interior.Build(*request.interiorMask, *request.rule);
        }
        // Checked whenever midrange clusters are requested, even without adaptive mode. The lower
        // limit also keeps the splitting step from being 0.
        if (request.midrangeAdaptiveCapacity < 50 || request.midrangeAdaptiveCapacity > 10000) {
            throw std::invalid_argument("invalid Grass adaptive cluster capacity");
        }
        // Negative and NaN extents pass the test against 0 above and are stopped here. The count
        // limit exists because midrange clusters store anchor indices in 32 bits.
        if (!std::isfinite(request.midrangeCellExtent) || !(request.midrangeCellExtent > 0.0f) || n > 4294967295ull) {
            throw std::invalid_argument("invalid Grass midrange cluster extent/count");
        }
        placement.midrange = BuildGrassMidrangeClusters(placement, request.anchors, request.midrangeCellExtent,
                                                        request.midrangeAdaptive, request.midrangeAdaptiveCapacity,
                                                        interior, request.wrapU, request.wrapV);
    }
    return placement;
}

}  // namespace Fast::Tavro
