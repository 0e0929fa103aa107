// The grass pass's cluster selection: the synthetic scenes it runs on, candidate cache hits and
// misses (envelope edge, selection parameters, NaN bound scale, recycling), a violation's rebuild,
// verification against the exact route, the fan-out thresholds and the switches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_candidate_switches.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;
using Matrix = std::array<float, 16>;
using Vec3 = std::array<float, 3>;
using Impl = InteractiveGrassPass::Impl;

// Column-major position-to-clip of a camera at `eye` turned by yaw and pitch.
Matrix ClusterView(const Vec3& eye, float yaw = 0.0f, float pitch = -0.5f) {
    // The last two arguments are fixed, so the views in these tests differ by eye, yaw and pitch
    // alone.
    return tavro_test::GrassTestPositionToClip(eye, yaw, pitch, 0.5f, 2000.0f);
}

// Callers build this anew for each call and still hit the cache, so entries are matched by the
// policy's values and not by its address.
GrassLodPolicy Policy() {
    GrassLodPolicy policy;
    policy.drawDistance = 300.0f;
    policy.lodStartFraction = 0.1f;
    policy.lodEndFraction = 0.8f;
    policy.farDensity = 0.1f;
    return policy;
}

// Built on first use and then shared unchanged within the process. Each test creates its own pass,
// so cached candidates do not carry over with it.
const GrassWorldPlacement& SmallPlacement() {
    static const auto placement = tavro_test::MakeSyntheticGrassPlacement(tavro_test::SmallGrassScene());
    return *placement;
}

// A single row holds one cluster per block, which lets a caller choose the cluster count exactly
// and step across a threshold by one.
std::shared_ptr<const GrassWorldPlacement> Strip(std::uint32_t clusters) {
    tavro_test::GrassSyntheticScene scene;
    scene.blocks = clusters;
    scene.rows = 1;
    scene.midrangeExtent = 0.0f;
    return tavro_test::MakeSyntheticGrassPlacement(scene);
}

// The comparison depends on order: two lists with the same clusters in another sequence count as
// different.
bool SameWork(const std::vector<GrassClusterWork>& a, const std::vector<GrassClusterWork>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].cluster != b[i].cluster || a[i].anchorEnd != b[i].anchorEnd || a[i].partial != b[i].partial) {
            return false;
        }
    }
    return true;
}

const Vec3 kEye{32.0f, 12.0f, 80.0f};

TEST(GrassSyntheticPlacement, SmallAndLargeScenesHoldTheirAnchorsInClustersOf64) {
    struct Case {
        tavro_test::GrassSyntheticScene scene;
        std::size_t anchors;
        std::size_t clusters;
    };
    // The counts follow from 64 anchors per cluster: 64 * 64 = 4096 and 9409 * 64 = 602176.
    for (const Case& c : {Case{tavro_test::SmallGrassScene(), 4096, 64},
                          Case{tavro_test::LargeGrassScene(), 602176, 9409}}) {
        const auto p = tavro_test::MakeSyntheticGrassPlacement(c.scene);
        std::string message;
        EXPECT_TRUE(CheckGrassWorldPlacement(*p, &message)) << message;
        EXPECT_EQ(p->anchors.size(), c.anchors);
        ASSERT_EQ(p->clusters.size(), c.clusters);
        for (const GrassWorldCluster& cluster : p->clusters) ASSERT_EQ(cluster.anchorCount, 64u);
        EXPECT_FALSE(p->visibilityNodes.empty());
        EXPECT_FALSE(p->midrange.clusters.empty());
        // Balanced: the tree is no deeper than a binary split of the clusters needs, with room for leaves.
        EXPECT_LT(p->visibilityNodes.size(), 2 * c.clusters);
    }
}

TEST(GrassPassClusterSelection, TheCacheHitsInsideTheEnvelopeAndMissesOutsideIt) {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    // The switches are set by hand after construction, so the environment of the test process does
    // not decide which route is tested.
    impl.candidateCacheOn = true;
    impl.selectionVerifyOn = false;
    const GrassWorldPlacement& p = SmallPlacement();
    const GrassLodPolicy policy = Policy();

    impl.SelectClusterWork(p, ClusterView(kEye), kEye, policy, 1.0f, true);
    ASSERT_EQ(impl.candidateCache.size(), 1u);
    // This is a copy because the next selection overwrites selectedWork.
    const std::vector<GrassClusterWork> first = impl.selectedWork;
    ASSERT_FALSE(first.empty());
    std::vector<GrassClusterWork> exact;
    // The exact route traverses the tree for this very view. The cached route must give the same
    // list in the same order, not merely a similar one.
    impl.SelectExactClusterWork(p, ClusterView(kEye), kEye, policy, 1.0f, true, exact);
    EXPECT_TRUE(SameWork(first, exact));

    for (int frame = 0; frame < 3; ++frame) {
        impl.SelectClusterWork(p, ClusterView(kEye), kEye, policy, 1.0f, true);
        EXPECT_EQ(impl.candidateCache.size(), 1u);
        // A hit also renews the entry's last use. Without that, recycling would throw out entries
        // that are still in use.
        EXPECT_EQ(impl.candidateCache[0].lastUse, impl.candidateAcquireSerial);
        EXPECT_TRUE(SameWork(impl.selectedWork, first));
    }

    // Exactly the travel distance still hits; a little further builds a second entry.
    const Vec3 edge{kEye[0] + 96.0f, kEye[1], kEye[2]};
    // The eye moves from x = 32 to 128, both exact in float, so the distance is exactly the
    // default travel of 96 and the test shows that the limit is inclusive. The 96.5 below is just
    // outside.
    impl.SelectClusterWork(p, ClusterView(edge), edge, policy, 1.0f, true);
    EXPECT_EQ(impl.candidateCache.size(), 1u);
    const Vec3 beyond{kEye[0] + 96.5f, kEye[1], kEye[2]};
    impl.SelectClusterWork(p, ClusterView(beyond), beyond, policy, 1.0f, true);
    EXPECT_EQ(impl.candidateCache.size(), 2u);

    // A change of any selection parameter misses with the view unchanged; a NaN bound scale never hits.
    GrassLodPolicy farther = policy;
    farther.drawDistance = 310.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Change {
        GrassLodPolicy policy;
        float boundScale;
        bool frustum;
    };
    std::size_t expected = 2;
    // Each of the five calls adds an entry, from 2 up to 7. The last two are identical, yet both
    // miss, because NaN does not compare equal even to itself.
    for (const Change& c : {Change{farther, 1.0f, true}, Change{policy, 1.25f, true}, Change{policy, 1.0f, false},
                            Change{policy, nan, true}, Change{policy, nan, true}}) {
        impl.SelectClusterWork(p, ClusterView(kEye), kEye, c.policy, c.boundScale, c.frustum);
        EXPECT_EQ(impl.candidateCache.size(), ++expected);
    }
    // The entry for the longer draw distance was built first in the loop and is still there, since
    // 7 entries are below the limit of 16 and nothing has been recycled.
    impl.SelectClusterWork(p, ClusterView(kEye), kEye, farther, 1.0f, true);
    EXPECT_EQ(impl.candidateCache.size(), expected) << "an unchanged second set hits its entry";

    impl.ResetTemporalState();
    EXPECT_TRUE(impl.candidateCache.empty());
}

TEST(GrassPassClusterSelection, TheSeventeenthEnvelopeRecyclesTheOldestEntry) {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    const GrassWorldPlacement& p = SmallPlacement();
    std::uint32_t nodes = 0;
    // The eyes lie 200 apart, more than the travel of 96, so no envelope covers its neighbour and
    // 16 entries are built.
    for (int i = 0; i < 16; ++i) {
        const Vec3 eye{kEye[0] + 200.0f * static_cast<float>(i), kEye[1], kEye[2]};
        impl.AcquireCandidates(p, ClusterView(eye), eye, Policy(), 1.0f, true, nodes);
    }
    ASSERT_EQ(impl.candidateCache.size(), 16u);
    // Touch the first entry so the second is now the oldest.
    impl.AcquireCandidates(p, ClusterView(kEye), kEye, Policy(), 1.0f, true, nodes);
    EXPECT_EQ(impl.candidateCache.size(), 16u);
    const Vec3 far{kEye[0] - 500.0f, kEye[1], kEye[2]};
    Impl::CandidateCacheEntry& recycled = impl.AcquireCandidates(p, ClusterView(far), far, Policy(), 1.0f, true, nodes);
    EXPECT_EQ(impl.candidateCache.size(), 16u);
    // The addresses are compared to show that slot 1 itself was reused. It became the oldest once
    // slot 0 was touched again.
    EXPECT_EQ(&recycled, &impl.candidateCache[1]);
    EXPECT_EQ(recycled.envelope.origin, far);

    // A rejected entry keeps its slot but never matches again.
    impl.RejectCandidates(impl.candidateCache[0]);
    EXPECT_EQ(impl.candidateCache[0].placementKey, (std::array<std::uint64_t, 2>{0, 0}));
    // The view is the one slot 0 was built for, but its zeroed key no longer matches. Slot 0 was
    // also used more recently than slot 2 and those after it, so the new list goes into an older
    // slot.
    Impl::CandidateCacheEntry& rebuilt = impl.AcquireCandidates(p, ClusterView(kEye), kEye, Policy(), 1.0f, true, nodes);
    EXPECT_NE(&rebuilt, &impl.candidateCache[0]);
}

// The second selection first hits the shortened list. Refinement finds that the view needs anchors
// beyond a candidate's end and reports it, the entry is rejected, and a new one is built and
// refined within the same call.
TEST(GrassPassClusterSelection, AViolationRebuildsTheEntryOnceAndStillGivesTheExactList) {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    const GrassWorldPlacement& p = SmallPlacement();
    impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
    const std::vector<GrassClusterWork> expected = impl.selectedWork;
    ASSERT_EQ(impl.candidateCache.size(), 1u);
    // A list too short for the view: every candidate keeps only its cluster's first anchor.
    for (GrassClusterCandidate& c : impl.candidateCache[0].candidates) c.anchorEnd = p.clusters[c.cluster].firstAnchor + 1;
    const GrassClusterSelectionStats stats = impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
    EXPECT_EQ(impl.candidateCache[0].placementKey, (std::array<std::uint64_t, 2>{0, 0}));
    // The rejected entry stays in place with its zero key, so the rebuilt one is the second.
    ASSERT_EQ(impl.candidateCache.size(), 2u);
    EXPECT_TRUE(SameWork(impl.selectedWork, expected));
    EXPECT_EQ(stats.selected, expected.size());
    // A plain hit needs no tree traversal; nodes are visited here because the list had to be
    // rebuilt.
    EXPECT_GT(stats.visitedNodes, 0u);

    // An empty candidate list refines into nothing.
    std::uint64_t anchors = 7;
    // The three entries and the count of 7 are leftovers on purpose: the call has to clear both
    // outputs even when there is nothing to refine.
    std::vector<GrassClusterWork> out(3);
    EXPECT_TRUE(impl.RefineCandidates(p, {}, ClusterView(kEye), kEye, Policy(), 1.0f, true, out, anchors));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(anchors, 0u);
}

TEST(GrassPassClusterSelection, VerificationStaysQuietAlongACameraPathAndReportsADifference) {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    impl.selectionVerifyOn = true;
    const GrassWorldPlacement& p = SmallPlacement();
    testing::internal::CaptureStderr();
    int frames = 0;
    // The steps give 21 frames, and the last eye is offset by (120, 12, -48), about 130 units.
    // That is beyond the travel of 96, so the path needs at least one new envelope.
    for (float step = 0.0f; step <= 240.0f; step += 12.0f, ++frames) {
        const Vec3 eye{kEye[0] + step * 0.5f, kEye[1] + step * 0.05f, kEye[2] - step * 0.2f};
        impl.SelectClusterWork(p, ClusterView(eye, 0.002f * step, -0.5f - 0.0004f * step), eye, Policy(), 1.0f, true);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[grass-candidates] verify mismatch"), std::string::npos);
    // Verification runs once for each selection, on hits and misses alike.
    EXPECT_EQ(impl.verifyChecks, static_cast<std::uint64_t>(frames));
    EXPECT_EQ(impl.verifyMismatches, 0u);
    EXPECT_GT(impl.candidateCache.size(), 1u) << "the path leaves the first envelope";

    // Dropping the last visible candidate makes the exact list one entry longer.
    impl.candidateCache.clear();
    // The cache was emptied just before, so this call builds a single entry and index 0 below is
    // certain to be the one in use.
    impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
    const std::size_t length = impl.selectedWork.size();
    const std::uint32_t last = impl.selectedWork.back().cluster;
    std::vector<GrassClusterCandidate>& candidates = impl.candidateCache[0].candidates;
    // Refinement can notice a candidate that ends too early, but not one that is absent. This
    // damage therefore raises no violation and shows up only through verification.
    std::erase_if(candidates, [&](const GrassClusterCandidate& c) { return c.cluster == last; });
    testing::internal::CaptureStderr();
    impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
    const std::string line = testing::internal::GetCapturedStderr();
    char want[256];
    // The lists agree up to index length - 1, where the exact one still has the dropped cluster
    // and the cached one has ended. The missing entry is printed as cluster 0.
    std::snprintf(want, sizeof want,
                  "[grass-candidates] verify mismatch=1 source=1 exact=%zu cached=%zu first=%zu exact_cluster=%u "
                  "cached_cluster=0\n",
                  length, length - 1, length - 1, last);
    EXPECT_EQ(line, want);
    EXPECT_EQ(impl.selectedWork.size(), length - 1) << "the cached list stays the result";
}

TEST(GrassPassClusterSelection, TraversalFansOutFrom8192ClustersWithTwoWorkers) {
    const Vec3 eye{400.0f, 20.0f, 40.0f};
    const Matrix m = ClusterView(eye, 0.0f, -0.6f);
    for (const std::uint32_t clusters : {8191u, 8192u}) {
        const auto p = Strip(clusters);
        InteractiveGrassPass pass;
        Impl& impl = pass.Implementation();
        // The pool is given four workers for both counts, so the cluster count alone decides
        // whether the traversal is split.
        impl.workers = std::make_unique<Vorn::ThreadPool>(4);
        std::vector<GrassClusterWork> inline_;
        // The free function runs on the calling thread and serves as the reference for both
        // counts.
        SelectGrassClusterWork(*p, m, eye, Policy(), 1.0f, true, inline_);
        ASSERT_FALSE(inline_.empty());

        std::vector<GrassClusterWork> exact;
        impl.SelectExactClusterWork(*p, m, eye, Policy(), 1.0f, true, exact);
        // An empty splitRoots means that the traversal was not divided. With 8191 clusters it has
        // to stay empty, with 8192 it must not.
        EXPECT_EQ(impl.splitRoots.empty(), clusters == 8191) << clusters;
        EXPECT_TRUE(SameWork(exact, inline_)) << clusters;

        std::vector<GrassClusterCandidate> candidates;
        // The arguments are the default envelope: a travel of 96, a row tolerance of 0.04 and an
        // offset scale of 2.
        const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(m, eye, 96.0f, 0.04f, 2.0f);
        impl.BuildCandidates(*p, envelope, Policy(), 1.0f, true, candidates);
        EXPECT_EQ(impl.splitRoots.empty(), clusters == 8191) << clusters;
        std::vector<GrassClusterCandidate> single;
        SelectGrassClusterCandidates(*p, envelope, Policy(), 1.0f, true, 0, single);
        // The traversal emits candidates in tree order, while BuildCandidates returns them ordered
        // by cluster. Without this step the lists could differ although they hold the same
        // entries.
        OrderGrassClusters(single, [](const GrassClusterCandidate& c) { return c.cluster; });
        ASSERT_EQ(candidates.size(), single.size());
        for (std::size_t i = 0; i < single.size(); ++i) {
            ASSERT_EQ(candidates[i].cluster, single[i].cluster);
            ASSERT_EQ(candidates[i].anchorEnd, single[i].anchorEnd);
        }
    }
}

TEST(GrassPassClusterSelection, RefinementJobsFollowTheCandidateCount) {
    const GrassWorldPlacement& p = SmallPlacement();
    struct Case {
        std::size_t candidates;
        std::size_t workers;
        std::size_t jobs;
    };
    // The job counts fit one job per full 4096 candidates, limited by the workers: 8192 gives 2,
    // and 40000 gives 9 although 12 workers are there. Below 8192 candidates, or with a single
    // worker, no jobs are made and the work stays on the caller.
    for (const Case& c : {Case{8191, 12, 0}, Case{8192, 2, 2}, Case{40000, 12, 9}, Case{40000, 1, 0}}) {
        // A new pass per case keeps job outputs of an earlier case from being counted.
        InteractiveGrassPass pass;
        Impl& impl = pass.Implementation();
        impl.workers = std::make_unique<Vorn::ThreadPool>(c.workers);
        // Candidates past the placement's clusters are dropped; the first 64 are real.
        std::vector<GrassClusterCandidate> candidates(c.candidates);
        for (std::uint32_t i = 0; i < candidates.size(); ++i) {
            candidates[i] = GrassCandidateOfCluster(
                p, i, i < p.clusters.size() ? p.clusters[i].firstAnchor + p.clusters[i].anchorCount : 0);
        }
        std::vector<GrassClusterWork> out;
        std::uint64_t anchors = 0;
        ASSERT_TRUE(impl.RefineCandidates(p, candidates, ClusterView(kEye), kEye, Policy(), 1.0f, true, out, anchors));
        EXPECT_EQ(impl.refineJobOutputs.size(), c.jobs) << c.candidates << " on " << c.workers;
        std::vector<GrassClusterWork> single;
        std::uint64_t singleAnchors = 0;
        // The single-threaded refinement is the reference. The jobs' parts must be joined in
        // candidate order, and their anchor counts must add up to the same total.
        ASSERT_TRUE(RefineGrassClusterCandidates(p, candidates, ClusterView(kEye), kEye, Policy(), 1.0f, true, single,
                                                 singleAnchors));
        EXPECT_TRUE(SameWork(out, single));
        EXPECT_EQ(anchors, singleAnchors);
    }
}

TEST(GrassCandidateSwitches, ParsingOfTheEnvelopeAndTheTwoSwitches) {
    struct Envelope {
        const char* value;
        float travel, tolerance, scale;
    };
    // Missing fields keep their defaults, and text that is not a number ends the parsing: in
    // "1,y,3" the 3 is never reached and the scale stays 2. A NaN is read as a number but not
    // accepted, so "nan,0.1" keeps the travel of 96 and still takes the tolerance. A negative
    // travel is passed on unchanged.
    for (const Envelope& c : {Envelope{nullptr, 96.0f, 0.04f, 2.0f}, Envelope{"12", 12.0f, 0.04f, 2.0f},
                              Envelope{"x,1,1", 96.0f, 0.04f, 2.0f}, Envelope{"1,0.5,3", 1.0f, 0.5f, 3.0f},
                              Envelope{"1,y,3", 1.0f, 0.04f, 2.0f}, Envelope{"nan,0.1", 96.0f, 0.1f, 2.0f},
                              Envelope{"-5", -5.0f, 0.04f, 2.0f}, Envelope{"", 96.0f, 0.04f, 2.0f}}) {
        const GrassCandidateEnvelopeSettings s = ParseGrassCandidateEnvelope(c.value);
        EXPECT_EQ(s.cameraTravel, c.travel) << (c.value ? c.value : "unset");
        EXPECT_EQ(s.rowTolerance, c.tolerance) << (c.value ? c.value : "unset");
        EXPECT_EQ(s.offsetScale, c.scale) << (c.value ? c.value : "unset");
    }
    // The cache is on unless the value starts with 0, so an unset or empty variable leaves it on,
    // and "0ff" written with a zero turns it off.
    EXPECT_TRUE(ParseGrassCandidateCacheSwitch(nullptr));
    EXPECT_TRUE(ParseGrassCandidateCacheSwitch(""));
    EXPECT_TRUE(ParseGrassCandidateCacheSwitch("1"));
    EXPECT_FALSE(ParseGrassCandidateCacheSwitch("0"));
    EXPECT_FALSE(ParseGrassCandidateCacheSwitch("0ff"));
    // Verification has the opposite default: unset and empty mean off, and a leading 1 turns it on
    // whatever follows.
    EXPECT_FALSE(ParseGrassSelectionVerifySwitch(nullptr));
    EXPECT_FALSE(ParseGrassSelectionVerifySwitch(""));
    EXPECT_FALSE(ParseGrassSelectionVerifySwitch("0"));
    EXPECT_TRUE(ParseGrassSelectionVerifySwitch("1"));
    EXPECT_TRUE(ParseGrassSelectionVerifySwitch("1x"));
}

// The variables are read once per process, so each case runs in a child of its own.
int CheckNegativeTravelActsAsZero() {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    const GrassWorldPlacement& p = SmallPlacement();
    std::uint32_t nodes = 0;
    impl.AcquireCandidates(p, ClusterView(kEye), kEye, Policy(), 1.0f, true, nodes);
    // The eye has not moved, so this must hit. With the raw travel of -3 a distance of 0 would
    // already be too far; it hits because negative values are treated as 0.
    impl.AcquireCandidates(p, ClusterView(kEye), kEye, Policy(), 1.0f, true, nodes);
    if (impl.candidateCache.size() != 1) return 1;
    // With a travel of 0 even a hundredth of a unit is outside the envelope.
    const Vec3 moved{kEye[0] + 0.01f, kEye[1], kEye[2]};
    impl.AcquireCandidates(p, ClusterView(moved), moved, Policy(), 1.0f, true, nodes);
    if (impl.candidateCache.size() != 2) return 2;
    // The frame records sit in a ring of eight slots, and the mask picks the current one. The
    // caller must have switched profiling on and opened a frame before, or these counts would not
    // be there to read.
    if (GrassStageFrames[GrassStageCurrentFrame & 7].candidate_miss != 2) return 3;
    if (GrassStageFrames[GrassStageCurrentFrame & 7].candidate_hit != 1) return 4;
    return 0;
}

// Exit codes name the first failed check.
int CheckProfileCounts() {
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    impl.selectionVerifyOn = false;
    const GrassWorldPlacement& p = SmallPlacement();
    // One call is one profiled frame: open it, select once, look the record up. The record is
    // returned as a copy, so later frames cannot change what the caller compares.
    const auto frame = [&](std::uint64_t f) {
        OpenGrassStageProfileFrame(f);
        impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
        return *FindGrassStageFrame(f);
    };
    const GrassStageFrame first = frame(1);
    if (first.candidate_miss != 1 || first.candidate_hit != 0) return 1;
    for (std::uint64_t f = 2; f < 5; ++f) {
        const GrassStageFrame later = frame(f);
        if (later.candidate_hit != 1 || later.candidate_miss != 0) return 2;
    }
    for (GrassClusterCandidate& c : impl.candidateCache[0].candidates) c.anchorEnd = p.clusters[c.cluster].firstAnchor + 1;
    const GrassStageFrame violated = frame(5);
    // The shortened list is still found, which is the hit. It then fails in refinement, which is
    // the violation, and its replacement is the miss. The frame therefore refines twice.
    if (violated.candidate_violation != 1 || violated.candidate_hit != 1 || violated.candidate_miss != 1) return 3;
    if (violated.calls[static_cast<std::size_t>(GrassStage::SelectRefine)] != 2) return 4;

    // The rebuilt list too short as well: a second violation, and the frame takes the exact route.
    const auto shorten = [&p](std::vector<GrassClusterCandidate>& candidates) {
        for (GrassClusterCandidate& c : candidates) c.anchorEnd = p.clusters[c.cluster].firstAnchor + 1;
    };
    for (auto& entry : impl.candidateCache) shorten(entry.candidates);
    // The hook runs on each newly built list, so the replacement is as short as the entry it
    // replaces and the second attempt fails as well.
    impl.candidatesHook = shorten;
    OpenGrassStageProfileFrame(6);
    const GrassClusterSelectionStats twice = impl.SelectClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true);
    const GrassStageFrame exactRoute = *FindGrassStageFrame(6);
    // The counts show that there is no third attempt: one hit, one rebuild and two violations,
    // after which the tree is traversed for the exact list.
    if (exactRoute.candidate_violation != 2 || exactRoute.candidate_hit != 1 || exactRoute.candidate_miss != 1) {
        return 5;
    }
    if (exactRoute.calls[static_cast<std::size_t>(GrassStage::SelectRefine)] != 2) return 6;
    std::vector<GrassClusterWork> exact;
    const GrassClusterSelectionStats expected =
        SelectGrassClusterWork(p, ClusterView(kEye), kEye, Policy(), 1.0f, true, exact);
    // An empty result would match another empty one without proving anything, so it counts as a
    // failure.
    if (impl.selectedWork.empty() || impl.selectedWork.size() != exact.size()) return 7;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const GrassClusterWork& a = impl.selectedWork[i];
        if (a.cluster != exact[i].cluster || a.anchorEnd != exact[i].anchorEnd || a.partial != exact[i].partial) {
            return 8;
        }
    }
    // The statistics must describe the exact route too, without sums left from the two failed
    // refinements.
    if (twice.selected != expected.selected || twice.anchors != expected.anchors) return 9;
    // Both rejected lists are gone: the next frame builds a sound one again.
    impl.candidatesHook = nullptr;
    // With the hook gone the frame misses once and stays free of violations. A hit here would mean
    // that one of the rejected lists could still be found.
    const GrassStageFrame rebuilt = frame(7);
    if (rebuilt.candidate_miss != 1 || rebuilt.candidate_violation != 0 || rebuilt.candidate_hit != 0) return 10;
    return 0;
}

TEST(GrassCandidateSwitches, TheProfileCountsMissesHitsAndViolationsUpToTheExactRoute) {
    // In this style the child starts the test program anew instead of continuing from a fork.
    // Values that the parent has already read from the environment are therefore not inherited,
    // and the setenv in the child comes before the first read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            std::exit(CheckProfileCounts());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GrassCandidateSwitches, EnvironmentIsReadOnceInItsOwnProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Frame 5 is opened before the check so that its hits and misses are counted in a known
    // record. The check's own exit code tells which of its steps failed.
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_ENVELOPE", "-3", 1);
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            OpenGrassStageProfileFrame(5);
            std::exit(CheckNegativeTravelActsAsZero());
        },
        ::testing::ExitedWithCode(0), "");
    // The variables are set before the pass is constructed, because its switches take their values
    // at that point. The two verification switches are separate and are both expected on while the
    // cache is off.
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_CANDIDATE_CACHE", "0ff", 1);
            setenv("CORVANE_GRASS_SELECTION_VERIFY", "1", 1);
            setenv("CORVANE_GRASS_GPU_SELECTION_VERIFY", "1", 1);
            InteractiveGrassPass pass;
            Impl& impl = pass.Implementation();
            std::exit(!impl.candidateCacheOn && impl.selectionVerifyOn && impl.gpuSelectionVerifyOn &&
                              !GrassCandidateCacheEnabled()
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child inherits the caller's environment, so the cache variable is removed to test the
    // real default. The one entry left after a selection shows that the cache is used and not just
    // reported as on.
    EXPECT_EXIT(
        {
            unsetenv("CORVANE_GRASS_CANDIDATE_CACHE");
            setenv("CORVANE_GRASS_SELECTION_VERIFY", "0", 1);
            InteractiveGrassPass pass;
            Impl& impl = pass.Implementation();
            impl.SelectClusterWork(SmallPlacement(), ClusterView(kEye), kEye, Policy(), 1.0f, true);
            std::exit(impl.candidateCacheOn && !impl.selectionVerifyOn && impl.candidateCache.size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
