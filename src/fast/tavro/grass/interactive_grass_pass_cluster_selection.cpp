// The grass pass's cluster selection: candidate lists cached per view envelope and refined each
// frame, the exact traversal beside them, and the fan-out of both over the worker pool.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "fast/tavro/grass/grass_cluster_order.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

namespace {

// Traversal fans out from this many clusters, refinement from this many candidates.
constexpr std::size_t kFanOutClusters = 8192;
constexpr std::size_t kFanOutCandidates = 8192;
// Sets how many jobs the candidates are worth: 8192 give two jobs and 20000 give four, if there
// are that many workers.
constexpr std::size_t kCandidatesPerJob = 4096;

// This is a plain float comparison: 0.0 and -0.0 count as the same, and a NaN does not match even
// itself, so a NaN scale would miss the cache every time.
bool SameBits(float a, float b) { return a == b; }

// Takes a pointer to a member so that one function serves all the counters; without profiling
// nothing is counted.
void Count(std::uint64_t GrassStageFrame::*counter) {
    if (GrassStageProfileEnabled()) ++(CurrentGrassStageFrame().*counter);
}

void Add(GrassClusterSelectionStats& to, const GrassClusterSelectionStats& from) {
    to.visitedNodes += from.visitedNodes;
    to.selected += from.selected;
    to.anchors += from.anchors;
}

std::uint32_t ClusterOf(const GrassClusterCandidate& c) { return c.cluster; }
std::uint32_t ClusterOf(const GrassClusterWork& w) { return w.cluster; }

}  // namespace

// Finds a cached candidate list whose envelope contains this view, or builds one. The list covers
// the whole envelope rather than one view, so small camera moves reuse it and leave only the
// refinement to do. A later call may refill the returned entry, so use it before acquiring again.
InteractiveGrassPass::Impl::CandidateCacheEntry& InteractiveGrassPass::Impl::AcquireCandidates(
    const GrassWorldPlacement& placement, const std::array<float, 16>& m, const std::array<float, 3>& camera,
    const GrassLodPolicy& policy, float boundScale, bool frustumCulling, std::uint32_t& visitedNodes) {
    // The serial is a clock for the cache: each acquisition stamps the entry it returns, and the
    // lowest stamp is the least recently used.
    ++candidateAcquireSerial;
    for (CandidateCacheEntry& entry : candidateCache) {
        // Everything the list was built from must match exactly; only matrix and camera may
        // differ, within the envelope.
        if (entry.placementKey[0] == placement.world && entry.placementKey[1] == placement.transformVersion &&
            entry.policy == policy && SameBits(entry.boundScale, boundScale) &&
            entry.frustumCulling == frustumCulling && GrassCandidateEnvelopeContains(entry.envelope, m, camera)) {
            Count(&GrassStageFrame::candidate_hit);
            entry.lastUse = candidateAcquireSerial;
            return entry;
        }
    }
    CandidateCacheEntry* slot = nullptr;
    if (candidateCache.size() < kCandidateCacheEntries) {
        slot = &candidateCache.emplace_back();
    } else {
        // A full cache gives up its least recently used entry: of stamps 5, 9 and 7, the one with
        // 5 is replaced.
        slot = &*std::min_element(candidateCache.begin(), candidateCache.end(),
                                  [](const CandidateCacheEntry& a, const CandidateCacheEntry& b) {
                                      return a.lastUse < b.lastUse;
                                  });
    }
    slot->placementKey = {placement.world, placement.transformVersion};
    slot->policy = policy;
    slot->boundScale = boundScale;
    slot->frustumCulling = frustumCulling;
    const GrassCandidateEnvelopeSettings& parameters = GrassCandidateEnvelopeParameters();
    // Negative settings are raised to zero. With 0.0f as the first argument, `std::max` also turns
    // a NaN into zero.
    slot->envelope = MakeGrassCandidateEnvelope(m, camera, std::max(0.0f, parameters.cameraTravel),
                                                std::max(0.0f, parameters.rowTolerance),
                                                std::max(0.0f, parameters.offsetScale));
    // Added rather than assigned, because one selection may acquire twice and should report the
    // nodes of both builds. A cache hit adds nothing.
    visitedNodes += BuildCandidates(placement, slot->envelope, policy, boundScale, frustumCulling, slot->candidates)
                        .visitedNodes;
    if (candidatesHook) candidatesHook(slot->candidates);
    Count(&GrassStageFrame::candidate_miss);
    slot->lastUse = candidateAcquireSerial;
    return *slot;
}

// Overwrites the key so that lookups for a real placement key pass this entry by. The slot and its
// `lastUse` stay as they are, so it is reclaimed only by the usual replacement.
void InteractiveGrassPass::Impl::RejectCandidates(CandidateCacheEntry& entry) {
    entry.placementKey = {0, 0};
    Count(&GrassStageFrame::candidate_violation);
}

// Collects the candidates for an envelope, on the workers when the placement is large enough, and
// then orders them by cluster. The job outputs are members, so their storage is reused between
// builds; two builds must not run at once.
GrassClusterSelectionStats InteractiveGrassPass::Impl::BuildCandidates(const GrassWorldPlacement& placement,
                                                                       const GrassCandidateEnvelope& envelope,
                                                                       const GrassLodPolicy& policy, float boundScale,
                                                                       bool frustumCulling,
                                                                       std::vector<GrassClusterCandidate>& out) {
    GrassClusterSelectionStats result;
    GrassStageTimer traverse(GrassStage::SelectTraverse);
    splitRoots.clear();
    // Splitting needs a tree to split and at least two workers to gain from it. Otherwise the
    // whole tree is walked on this thread from node 0.
    if (placement.clusters.size() >= kFanOutClusters && !placement.visibilityNodes.empty() && WorkerCount() >= 2) {
        result.visitedNodes = SplitGrassClusterCandidates(placement, envelope, policy, boundScale, frustumCulling,
                                                          WorkerCount(), splitRoots);
        // Sized before the jobs start: each job writes only its own element, so no lock is needed,
        // but a resize under them would move the elements.
        candidateJobOutputs.resize(splitRoots.size());
        std::vector<GrassClusterSelectionStats> stats(splitRoots.size());
        GrassStageFrame& frame = CurrentGrassStageFrame();
        // The results are read straight after this call, which therefore has to return only when
        // all jobs are done.
        RunJobs(
            splitRoots.size(),
            [&](std::uint64_t i) {
                stats[i] = SelectGrassClusterCandidates(placement, envelope, policy, boundScale, frustumCulling,
                                                        splitRoots[i], candidateJobOutputs[i]);
            },
            frame.traverse_jobs, frame.traverse_job_ms, frame.traverse_max_job_ms);
        out.clear();
        // The nodes visited while splitting are already in the result, so the job counts are added
        // to them. `selected` is not summed here, since it is taken from the final list below.
        for (std::size_t i = 0; i < splitRoots.size(); ++i) {
            result.visitedNodes += stats[i].visitedNodes;
            result.anchors += stats[i].anchors;
            out.insert(out.end(), candidateJobOutputs[i].begin(), candidateJobOutputs[i].end());
        }
    } else {
        result = SelectGrassClusterCandidates(placement, envelope, policy, boundScale, frustumCulling, 0, out);
    }
    // Stopped by hand so that the ordering is not counted as traversal too.
    traverse.Stop();
    {
        GrassStageTimer order(GrassStage::SelectOrder);
        OrderGrassClusters(out, [](const GrassClusterCandidate& c) { return ClusterOf(c); });
    }
    result.selected = static_cast<std::uint32_t>(out.size());
    return result;
}

// Narrows a cached list to the work for the exact view. False means that the list cannot serve
// this view; `out` and `anchors` may then be partly filled and must not be used.
bool InteractiveGrassPass::Impl::RefineCandidates(const GrassWorldPlacement& placement,
                                                  std::span<const GrassClusterCandidate> candidates,
                                                  const std::array<float, 16>& m, const std::array<float, 3>& camera,
                                                  const GrassLodPolicy& policy, float boundScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& out, std::uint64_t& anchors) {
    GrassStageTimer refine(GrassStage::SelectRefine);
    const std::size_t count = candidates.size();
    std::size_t jobs = 0;
    if (count >= kFanOutCandidates && WorkerCount() >= 2) {
        jobs = std::min<std::size_t>(count / kCandidatesPerJob, WorkerCount());
    }
    // Also reached with zero jobs, for short lists or too few workers; the work then stays on the
    // calling thread.
    if (jobs < 2) {
        return RefineGrassClusterCandidates(placement, candidates, m, camera, policy, boundScale, frustumCulling, out,
                                            anchors);
    }
    refineJobOutputs.resize(jobs);
    std::vector<std::uint64_t> jobAnchors(jobs, 0);
    // Bytes instead of `std::vector<bool>`, whose packed bits share storage, so jobs writing
    // neighbouring flags would race.
    std::vector<std::uint8_t> jobOk(jobs, 0);
    // Rounded up so that the chunks cover the remainder. 20001 candidates in four jobs give chunks
    // of 5001, and the last job takes the 4998 from 15003 on. The clamps below keep every range
    // inside the list.
    const std::size_t chunk = (count + jobs - 1) / jobs;
    GrassStageFrame& frame = CurrentGrassStageFrame();
    RunJobs(
        jobs,
        [&](std::uint64_t i) {
            const std::size_t first = std::min(count, i * chunk);
            const std::size_t end = std::min(count, (i + 1) * chunk);
            refineJobOutputs[i].clear();
            jobOk[i] = RefineGrassClusterCandidates(placement, candidates.subspan(first, end - first), m, camera,
                                                    policy, boundScale, frustumCulling, refineJobOutputs[i],
                                                    jobAnchors[i])
                           ? 1
                           : 0;
        },
        frame.refine_jobs, frame.refine_job_ms, frame.refine_max_job_ms);
    out.clear();
    anchors = 0;
    // Joining in job order keeps the candidates' own order, as if a single job had run. One failed
    // chunk fails the whole refinement.
    for (std::size_t i = 0; i < jobs; ++i) {
        if (jobOk[i] == 0) return false;
        anchors += jobAnchors[i];
        out.insert(out.end(), refineJobOutputs[i].begin(), refineJobOutputs[i].end());
    }
    return true;
}

// Selects from the placement for this very view without using the candidate cache. It serves when
// the cache is off, when refinement has failed twice, and as the reference for verification.
GrassClusterSelectionStats InteractiveGrassPass::Impl::SelectExactClusterWork(
    const GrassWorldPlacement& placement, const std::array<float, 16>& m, const std::array<float, 3>& camera,
    const GrassLodPolicy& policy, float boundScale, bool frustumCulling, std::vector<GrassClusterWork>& out) {
    splitRoots.clear();
    GrassStageTimer traverse(GrassStage::SelectTraverse);
    if (placement.clusters.size() < kFanOutClusters || placement.visibilityNodes.empty() || WorkerCount() < 2) {
        return SelectGrassClusterWork(placement, m, camera, policy, boundScale, frustumCulling, out);
    }
    GrassClusterSelectionStats result;
    result.visitedNodes = SplitGrassClusterSelection(placement, m, camera, policy, boundScale, frustumCulling,
                                                     WorkerCount(), splitRoots);
    out.clear();
    exactJobOutputs.resize(splitRoots.size());
    const bool profiling = GrassStageProfileEnabled();
    std::vector<GrassJobTiming> timings(splitRoots.size());
    std::vector<std::future<GrassClusterSelectionStats>> futures;
    // Reserved up front so that storing a future never has to allocate. A throw there would lose
    // the future of a running job, and the handler below could not wait for it.
    futures.reserve(splitRoots.size());
    try {
        for (std::size_t i = 0; i < splitRoots.size(); ++i) {
            // The job captures its index by value, as the loop moves on, and the rest by
            // reference. Those locals and arguments must outlive it, which is why each way out of
            // this function waits for the jobs.
            futures.push_back(workers->Submit(
                [&, i] {
                    const auto start = std::chrono::steady_clock::now();
                    GrassClusterSelectionStats stats = SelectGrassClusterSubtreeWork(
                        placement, m, camera, policy, boundScale, frustumCulling, splitRoots[i], exactJobOutputs[i]);
                    if (profiling) timings[i].milliseconds = GrassJobDetail::MillisecondsSince(start);
                    return stats;
                },
                0));
        }
        // `get` throws again what a job threw and leaves its future invalid.
        for (auto& future : futures) Add(result, future.get());
    } catch (...) {
        // Nothing a job still reads may go away under it.
        for (auto& future : futures) {
            // Futures already consumed by `get` are no longer valid, and waiting on them would be
            // undefined, so they are skipped.
            if (future.valid()) future.wait();
        }
        throw;
    }
    // Timings are merged on this thread after all jobs have ended, so the shared frame counters
    // need no lock.
    if (profiling) {
        GrassStageFrame& frame = CurrentGrassStageFrame();
        AddGrassJobTimings(frame.traverse_jobs, frame.traverse_job_ms, frame.traverse_max_job_ms, timings.data(),
                           timings.size());
    }
    // `selected` is the sum over all jobs here, so the joined list is allocated once.
    out.reserve(result.selected);
    for (const std::vector<GrassClusterWork>& list : exactJobOutputs) out.insert(out.end(), list.begin(), list.end());
    traverse.Stop();
    GrassStageTimer order(GrassStage::SelectOrder);
    OrderGrassClusters(out, [](const GrassClusterWork& w) { return ClusterOf(w); });
    return result;
}

// Fills `selectedWork` for the view by the cheapest route that holds: a cached list refined, then
// a newly acquired list refined, then the exact traversal.
GrassClusterSelectionStats InteractiveGrassPass::Impl::SelectClusterWork(const GrassWorldPlacement& placement,
                                                                         const std::array<float, 16>& m,
                                                                         const std::array<float, 3>& camera,
                                                                         const GrassLodPolicy& policy,
                                                                         float boundScale, bool frustumCulling) {
    if (!candidateCacheOn) {
        return SelectExactClusterWork(placement, m, camera, policy, boundScale, frustumCulling, selectedWork);
    }
    GrassClusterSelectionStats result;
    std::uint64_t anchors = 0;
    CandidateCacheEntry* entry =
        &AcquireCandidates(placement, m, camera, policy, boundScale, frustumCulling, result.visitedNodes);
    bool ok = RefineCandidates(placement, entry->candidates, m, camera, policy, boundScale, frustumCulling,
                               selectedWork, anchors);
    if (!ok) {
        // Rejecting must come before the second acquisition, or the unchanged view would find the
        // same entry again.
        RejectCandidates(*entry);
        entry = &AcquireCandidates(placement, m, camera, policy, boundScale, frustumCulling, result.visitedNodes);
        ok = RefineCandidates(placement, entry->candidates, m, camera, policy, boundScale, frustumCulling,
                              selectedWork, anchors);
        if (!ok) {
            RejectCandidates(*entry);
            // The exact statistics replace those gathered so far, so nodes visited for the two
            // rejected lists are not reported.
            return SelectExactClusterWork(placement, m, camera, policy, boundScale, frustumCulling, selectedWork);
        }
    }
    result.selected = static_cast<std::uint32_t>(selectedWork.size());
    result.anchors = anchors;

    if (selectionVerifyOn) {
        // Verification writes to `verifyWork` and leaves the selection alone: a mismatch is
        // counted and printed, but the cached result is still the one used.
        GrassStageTimer diagnostics(GrassStage::Diagnostics);
        const GrassClusterSelectionStats exact =
            SelectExactClusterWork(placement, m, camera, policy, boundScale, frustumCulling, verifyWork);
        const std::size_t shorter = std::min(verifyWork.size(), selectedWork.size());
        std::size_t first = 0;
        // Walks the common prefix. If the exact list has 5 entries and the cached one the same
        // first 4, `first` stops at 4, the sizes differ, and the report prints 0 for the cached
        // cluster that does not exist.
        while (first < shorter && verifyWork[first].cluster == selectedWork[first].cluster &&
               verifyWork[first].anchorEnd == selectedWork[first].anchorEnd &&
               verifyWork[first].partial == selectedWork[first].partial) {
            ++first;
        }
        if (first < shorter || verifyWork.size() != selectedWork.size() || exact.anchors != anchors) {
            ++verifyMismatches;
            std::fprintf(stderr,
                         "[grass-candidates] verify mismatch=%llu source=%llx exact=%zu cached=%zu first=%zu "
                         "exact_cluster=%u cached_cluster=%u\n",
                         static_cast<unsigned long long>(verifyMismatches),
                         static_cast<unsigned long long>(placement.world), verifyWork.size(), selectedWork.size(),
                         first, first < verifyWork.size() ? verifyWork[first].cluster : 0u,
                         first < selectedWork.size() ? selectedWork[first].cluster : 0u);
        }
        // Counts each comparison, matching or not, so the mismatches can be read as a share of it.
        ++verifyChecks;
    }
    return result;
}

}  // namespace Fast::Tavro
