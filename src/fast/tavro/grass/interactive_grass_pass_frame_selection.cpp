// The grass pass's CPU root selection of a frame: the selection key, the three per-placement
// routes with their fan-out, and the batches, root list and midrange groups `DrawPrepared` reads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>

#include "fast/tavro/grass/grass_candidate_switches.h"
#include "fast/tavro/grass/grass_selection_key.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

namespace {

// Fan-out of the fused route from this many candidates (at least 512 per job), of the cluster-work
// route from this many anchors (at least 2048 per job); both need this much budget.
constexpr std::size_t kFusedFanOutCandidates = 8192;
constexpr std::size_t kFusedCandidatesPerJob = 512;
constexpr std::uint64_t kWorkFanOutAnchors = 16384;
constexpr std::uint64_t kWorkAnchorsPerJob = 2048;
constexpr std::uint32_t kFanOutBudget = 8192;

double SelectionMillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Emptying a vector keeps its storage, so the bins refilled for the next placement seldom allocate
// again.
void ClearBins(GrassSelectionBins& bins) {
    for (std::vector<std::uint32_t>& bin : bins) bin.clear();
}

// Call this after `segments`, `grouped`, `type` and `placement` are final, and after the prototype
// has been copied into `pushConstants`, because that copy overwrites the flags. The second word
// carries the segment count with the grouped bit ORed in.
void SetFlags(GrassDrawBatch& batch, std::uint32_t projectionFlag) {
    batch.pushConstants.flags = {projectionFlag,
                                 std::uint32_t{batch.segments} | (batch.grouped != 0 ? kGrassGroupedBatchFlag : 0u),
                                 batch.type, batch.placement};
}

}  // namespace

// Refines and emits in a single pass over the placement's cached candidates. It returns false
// before it touches `budget` or the blade counts, so the caller can run `SelectByClusterWork` from
// the same starting point; the node count and cluster time added up to then stay in place.
bool InteractiveGrassPass::Impl::SelectFused(const GrassSelectionPlacement& sp, const FrameSelectionInput& input,
                                             const GrassEmitContext& context, std::uint32_t& budget,
                                             GrassRenderTelemetrySnapshot& telemetry) {
    const GrassWorldPlacement& placement = *sp.placement;
    const bool frustum = input.settings->Performance.FrustumCulling;
    std::uint32_t nodes = 0;
    const auto clusterStart = std::chrono::steady_clock::now();
    // The reference holds until the next `AcquireCandidates`, and the span taken from it below has
    // the same lifetime, so nothing in this function may acquire again before the jobs have ended.
    CandidateCacheEntry& entry = AcquireCandidates(placement, sp.positionToClip, sp.cameraPosition, input.policy,
                                                   input.boundScale, frustum, nodes);
    routeClusterMs += SelectionMillisecondsSince(clusterStart);
    telemetry.visibility_nodes += nodes;
    GrassStageTimer evaluate(GrassStage::SelectEvaluate);
    const GrassClusterRefiner refiner(placement, sp.positionToClip, sp.cameraPosition, input.policy, input.boundScale,
                                      frustum);
    const std::span<const GrassClusterCandidate> candidates = entry.candidates;
    std::size_t jobs = 1;
    // Splitting has to pay for itself: with a small budget the serial walk stops early, and with a
    // single worker there is nothing to share.
    if (budget >= kFanOutBudget && candidates.size() >= kFusedFanOutCandidates && WorkerCount() >= 2) {
        jobs = GrassJobCount(candidates.size(), kFusedCandidatesPerJob, WorkerCount());
    }
    // Jobs of about equal anchor counts: the evaluation of each anchor is the work.
    const std::size_t clusterCount = placement.clusters.size();
    // Fills `jobBounds` so that job i walks the candidates from `jobBounds[i]` up to, but not
    // including, `jobBounds[i + 1]`. A candidate with an out-of-range cluster or an empty anchor
    // range weighs 0; without the comparison, the unsigned subtraction would wrap to a huge
    // weight.
    BalanceGrassJobRanges(
        candidates.size(), jobs,
        [&](std::size_t c) -> std::uint64_t {
            const GrassClusterCandidate& candidate = candidates[c];
            if (candidate.cluster >= clusterCount) return 0;
            const std::uint32_t first = candidate.geometry.firstAnchor;
            return candidate.anchorEnd > first ? candidate.anchorEnd - first : 0;
        },
        jobBounds);
    std::vector<FusedStats> stats(jobs);
    // Set by whichever job first meets a range that is too short. Relaxed order is enough inside
    // the jobs because the flag publishes no other data; the deciding read comes after they have
    // ended.
    std::atomic<std::uint8_t> violation{0};
    // Jobs work from this copy, since `budget` itself is settled after they finish. Each may spend
    // the full amount, as it cannot know what the jobs before it will emit.
    const std::uint32_t startBudget = budget;
    // A lone job writes straight into `selectionBins`, which `SelectFrame` has already cleared, so
    // the worker outputs matter just for a split.
    if (jobs > 1) {
        workerOutputs.resize(jobs);
        for (GrassWorkerOutput& output : workerOutputs) output.Clear();
    }
    const auto job = [&](std::uint64_t i) {
        GrassSelectionBins& bins = jobs == 1 ? selectionBins : workerOutputs[i].bins;
        FusedStats& own = stats[i];
        std::uint32_t limit = startBudget;
        const std::size_t first = jobBounds[i];
        const std::size_t end = jobBounds[i + 1];
        GrassClusterWork work;
        for (std::size_t c = first; c < end && limit != 0; ++c) {
            const std::uint8_t result = refiner.Refine(candidates[c], work);
            // A dropped cluster is outside the current view's selection and adds nothing to the
            // counts, so it is skipped before the violation test.
            if (result == GrassClusterRefiner::kDropped) continue;
            // Stops on this job's own violation or on one reported by another job; the whole route
            // is discarded in either case, so further work would be wasted.
            if (result == GrassClusterRefiner::kRangeTooShort || violation.load(std::memory_order_relaxed) != 0) {
                violation.store(1, std::memory_order_relaxed);
                return;
            }
            ++own.clusters;
            own.anchors += work.anchorEnd - candidates[c].geometry.firstAnchor;
            const GrassEmitCounts counts = EmitGrassClusterWork(context, work, bins, limit);
            own.evaluated += counts.evaluated;
            own.emitted += counts.emitted;
            // The remaining limit also ends the loop at 0, so a job stops refining once it has
            // emitted a full budget by itself.
            limit -= counts.emitted;
        }
    };
    if (jobs == 1) {
        job(0);
    } else {
        GrassStageFrame& frame = CurrentGrassStageFrame();
        RunJobs(jobs, job, frame.evaluate_jobs, frame.evaluate_job_ms, frame.evaluate_max_job_ms);
    }
    // One bad range invalidates the list for this view, so the entry is retired and the partial
    // output dropped. Worker bins may stay filled: `placementJobs` is still 1, so the assembly
    // ignores them, and the other route clears them before a split.
    if (violation.load() != 0) {
        RejectCandidates(entry);
        ClearBins(selectionBins);
        return false;
    }
    telemetry.workers = std::max<std::uint32_t>(
        telemetry.workers, std::min<std::uint32_t>(static_cast<std::uint32_t>(jobs), WorkerCount()));
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < jobs; ++i) {
        // Evaluation counts include roots that the trimming below may cut, because that work was
        // done anyway.
        telemetry.evaluated += stats[i].evaluated;
        routeClusters += stats[i].clusters;
        routeAnchors += stats[i].anchors;
    }
    if (jobs == 1) {
        kept = stats[0].emitted;
        budget -= stats[0].emitted;
    } else {
        // Trims in job order, so earlier candidates win. With a budget of 10000 and two jobs that
        // emitted 6000 and 7000, the first keeps 6000 and the second is cut to the remaining 4000.
        for (std::size_t i = 0; i < jobs; ++i) {
            const std::uint32_t k = LimitGrassSelectionBins(workerOutputs[i].bins, budget);
            workerOutputs[i].emitted = k;
            workerOutputs[i].evaluated = stats[i].evaluated;
            budget -= k;
            kept += k;
        }
    }
    // Tells `AssemblePlacementBatches` whether to read `selectionBins` or the worker outputs. It
    // is set on success alone, so a rejected attempt leaves the value at 1.
    placementJobs = jobs;
    lastBladeCount += static_cast<std::uint32_t>(kept);
    telemetry.visible_blades += static_cast<std::uint32_t>(kept);
    return true;
}

// Builds the complete cluster list in `selectedWork` first and then emits roots from it, serially
// or in jobs. Unlike `SelectFused` it has no rejection path; a job's exception is passed on to the
// caller.
void InteractiveGrassPass::Impl::SelectByClusterWork(const GrassSelectionPlacement& sp,
                                                     const FrameSelectionInput& input,
                                                     const GrassEmitContext& context, std::uint32_t& budget,
                                                     GrassRenderTelemetrySnapshot& telemetry) {
    const GrassWorldPlacement& placement = *sp.placement;
    const auto clusterStart = std::chrono::steady_clock::now();
    const GrassClusterSelectionStats selected =
        SelectClusterWork(placement, sp.positionToClip, sp.cameraPosition, input.policy, input.boundScale,
                          input.settings->Performance.FrustumCulling);
    routeClusterMs += SelectionMillisecondsSince(clusterStart);
    telemetry.visibility_nodes += selected.visitedNodes;
    routeClusters = selected.selected;
    routeAnchors = selected.anchors;
    telemetry.workers = std::max<std::uint32_t>(telemetry.workers, static_cast<std::uint32_t>(splitRoots.size()));
    GrassStageTimer evaluate(GrassStage::SelectEvaluate);
    const std::size_t items = selectedWork.size();
    std::size_t jobs = 1;
    if (selected.anchors >= kWorkFanOutAnchors && budget >= kFanOutBudget && items >= 2) {
        // Capped at the item count, because a cluster's work is not divided between jobs.
        jobs = std::min(GrassJobCount(selected.anchors, kWorkAnchorsPerJob, WorkerCount()), items);
    }
    placementJobs = jobs;
    if (jobs == 1) {
        telemetry.workers = std::max<std::uint32_t>(telemetry.workers, 1);
        // The serial walk charges the budget directly, so no trimming is needed and clusters past
        // the point of exhaustion are not evaluated.
        for (std::size_t i = 0; i < items && budget != 0; ++i) {
            const GrassEmitCounts counts = EmitGrassClusterWork(context, selectedWork[i], selectionBins, budget);
            telemetry.evaluated += counts.evaluated;
            budget -= counts.emitted;
            lastBladeCount += counts.emitted;
            telemetry.visible_blades += counts.emitted;
        }
        return;
    }
    telemetry.workers = std::max<std::uint32_t>(
        telemetry.workers, std::min<std::uint32_t>(static_cast<std::uint32_t>(jobs), WorkerCount()));
    workerOutputs.resize(jobs);
    for (GrassWorkerOutput& output : workerOutputs) output.Clear();
    // Balances by anchors instead of clusters, as in the fused route, but takes the first anchor
    // from the placement because a work item stores just the end.
    BalanceGrassJobRanges(
        items, jobs,
        [&](std::size_t k) -> std::uint64_t {
            const GrassClusterWork& work = selectedWork[k];
            const std::uint32_t first = placement.clusters[work.cluster].firstAnchor;
            return work.anchorEnd > first ? work.anchorEnd - first : 0;
        },
        jobBounds);
    const std::uint32_t startBudget = budget;
    const bool profiling = GrassStageProfileEnabled();
    std::vector<GrassJobTiming> timings(jobs);
    std::vector<std::future<void>> futures;
    // Reserving up front keeps `push_back` from reallocating. A failed allocation there would lose
    // the future of a job already running on this function's locals.
    futures.reserve(jobs);
    const auto job = [&](std::size_t i) {
        const auto start = std::chrono::steady_clock::now();
        GrassWorkerOutput& output = workerOutputs[i];
        std::uint32_t limit = startBudget;
        for (std::size_t k = jobBounds[i], end = jobBounds[i + 1]; k < end && limit != 0; ++k) {
            const GrassEmitCounts counts = EmitGrassClusterWork(context, selectedWork[k], output.bins, limit);
            output.evaluated += counts.evaluated;
            output.emitted += counts.emitted;
            limit -= counts.emitted;
        }
        // Every job writes its own element, so the timings need no lock.
        if (profiling) timings[i].milliseconds = SelectionMillisecondsSince(start);
    };
    try {
        for (std::size_t i = 0; i < jobs; ++i) futures.push_back(workers->Submit([&job, i] { job(i); }, 0));
        for (std::future<void>& future : futures) future.get();
    } catch (...) {
        // The jobs hold references to locals of this function, so the stack must not unwind while
        // one is running. A future already consumed by `get` is no longer valid and is skipped.
        for (std::future<void>& future : futures) {
            if (future.valid()) future.wait();
        }
        throw;
    }
    if (profiling) {
        GrassStageFrame& frame = CurrentGrassStageFrame();
        AddGrassJobTimings(frame.evaluate_jobs, frame.evaluate_job_ms, frame.evaluate_max_job_ms, timings.data(),
                           jobs);
    }
    // Same trimming as in `SelectFused`: outputs are charged in job order, and once the budget is
    // spent the later ones are cut to nothing.
    for (GrassWorkerOutput& output : workerOutputs) {
        telemetry.evaluated += output.evaluated;
        const std::uint32_t k = LimitGrassSelectionBins(output.bins, budget);
        output.emitted = k;
        budget -= k;
        lastBladeCount += k;
        telemetry.visible_blades += k;
    }
}

// Turns the filled bins into draw batches. Each non-empty bin becomes one contiguous run in
// `selectedRoots`, and a batch addresses either that run or, when grouped, a run in
// `midrangeGroups`.
void InteractiveGrassPass::Impl::AssemblePlacementBatches(std::uint32_t index, const GrassSelectionPlacement& sp,
                                                          bool midrange) {
    const auto binOf = [&](std::size_t job, std::size_t bin) -> std::vector<std::uint32_t>& {
        return placementJobs == 1 ? selectionBins[bin] : workerOutputs[job].bins[bin];
    };
    bool any = false;
    for (std::size_t job = 0; job < placementJobs && !any; ++job) {
        for (std::size_t bin = 0; bin < kGrassSelectionBinCount && !any; ++bin) any = !binOf(job, bin).empty();
    }
    if (!any) return;
    for (std::uint32_t i = 0; i < kGrassSelectionBinCount; ++i) {
        const std::size_t start = selectedRoots.size();
        // Joining the jobs in index order keeps the roots of a bin in item order, whichever job
        // finished first.
        for (std::size_t job = 0; job < placementJobs; ++job) {
            const std::vector<std::uint32_t>& bin = binOf(job, i);
            selectedRoots.insert(selectedRoots.end(), bin.begin(), bin.end());
        }
        const std::size_t n = selectedRoots.size() - start;
        if (n == 0) continue;
        GrassDrawBatch batch;
        // The bin index encodes both values. Bin 0 gives 1 segment and type 1, bin 5 gives 5 / 2 +
        // 1 = 3 segments and type 2, and bin 24 is the special case with 0 segments and type 1.
        batch.segments = static_cast<std::uint8_t>(i == 24 ? 0 : i / 2 + 1);
        batch.type = static_cast<std::uint8_t>(i % 2 == 1 ? 2 : 1);
        batch.pushConstants = sp.prototype;
        batch.placement = index;
        if (i < 4 && midrange) {
            // The ranges count from the start of their own bin, so they are shifted by `start` to
            // address the frame-wide root list. This relies on the midrange route using a single
            // job, which leaves the bin's order intact.
            const std::vector<GrassMidrangeDraw> groups = RebaseGrassMidrangeDraws(
                midrangeBins[i], static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(start));
            const std::size_t firstGroup = midrangeGroups.size();
            midrangeGroups.insert(midrangeGroups.end(), groups.begin(), groups.end());
            // Neighbouring groups of equal class share a batch. Classes A, A, B give two batches:
            // one at `firstGroup` with count 2 and one at `firstGroup + 2` with count 1. For these
            // batches `first` and `count` index `midrangeGroups`, not roots.
            for (std::size_t g = 0; g < groups.size();) {
                const std::uint32_t groupClass = GrassMidrangeGroupClass(groups[g][1]);
                std::size_t end = g + 1;
                while (end < groups.size() && GrassMidrangeGroupClass(groups[end][1]) == groupClass) ++end;
                GrassDrawBatch grouped = batch;
                grouped.first = static_cast<std::uint32_t>(firstGroup + g);
                grouped.count = static_cast<std::uint32_t>(end - g);
                grouped.grouped = 1;
                grouped.groupClass = groupClass;
                SetFlags(grouped, sp.projectionFlag);
                drawBatches.push_back(grouped);
                g = end;
            }
            continue;
        }
        batch.first = static_cast<std::uint32_t>(start);
        batch.count = static_cast<std::uint32_t>(n);
        SetFlags(batch, sp.projectionFlag);
        drawBatches.push_back(batch);
    }
}

// Reuses the previous lists when the key matches, otherwise rebuilds them placement by placement.
// The placements draw on one budget in input order, so earlier ones take precedence.
bool InteractiveGrassPass::Impl::SelectFrame(const FrameSelectionInput& input,
                                             GrassRenderTelemetrySnapshot& telemetry) {
    const InteractiveGrassSettings& settings = *input.settings;
    std::vector<GrassSelectionView> views;
    views.reserve(input.placements.size());
    for (const GrassSelectionPlacement& p : input.placements) views.push_back({p.positionToClip, p.cameraPosition});
    GrassSelectionKey key =
        BuildGrassSelectionKey(input.generation, settings, input.policy, input.boundScale, std::move(views));
    const bool profiling = GrassStageProfileEnabled();
    // Run at both exits, so a reused selection is hashed from the same lists as a rebuilt one.
    const auto hash = [&] {
        if (!profiling || !GrassSelectionHashEnabled()) return;
        GrassStageTimer diagnostics(GrassStage::Diagnostics);
        CurrentGrassStageFrame().select_hash ^= GrassSelectionHash(selectedRoots, drawBatches);
    };
    if (selectionCache.Matches(key)) {
        if (profiling) ++CurrentGrassStageFrame().selection_hit;
        lastBladeCount = static_cast<std::uint32_t>(selectedRoots.size());
        // The key holds views and settings but not the prototypes, so push constants are refreshed
        // even on a match. `SetFlags` has to follow the copy, which replaces the batch's flags.
        for (GrassDrawBatch& batch : drawBatches) {
            if (batch.placement >= input.placements.size()) continue;
            const GrassSelectionPlacement& p = input.placements[batch.placement];
            batch.pushConstants = p.prototype;
            SetFlags(batch, p.projectionFlag);
        }
        hash();
        return true;
    }
    if (profiling) ++CurrentGrassStageFrame().selection_miss;

    ++selectionGeneration;
    // The key is dropped before the lists are touched and stored again at the very end. If a route
    // throws in between, no key is left that would match half-built lists.
    selectionCache.Clear();
    drawBatches.clear();
    selectedRoots.clear();
    midrangeGroups.clear();
    lastBladeCount = 0;

    const GrassLodEvaluator evaluator(input.policy);
    const bool midrangeOn = settings.Performance.MidrangeClustersEnabled;
    const bool frustum = settings.Performance.FrustumCulling;
    const float drawDistance = settings.Budget.DrawDistance;
    // Despite the setting's name, this one allowance covers the placements of the whole frame.
    std::uint32_t budget = settings.Budget.MaxInstancesPerRoom;
    // The snapshot may already hold evaluations, so the profile adds the difference at the end.
    std::uint64_t evaluatedBefore = telemetry.evaluated;
    std::uint64_t emittedTotal = 0;

    for (std::uint32_t index = 0; index < input.placements.size() && budget != 0; ++index) {
        const GrassSelectionPlacement& sp = input.placements[index];
        const GrassWorldPlacement& placement = *sp.placement;
        ClearBins(selectionBins);
        for (std::vector<GrassMidrangeDraw>& ranges : midrangeBins) ranges.clear();
        // The midrange route does not set this, so a value left by the previous placement would
        // make the assembly read stale worker outputs.
        placementJobs = 1;
        const auto start = std::chrono::steady_clock::now();
        const bool midrange = midrangeOn && !placement.midrange.clusters.empty();
        const std::uint32_t budgetBefore = budget;
        routeClusters = 0;
        routeAnchors = 0;
        routeClusterMs = 0.0;

        GrassEmitContext context;
        context.placement = &placement;
        context.rootOffset = sp.rootOffset;
        context.evaluator = &evaluator;
        context.camera = sp.cameraPosition;
        context.drawDistanceSquared = drawDistance * drawDistance;
        context.positionToClip = sp.positionToClip;
        context.radiusScale = BuildGrassFrustumRadiusScale(sp.positionToClip);
        context.boundScale = input.boundScale;

        if (midrange) {
            const GrassDrawableClusterStats stats = SelectGrassDrawableClusters(
                placement, sp.rootOffset, sp.positionToClip, sp.cameraPosition, input.policy,
                settings.Performance.MidrangeFarBladeFraction, input.boundScale, frustum, budget, selectionBins,
                midrangeBins);
            telemetry.visibility_nodes += stats.visitedNodes;
            telemetry.clusters += stats.clusters;
            budget -= stats.emitted;
            lastBladeCount += stats.emitted;
            telemetry.visible_blades += stats.emitted;
        } else {
            // Verification goes through the cluster-work route, so it turns the fused one off. The
            // same call also serves as the fallback after a violation, with bins empty and budget
            // unchanged.
            const bool fused = candidateCacheOn && !selectionVerifyOn;
            if (!fused || !SelectFused(sp, input, context, budget, telemetry)) {
                SelectByClusterWork(sp, input, context, budget, telemetry);
            }
        }
        // Taking the difference in budget counts the kept roots the same way for all three routes.
        emittedTotal += budgetBefore - budget;
        const double ms = SelectionMillisecondsSince(start);
        telemetry.selection_ms += ms;
        // Prints on frames 0, 60, 120 and so on, provided the selection was rebuilt. A midrange
        // placement shows zero clusters and candidates, as that route does not fill the route
        // counters.
        if (input.diagnostics && input.frameIndex % 60 == 0) {
            std::fprintf(stderr,
                         "[grass-selection] frame=%llu source=%u clusters=%zu candidates=%llu cluster_ms=%.3f "
                         "evaluate_ms=%.3f\n",
                         static_cast<unsigned long long>(input.frameIndex), index,
                         static_cast<std::size_t>(routeClusters), static_cast<unsigned long long>(routeAnchors),
                         routeClusterMs, ms - routeClusterMs);
        }
        GrassStageTimer assemble(GrassStage::SelectAssemble);
        // Has to run before the next iteration, which clears the bins it reads.
        AssemblePlacementBatches(index, sp, midrange);
    }
    selectionCache.Store(std::move(key));
    if (profiling) {
        GrassStageFrame& frame = CurrentGrassStageFrame();
        frame.select_evaluated += telemetry.evaluated - evaluatedBefore;
        frame.select_visible += emittedTotal;
    }
    hash();
    return false;
}

}  // namespace Fast::Tavro
