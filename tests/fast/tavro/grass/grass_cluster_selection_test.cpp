// Grass cluster selection: candidates of an envelope refined per frame give the exact selection's
// work along camera paths in and out of envelopes, the parallel subtree jobs give it too, the
// envelope's limits, the refiner's short-range report, and the ordering of cluster lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_set>
#include <vector>

#include "fast/tavro/grass/grass_cluster_candidates.h"
#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;
using Matrix = std::array<float, 16>;

// A 16:9 camera, half angle 0.5, near 1 and far 5000.
Matrix Perspective(const std::array<float, 3>& eye, float yaw, float pitch) {
    return tavro_test::GrassTestPositionToClip(eye, yaw, pitch, 0.5f, 5000.0f, 1.0f, 16.0f / 9.0f);
}

// 40,000 anchors on a 2,000 x 2,000 field with a gentle slope: 10,000 clusters of four.
const GrassWorldPlacement& Field() {
    static const GrassWorldPlacement placement = [] {
        std::vector<GrassAnchor> anchors;
        std::uint32_t seed = 1;
        for (int x = 0; x < 200; ++x) {
            for (int z = 0; z < 200; ++z) {
                GrassAnchor a;
                a.position = {10.0f * static_cast<float>(x) + 2.5f, 0.01f * static_cast<float>(x * z),
                              10.0f * static_cast<float>(z) + 2.5f};
                a.normal = {0, 1, 0};
                a.seed = seed * 2654435761u;
                ++seed;
                a.height = 3.0f + static_cast<float>(seed % 5);
                a.width = 0.5f;
                a.widthAxis = {1, 0};
                anchors.push_back(a);
            }
        }
        const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 20.0f);
        GrassWorldPlacementRequest request;
        request.anchors = set.anchors;
        request.clusters = set.clusters;
        request.world = 1;
        request.transformVersion = 1;
        return BuildGrassWorldPlacement(request);
    }();
    return placement;
}

GrassLodPolicy Policy() {
    GrassLodPolicy policy;
    policy.drawDistance = 600.0f;
    policy.lodStartFraction = 0.2f;
    policy.lodEndFraction = 0.9f;
    policy.farDensity = 0.15f;
    return policy;
}

bool SameWork(const std::vector<GrassClusterWork>& a, const std::vector<GrassClusterWork>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].cluster != b[i].cluster || a[i].anchorEnd != b[i].anchorEnd || a[i].partial != b[i].partial) {
            return false;
        }
    }
    return true;
}

std::vector<GrassClusterWork> ParallelExact(const GrassWorldPlacement& p, const Matrix& m,
                                            const std::array<float, 3>& eye, const GrassLodPolicy& policy, float s,
                                            bool frustum, std::uint64_t& anchors) {
    std::vector<std::uint32_t> roots;
    SplitGrassClusterSelection(p, m, eye, policy, s, frustum, 6, roots);
    std::vector<GrassClusterWork> all, part;
    anchors = 0;
    for (const std::uint32_t root : roots) {
        anchors += SelectGrassClusterSubtreeWork(p, m, eye, policy, s, frustum, root, part).anchors;
        all.insert(all.end(), part.begin(), part.end());
    }
    OrderGrassClusters(all, [](const GrassClusterWork& w) { return w.cluster; });
    return all;
}

std::vector<GrassClusterCandidate> Candidates(const GrassWorldPlacement& p, const GrassCandidateEnvelope& e,
                                              const GrassLodPolicy& policy, float s, bool frustum) {
    std::vector<std::uint32_t> roots;
    SplitGrassClusterCandidates(p, e, policy, s, frustum, 6, roots);
    std::vector<GrassClusterCandidate> all, part;
    for (const std::uint32_t root : roots) {
        SelectGrassClusterCandidates(p, e, policy, s, frustum, root, part);
        all.insert(all.end(), part.begin(), part.end());
    }
    OrderGrassClusters(all, [](const GrassClusterCandidate& c) { return c.cluster; });
    return all;
}

TEST(GrassClusterSelection, CandidatesAndSubtreeJobsMatchTheExactSelectionAlongCameraPaths) {
    const GrassWorldPlacement& p = Field();
    ASSERT_GE(p.clusters.size(), 8192u);
    const GrassLodPolicy policy = Policy();
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const bool frustum : {true, false}) {
        std::array<float, 3> eye{1000.0f, 40.0f, 1000.0f};
        float yaw = 0.3f, pitch = -0.2f;
        const float s = 1.5f;
        GrassCandidateEnvelope envelope{};
        std::vector<GrassClusterCandidate> candidates;
        bool haveEnvelope = false;
        std::size_t rebuilds = 0, reuses = 0, nonEmpty = 0;
        for (int frame = 0; frame < 120; ++frame) {
            // Mostly small steps, now and then a jump out of any envelope.
            const float step = frame % 17 == 16 ? 300.0f : 12.0f;
            eye[0] = std::clamp(eye[0] + step * unit(random), -200.0f, 2200.0f);
            eye[2] = std::clamp(eye[2] + step * unit(random), -200.0f, 2200.0f);
            eye[1] = std::clamp(eye[1] + 2.0f * unit(random), 5.0f, 120.0f);
            yaw += 0.004f * unit(random) + (frame % 23 == 22 ? 1.0f : 0.0f);
            pitch = std::clamp(pitch + 0.003f * unit(random), -0.8f, 0.1f);
            const Matrix m = Perspective(eye, yaw, pitch);

            std::vector<GrassClusterWork> exact;
            const GrassClusterSelectionStats stats = SelectGrassClusterWork(p, m, eye, policy, s, frustum, exact);
            std::uint64_t parallelAnchors = 0;
            const std::vector<GrassClusterWork> parallel = ParallelExact(p, m, eye, policy, s, frustum, parallelAnchors);
            ASSERT_TRUE(SameWork(exact, parallel)) << "frame " << frame;
            ASSERT_EQ(stats.anchors, parallelAnchors);
            nonEmpty += !exact.empty();

            if (!haveEnvelope || !GrassCandidateEnvelopeContains(envelope, m, eye)) {
                envelope = MakeGrassCandidateEnvelope(m, eye, 96.0f, 0.04f, 2.0f);
                candidates = Candidates(p, envelope, policy, s, frustum);
                haveEnvelope = true;
                ++rebuilds;
            } else {
                ++reuses;
            }
            std::vector<GrassClusterWork> refined;
            std::uint64_t refinedAnchors = 0;
            ASSERT_TRUE(RefineGrassClusterCandidates(p, candidates, m, eye, policy, s, frustum, refined, refinedAnchors))
                << "frame " << frame;
            ASSERT_TRUE(SameWork(exact, refined)) << "frame " << frame << ": " << exact.size() << " exact, "
                                                  << refined.size() << " refined";
            ASSERT_EQ(refinedAnchors, stats.anchors);
            for (const GrassClusterWork& w : exact) {
                if (!frustum) {
                    ASSERT_FALSE(w.partial);
                }
            }
        }
        EXPECT_GT(reuses, 40u);
        EXPECT_GT(rebuilds, 2u);
        EXPECT_GT(nonEmpty, 60u);
    }
}

TEST(GrassClusterSelection, EnvelopeLimits) {
    const Matrix m = Perspective({0, 10, 0}, 0.0f, -0.1f);
    const GrassCandidateEnvelope e = MakeGrassCandidateEnvelope(m, {0, 10, 0}, 96.0f, 0.04f, 2.0f);
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, m, {0, 10, 0}));
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, m, {96.0f, 10, 0}));
    EXPECT_FALSE(GrassCandidateEnvelopeContains(e, m, {96.01f, 10, 0}));
    // Standing still but turned more than the row tolerance allows.
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, Perspective({0, 10, 0}, 0.01f, -0.1f), {0, 10, 0}));
    EXPECT_FALSE(GrassCandidateEnvelopeContains(e, Perspective({0, 10, 0}, 0.2f, -0.1f), {0, 10, 0}));
    // Each slack is twice the travel times its row's length.
    const double lengthX = std::sqrt(double{m[0]} * m[0] + double{m[4]} * m[4] + double{m[8]} * m[8]);
    EXPECT_FLOAT_EQ(e.clipSlack[0], static_cast<float>(192.0 * lengthX));
}

TEST(GrassClusterSelection, EdgeCasesOfTraversalAndRefinement) {
    const GrassWorldPlacement& p = Field();
    const GrassLodPolicy policy = Policy();
    const std::array<float, 3> eye{500, 30, 500};
    const Matrix m = Perspective(eye, 0.5f, -0.3f);
    const GrassCandidateEnvelope e = MakeGrassCandidateEnvelope(m, eye, 96.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidates;
    std::vector<std::uint32_t> roots;
    EXPECT_EQ(SelectGrassClusterCandidates(p, e, policy, 1.0f, true, static_cast<std::uint32_t>(p.visibilityNodes.size()),
                                           candidates)
                  .visitedNodes,
              0u);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(SplitGrassClusterCandidates(p, e, policy, 1.0f, true, 0, roots), 0u);
    SplitGrassClusterCandidates(p, e, policy, 1.0f, true, 1, roots);
    EXPECT_EQ(roots, std::vector<std::uint32_t>{0});

    // Without a visibility index every cluster is walked once, from node 0 only.
    GrassWorldPlacement flat = p;
    flat.visibilityNodes.clear();
    SelectGrassClusterCandidates(flat, e, policy, 1.0f, false, 0, candidates);
    EXPECT_FALSE(candidates.empty());
    SelectGrassClusterCandidates(flat, e, policy, 1.0f, false, 1, candidates);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(SplitGrassClusterSelection(flat, m, eye, policy, 1.0f, true, 4, roots), 0u);
    std::vector<GrassClusterWork> work, subtree;
    SelectGrassClusterWork(flat, m, eye, policy, 1.0f, true, work);
    SelectGrassClusterSubtreeWork(flat, m, eye, policy, 1.0f, true, 7, subtree);
    EXPECT_TRUE(SameWork(work, subtree));

    // A candidate that stops before an anchor the frame keeps is reported; one that reaches the
    // cluster's end never is; one naming a cluster that does not exist is dropped.
    SelectGrassClusterWork(p, m, eye, policy, 1.0f, true, work);
    const GrassClusterRefiner refiner(p, m, eye, policy, 1.0f, true);
    std::size_t checked = 0;
    for (const GrassClusterWork& w : work) {
        const GrassWorldCluster& c = p.clusters[w.cluster];
        GrassClusterWork out;
        EXPECT_EQ(refiner.Refine({w.cluster, c.firstAnchor + c.anchorCount}, out), GrassClusterRefiner::kSelected);
        EXPECT_EQ(out.anchorEnd, w.anchorEnd);
        if (w.anchorEnd - c.firstAnchor >= 2) {
            EXPECT_EQ(refiner.Refine({w.cluster, w.anchorEnd - 1}, out), GrassClusterRefiner::kRangeTooShort);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
    GrassClusterWork out;
    EXPECT_EQ(refiner.Refine({static_cast<std::uint32_t>(p.clusters.size()), 5}, out), GrassClusterRefiner::kDropped);
    EXPECT_EQ(refiner.Refine({0xffffffffu, 0xffffffffu}, out), GrassClusterRefiner::kDropped);
}

TEST(GrassClusterSelection, OrderingByComparisonAndByRadixAgree) {
    std::mt19937 random(7);
    for (const std::size_t size : {std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
        for (const std::uint32_t range : {2047u, 4000000u, 0xffffffffu}) {
            if (range < size + size / 2) continue;
            std::vector<std::uint32_t> values;
            std::unordered_set<std::uint32_t> seen;
            std::uniform_int_distribution<std::uint32_t> pick(0, range);
            while (values.size() < size) {
                const std::uint32_t v = pick(random);
                if (seen.insert(v).second) values.push_back(v);
            }
            std::vector<GrassClusterWork> work;
            for (const std::uint32_t v : values) work.push_back({v, v ^ 0x55u, (v & 1u) != 0});
            std::vector<std::uint32_t> expected = values;
            std::sort(expected.begin(), expected.end());
            OrderGrassClusters(values, [](std::uint32_t v) { return v; });
            EXPECT_EQ(values, expected) << size << " " << range;
            OrderGrassClusters(work, [](const GrassClusterWork& w) { return w.cluster; });
            for (std::size_t i = 0; i < work.size(); ++i) {
                ASSERT_EQ(work[i].cluster, expected[i]);
                ASSERT_EQ(work[i].anchorEnd, expected[i] ^ 0x55u);  // entries move whole
            }
        }
    }
}

}  // namespace
