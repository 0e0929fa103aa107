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
        : clusters(p.clusters.data()),
          clusterCount(p.clusters.size()),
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
        const GrassWorldCluster& cluster = clusters[candidate.cluster];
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

    // GrassLodRetentionUpperBound without far tufts for four distances, step for step: every branch
    // is computed and the one the scalar code takes is selected, so each lane is bit for bit the same.
    [[gnu::always_inline]] inline __m128 RetentionBound4(__m128 d) const {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
        auto clamp01 = [&](__m128 v) {
            return select(_mm_cmplt_ps(v, zero), zero, select(_mm_cmpgt_ps(v, one), one, v));
        };
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 finite = _mm_cmplt_ps(_mm_and_ps(d, absMask), _mm_set1_ps(INFINITY));
        const __m128 accepted = _mm_or_ps(_mm_cmpeq_ps(d, zero), _mm_and_ps(_mm_cmpgt_ps(d, zero), finite));
        const __m128 inRange = policy.drawDistance > 0.0f
                                   ? _mm_and_ps(accepted, _mm_cmpngt_ps(d, _mm_set1_ps(policy.drawDistance)))
                                   : zero;
        const __m128 x = _mm_div_ps(d, _mm_set1_ps(reference));
        const float start = policy.lodStartFraction, far = policy.farDensity;
        const float span = 1.0f - start;
        const __m128 near = _mm_cmple_ps(x, _mm_set1_ps(start));
        const __m128 farther = _mm_cmpgt_ps(x, one);
        // The divisions are the slow part; a group that needs neither branch skips it.
        __m128 band = one, beyond = one;
        if (_mm_movemask_ps(_mm_or_ps(near, farther)) != 0xF) {
            const __m128 t = clamp01(_mm_div_ps(_mm_sub_ps(one, x), _mm_set1_ps(span > 1e-6f ? span : 1e-6f)));
            const __m128 t2 = _mm_mul_ps(t, t);
            band = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.0f - far), t2), t2), _mm_set1_ps(far));
        }
        if (_mm_movemask_ps(farther) != 0) beyond = _mm_div_ps(_mm_set1_ps(far), _mm_mul_ps(x, x));
        const __m128 density = select(near, one, select(farther, beyond, band));
        return _mm_and_ps(inRange, clamp01(_mm_mul_ps(one, density)));
    }

    // The sphere tests of four candidates side by side, lane for lane the same arithmetic as Sphere
    // (no contraction, correctly rounded square root), so the same candidates pass with the same
    // surface distance and relation. Returns the mask of lanes that passed.
    [[gnu::always_inline]] inline int Sphere4(const GrassClusterCandidate* c, float* surfaceOut, float* boundOut,
                                              std::uint8_t* relationOut) const {
        static_assert(sizeof(GrassWorldCluster) == 32 && offsetof(GrassWorldCluster, center) == 8);
        int valid = 0;
        __m128 lo[4], hi[4];
        for (int k = 0; k < 4; ++k) {
            if (c[k].cluster < clusterCount) {
                valid |= 1 << k;
                const float* f = reinterpret_cast<const float*>(clusters + c[k].cluster);
                lo[k] = _mm_loadu_ps(f);
                hi[k] = _mm_loadu_ps(f + 4);
            } else {
                lo[k] = hi[k] = _mm_setzero_ps();
            }
        }
        if (valid == 0) return 0;
        // Rows: lo -> firstAnchor, anchorCount, x, y; hi -> z, radius, height, visibility.
        _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
        _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
        const __m128 cx = lo[2], cy = lo[3], cz = hi[0];
        const __m128 zero = _mm_setzero_ps();
        const __m128 dx = _mm_sub_ps(cx, _mm_set1_ps(camera[0]));
        const __m128 dy = _mm_sub_ps(cy, _mm_set1_ps(camera[1]));
        const __m128 dz = _mm_sub_ps(cz, _mm_set1_ps(camera[2]));
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 r = _mm_add_ps(hi[1], _mm_mul_ps(hi[2], _mm_set1_ps(heightScale)));
        const __m128 maxD = _mm_set1_ps(maxDistance);
        const __m128 reach = _mm_add_ps(r, maxD);
        // !(a > b) keeps unordered lanes, as the scalar early-out does.
        __m128 pass = _mm_cmpngt_ps(d2, _mm_mul_ps(reach, reach));
        // std::max(v, 0) is v unless v < 0; maxps(0, v) gives v for NaN and for -0 too.
        const __m128 surface = _mm_max_ps(zero, _mm_sub_ps(_mm_sqrt_ps(d2), r));
        pass = _mm_and_ps(pass, _mm_cmpngt_ps(surface, maxD));
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (frustum) {
            const auto& m = matrix;
            auto row = [&](int k) {
                return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[k]), cx), _mm_mul_ps(_mm_set1_ps(m[4 + k]), cy)),
                                             _mm_mul_ps(_mm_set1_ps(m[8 + k]), cz)),
                                  _mm_set1_ps(m[12 + k]));
            };
            const __m128 X = row(0), Y = row(1), Z = row(2), W = row(3);
            const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
            const __m128 inf = _mm_set1_ps(INFINITY);
            auto finite = [&](__m128 v) { return _mm_cmplt_ps(_mm_and_ps(v, absMask), inf); };
            const __m128 allFinite = _mm_and_ps(_mm_and_ps(finite(X), finite(Y)), _mm_and_ps(finite(Z), finite(W)));
            // r > 0 ? r : 0, with 0 for NaN: maxps returns its second operand on NaN.
            const __m128 rr = _mm_max_ps(r, zero);
            const __m128 rx = _mm_mul_ps(_mm_set1_ps(radiusScale.x), rr);
            const __m128 ry = _mm_mul_ps(_mm_set1_ps(radiusScale.y), rr);
            const __m128 rw = _mm_mul_ps(_mm_set1_ps(radiusScale.w), rr);
            const __m128 eps = _mm_set1_ps(1e-7f);
            const __m128 front = _mm_cmpgt_ps(_mm_add_ps(W, rw), eps);
            const __m128 e = _mm_add_ps(_mm_and_ps(W, absMask), rw);
            const __m128 ne = _mm_xor_ps(e, _mm_set1_ps(-0.0f));
            const __m128 out = _mm_or_ps(
                _mm_or_ps(_mm_cmplt_ps(_mm_add_ps(X, rx), ne), _mm_cmpgt_ps(_mm_sub_ps(X, rx), e)),
                _mm_or_ps(_mm_cmplt_ps(_mm_add_ps(Y, ry), ne), _mm_cmpgt_ps(_mm_sub_ps(Y, ry), e)));
            pass = _mm_and_ps(pass, _mm_andnot_ps(out, _mm_and_ps(allFinite, front)));
            const __m128 in = _mm_sub_ps(W, rw);
            const __m128 nin = _mm_xor_ps(in, _mm_set1_ps(-0.0f));
            inside = _mm_and_ps(
                _mm_and_ps(_mm_cmpgt_ps(in, eps),
                           _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(X, rx), nin), _mm_cmple_ps(_mm_add_ps(X, rx), in))),
                _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(Y, ry), nin), _mm_cmple_ps(_mm_add_ps(Y, ry), in)));
        }
        if (vectorBound) {
            const __m128 bound = RetentionBound4(surface);
            pass = _mm_and_ps(pass, _mm_cmpngt_ps(hi[3], bound));
            _mm_storeu_ps(boundOut, bound);
        }
        const int passed = _mm_movemask_ps(pass) & valid;
        const int in = _mm_movemask_ps(inside);
        _mm_storeu_ps(surfaceOut, surface);
        for (int k = 0; k < 4; ++k) {
            relationOut[k] = (in >> k) & 1 ? kGrassSphereInside : kGrassSphereIntersecting;
        }
        return passed;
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
        const GrassWorldCluster& cluster = clusters[candidate.cluster];
        if (cluster.visibility > bound) return GrassClusterRefiner::kDropped;
        const std::uint32_t first = cluster.firstAnchor;
        if (first >= anchorCount) return GrassClusterRefiner::kDropped;
        const std::uint32_t clusterEnd =
            first + static_cast<std::uint32_t>(std::min<std::size_t>(cluster.anchorCount, anchorCount - first));
        const std::uint32_t limit = candidate.anchorEnd < first ? first : std::min(clusterEnd, candidate.anchorEnd);
        std::uint32_t end = first;
        if (limit - first <= 8) {
            while (end < limit && !(anchors[end].visibility > bound)) ++end;
        } else {
            end = GrassRetainedAnchorEnd(placement, first, limit, bound);
        }
        if (end == limit && limit != clusterEnd && anchors[limit].visibility <= bound) {
            return GrassClusterRefiner::kRangeTooShort;
        }
        if (end == first) return GrassClusterRefiner::kDropped;
        work = {candidate.cluster, end, relation != kGrassSphereInside};
        firstOut = first;
        return GrassClusterRefiner::kSelected;
    }

    std::uint8_t Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
        float surface = 0.0f;
        std::uint8_t relation = kGrassSphereOutside;
        if (!Sphere(candidate, surface, relation)) return GrassClusterRefiner::kDropped;
        std::uint32_t first = 0;
        return Anchors(candidate, surface, relation, work, first);
    }

    const GrassWorldCluster* clusters;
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
    const GrassWorldCluster* const clusters = placement.clusters.data();
    const GrassWorldCullingAnchor* const cullingAnchors = placement.cullingAnchors.data();
    struct Passed {
        std::uint32_t index;
        float bound;
        std::uint8_t relation;
    };
    // Chunks are tested side by side and taken up one chunk later, so the anchors of the ones that
    // passed are on their way by the time their ranges are read.
    constexpr std::size_t kChunk = 64;
    Passed passedBuffers[2][kChunk];
    std::size_t passedCounts[2] = {0, 0};
    auto classify = [&](std::size_t begin, std::size_t end, Passed* out) {
        std::size_t count = 0;
        for (std::size_t i = begin; i < end; i += 4) {
            // The clusters a few blocks ahead: scattered reads.
            for (std::size_t k = i + 32; k < std::min(i + 36, candidates.size()); ++k) {
                if (candidates[k].cluster < context.clusterCount) __builtin_prefetch(clusters + candidates[k].cluster);
            }
            alignas(16) float surface[4];
            alignas(16) float bound[4];
            std::uint8_t relation[4];
            int passed = context.Sphere4(candidates.data() + i, surface, bound, relation);
            if (!context.vectorBound) {
                for (int k = 0; k < 4; ++k) bound[k] = GrassLodRetentionUpperBound(policy, surface[k]);
            }
            while (passed != 0) {
                const int k = __builtin_ctz(static_cast<unsigned>(passed));
                passed &= passed - 1;
                const std::uint32_t first = clusters[candidates[i + k].cluster].firstAnchor;
                if (first < context.anchorCount) __builtin_prefetch(cullingAnchors + first);
                out[count++] = {static_cast<std::uint32_t>(i + k), bound[k], relation[k]};
            }
        }
        return count;
    };
    auto take = [&](const Passed* passed, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (!accept(candidates[passed[k].index], passed[k].bound, passed[k].relation)) return false;
        }
        return true;
    };
    int current = 0;
    for (std::size_t begin = 0; begin < blocks; begin += kChunk) {
        passedCounts[current] = classify(begin, std::min(begin + kChunk, blocks), passedBuffers[current]);
        if (!take(passedBuffers[1 - current], passedCounts[1 - current])) {
            anchors = total;
            return false;
        }
        current = 1 - current;
    }
    if (!take(passedBuffers[1 - current], passedCounts[1 - current])) {
        anchors = total;
        return false;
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
