// Grass cluster selection: candidates of an envelope refined per frame give the exact selection's
// work along camera paths in and out of envelopes, the parallel subtree jobs give it too, the
// envelope's limits, the refiner's short-range report, and the ordering of cluster lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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
const GrassWorldPlacement& SelectionField() {
    // Built on the first call and shared by the tests after it. It is const, so tests that change
    // clusters or anchors work on a copy.
    static const GrassWorldPlacement placement = [] {
        std::vector<GrassAnchor> anchors;
        std::uint32_t seed = 1;
        for (int x = 0; x < 200; ++x) {
            for (int z = 0; z < 200; ++z) {
                GrassAnchor a;
                a.position = {10.0f * static_cast<float>(x) + 2.5f, 0.01f * static_cast<float>(x * z),
                              10.0f * static_cast<float>(z) + 2.5f};
                a.normal = {0, 1, 0};
                // The factor is odd, so the product modulo 2^32 differs for each counter value and
                // no two anchors share a seed.
                a.seed = seed * 2654435761u;
                ++seed;
                // The counter has already moved on, so the first anchor gets 3 + 2 % 5 = 5; the
                // heights run from 3 to 7.
                a.height = 3.0f + static_cast<float>(seed % 5);
                a.width = 0.5f;
                a.widthAxis = {1, 0};
                anchors.push_back(a);
            }
        }
        // Anchors stand 10 apart, so cells of 20 hold two by two of them, which gives the clusters
        // of four.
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

// The common settings of these tests; the cases that need far tufts or other distances change a
// copy of the result.
GrassLodPolicy Policy() {
    GrassLodPolicy policy;
    policy.drawDistance = 600.0f;
    policy.lodStartFraction = 0.2f;
    policy.lodEndFraction = 0.9f;
    policy.farDensity = 0.15f;
    return policy;
}

// Compares position by position, so the same clusters in another order count as different. The
// size check comes first and keeps the indexing of b in range.
bool SameWork(const std::vector<GrassClusterWork>& a, const std::vector<GrassClusterWork>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].cluster != b[i].cluster || a[i].anchorEnd != b[i].anchorEnd || a[i].partial != b[i].partial) {
            return false;
        }
    }
    return true;
}

// Does the work of the parallel jobs one after another: split the tree into subtree roots, select
// each root on its own, join the parts. A cluster lost or selected twice at a subtree border would
// show up against the exact selection.
std::vector<GrassClusterWork> ParallelExact(const GrassWorldPlacement& p, const Matrix& m,
                                            const std::array<float, 3>& eye, const GrassLodPolicy& policy, float s,
                                            bool frustum, std::uint64_t& anchors) {
    std::vector<std::uint32_t> roots;
    SplitGrassClusterSelection(p, m, eye, policy, s, frustum, 6, roots);
    std::vector<GrassClusterWork> all, part;
    anchors = 0;
    for (const std::uint32_t root : roots) {
        // Relies on the call replacing what part held; appending to it would repeat the earlier
        // subtrees' work in the joined list.
        anchors += SelectGrassClusterSubtreeWork(p, m, eye, policy, s, frustum, root, part).anchors;
        all.insert(all.end(), part.begin(), part.end());
    }
    // The parts arrive in the order of the roots, while SameWork compares lists in order, so the
    // joined list is sorted by cluster first.
    OrderGrassClusters(all, [](const GrassClusterWork& w) { return w.cluster; });
    return all;
}

// The same split, select and join as ParallelExact, but for the envelope instead of one camera, so
// the result can serve many frames. It is ordered by cluster because the refinement keeps list
// order and is compared with the exact list.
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
    const GrassWorldPlacement& p = SelectionField();
    ASSERT_GE(p.clusters.size(), 8192u);
    const GrassLodPolicy policy = Policy();
    // The fixed seed repeats the same path on each run, so a reported frame number can be looked
    // at again.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Each pass starts with a fresh camera and no envelope, since candidates chosen with one
    // frustum setting do not answer for the other.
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
            // The eye may leave the field by up to 200 on each side, so views from outside are
            // covered too. Small steps are at most 12 per axis, so at least eight of them are
            // needed to travel 96 along one axis.
            eye[0] = std::clamp(eye[0] + step * unit(random), -200.0f, 2200.0f);
            eye[2] = std::clamp(eye[2] + step * unit(random), -200.0f, 2200.0f);
            eye[1] = std::clamp(eye[1] + 2.0f * unit(random), 5.0f, 120.0f);
            // On each 23rd frame the camera turns by about one radian more, which breaks an
            // envelope by direction even when the eye has hardly moved.
            yaw += 0.004f * unit(random) + (frame % 23 == 22 ? 1.0f : 0.0f);
            pitch = std::clamp(pitch + 0.003f * unit(random), -0.8f, 0.1f);
            const Matrix m = Perspective(eye, yaw, pitch);

            std::vector<GrassClusterWork> exact;
            // The exact selection of this frame is the yardstick for both the subtree jobs and the
            // refined candidates below.
            const GrassClusterSelectionStats stats = SelectGrassClusterWork(p, m, eye, policy, s, frustum, exact);
            std::uint64_t parallelAnchors = 0;
            const std::vector<GrassClusterWork> parallel = ParallelExact(p, m, eye, policy, s, frustum, parallelAnchors);
            ASSERT_TRUE(SameWork(exact, parallel)) << "frame " << frame;
            ASSERT_EQ(stats.anchors, parallelAnchors);
            nonEmpty += !exact.empty();

            // haveEnvelope is tested first, so the zero-filled starting envelope is never asked
            // whether it contains the camera.
            if (!haveEnvelope || !GrassCandidateEnvelopeContains(envelope, m, eye)) {
                // The candidates are chosen for the envelope and not for this frame, so they stay
                // usable while the camera remains inside it. Envelope and list have to be replaced
                // together.
                envelope = MakeGrassCandidateEnvelope(m, eye, 96.0f, 0.04f, 2.0f);
                candidates = Candidates(p, envelope, policy, s, frustum);
                haveEnvelope = true;
                ++rebuilds;
            } else {
                ++reuses;
            }
            std::vector<GrassClusterWork> refined;
            std::uint64_t refinedAnchors = 0;
            // Refined on each frame, also right after a rebuild, with the frame's own matrix and
            // eye. A false result would mean that a candidate's range ended before an anchor this
            // frame keeps, so the envelope had been too narrow.
            ASSERT_TRUE(RefineGrassClusterCandidates(p, candidates, m, eye, policy, s, frustum, refined, refinedAnchors))
                << "frame " << frame;
            ASSERT_TRUE(SameWork(exact, refined)) << "frame " << frame << ": " << exact.size() << " exact, "
                                                  << refined.size() << " refined";
            ASSERT_EQ(refinedAnchors, stats.anchors);
            for (const GrassClusterWork& w : exact) {
                if (!frustum) {
                    // Without the frustum test nothing can lie across a clip plane, so no cluster
                    // may be marked partial.
                    ASSERT_FALSE(w.partial);
                }
            }
        }
        // These counts keep the comparison from being empty: the path must really reuse envelopes,
        // leave them, and see grass on more than half of the 120 frames.
        EXPECT_GT(reuses, 40u);
        EXPECT_GT(rebuilds, 2u);
        EXPECT_GT(nonEmpty, 60u);
    }
}

TEST(GrassClusterSelection, EnvelopeLimits) {
    const Matrix m = Perspective({0, 10, 0}, 0.0f, -0.1f);
    const GrassCandidateEnvelope e = MakeGrassCandidateEnvelope(m, {0, 10, 0}, 96.0f, 0.04f, 2.0f);
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, m, {0, 10, 0}));
    // The travel limit is inclusive: 96 is still inside and 96.01 is not.
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, m, {96.0f, 10, 0}));
    EXPECT_FALSE(GrassCandidateEnvelopeContains(e, m, {96.01f, 10, 0}));
    // Standing still but turned more than the row tolerance allows.
    EXPECT_TRUE(GrassCandidateEnvelopeContains(e, Perspective({0, 10, 0}, 0.01f, -0.1f), {0, 10, 0}));
    // The eye has not moved here, so position alone does not decide containment; the matrix is
    // compared as well.
    EXPECT_FALSE(GrassCandidateEnvelopeContains(e, Perspective({0, 10, 0}, 0.2f, -0.1f), {0, 10, 0}));
    // Each slack is twice the travel times its row's length.
    const double lengthX = std::sqrt(double{m[0]} * m[0] + double{m[4]} * m[4] + double{m[8]} * m[8]);
    EXPECT_FLOAT_EQ(e.clipSlack[0], static_cast<float>(192.0 * lengthX));
}

TEST(GrassClusterSelection, EdgeCasesOfTraversalAndRefinement) {
    const GrassWorldPlacement& p = SelectionField();
    const GrassLodPolicy policy = Policy();
    const std::array<float, 3> eye{500, 30, 500};
    const Matrix m = Perspective(eye, 0.5f, -0.3f);
    const GrassCandidateEnvelope e = MakeGrassCandidateEnvelope(m, eye, 96.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidates;
    std::vector<std::uint32_t> roots;
    // The root is one past the last node, so the traversal visits nothing and the list stays
    // empty.
    EXPECT_EQ(SelectGrassClusterCandidates(p, e, policy, 1.0f, true, static_cast<std::uint32_t>(p.visibilityNodes.size()),
                                           candidates)
                  .visitedNodes,
              0u);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(SplitGrassClusterCandidates(p, e, policy, 1.0f, true, 0, roots), 0u);
    // With a single job allowed, the whole tree is handed out as its root, node 0.
    SplitGrassClusterCandidates(p, e, policy, 1.0f, true, 1, roots);
    EXPECT_EQ(roots, std::vector<std::uint32_t>{0});

    // Without a visibility index every cluster is walked once, from node 0 only.
    GrassWorldPlacement flat = p;
    // Clearing the nodes of a copy leaves the clusters and anchors as they were, so just the way
    // of reaching them changes.
    flat.visibilityNodes.clear();
    SelectGrassClusterCandidates(flat, e, policy, 1.0f, false, 0, candidates);
    EXPECT_FALSE(candidates.empty());
    // Any root other than 0 gives nothing here, so the flat list is not repeated once per job. The
    // list was filled by the call before, so this also shows that the call clears it.
    SelectGrassClusterCandidates(flat, e, policy, 1.0f, false, 1, candidates);
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(SplitGrassClusterSelection(flat, m, eye, policy, 1.0f, true, 4, roots), 0u);
    std::vector<GrassClusterWork> work, subtree;
    SelectGrassClusterWork(flat, m, eye, policy, 1.0f, true, work);
    // The exact subtree selection differs from the candidate one on this point: without nodes it
    // returns the whole selection even for root 7.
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
        // The candidate reaches the cluster's end, so the frame can never need more than it
        // offers, and the refiner must arrive at the same anchorEnd as the exact selection.
        EXPECT_EQ(refiner.Refine(GrassCandidateOfCluster(p, w.cluster, c.firstAnchor + c.anchorCount), out), GrassClusterRefiner::kSelected);
        EXPECT_EQ(out.anchorEnd, w.anchorEnd);
        // At least two kept anchors are needed, so that the shortened range still holds one. For a
        // cluster starting at 8 with a work end of 11, the frame keeps 8 to 10; a candidate ending
        // at 10 lacks anchor 10 and is reported.
        if (w.anchorEnd - c.firstAnchor >= 2) {
            EXPECT_EQ(refiner.Refine(GrassCandidateOfCluster(p, w.cluster, w.anchorEnd - 1), out), GrassClusterRefiner::kRangeTooShort);
            ++checked;
        }
    }
    // Without this the short-range check could be skipped for each cluster and the test would
    // still pass.
    EXPECT_GT(checked, 0u);
    GrassClusterWork out;
    // The cluster count is the first id that names nothing. GrassCandidateOfCluster is handed such
    // ids here and below, so it has to accept them.
    EXPECT_EQ(refiner.Refine(GrassCandidateOfCluster(p, static_cast<std::uint32_t>(p.clusters.size()), 5), out), GrassClusterRefiner::kDropped);
    EXPECT_EQ(refiner.Refine(GrassCandidateOfCluster(p, 0xffffffffu, 0xffffffffu), out), GrassClusterRefiner::kDropped);
}

// The list refinement of `candidates` against the one-candidate refiner in list order: the same
// items, the same anchor total and the same stop at a range that is too short. Adds the items to `kept`.
void ExpectListRefinementOfOneAtATime(const GrassWorldPlacement& p,
                                      const std::vector<GrassClusterCandidate>& candidates, const Matrix& m,
                                      const std::array<float, 3>& eye, const GrassLodPolicy& policy, float scale,
                                      bool frustum, std::size_t& kept) {
    const GrassClusterRefiner refiner(p, m, eye, policy, scale, frustum);
    std::vector<GrassClusterWork> expected;
    std::uint64_t expectedAnchors = 0;
    bool expectedOk = true;
    for (const GrassClusterCandidate& candidate : candidates) {
        GrassClusterWork w;
        const std::uint8_t r = refiner.Refine(candidate, w);
        // The list refinement stops at the first short range and keeps what it selected before it,
        // so the expected items collected so far stay in the list.
        if (r == GrassClusterRefiner::kRangeTooShort) {
            expectedOk = false;
            break;
        }
        if (r == GrassClusterRefiner::kSelected) {
            expected.push_back(w);
            // The count starts at the candidate's own first anchor, because some tests give a
            // candidate a range its cluster does not have. A start of 40 and an end of 43 add 3.
            expectedAnchors += w.anchorEnd - candidate.geometry.firstAnchor;
        }
    }
    std::vector<GrassClusterWork> refined;
    std::uint64_t anchors = 0;
    const bool ok = RefineGrassClusterCandidates(p, candidates, m, eye, policy, scale, frustum, refined, anchors);
    // A failed ASSERT leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(ok, expectedOk);
    ASSERT_TRUE(SameWork(refined, expected)) << refined.size() << " refined, " << expected.size() << " one at a time";
    ASSERT_EQ(anchors, expectedAnchors);
    kept += refined.size();
}

// The refinement of a whole list, four candidates at a time, against the one-candidate refiner in
// list order: odd list lengths, clusters that do not exist, short ranges at every position of a
// group, geometry with NaN, infinity, a negative radius and -0, and the far-tuft bound.
TEST(GrassClusterSelection, ListRefinementEqualsOneCandidateAtATime) {
    GrassWorldPlacement p = SelectionField();
    const std::array<float, 3> eye{700, 25, 650};
    const Matrix m = Perspective(eye, 0.4f, -0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(11);
    // Odd geometry on some clusters near the camera.
    std::vector<GrassClusterWork> visible;
    SelectGrassClusterWork(p, m, eye, Policy(), 1.5f, true, visible);
    // The edits below index up to entry 50 of this list, so it has to be long enough before they
    // run.
    ASSERT_GT(visible.size(), 64u);
    // Each row holds three offsets for the centre, then the new radius and the new height.
    const std::array<std::array<float, 5>, 6> odd{{{nan, 0, 0, 5, 1},
                                                   {0, inf, 0, 5, 1},
                                                   {0, 0, 0, nan, 1},
                                                   {0, 0, 0, -4, 1},
                                                   {0, 0, 0, -0.0f, 0},
                                                   {0, 0, 0, 5, nan}}};
    for (std::size_t k = 0; k < odd.size(); ++k) {
        // Steps of 7 pick entries 0 to 35 of the visible list, so the odd geometry falls on
        // clusters that this camera would otherwise select, and none of them is entry 50 used
        // below.
        GrassWorldCluster& c = p.clusters[visible[k * 7].cluster];
        // The offsets are added, so a 0 keeps the real centre while NaN and infinity carry through
        // into that coordinate.
        c.center = {c.center[0] + odd[k][0], c.center[1] + odd[k][1], c.center[2] + odd[k][2]};
        c.radius = odd[k][3];
        c.height = odd[k][4];
    }
    // A centre exactly at the eye makes the distance zero.
    p.clusters[visible[50].cluster].center = {eye[0], eye[1], eye[2]};
    GrassLodPolicy tufts = Policy();
    tufts.farTufts = true;
    tufts.farTuftDensity = 2.0f;
    GrassLodPolicy zeroDistance = Policy();
    // A draw distance of 0 makes any division by it meet zero, and both refiners have to come to
    // the same answer there.
    zeroDistance.drawDistance = 0.0f;
    GrassLodPolicy reference = Policy();
    reference.lodReferenceDistance = 200.0f;
    // Policy's end fraction of 0.9 is kept, so the start of the thinning lies behind its end.
    reference.lodStartFraction = 1.0f;
    struct Case {
        const char* name;
        GrassLodPolicy policy;
        bool frustum;
        float scale;
    };
    const Case cases[] = {{"plain", Policy(), true, 1.5f},           {"no frustum", Policy(), false, 1.0f},
                          {"far tufts", tufts, true, 1.5f},         {"no draw distance", zeroDistance, true, 1.5f},
                          {"reference distance", reference, true, 0.5f}};
    std::size_t kept = 0;
    for (const Case& c : cases) {
        for (int list = 0; list < 40; ++list) {
            std::vector<GrassClusterCandidate> candidates;
            // Lengths from 1 to 300 leave any remainder after groups of four, so the handling of
            // the last incomplete group is covered too.
            const std::size_t length = 1 + random() % 300;
            std::uint32_t cluster = random() % 64;
            for (std::size_t i = 0; i < length; ++i) {
                // Ids grow by 1 to 40 at a time, so the list is mostly ascending; a long one can
                // pass the last cluster, and the modulo below then wraps it to the start.
                cluster += 1 + random() % 40;
                // About one id in fifty is at or above the cluster count and names nothing; the
                // modulo in the next statement still finds a real cluster to take an end from.
                const std::uint32_t id = random() % 50 == 0 ? static_cast<std::uint32_t>(p.clusters.size()) + cluster
                                                            : cluster % static_cast<std::uint32_t>(p.clusters.size());
                const GrassWorldCluster& named = p.clusters[id % p.clusters.size()];
                // Now and then a range cut short, at any position of the list.
                const std::uint32_t end = list % 3 == 0 && random() % 97 == 0 ? named.firstAnchor + 1
                                                                               : named.firstAnchor + named.anchorCount;
                candidates.push_back(GrassCandidateOfCluster(p, id, end));
            }
            SCOPED_TRACE(testing::Message() << c.name << ", list " << list);
            ASSERT_NO_FATAL_FAILURE(
                ExpectListRefinementOfOneAtATime(p, candidates, m, eye, c.policy, c.scale, c.frustum, kept));
        }
    }
    // Two refiners that both drop everything would agree as well, so a minimum of kept work is
    // required over all cases.
    EXPECT_GT(kept, 1000u) << "the lists keep too little to show anything";
}

// Anchor ranges the field's clusters of four never have, against the one-candidate refiner: zero
// to ten anchors, ranges that end at the last anchors of the placement, candidate ends before,
// inside and past the cluster, and visibilities in no order (NaN among them), with the vector
// and the far-tuft bound; and ids at and above 2^31 that name no cluster.
TEST(GrassClusterSelection, ListRefinementOfAnyAnchorRangeEqualsOneCandidateAtATime) {
    GrassWorldPlacement p = SelectionField();
    const std::array<float, 3> eye{700, 25, 650};
    const Matrix m = Perspective(eye, 0.4f, -0.25f);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.2f);
    std::vector<GrassClusterWork> visible;
    SelectGrassClusterWork(p, m, eye, Policy(), 1.5f, true, visible);
    ASSERT_GT(visible.size(), 200u);
    // Changed after the visible clusters were picked, so that choice still rests on the field's
    // own visibilities. About one value in forty becomes NaN; the others lie between 0 and 1.2.
    for (GrassWorldCullingAnchor& a : p.cullingAnchors) {
        a.visibility = random() % 40 == 0 ? std::numeric_limits<float>::quiet_NaN() : unit(random);
    }
    const auto anchorCount = static_cast<std::uint32_t>(p.cullingAnchors.size());
    GrassLodPolicy tufts = Policy();
    tufts.farTufts = true;
    tufts.farTuftDensity = 2.0f;
    std::size_t kept = 0;
    for (const GrassLodPolicy& policy : {Policy(), tufts}) {
        for (int list = 0; list < 60; ++list) {
            std::vector<GrassClusterCandidate> candidates;
            const std::size_t length = 1 + random() % 200;
            for (std::size_t i = 0; i < length; ++i) {
                // Starts from a cluster the camera sees, so its position gives the refiner reason
                // to go on to the anchors; the range and visibility are then replaced below.
                GrassClusterCandidate c = GrassCandidateOfCluster(p, visible[random() % visible.size()].cluster, 0);
                const std::uint32_t n = random() % 11;
                c.geometry.anchorCount = n;
                // Now and then a range at the very end of the anchors, or one running past it.
                c.geometry.firstAnchor = random() % 8 == 0 ? anchorCount - random() % 12 : random() % anchorCount;
                c.geometry.visibility = unit(random) * 0.5f;
                const std::uint32_t first = c.geometry.firstAnchor;
                // Most lists run to their end; every fourth has candidate ends anywhere around the cluster.
                c.anchorEnd = list % 4 == 0 ? first + random() % (n + 3) - 1 : first + n + random() % 2;
                // Now and then an id no placement has, with the geometry of one it does.
                if (random() % 30 == 0) c.cluster = std::array{0x7fffffffu, 0x80000000u, 0xffffffffu}[random() % 3];
                candidates.push_back(c);
            }
            SCOPED_TRACE(testing::Message() << (policy.farTufts ? "far tufts" : "plain") << ", list " << list);
            ASSERT_NO_FATAL_FAILURE(ExpectListRefinementOfOneAtATime(p, candidates, m, eye, policy, 1.5f, true, kept));
        }
    }
    // Guards against lists that stop or drop so early that hardly any work is compared.
    EXPECT_GT(kept, 1000u) << "the lists keep too little to show anything";
}

// Whichever way OrderGrassClusters sorts a list, the result has to equal std::sort. The sizes lie
// just below 1024, at it and well above it, and the value ranges go from 11 bits to the full 32.
TEST(GrassClusterSelection, OrderingByComparisonAndByRadixAgree) {
    std::mt19937 random(7);
    for (const std::size_t size : {std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
        for (const std::uint32_t range : {2047u, 4000000u, 0xffffffffu}) {
            // The values must be distinct, and drawing 5000 of them from 0 to 2047 would never
            // end. Size 1024 needs a range of at least 1536, so 2047 still serves it.
            if (range < size + size / 2) continue;
            std::vector<std::uint32_t> values;
            std::unordered_set<std::uint32_t> seen;
            std::uniform_int_distribution<std::uint32_t> pick(0, range);
            while (values.size() < size) {
                // Repeated draws are thrown away. With unique keys there is just one correct
                // order, so the result does not depend on whether the sort is stable.
                const std::uint32_t v = pick(random);
                if (seen.insert(v).second) values.push_back(v);
            }
            std::vector<GrassClusterWork> work;
            // The other fields are computed from the key, so an entry whose fields were separated
            // from its key while sorting can be recognised afterwards.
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
