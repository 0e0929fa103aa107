// The grass pass's CPU frame selection: the three routes agree, the result does not depend on the
// worker count, a repeated frame is a hit, the budget runs out in placement order, the midrange
// route's coarse clusters and groups, and the pure rules (bins, classes, route choice, hash).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "fast/tavro/grass/grass_frame_selection.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "tavro_test/grass_synthetic_placement.h"

namespace {

using namespace Fast::Tavro;
using Matrix = std::array<float, 16>;
using Vec3 = std::array<float, 3>;
using Impl = InteractiveGrassPass::Impl;

// The last two arguments are fixed here, so the matrices of all placements in these tests differ
// only by eye, yaw and pitch.
Matrix FrameView(const Vec3& eye, float yaw, float pitch) {
    return tavro_test::GrassTestPositionToClip(eye, yaw, pitch, 0.6f, 3000.0f);
}

// The placement is built on the first call and kept for the rest of the process. Tests may
// therefore hold its address: `Placed` stores a raw pointer to it, and a repeated frame sees the
// same pointer again. `Small` works the same way.
const GrassWorldPlacement& Large() {
    static const auto placement = tavro_test::MakeSyntheticGrassPlacement(tavro_test::LargeGrassScene());
    return *placement;
}

const GrassWorldPlacement& Small() {
    static const auto placement = tavro_test::MakeSyntheticGrassPlacement(tavro_test::SmallGrassScene());
    return *placement;
}

// The common starting point: frustum culling on, midrange clusters off. A test that needs
// something else changes the returned copy, so no test affects another.
InteractiveGrassSettings Settings(std::uint32_t budget, float drawDistance = 700.0f) {
    InteractiveGrassSettings s;
    s.Budget.MaxInstancesPerRoom = budget;
    s.Budget.DrawDistance = drawDistance;
    s.Performance.FrustumCulling = true;
    s.Performance.MidrangeClustersEnabled = false;
    s.Performance.LodStartFraction = 0.2f;
    s.Performance.LodEndFraction = 0.9f;
    s.Performance.FarDensity = 0.2f;
    s.Appearance.BladeSegments = 4;
    s.Performance.FarBladeSegments = 1;
    return s;
}

// Builds one placement's input from a camera given in that placement's own coordinates. Only the
// address of `p` is kept, so `p` must outlive the result. `offset` shifts the root indices, which
// keeps the roots of several placements apart: with 1000 anchors and an offset of 1000, they lie
// in 1000 to 1999.
GrassSelectionPlacement Placed(const GrassWorldPlacement& p, std::uint32_t offset, const Vec3& eye, float yaw,
                               float pitch) {
    GrassSelectionPlacement sp;
    sp.placement = &p;
    sp.rootOffset = offset;
    sp.positionToClip = FrameView(eye, yaw, pitch);
    sp.cameraPosition = eye;
    // The batch prototype gets the same matrix that selection uses, so both describe one view.
    sp.prototype.positionToClip = sp.positionToClip;
    sp.prototype.depthState = {1.0f, 0.0f, 1.0f, 0.0f};
    sp.projectionFlag = 1;
    return sp;
}

// Copies of what a pass holds after one selection. They must be copies, because the next `Select`
// on the same pass may overwrite the originals, and the tests compare frames from one pass with
// each other.
struct Frame {
    std::vector<std::uint32_t> roots;
    std::vector<GrassDrawBatch> batches;
    std::vector<GrassMidrangeDraw> groups;
    std::uint32_t blades = 0;
    bool hit = false;
    std::uint64_t hash = 0;
};

// Wraps a pass with a thread pool of chosen size, and picks the selection route through two
// switches. The defaults give the route the tests call "fused", `verify` on top of `cache` gives
// "cluster work", and `cache` off gives "exact".
struct Pass {
    InteractiveGrassPass pass;
    // This reference is initialised from `pass`, so `pass` has to stay declared before it.
    Impl& impl = pass.Implementation();
    explicit Pass(std::size_t threads, bool cache = true, bool verify = false) {
        // Installing a pool here makes the thread count independent of the environment variable.
        impl.workers = std::make_unique<Vorn::ThreadPool>(threads);
        impl.candidateCacheOn = cache;
        impl.selectionVerifyOn = verify;
    }
    // Runs one selection and copies out its results. Apart from the arguments, every input is
    // constant, the frame index included, so two calls with equal arguments describe the same
    // frame. Raising `generation` is the way to make an otherwise equal frame count as new.
    Frame Select(std::span<const GrassSelectionPlacement> placements, const InteractiveGrassSettings& settings,
                 std::uint64_t generation = 1) {
        Impl::FrameSelectionInput input;
        input.placements = placements;
        input.settings = &settings;
        input.policy = BuildGrassLodPolicy(settings);
        input.boundScale = 1.2f;
        input.generation = generation;
        input.frameIndex = 7;
        GrassRenderTelemetrySnapshot telemetry;
        Frame f;
        // Whatever the selection writes to stderr is captured and dropped, which keeps it out of
        // the test log.
        testing::internal::CaptureStderr();
        f.hit = impl.SelectFrame(input, telemetry);
        testing::internal::GetCapturedStderr();
        f.roots = impl.selectedRoots;
        f.batches = impl.drawBatches;
        f.groups = impl.midrangeGroups;
        f.blades = impl.lastBladeCount;
        // The hash is computed here from the copied roots and batches, not read back from the
        // pass, so it can serve as the expected value for the profiled hash.
        f.hash = GrassSelectionHash(f.roots, f.batches);
        return f;
    }
};

// Roots are compared as vectors, so their order counts as well as their contents. The batch count
// is an ASSERT because the loop indexes both lists up to `a`'s size; when it fails, only this
// helper returns and the calling test goes on.
void ExpectSame(const Frame& a, const Frame& b, const char* what) {
    EXPECT_EQ(a.roots, b.roots) << what;
    ASSERT_EQ(a.batches.size(), b.batches.size()) << what;
    for (std::size_t i = 0; i < a.batches.size(); ++i) {
        const GrassDrawBatch &x = a.batches[i], &y = b.batches[i];
        EXPECT_EQ(std::tie(x.first, x.count, x.segments, x.type, x.placement, x.grouped, x.groupClass),
                  std::tie(y.first, y.count, y.segments, y.type, y.placement, y.grouped, y.groupClass))
            << what << " batch " << i;
        EXPECT_EQ(x.pushConstants.flags, y.pushConstants.flags) << what << " batch " << i;
    }
    EXPECT_EQ(a.hash, b.hash) << what;
    EXPECT_EQ(a.blades, b.blades) << what;
}

// Two placements of the large scene side by side, the camera over the first looking across both.
std::vector<GrassSelectionPlacement> LargeFrame() {
    const Vec3 eye{388.0f, 40.0f, 700.0f};
    // Both entries describe one camera. The second placement lies 776 along x, so the same eye is
    // 388 - 776 = -388 in its coordinates. Its root offset is the first one's anchor count, so
    // with n anchors the two own the ranges 0 to n - 1 and n to 2n - 1.
    return {Placed(Large(), 0, eye, 0.0f, -0.25f),
            Placed(Large(), static_cast<std::uint32_t>(Large().anchors.size()), {eye[0] - 776.0f, 40.0f, 700.0f},
                   0.0f, -0.25f)};
}

TEST(GrassFrameSelection, RoutesAgreeAndTheWorkerCountChangesNothing) {
    const std::vector<GrassSelectionPlacement> placements = LargeFrame();
    // The smaller budget is used up exactly, as checked below, so there the routes must also agree
    // on where the selection stops.
    for (const std::uint32_t budget : {4000000u, 150000u}) {
        // Without frustum culling every cluster within reach is a candidate: enough to fan out.
        InteractiveGrassSettings settings = Settings(budget);
        settings.Performance.FrustumCulling = false;
        // Each comparison uses a new `Pass`, so no result can be a hit on a frame selected
        // earlier.
        Pass fused(1);
        const Frame reference = fused.Select(placements, settings);
        // Guards against a trivial success in which every route agrees on an empty or tiny
        // selection.
        ASSERT_GT(reference.roots.size(), 20000u);
        if (budget == 150000u) {
            EXPECT_EQ(reference.roots.size(), 150000u);
        }
        Pass work(1, true, true);
        ExpectSame(work.Select(placements, settings), reference, "cluster work");
        Pass exact(1, false);
        ExpectSame(exact.Select(placements, settings), reference, "exact");
        // The single-thread frame is the reference throughout, so a result that depended on how
        // the jobs were split or in which order they finished would show up here.
        for (const std::size_t threads : {2u, 6u, 32u}) {
            Pass a(threads);
            const Frame fanned = a.Select(placements, settings);
            ExpectSame(fanned, reference, "fused fan-out");
            Pass b(threads, false);
            ExpectSame(b.Select(placements, settings), reference, "cluster work fan-out");
        }
        // Shows that work is really divided among jobs. Without this check, the equalities above
        // would also hold if every pass quietly ran on one thread.
        Pass split(6);
        split.Select(std::span(placements).first(1), settings);
        EXPECT_GT(split.impl.placementJobs, 1u) << "the large scene fans out";
    }
}

// The worker count comes from "CORVANE_GRASS_WORKERS", read once per process: each count runs in
// a process of its own and compares its roots, batches and profiled hash with a one-thread pass.
int CheckWorkersFromTheEnvironment() {
    const std::vector<GrassSelectionPlacement> placements = LargeFrame();
    InteractiveGrassSettings settings = Settings(150000);
    settings.Performance.FrustumCulling = false;
    // This pass gets an explicit pool of one thread, so the expected frame does not depend on the
    // variable under test.
    Pass reference(1);
    const Frame expected = reference.Select(placements, settings);
    // A plain pass rather than the `Pass` wrapper, because the wrapper would replace the pool
    // whose size comes from the environment. The two switches below then select the same route as
    // the reference.
    InteractiveGrassPass pass;
    Impl& impl = pass.Implementation();
    impl.candidateCacheOn = true;
    impl.selectionVerifyOn = false;
    // The profile frame has to be open before `SelectFrame` runs, since the hash is looked up
    // under the same number, 3, afterwards.
    OpenGrassStageProfileFrame(3);
    Impl::FrameSelectionInput input;
    input.placements = placements;
    input.settings = &settings;
    input.policy = BuildGrassLodPolicy(settings);
    input.boundScale = 1.2f;
    input.generation = 1;
    GrassRenderTelemetrySnapshot telemetry;
    impl.SelectFrame(input, telemetry);
    if (impl.selectedRoots != expected.roots) return 1;
    if (impl.drawBatches.size() != expected.batches.size()) return 2;
    for (std::size_t i = 0; i < expected.batches.size(); ++i) {
        const GrassDrawBatch &a = impl.drawBatches[i], &b = expected.batches[i];
        if (a.first != b.first || a.count != b.count || a.segments != b.segments || a.type != b.type) return 3;
    }
    if (FindGrassStageFrame(3)->select_hash != expected.hash) return 4;
    return 0;
}

TEST(GrassFrameSelection, WorkerCountsFromTheEnvironmentGiveTheSameSelection) {
    // In this style the child process starts the test binary afresh instead of continuing from a
    // fork. Values that are read once per process are therefore read after the `setenv` calls, and
    // the parent's environment stays unchanged.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* workers : {"1", "2", "6", "32"}) {
        EXPECT_EXIT(
            {
                setenv("CORVANE_GRASS_WORKERS", workers, 1);
                setenv("CORVANE_GRASS_PROFILE", "1", 1);
                setenv("CORVANE_GRASS_SELECTION_HASH", "1", 1);
                std::exit(CheckWorkersFromTheEnvironment());
            },
            ::testing::ExitedWithCode(0), "")
            << workers << " workers";
    }
}

TEST(GrassFrameSelection, ASecondIdenticalFrameIsAHit) {
    const std::vector<GrassSelectionPlacement> placements = LargeFrame();
    const InteractiveGrassSettings settings = Settings(4000000);
    Pass pass(2);
    const Frame first = pass.Select(placements, settings);
    EXPECT_FALSE(first.hit);
    const Frame second = pass.Select(placements, settings);
    EXPECT_TRUE(second.hit);
    // A hit must leave the complete result in place, not merely report that nothing changed.
    ExpectSame(second, first, "hit");
    // This miss also makes generation 2 the latest frame. The next check uses generation 2 again,
    // so its miss can only come from the moved camera.
    EXPECT_FALSE(pass.Select(placements, settings, 2).hit) << "a new generation misses";
    std::vector<GrassSelectionPlacement> moved = placements;
    // Only the camera position of the second placement changes, while its matrix stays as it was.
    // The position must therefore take part in the comparison by itself, and for every placement,
    // not just the first.
    moved[1].cameraPosition[0] += 1.0f;
    EXPECT_FALSE(pass.Select(moved, settings, 2).hit);
}

TEST(GrassFrameSelection, TheBudgetRunsOutInPlacementOrder) {
    const std::vector<GrassSelectionPlacement> placements = LargeFrame();
    Pass all(1);
    const Frame full = all.Select(placements, Settings(4000000));
    std::size_t first = 0;
    // Roots below the first placement's anchor count belong to it, because its offset is 0.
    for (std::uint32_t r : full.roots) first += r < Large().anchors.size() ? 1 : 0;
    // Also keeps `first - 10` below from wrapping around.
    ASSERT_GT(first, 1000u);
    Pass limited(1);
    // The limit is ten less than the first placement alone can use. If that were 5000, the budget
    // would be 4990, and nothing may be left for the second placement.
    const Frame cut = limited.Select(placements, Settings(static_cast<std::uint32_t>(first - 10)));
    EXPECT_EQ(cut.roots.size(), first - 10);
    for (const GrassDrawBatch& b : cut.batches) EXPECT_EQ(b.placement, 0u);
    for (std::uint32_t r : cut.roots) EXPECT_LT(r, Large().anchors.size());
    // Batches cover the root list in order without gaps.
    std::uint32_t next = 0;
    for (const GrassDrawBatch& b : cut.batches) {
        // Batches of 40 and 25 roots, for example, must start at 0 and 40 and end at 65, the size
        // of the root list.
        EXPECT_EQ(b.first, next);
        next += b.count;
        // Midrange clusters are off here, so the flag word holds the plain segment count without
        // the grouped bit.
        EXPECT_EQ(b.pushConstants.flags[1], b.segments);
        EXPECT_EQ(b.pushConstants.flags[2], b.type);
    }
    EXPECT_EQ(next, cut.roots.size());
}

TEST(GrassFrameSelection, MidrangeClustersDrawCoarseClustersAsGroups) {
    InteractiveGrassSettings settings = Settings(4000000, 120.0f);
    settings.Performance.MidrangeClustersEnabled = true;
    settings.Performance.SegmentLodStartDistance = 5.0f;
    settings.Performance.SegmentLodEndDistance = 10.0f;
    settings.Appearance.BladeSegments = 2;
    settings.Performance.FarBladeSegments = 1;
    // The offset of 100 makes a missing or doubled shift visible in the root range check below.
    const std::vector<GrassSelectionPlacement> placements = {Placed(Small(), 100, {32.0f, 30.0f, 110.0f}, 0.0f, -0.3f)};
    Pass pass(1);
    const Frame f = pass.Select(placements, settings);
    ASSERT_FALSE(f.groups.empty());
    std::size_t grouped = 0;
    for (const GrassDrawBatch& b : f.batches) {
        // Ungrouped batches index the root list, whereas grouped ones index `groups`, so the
        // checks below apply only to the latter.
        if (b.grouped == 0) continue;
        ++grouped;
        EXPECT_EQ(b.pushConstants.flags[1], b.segments | kGrassGroupedBatchFlag);
        // A group is a pair of first root and root count. Each group in a batch must have the
        // batch's class, and its run must end within the root list.
        for (std::uint32_t g = b.first; g < b.first + b.count; ++g) {
            ASSERT_LT(g, f.groups.size());
            EXPECT_EQ(GrassMidrangeGroupClass(f.groups[g][1]), b.groupClass);
            EXPECT_LE(f.groups[g][0] + f.groups[g][1], f.roots.size());
        }
    }
    EXPECT_GT(grouped, 0u);
    // A set drops duplicates, so equal sizes mean that no root was selected twice, for instance
    // both in a group and as a single blade.
    const std::set<std::uint32_t> unique(f.roots.begin(), f.roots.end());
    EXPECT_EQ(unique.size(), f.roots.size());
    for (std::uint32_t r : f.roots) {
        EXPECT_GE(r, 100u);
        EXPECT_LT(r, 100u + Small().anchors.size());
    }

    // A far fraction of 0.01 keeps what 0.02 keeps.
    settings.Performance.MidrangeFarBladeFraction = 0.01f;
    Pass low(1);
    const Frame a = low.Select(placements, settings);
    settings.Performance.MidrangeFarBladeFraction = 0.02f;
    Pass two(1);
    ExpectSame(two.Select(placements, settings), a, "far fraction");
}

TEST(GrassFrameSelection, CoarseClustersAreEmittedOnlyWhenTheyFitWhole) {
    const GrassWorldPlacement& p = Small();
    GrassLodPolicy policy;
    policy.drawDistance = 400.0f;
    policy.segmentLodEndDistance = 1.0f;
    policy.nearSegments = 1;
    policy.farSegments = 1;
    const Vec3 eye{32.0f, 30.0f, 110.0f};
    const Matrix m = FrameView(eye, 0.0f, -0.3f);
    // `bins` receives the roots, and `ranges` at the same index receives one pair of start and
    // count for each run within that bin.
    GrassSelectionBins bins;
    GrassMidrangeBins ranges;
    const GrassDrawableClusterStats all =
        SelectGrassDrawableClusters(p, 0, m, eye, policy, 0.5f, 1.0f, false, 4000000, bins, ranges);
    ASSERT_GT(all.emitted, 0u);
    std::vector<std::uint32_t> sizes;
    for (const auto& bin : ranges) {
        for (const GrassMidrangeDraw& r : bin) sizes.push_back(r[1]);
    }
    // With at least two runs, leaving one out still differs from drawing nothing.
    ASSERT_GE(sizes.size(), 2u);
    // A budget one short of everything: some cluster is left out, later ones still come.
    for (auto& bin : bins) bin.clear();
    for (auto& r : ranges) r.clear();
    const GrassDrawableClusterStats cut =
        SelectGrassDrawableClusters(p, 0, m, eye, policy, 0.5f, 1.0f, false, all.emitted - 1, bins, ranges);
    // If clusters of 30, 50 and 20 made up a total of 100, a budget of 99 would admit the first
    // two and emit 80. The last one may not be trimmed to 19.
    EXPECT_LT(cut.emitted, all.emitted);
    std::uint32_t covered = 0;
    // Within each bin the runs must follow one another from 0 and cover the bin exactly, and all
    // bins together must account for the emitted count.
    for (std::size_t b = 0; b < ranges.size(); ++b) {
        std::uint32_t next = 0;
        for (const GrassMidrangeDraw& r : ranges[b]) {
            EXPECT_EQ(r[0], next);
            next += r[1];
        }
        EXPECT_EQ(next, bins[b].size());
        covered += next;
    }
    EXPECT_EQ(covered, cut.emitted);
    // Nothing below bin 0 even for a segment count of 0.
    policy.nearSegments = 0;
    policy.farSegments = 0;
    for (auto& bin : bins) bin.clear();
    for (auto& r : ranges) r.clear();
    const GrassDrawableClusterStats zero =
        SelectGrassDrawableClusters(p, 0, m, eye, policy, 0.5f, 1.0f, false, 4000000, bins, ranges);
    std::uint32_t inRange = 0;
    // Bins 0 and 1 are those of one segment, for the two types. Finding every emitted root there
    // shows that a count of 0 is treated as 1 and not turned into an index below the array.
    for (std::size_t b = 0; b < 2; ++b) inRange += static_cast<std::uint32_t>(bins[b].size());
    EXPECT_EQ(inRange, zero.emitted);
}

TEST(GrassFrameSelection, BinsClassesRouteChoiceAndHash) {
    // The ungrouped values fit (segments - 1) * 2 + (type - 1), with segments held to 1 to 12 and
    // type to 1 to 2. So 12 and 2 give 23, and 40 and 9 give the same. Grouped input lands at 24,
    // just past that range.
    EXPECT_EQ(GrassSelectionBin(1, 1, false), 0u);
    EXPECT_EQ(GrassSelectionBin(0, 0, false), 0u);
    EXPECT_EQ(GrassSelectionBin(1, 2, false), 1u);
    EXPECT_EQ(GrassSelectionBin(12, 2, false), 23u);
    EXPECT_EQ(GrassSelectionBin(40, 9, false), 23u);
    EXPECT_EQ(GrassSelectionBin(3, 1, true), 24u);

    struct Class {
        std::uint32_t count, groupClass;
    };
    // The class is the count rounded up to a power of two, as in 3 to 4 and 65 to 128, so it is
    // never below the count. Past 8192 the next step is 10000 instead of 16384, and a count of 0
    // shares class 1.
    for (const Class& c : {Class{0, 1}, Class{1, 1}, Class{2, 2}, Class{3, 4}, Class{64, 64}, Class{65, 128},
                           Class{8192, 8192}, Class{8193, 10000}, Class{10000, 10000}}) {
        EXPECT_EQ(GrassMidrangeGroupClass(c.count), c.groupClass) << c.count;
    }

    EXPECT_TRUE(ChooseGrassSelectionRoute(true, false, true, true, 16, false).gpu);
    EXPECT_FALSE(ChooseGrassSelectionRoute(true, false, true, true, 16, false).cpu);
    EXPECT_FALSE(ChooseGrassSelectionRoute(true, false, true, true, 17, false).gpu) << "17 stay on the CPU";
    EXPECT_FALSE(ChooseGrassSelectionRoute(true, false, true, true, 3, true).gpu);
    EXPECT_FALSE(ChooseGrassSelectionRoute(true, false, false, true, 3, false).gpu);
    // With the second argument set, the CPU route runs even for a count that the GPU route would
    // accept.
    EXPECT_TRUE(ChooseGrassSelectionRoute(true, true, true, true, 3, false).cpu);

    // FNV-1a over one root and one batch, computed by hand.
    GrassDrawBatch batch;
    batch.first = 1;
    batch.count = 2;
    batch.segments = 3;
    batch.type = 2;
    std::uint64_t h = 0xcbf29ce484222325ull;
    h = (h ^ 9u) * 0x100000001b3ull;
    // The batch is folded in as one 64-bit word after the roots: `first` in the upper half,
    // `count` at the bottom, with segments and type XORed in at bits 24 and 16. Here that gives
    // 0x103020002. The multiplication wraps modulo 2^64 by design of the hash.
    h = (h ^ ((1ull << 32) | 2u) ^ (3ull << 24) ^ (2ull << 16)) * 0x100000001b3ull;
    const std::vector<std::uint32_t> roots{9};
    EXPECT_EQ(GrassSelectionHash(roots, std::span(&batch, 1)), h);
    // Bound scale: the blade's reach over its height, and far tufts' spread over the shortest blade.
    InteractiveGrassSettings bound;
    bound.Performance.FarTuftsEnabled = false;
    bound.Appearance.ShapeVariation = 0.0f;
    bound.Appearance.BladeCurvature = 0.0f;
    bound.JorvInteraction.MaximumBend = 0.75f;
    // Only the bend contributes here: sqrt(0.75 * 0.75 + 1) = sqrt(1.5625) = 1.25.
    EXPECT_FLOAT_EQ(GrassSelectionBoundScale(bound), 1.25f);
    bound.Appearance.ShapeVariation = 1.0f;
    bound.Appearance.BladeCurvature = 0.2f;  // h = 0.35 + 0.4 + 0.75 = 1.5
    EXPECT_FLOAT_EQ(GrassSelectionBoundScale(bound), std::sqrt(1.5f * 1.5f + 1.0f));
    bound.Performance.FarTuftsEnabled = true;
    bound.Performance.FarTuftBladeCount = 5;
    bound.Performance.FarTuftSpread = 0.5f;
    bound.Generation.BladeWidthMax = 4.0f;
    bound.Generation.BladeHeightMin = 8.0f;  // (4 x 0.5 + 1) x 4 / 8 = 1.5
    // The tuft term is added after the square root, so the result is about 1.803 + 1.5 = 3.303.
    EXPECT_FLOAT_EQ(GrassSelectionBoundScale(bound), std::sqrt(1.5f * 1.5f + 1.0f) + 1.5f);
    EXPECT_TRUE(ParseGrassSelectionHashSwitch("1"));
    EXPECT_FALSE(ParseGrassSelectionHashSwitch("0"));
}

}  // namespace
