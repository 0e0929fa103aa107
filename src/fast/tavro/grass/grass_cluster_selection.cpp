#include "fast/tavro/grass/grass_cluster_selection.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Fast::Tavro {
namespace {

struct VisibilityQuery {
    const std::array<float, 16>& matrix;
    const std::array<float, 3>& camera;
    float maxDistance;
    float scale;
    bool frustum;
    const GrassLodPolicy* policy;
    bool distanceCut;
    GrassFrustumRadiusScale radiusScale;

    struct Visibility {
        std::uint8_t relation = kGrassSphereOutside;
        float retentionBound = 0.0f;
    };

    Visibility Classify(const std::array<float, 3>& center, float radius, float height, float minVisibility) const {
        const float dx = center[0] - camera[0], dy = center[1] - camera[1], dz = center[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float r = radius + height * std::max(scale - 1.0f, 0.0f);
        if (d2 > (r + maxDistance) * (r + maxDistance)) return {};
        const float surface = std::max(std::sqrt(d2) - r, 0.0f);
        if (distanceCut && surface > maxDistance) return {};
        std::uint8_t relation = kGrassSphereInside;
        if (frustum) {
            relation = ClassifyGrassSphereInFrustum(matrix, radiusScale, center, r);
            if (relation == kGrassSphereOutside) return {};
        }
        const float bound = policy != nullptr ? GrassLodRetentionUpperBound(*policy, surface) : 1.0f;
        if (minVisibility > bound) return {};
        return {relation, bound};
    }
    Visibility Classify(const GrassWorldCluster& c) const { return Classify(c.center, c.radius, c.height, c.visibility); }
    Visibility Classify(const GrassClusterVisibilityNode& n) const {
        return Classify(n.center, n.radius, n.maxHeight, n.minVisibility);
    }
};

VisibilityQuery MakeQuery(const std::array<float, 16>& m, const std::array<float, 3>& camera, float maxDistance,
                          float scale, bool frustum, const GrassLodPolicy* policy, bool distanceCut) {
    return {m, camera, maxDistance, scale, frustum, policy, distanceCut, BuildGrassFrustumRadiusScale(m)};
}

GrassClusterSelectionStats SelectGrassVisibility(const GrassWorldPlacement& p, const VisibilityQuery& query,
                                                 std::vector<std::uint32_t>* indices,
                                                 std::vector<GrassClusterWork>* work, std::uint32_t startNode,
                                                 bool ordered) {
    if (indices != nullptr) indices->clear();
    if (work != nullptr) work->clear();
    GrassClusterSelectionStats stats;
    const std::size_t anchorCount = p.cullingAnchors.size();
    auto clusterStep = [&](std::uint32_t c) {
        const GrassWorldCluster& cluster = p.clusters[c];
        const VisibilityQuery::Visibility v = query.Classify(cluster);
        if (v.relation == kGrassSphereOutside) return;
        if (indices != nullptr) {
            indices->push_back(c);
            stats.anchors += cluster.anchorCount;
        }
        if (work == nullptr) return;
        const std::uint32_t first = cluster.firstAnchor;
        if (first >= anchorCount) return;
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchorCount - first));
        const std::uint32_t end = GrassRetainedAnchorEnd(p, first, first + n, v.retentionBound);
        if (end == first) return;
        work->push_back({c, end, v.relation != kGrassSphereInside});
        stats.anchors += end - first;
    };
    const auto& nodes = p.visibilityNodes;
    if (!nodes.empty()) {
        if (startNode >= nodes.size()) return stats;
        for (std::uint32_t i = startNode, end = nodes[startNode].subtreeEnd; i < end;) {
            const GrassClusterVisibilityNode& node = nodes[i];
            ++stats.visitedNodes;
            if (query.Classify(node).relation == kGrassSphereOutside) {
                i = node.subtreeEnd;
                continue;
            }
            for (std::uint32_t k = 0; k < node.clusterCount; ++k) clusterStep(p.clusterOrder[node.firstCluster + k]);
            ++i;
        }
    } else {
        for (std::uint32_t c = 0; c < p.clusters.size(); ++c) clusterStep(c);
    }
    if (ordered) {
        if (indices != nullptr) OrderGrassClusters(*indices, [](std::uint32_t c) { return c; });
        if (work != nullptr) OrderGrassClusters(*work, [](const GrassClusterWork& w) { return w.cluster; });
    }
    stats.selected = static_cast<std::uint32_t>(indices != nullptr ? indices->size() : work != nullptr ? work->size() : 0);
    return stats;
}

// The refinement of one candidate with everything that does not depend on it taken out of the
// loop; the tests run in the order of the exact selection's, so the results are the same.
struct RefineContext {
    RefineContext(const GrassWorldPlacement& p, const std::array<float, 16>& m, const std::array<float, 3>& camera,
                  const GrassLodPolicy& policy, float bladeRadiusScale, bool frustum, GrassFrustumRadiusScale radiusScale)
        : clusterCount(p.clusters.size()),
          anchors(p.cullingAnchors.data()),
          anchorCount(p.cullingAnchors.size()),
          placement(p),
          matrix(m),
          camera(camera),
          policy(policy),
          maxDistance(policy.drawDistance),
          heightScale(std::max(bladeRadiusScale - 1.0f, 0.0f)),
          frustum(frustum),
          radiusScale(radiusScale),
          vectorBound(!policy.farTufts),
          reference(policy.lodReferenceDistance > 0.0f ? policy.lodReferenceDistance : policy.drawDistance) {}

    // The distance and frustum tests: false when they drop the candidate.
    [[gnu::always_inline]] inline bool Sphere(const GrassClusterCandidate& candidate, float& surface,
                                              std::uint8_t& relation) const {
        if (candidate.cluster >= clusterCount) return false;
        const GrassWorldCluster& cluster = candidate.geometry;
        const float dx = cluster.center[0] - camera[0], dy = cluster.center[1] - camera[1],
                    dz = cluster.center[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float r = cluster.radius + cluster.height * heightScale;
        if (d2 > (r + maxDistance) * (r + maxDistance)) return false;
        surface = std::max(std::sqrt(d2) - r, 0.0f);
        if (surface > maxDistance) return false;
        relation = frustum ? ClassifyGrassSphereInFrustum(matrix, radiusScale, cluster.center, r) : kGrassSphereInside;
        return relation != kGrassSphereOutside;
    }

    // The refinement's constants in all four lanes, made once per list: the loop over the list
    // then reads them instead of broadcasting them again for each group.
    struct Lanes {
        explicit Lanes(const RefineContext& c) {
            for (int k = 0; k < 16; ++k) m[k] = _mm_set1_ps(c.matrix[static_cast<std::size_t>(k)]);
            camera[0] = _mm_set1_ps(c.camera[0]);
            camera[1] = _mm_set1_ps(c.camera[1]);
            camera[2] = _mm_set1_ps(c.camera[2]);
            heightScale = _mm_set1_ps(c.heightScale);
            maxDistance = _mm_set1_ps(c.maxDistance);
            radiusX = _mm_set1_ps(c.radiusScale.x);
            radiusY = _mm_set1_ps(c.radiusScale.y);
            radiusW = _mm_set1_ps(c.radiusScale.w);
            const GrassLodPolicy& policy = c.policy;
            reference = _mm_set1_ps(c.reference);
            start = _mm_set1_ps(policy.lodStartFraction);
            const float span = 1.0f - policy.lodStartFraction;
            bandSpan = _mm_set1_ps(span > 1e-6f ? span : 1e-6f);
            farDensity = _mm_set1_ps(policy.farDensity);
            nearDensity = _mm_set1_ps(1.0f - policy.farDensity);
            // A distance here is +-0, positive or NaN, so nothing is below 0: no lane is in range
            // without a draw distance.
            rangeEnd = _mm_set1_ps(policy.drawDistance > 0.0f ? INFINITY : 0.0f);
            // Ids are 32-bit, so a placement never names more clusters than this.
            clusterEnd = _mm_set1_epi32(static_cast<int>(
                static_cast<std::uint32_t>(std::min<std::size_t>(c.clusterCount, 0xffffffffu)) ^ 0x80000000u));
        }
        __m128 m[16];
        __m128 camera[3];
        __m128 heightScale, maxDistance, radiusX, radiusY, radiusW;
        __m128 reference, start, bandSpan, farDensity, nearDensity;
        __m128 rangeEnd;
        // Constants the compiler would otherwise build again for each group.
        __m128 one = _mm_set1_ps(1.0f), epsilon = _mm_set1_ps(1e-7f), sign = _mm_set1_ps(-0.0f);
        __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128i clusterEnd;  // the cluster count offset by 2^31
    };

    // GrassLodRetentionUpperBound without far tufts for the surface distances of the lanes that
    // passed Sphere4's distance test, step for step: every branch is computed and the one the
    // scalar code takes is selected, so each of those lanes is bit for bit the same.
    [[gnu::always_inline]] static inline __m128 RetentionBound4(const Lanes& l, __m128 d) {
        const __m128 zero = _mm_setzero_ps(), one = l.one;
        auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
        // v < 0 ? 0 : v > 1 ? 1 : v, NaN and -0 included: maxps and minps return their second
        // operand when the compare fails.
        auto clamp01 = [&](__m128 v) { return _mm_min_ps(one, _mm_max_ps(zero, v)); };
        // Such a lane is never over the draw distance, and its distance (from maxps(0, v)) is
        // +-0, positive or NaN: with a draw distance, accepted exactly when it is below infinity.
        const __m128 inRange = _mm_cmplt_ps(d, l.rangeEnd);
        const __m128 x = _mm_div_ps(d, l.reference);
        const __m128 near = _mm_cmple_ps(x, l.start);
        const __m128 farther = _mm_cmpgt_ps(x, one);
        // The divisions are the slow part; a group that needs neither branch skips it.
        __m128 band = one, beyond = one;
        if (_mm_movemask_ps(_mm_or_ps(near, farther)) != 0xF) {
            const __m128 t = clamp01(_mm_div_ps(_mm_sub_ps(one, x), l.bandSpan));
            const __m128 t2 = _mm_mul_ps(t, t);
            band = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(l.nearDensity, t2), t2), l.farDensity);
        }
        if (_mm_movemask_ps(farther) != 0) beyond = _mm_div_ps(l.farDensity, _mm_mul_ps(x, x));
        const __m128 density = select(near, one, select(farther, beyond, band));
        return _mm_and_ps(inRange, clamp01(density));
    }

    // The sphere tests of four candidates side by side, lane for lane the same arithmetic as Sphere
    // (no contraction, correctly rounded square root), so the same candidates pass with the same
    // surface distance and relation. Returns the mask of lanes that passed; `insideOut` gets the
    // mask of lanes wholly inside the frustum, `boundOut` the bounds (with the vector bound) and
    // `surfaceOut` the surface distances.
    [[gnu::always_inline]] inline int Sphere4(const Lanes& l, const GrassClusterCandidate* c, float* surfaceOut,
                                              float* boundOut, int& insideOut) const {
        static_assert(sizeof(GrassClusterCandidate) == 40 && offsetof(GrassClusterCandidate, geometry) == 8 &&
                      offsetof(GrassWorldCluster, center) == 8 && offsetof(GrassWorldCluster, visibility) == 28);
        // Three loads a candidate: the id from [cluster, anchorEnd, firstAnchor, anchorCount], the
        // sphere from [x, y, z, radius] and the rest from [z, radius, height, visibility].
        auto words = [&](int k, int offset) { return _mm_loadu_ps(reinterpret_cast<const float*>(c + k) + offset); };
        const __m128 ids =
            _mm_movelh_ps(_mm_unpacklo_ps(words(0, 0), words(1, 0)), _mm_unpacklo_ps(words(2, 0), words(3, 0)));
        __m128 sphere[4] = {words(0, 4), words(1, 4), words(2, 4), words(3, 4)};
        _MM_TRANSPOSE4_PS(sphere[0], sphere[1], sphere[2], sphere[3]);
        const __m128 lowTail = _mm_unpackhi_ps(words(0, 6), words(1, 6));
        const __m128 highTail = _mm_unpackhi_ps(words(2, 6), words(3, 6));
        const __m128 height = _mm_movelh_ps(lowTail, highTail);
        const __m128 visibility = _mm_movehl_ps(highTail, lowTail);
        // A candidate without a cluster has no geometry to speak of; its lane is computed and then
        // left out. The ids are unsigned: both sides are offset by 2^31 for the signed compare.
        const int valid = _mm_movemask_ps(_mm_castsi128_ps(
            _mm_cmpgt_epi32(l.clusterEnd, _mm_xor_si128(_mm_castps_si128(ids), _mm_set1_epi32(INT32_MIN)))));
        const __m128 cx = sphere[0], cy = sphere[1], cz = sphere[2];
        const __m128 zero = _mm_setzero_ps();
        const __m128 dx = _mm_sub_ps(cx, l.camera[0]);
        const __m128 dy = _mm_sub_ps(cy, l.camera[1]);
        const __m128 dz = _mm_sub_ps(cz, l.camera[2]);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 r = _mm_add_ps(sphere[3], _mm_mul_ps(height, l.heightScale));
        const __m128 reach = _mm_add_ps(r, l.maxDistance);
        // !(a > b) keeps unordered lanes, as the scalar early-out does.
        __m128 pass = _mm_cmpngt_ps(d2, _mm_mul_ps(reach, reach));
        // std::max(v, 0) is v unless v < 0; maxps(0, v) gives v for NaN and for -0 too.
        const __m128 surface = _mm_max_ps(zero, _mm_sub_ps(_mm_sqrt_ps(d2), r));
        pass = _mm_and_ps(pass, _mm_cmpngt_ps(surface, l.maxDistance));
        // Neighbouring candidates mostly share their fate, and a group that is out already skips
        // the rest.
        if ((_mm_movemask_ps(pass) & valid) == 0) {
            insideOut = 0;
            return 0;
        }
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (frustum) {
            auto row = [&](int k) {
                return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(l.m[k], cx), _mm_mul_ps(l.m[4 + k], cy)),
                                             _mm_mul_ps(l.m[8 + k], cz)),
                                  l.m[12 + k]);
            };
            const __m128 X = row(0), Y = row(1), Z = row(2), W = row(3);
            const __m128 absMask = l.magnitude;
            // v - v is 0 for a finite v and NaN for an infinite one or NaN.
            const __m128 allFinite = _mm_and_ps(_mm_cmpord_ps(_mm_sub_ps(X, X), _mm_sub_ps(Y, Y)),
                                                _mm_cmpord_ps(_mm_sub_ps(Z, Z), _mm_sub_ps(W, W)));
            // r > 0 ? r : 0, with 0 for NaN: maxps returns its second operand on NaN.
            const __m128 rr = _mm_max_ps(r, zero);
            const __m128 rx = _mm_mul_ps(l.radiusX, rr);
            const __m128 ry = _mm_mul_ps(l.radiusY, rr);
            const __m128 rw = _mm_mul_ps(l.radiusW, rr);
            const __m128 eps = l.epsilon;
            const __m128 front = _mm_cmpgt_ps(_mm_add_ps(W, rw), eps);
            const __m128 e = _mm_add_ps(_mm_and_ps(W, absMask), rw);
            const __m128 ne = _mm_xor_ps(e, l.sign);
            const __m128 out = _mm_or_ps(
                _mm_or_ps(_mm_cmplt_ps(_mm_add_ps(X, rx), ne), _mm_cmpgt_ps(_mm_sub_ps(X, rx), e)),
                _mm_or_ps(_mm_cmplt_ps(_mm_add_ps(Y, ry), ne), _mm_cmpgt_ps(_mm_sub_ps(Y, ry), e)));
            pass = _mm_and_ps(pass, _mm_andnot_ps(out, _mm_and_ps(allFinite, front)));
            if ((_mm_movemask_ps(pass) & valid) == 0) {
                insideOut = 0;
                return 0;
            }
            const __m128 in = _mm_sub_ps(W, rw);
            const __m128 nin = _mm_xor_ps(in, l.sign);
            inside = _mm_and_ps(
                _mm_and_ps(_mm_cmpgt_ps(in, eps),
                           _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(X, rx), nin), _mm_cmple_ps(_mm_add_ps(X, rx), in))),
                _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(Y, ry), nin), _mm_cmple_ps(_mm_add_ps(Y, ry), in)));
        }
        if (vectorBound) {
            const __m128 bound = RetentionBound4(l, surface);
            pass = _mm_and_ps(pass, _mm_cmpngt_ps(visibility, bound));
            _mm_store_ps(boundOut, bound);
        } else {
            _mm_storeu_ps(surfaceOut, surface);
        }
        insideOut = _mm_movemask_ps(inside);
        return _mm_movemask_ps(pass) & valid;
    }

    // The retention bound and the anchor range of a candidate that passed the sphere tests.
    [[gnu::always_inline]] inline std::uint8_t Anchors(const GrassClusterCandidate& candidate, float surface,
                                                       std::uint8_t relation, GrassClusterWork& work,
                                                       std::uint32_t& firstOut) const {
        return AnchorsWithin(candidate, GrassLodRetentionUpperBound(policy, surface), relation, work, firstOut);
    }

    [[gnu::always_inline]] inline std::uint8_t AnchorsWithin(const GrassClusterCandidate& candidate, float bound,
                                                             std::uint8_t relation, GrassClusterWork& work,
                                                             std::uint32_t& firstOut) const {
        const Kept kept = KeptAnchors(candidate, bound);
        if (kept.result == GrassClusterRefiner::kSelected) {
            work = {candidate.cluster, kept.end, relation != kGrassSphereInside};
            firstOut = kept.first;
        }
        return kept.result;
    }

    // The anchors of [first, end) a candidate keeps under `bound`, or why it keeps none.
    struct Kept {
        std::uint8_t result;
        std::uint32_t first;
        std::uint32_t end;
    };
    [[gnu::always_inline]] inline Kept KeptAnchors(const GrassClusterCandidate& candidate, float bound) const {
        const GrassWorldCluster& cluster = candidate.geometry;
        if (cluster.visibility > bound) return {GrassClusterRefiner::kDropped, 0, 0};
        const std::uint32_t first = cluster.firstAnchor;
        if (first >= anchorCount) return {GrassClusterRefiner::kDropped, 0, 0};
        const std::uint32_t clusterEnd =
            first + static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchorCount - first));
        const std::uint32_t limit = candidate.anchorEnd < first ? first : std::min(clusterEnd, candidate.anchorEnd);
        std::uint32_t end = first;
        if (limit - first <= 8) {
            // Counted without a data-dependent exit: how many anchors are kept is what varies.
            std::uint32_t keep = 1;
            for (std::uint32_t i = first; i < limit; ++i) {
                keep &= anchors[i].visibility > bound ? 0u : 1u;
                end += keep;
            }
        } else {
            end = GrassRetainedAnchorEnd(placement, first, limit, bound);
        }
        if (end == limit && limit != clusterEnd && anchors[limit].visibility <= bound) {
            return {GrassClusterRefiner::kRangeTooShort, 0, 0};
        }
        if (end == first) return {GrassClusterRefiner::kDropped, 0, 0};
        return {GrassClusterRefiner::kSelected, first, end};
    }

    std::uint8_t Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
        float surface = 0.0f;
        std::uint8_t relation = kGrassSphereOutside;
        if (!Sphere(candidate, surface, relation)) return GrassClusterRefiner::kDropped;
        std::uint32_t first = 0;
        return Anchors(candidate, surface, relation, work, first);
    }

    std::size_t clusterCount;
    const GrassWorldCullingAnchor* anchors;
    std::size_t anchorCount;
    const GrassWorldPlacement& placement;
    const std::array<float, 16>& matrix;
    const std::array<float, 3>& camera;
    const GrassLodPolicy& policy;
    float maxDistance;
    float heightScale;
    bool frustum;
    GrassFrustumRadiusScale radiusScale;
    bool vectorBound;  // the bound without far tufts is plain arithmetic; with them it takes a logarithm
    float reference;
};

}  // namespace

GrassClusterSelectionStats SelectGrassClusterWork(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                                  const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                                  float bladeRadiusScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& out) {
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    return SelectGrassVisibility(placement, query, nullptr, &out, 0, true);
}

GrassClusterSelectionStats SelectGrassClusterSubtreeWork(const GrassWorldPlacement& placement,
                                                         const std::array<float, 16>& m,
                                                         const std::array<float, 3>& camera,
                                                         const GrassLodPolicy& policy, float bladeRadiusScale,
                                                         bool frustumCulling, std::uint32_t startNode,
                                                         std::vector<GrassClusterWork>& out) {
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    return SelectGrassVisibility(placement, query, nullptr, &out, startNode, false);
}

std::uint32_t SplitGrassClusterSelection(const GrassWorldPlacement& p, const std::array<float, 16>& m,
                                         const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                         float bladeRadiusScale, bool frustumCulling, std::uint32_t parts,
                                         std::vector<std::uint32_t>& roots) {
    roots.clear();
    if (parts == 0 || p.visibilityNodes.empty()) return 0;
    const VisibilityQuery query = MakeQuery(m, camera, policy.drawDistance, bladeRadiusScale, frustumCulling, &policy, true);
    std::uint32_t visited = 0;
    auto visit = [&](auto& self, std::uint32_t n, std::uint32_t k) -> void {
        while (true) {
            ++visited;
            const GrassClusterVisibilityNode& node = p.visibilityNodes[n];
            if (query.Classify(node).relation == kGrassSphereOutside) return;
            if (k < 2 || node.clusterCount != 0) {
                roots.push_back(n);
                return;
            }
            const std::uint32_t left = n + 1;
            self(self, left, k / 2);
            n = p.visibilityNodes[left].subtreeEnd;
            k = k - k / 2;
        }
    };
    visit(visit, 0, parts);
    return visited;
}

GrassClusterRefiner::GrassClusterRefiner(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                         const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                         float bladeRadiusScale, bool frustumCulling)
    : placement_(placement),
      matrix_(m),
      camera_(camera),
      policy_(policy),
      bladeRadiusScale_(bladeRadiusScale),
      frustumCulling_(frustumCulling),
      radiusScale_(BuildGrassFrustumRadiusScale(m)) {}

std::uint8_t GrassClusterRefiner::Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
    const RefineContext context(placement_, matrix_, camera_, policy_, bladeRadiusScale_, frustumCulling_, radiusScale_);
    return context.Refine(candidate, work);
}

bool RefineGrassClusterCandidates(const GrassWorldPlacement& placement, std::span<const GrassClusterCandidate> candidates,
                                  const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                  const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                  std::vector<GrassClusterWork>& out, std::uint64_t& anchors) {
    out.clear();
    anchors = 0;
    const RefineContext context(placement, m, camera, policy, bladeRadiusScale, frustumCulling,
                                BuildGrassFrustumRadiusScale(m));
    std::uint64_t total = 0;
    // Candidates in order: a too-short range must stop the pass with exactly the earlier items out.
    auto accept = [&](const GrassClusterCandidate& candidate, float bound, std::uint8_t relation)
                      __attribute__((always_inline)) {
        GrassClusterWork work;
        std::uint32_t first = 0;
        const std::uint8_t result = context.AnchorsWithin(candidate, bound, relation, work, first);
        if (result == GrassClusterRefiner::kSelected) {
            out.push_back(work);
            total += work.anchorEnd - first;
        }
        return result != GrassClusterRefiner::kRangeTooShort;
    };
    const std::size_t blocks = candidates.size() / 4 * 4;
    const GrassWorldCullingAnchor* const cullingAnchors = placement.cullingAnchors.data();
    const RefineContext::Lanes lanes(context);
    // Chunks of 64 are tested side by side into bit masks, then the ones that passed have their
    // anchor ranges read.
    constexpr std::size_t kChunk = 64;
    struct Chunk {
        std::size_t begin = 0;
        std::uint64_t passed = 0;
        std::uint64_t inside = 0;
        alignas(16) float bound[kChunk];
    };
    auto classify = [&](std::size_t begin, std::size_t end, Chunk& chunk) {
        chunk.begin = begin;
        std::uint64_t passed = 0, inside = 0;
        for (std::size_t i = begin; i < end; i += 4) {
            const std::size_t lane = i - begin;
            alignas(16) float surface[4];
            int in = 0;
            int pass = context.Sphere4(lanes, candidates.data() + i, surface, chunk.bound + lane, in);
            if (!context.vectorBound) {
                // The vector bound drops a cluster over it in Sphere4; here the same test follows
                // the scalar bound.
                for (int k = 0; k < 4; ++k) {
                    if (((pass >> k) & 1) == 0) continue;
                    const float bound = GrassLodRetentionUpperBound(policy, surface[k]);
                    chunk.bound[lane + k] = bound;
                    if (candidates[i + static_cast<std::size_t>(k)].geometry.visibility > bound) pass &= ~(1 << k);
                }
            }
            passed |= static_cast<std::uint64_t>(pass) << lane;
            inside |= static_cast<std::uint64_t>(in) << lane;
        }
        chunk.passed = passed;
        chunk.inside = inside;
    };
    // The items of a chunk gather on the stack and go to `out` together.
    GrassClusterWork selected[kChunk];
    // A cluster of at most four anchors that starts before this index has all of them in the
    // array, and its first anchor plus four does not wrap.
    const std::uint32_t blockFirstEnd = static_cast<std::uint32_t>(
        std::min<std::size_t>(context.anchorCount, 0xffffffffu) - std::min<std::size_t>(context.anchorCount, 3));
    auto take = [&](const Chunk& chunk) {
        // Everything the loop reads stays in locals: the item stores would otherwise make the
        // compiler fetch the context again after each one.
        const GrassClusterCandidate* const list = candidates.data() + chunk.begin;
        const float* const bounds = chunk.bound;
        const std::uint64_t inside = chunk.inside;
        const GrassWorldCullingAnchor* const base = cullingAnchors;
        const std::uint32_t firstEnd = blockFirstEnd;
        GrassClusterWork* next = selected;
        std::uint64_t kept = 0;
        bool ok = true;
        for (std::uint64_t bits = chunk.passed; bits != 0; bits &= bits - 1) {
            const int k = __builtin_ctzll(bits);
            const GrassClusterCandidate& candidate = list[k];
            const std::uint32_t first = candidate.geometry.firstAnchor, n = candidate.geometry.anchorCount;
            const bool partial = ((inside >> k) & 1) == 0;
            if (n <= 4 && first < firstEnd) [[likely]] {
                // KeptAnchors with the visibilities of four anchors side by side (the cluster's
                // own was tested with the sphere): the kept prefix runs up to the first anchor
                // over the bound, or to the cluster's end.
                static_assert(sizeof(GrassWorldCullingAnchor) == 16 &&
                              offsetof(GrassWorldCullingAnchor, visibility) == 12);
                const float* const a = &base[first].position[0];
                const __m128 low = _mm_unpackhi_ps(_mm_loadu_ps(a), _mm_loadu_ps(a + 4));
                const __m128 high = _mm_unpackhi_ps(_mm_loadu_ps(a + 8), _mm_loadu_ps(a + 12));
                const __m128 visibility = _mm_movehl_ps(high, low);
                const __m128 bound = _mm_set1_ps(bounds[k]);
                const unsigned over = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(visibility, bound)));
                std::uint32_t keep = static_cast<std::uint32_t>(__builtin_ctz(over | (1u << n)));
                if (keep == 0) continue;
                if (first + keep > candidate.anchorEnd) {
                    // The prefix runs past the candidate's range: too short if the anchor at the
                    // range's end is within the bound, else (a NaN visibility) the range is kept.
                    const std::uint32_t limit = candidate.anchorEnd < first ? 0 : candidate.anchorEnd - first;
                    if ((_mm_movemask_ps(_mm_cmple_ps(visibility, bound)) >> limit) & 1) {
                        ok = false;
                        break;
                    }
                    if (limit == 0) continue;
                    keep = limit;
                }
                *next++ = {candidate.cluster, first + keep, partial};
                kept += keep;
                continue;
            }
            const RefineContext::Kept result = context.KeptAnchors(candidate, bounds[k]);
            if (result.result == GrassClusterRefiner::kRangeTooShort) {
                ok = false;
                break;
            }
            if (result.result == GrassClusterRefiner::kSelected) {
                *next++ = {candidate.cluster, result.end, partial};
                kept += result.end - result.first;
            }
        }
        out.insert(out.end(), selected, next);
        total += kept;
        return ok;
    };
    Chunk chunk;
    for (std::size_t begin = 0; begin < blocks; begin += kChunk) {
        classify(begin, std::min(begin + kChunk, blocks), chunk);
        if (!take(chunk)) {
            anchors = total;
            return false;
        }
    }
    for (const GrassClusterCandidate& candidate : candidates.subspan(blocks)) {
        float surface = 0.0f;
        std::uint8_t relation = kGrassSphereOutside;
        if (!context.Sphere(candidate, surface, relation)) continue;
        if (!accept(candidate, GrassLodRetentionUpperBound(policy, surface), relation)) {
            anchors = total;
            return false;
        }
    }
    anchors = total;
    return true;
}

}  // namespace Fast::Tavro
