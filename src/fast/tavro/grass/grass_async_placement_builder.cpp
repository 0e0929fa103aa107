/*
 * Runs placement work on background threads behind a keyed map of results. A request is validated,
 * hashed into a key and looked up; a miss adds a building entry and a queued job that share one
 * future. A worker takes the job, tries the disk, otherwise extracts anchors, groups them and
 * builds the world placement, then publishes the outcome into the entry under the mutex. A fresh
 * disk-eligible result goes back on the same queue as a store job. An epoch number separates jobs
 * started before a clear from entries made after it.
 */
#include "fast/tavro/grass/grass_async_placement_builder.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_persistent_placement_cache.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_surface_extractor.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {
namespace {

using Clock = std::chrono::steady_clock;

// Both limits go to the cache object made for a load and to the one made for a store; 1073741824
// bytes is 1 GiB.
constexpr std::uint64_t kDiskMaxBytes = 1073741824;
constexpr std::uint64_t kDiskMaxFiles = 128;

// The one build failure that is not sticky: the texture may simply not have been decoded yet.
class MaskUnavailable : public std::runtime_error {
public:
    MaskUnavailable() : std::runtime_error("grass source mask unavailable") {}
};

// Folds one value into a running hash, and the order of calls matters. It serves only the map's
// bucket choice, where a collision is settled by comparing full keys.
std::uint64_t CombineShort(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

// The source version extended with what a build adds: the shadow flag, the budget and the view.
std::uint64_t TransformVersion(const GrassAsyncPlacementRequest& request, bool shadow) {
    std::uint64_t h = GrassPlacementSourceVersion(request);
    // The shadow flag is mixed in ahead of the budget, so the same request with and without
    // shadows hashes to different versions. ResolveOrQueue uses this to look up the shadowed
    // variant of a plain request.
    if (shadow) h = (h ^ 1) * kGrassFnvPrime;
    GrassFnvHasher hasher(h);
    hasher.Value(request.budget);
    hasher.Value(static_cast<std::uint8_t>(request.view.focused ? 1 : 0));
    // The view's values count only while it is focused. Unfocused requests that differ just in
    // camera therefore share one entry, whereas a focused camera that moves selects a new one.
    if (request.view.focused) {
        for (const float value : request.view.viewProjection) hasher.Value(value);
        for (const float value : request.view.camera) hasher.Value(value);
        hasher.Value(request.view.focusDistance);
        hasher.Value(request.view.referenceDistance);
        hasher.Value(request.view.minimumWeight);
        hasher.Value(request.view.margin);
    }
    // Zero is replaced by 1, so a version from here is never 0.
    return hasher.Digest() != 0 ? hasher.Digest() : 1;
}

// The version stamped on the finished placement, whether loaded or built, so users of the result
// cannot tell the two sources apart by it. It differs from the map key's transform, which leaves
// the placement version out because the key holds that separately.
std::uint64_t PlacedTransformVersion(const GrassAsyncPlacementRequest& request) {
    const std::uint64_t v = TransformVersion(request, request.shadow) ^ request.key.placementVersion;
    return v != 0 ? v : 1;
}

template <typename T>
std::uint64_t ReservedBytes(const std::vector<T>& values) {
    // Counts capacity, not size, since reserved memory is what the budget has to cover: 10
    // four-byte elements in room for 16 count as 64 bytes.
    return static_cast<std::uint64_t>(values.capacity()) * sizeof(T);
}

std::uint64_t PlacementBytes(const GrassWorldPlacement& p) {
    return ReservedBytes(p.anchors) + ReservedBytes(p.cullingAnchors) + ReservedBytes(p.clusters) +
           ReservedBytes(p.clusterOrder) + ReservedBytes(p.visibilityNodes) + ReservedBytes(p.midrange.anchorOrder) +
           ReservedBytes(p.midrange.clusters) + ReservedBytes(p.midrange.anchorClusters) +
           ReservedBytes(p.midrange.clusterOrder) + ReservedBytes(p.midrange.nodes) +
           ReservedBytes(p.shadowGridPoints) + ReservedBytes(p.shadowGridReferences) + ReservedBytes(p.shadowSurfaces);
}

// A stored file is only usable when its anchors name vertices this request has.
bool ReferencesFit(const GrassWorldPlacement& placement, std::size_t vertexCount) {
    for (const GrassWorldAnchor& anchor : placement.anchors) {
        for (int i = 0; i < 3; ++i) {
            // The low 48 bits of a reference hold three 16-bit vertex indices. 0x000300020001
            // names vertices 1, 2 and 3, so it fits a mesh of 4 vertices but is refused for one of
            // 3.
            if (((anchor.surfaceReference >> (16 * i)) & 0xffffu) >= vertexCount) return false;
        }
    }
    return true;
}

// Digest of the raw element bytes, printed in the build diagnostics to compare runs. An empty
// array yields the digest of the starting basis.
template <typename T>
std::uint64_t HashArray(const std::vector<T>& values) {
    GrassFnvHasher h(kGrassFnvStandardBasis);
    if (!values.empty()) h.Bytes(values.data(), values.size() * sizeof(T));
    return h.Digest();
}

double Milliseconds(Clock::duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1000000.0;
}

// Asked once a build or load ends, a rare event: the switch is the environment's as it is then.
bool DiagnosticsSet() { return std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr; }

}  // namespace

// The mutex guards the queue, entries, statistics, epoch, active count, stop flag, directory and
// observer. RefreshCounts, TakeBuildJobs and Evict do not lock, so their callers must already hold
// it. Build takes no lock and touches only its job and its outcome.
struct GrassAsyncPlacementBuilder::Impl {
    struct BuildKey {
        GrassPlacementKey key;
        std::uint64_t world = 0;
        std::uint64_t transform = 0;

        friend bool operator==(const BuildKey&, const BuildKey&) = default;
    };

    struct BuildKeyHash {
        std::size_t operator()(const BuildKey& key) const {
            std::uint64_t h = GrassPlacementKeyHash{}(key.key);
            h = CombineShort(h, key.world);
            return static_cast<std::size_t>(CombineShort(h, key.transform));
        }
    };

    // The map's record of one key. The placement is set only in state 1; in states 0 and 2 it is
    // null. An entry starts as building and changes state once, when its job completes.
    struct Entry {
        std::uint8_t state = 0;  // 0 building, 1 ready, 2 failed
        std::uint64_t epoch = 0;
        std::uint64_t lastFrame = 0;
        std::shared_ptr<const GrassWorldPlacement> placement;
        double buildMilliseconds = 0.0;
        std::shared_future<GrassPlacementCompletion> future;
    };

    // Serves two kinds of work, told apart by storePlacement. Null means a build, which uses the
    // request, promise and sources; non-null means a disk write, which needs only the directory,
    // disk key and placement.
    struct Job {
        BuildKey key;
        std::uint64_t epoch = 0;
        GrassAsyncPlacementRequest request;
        std::filesystem::path directory;
        std::shared_ptr<std::promise<GrassPlacementCompletion>> promise;
        std::shared_ptr<const GrassWorldPlacement> storePlacement;
        GrassPlacementDiskKey diskKey;
        // The texture sources the build reads stay in their cache while the job is queued or runs.
        std::shared_ptr<const GrassTextureSourcePin> sources;
    };

    // What Build reports back, filled in without the lock and turned into entry state and
    // statistics by WorkerMain. Here disk means the disk cache applied to this job, and hit means
    // the placement came from it.
    struct Outcome {
        std::shared_ptr<const GrassWorldPlacement> placement;
        bool disk = false;
        bool hit = false;
        bool diskMiss = false;
        bool rejected = false;
        bool failed = false;
        bool maskUnavailable = false;
        GrassPlacementDiskKey diskKey;
        double jobMilliseconds = 0.0;
    };

    std::filesystem::path directory;
    std::uint64_t maxEntries = 1;
    std::uint64_t byteBudget = 0;
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::vector<std::thread> workers;
    std::unordered_map<BuildKey, Entry, BuildKeyHash> entries;
    GrassAsyncPlacementStats stats;
    // Clear changes this number. Jobs and entries keep the value they were created under, so a job
    // that outlives a clear is recognised by the mismatch.
    std::uint64_t epoch = 1;
    // Jobs taken off the queue but not finished, disk writes included. Idle means an empty queue
    // and a zero here.
    std::uint64_t active = 0;
    bool stopping = false;
    std::function<void()> buildStartObserver;

    void RefreshCounts() {
        stats.entryCount = entries.size();
        stats.pendingCount = 0;
        for (const auto& [key, entry] : entries) stats.pendingCount += entry.state == 0 ? 1 : 0;
    }

    // Store jobs outlive `Clear` and the destructor: a built placement is owed to the next run.
    std::deque<Job> TakeBuildJobs() {
        std::deque<Job> builds;
        std::deque<Job> stores;
        // Splits the queue in order, so the remaining disk writes keep their sequence.
        for (Job& job : queue) (job.storePlacement != nullptr ? stores : builds).push_back(std::move(job));
        queue.swap(stores);
        // The builds are handed back instead of being destroyed here, which lets the caller
        // release their requests, pins and promises after unlocking.
        return builds;
    }

    // Brings the map back under both limits by removing the entries with the oldest lastFrame.
    // With maxEntries 2 and entries last used in frames 5, 9 and 12, the one from frame 5 goes.
    // Building entries count towards the entry limit but hold no bytes.
    void Evict(const BuildKey& keep) {
        std::uint64_t resident = 0;
        for (const auto& [key, entry] : entries) {
            if (entry.placement != nullptr) resident += PlacementBytes(*entry.placement);
        }
        while (entries.size() > maxEntries || resident > byteBudget) {
            auto victim = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                // A building entry must stay, because its job looks it up on completion. The kept
                // key stays too, so a new result survives even when it alone exceeds the byte
                // budget.
                if (it->first == keep || it->second.state == 0) continue;
                if (victim == entries.end() || it->second.lastFrame < victim->second.lastFrame) victim = it;
            }
            // With nothing left that may go, the map stays above its limits until a later
            // completion.
            if (victim == entries.end()) break;
            // The size has to be taken off before the erase, which may free the placement.
            if (victim->second.placement != nullptr) resident -= PlacementBytes(*victim->second.placement);
            entries.erase(victim);
        }
        stats.residentBytes = resident;
    }

    Outcome Build(Job& job, Clock::time_point t0);
    void WorkerMain();
};

// Produces a placement from disk or from source on the worker's thread. Failures come back as
// flags in the outcome rather than as exceptions, so the caller can always complete the promise
// and the entry.
GrassAsyncPlacementBuilder::Impl::Outcome GrassAsyncPlacementBuilder::Impl::Build(Job& job, Clock::time_point t0) {
    Outcome out;
    const GrassAsyncPlacementRequest& request = job.request;
    // Focused views bypass the disk in both directions: nothing is loaded here, and WorkerMain
    // writes only outcomes with disk set.
    out.disk = !job.directory.empty() && !request.view.focused;
    Clock::time_point t1 = t0, t2 = t0, t3 = t0;
    try {
        if (out.disk) {
            out.diskKey = GrassPlacementPersistentKey(request);
            t1 = Clock::now();
            const GrassPersistentPlacementCache cache{job.directory, kDiskMaxBytes, kDiskMaxFiles};
            std::shared_ptr<GrassWorldPlacement> loaded = cache.Load(out.diskKey, &out.rejected);
            t2 = Clock::now();
            if (loaded != nullptr && !loaded->anchors.empty() &&
                !ReferencesFit(*loaded, request.vertices != nullptr ? request.vertices->size() : 0)) {
                // A file whose anchors point past this request's vertices is dropped and the job
                // goes on to build from source. It then counts as both rejected and a disk miss.
                loaded.reset();
                out.rejected = true;
            }
            t3 = Clock::now();
            out.diskMiss = loaded == nullptr;
            if (loaded != nullptr) {
                // World, version and frame belong to the request, not to the stored file, so they
                // are overwritten to match what a build from source would carry.
                loaded->world = request.world;
                loaded->transformVersion = PlacedTransformVersion(request);
                loaded->frame = request.frame;
                out.placement = std::move(loaded);
                out.hit = true;
            }
        }
        if (!out.hit) {
            std::shared_ptr<const GrassScalarMask> mask = request.mask;
            GrassTextureColorSource color = request.color;
            GrassTextureSourceCache& sources = GrassTextureSourceCache::Instance();
            // A non-zero texture id takes precedence over the mask or colour source given directly
            // in the request.
            if (request.maskTexture != 0) mask = sources.AcquireMaskShared(request.maskTexture, request.rule.Channel);
            if (request.colorTexture != 0) color = sources.AcquireColorSource(request.colorTexture);
            // Thrown as its own type so that the entry can be removed rather than left failed.
            if (mask == nullptr) throw MaskUnavailable();
            const std::shared_ptr<const GrassOverlaySet> overlays = ResolveGrassOverlayTextures(request.overlays);

            GrassSourceSurface surface;
            surface.geometry = request.key.geometry;
            surface.sourceVersion = request.sourceVersion;
            surface.meshHash = request.meshHash;
            surface.textureHash = request.textureHash;
            surface.textureSlot = request.textureSlot;
            surface.wrapU = request.wrapU;
            surface.wrapV = request.wrapV;
            surface.transform = request.transform;
            surface.identity = request.identity;
            // Neither pointer can be null here, because ResolveOrQueue refuses such requests
            // before queuing them.
            surface.vertices = *request.vertices;
            surface.indices = *request.indices;
            surface.view = request.view;
            surface.overlays = overlays;

            // Read once, so the time stamps, the hash and the printed line below agree even if the
            // environment changes during the build.
            const bool diagnostics = DiagnosticsSet();
            const Clock::time_point e0 = diagnostics ? Clock::now() : Clock::time_point{};
            std::vector<GrassAnchor> anchors =
                GrassSurfaceExtractor::Extract(surface, request.rule, request.generation, *mask, request.budget);
            const Clock::time_point e1 = diagnostics ? Clock::now() : Clock::time_point{};
            const std::uint64_t anchorHash = diagnostics ? HashArray(anchors) : 0;
            // Taken before the anchors are moved into the set on the next line.
            const std::size_t anchorCount = anchors.size();
            const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), request.cullingClusterSize);
            const Clock::time_point e2 = diagnostics ? Clock::now() : Clock::time_point{};

            GrassWorldPlacementRequest world;
            world.colorSource = color;
            world.wrapU = ResolveGrassTextureWrap(request.rule.Wrap, request.wrapU);
            world.wrapV = ResolveGrassTextureWrap(request.rule.Wrap, request.wrapV);
            world.world = request.world;
            world.transformVersion = PlacedTransformVersion(request);
            world.frame = request.frame;
            world.anchors = set.anchors;
            world.clusters = set.clusters;
            world.buildShadowGrid = request.shadow;
            world.vertices = *request.vertices;
            world.transform = request.transform;
            world.identityTransform = request.identity;
            world.normalOffset = request.normalOffset;
            world.heightScale = request.heightScale;
            world.midrangeCellExtent = request.midrangeCellExtent;
            world.midrangeAdaptive = request.midrangeAdaptive;
            world.midrangeAdaptiveCapacity = request.midrangeAdaptiveCapacity;
            // The world request holds plain pointers to the mask and the rule. The local shared
            // pointer and the job's request keep both alive through the BuildGrassWorldPlacement
            // call.
            world.interiorMask = mask.get();
            world.rule = &request.rule;
            auto placement = std::make_shared<GrassWorldPlacement>(BuildGrassWorldPlacement(world));
            placement->transformVersion = world.transformVersion;
            if (diagnostics) {
                std::fprintf(stderr,
                             "[grass-build] source=%llx anchors=%zu clusters=%zu extract_ms=%.3f cluster_ms=%.3f "
                             "world_ms=%.3f anchor_hash=%016llx world_hash=%016llx\n",
                             static_cast<unsigned long long>(request.world), anchorCount, set.clusters.size(),
                             Milliseconds(e1 - e0), Milliseconds(e2 - e1), Milliseconds(Clock::now() - e2),
                             static_cast<unsigned long long>(anchorHash),
                             static_cast<unsigned long long>(HashArray(placement->anchors)));
            }
            out.placement = std::move(placement);
        }
    } catch (const MaskUnavailable&) {
        // This handler has to come before the catch-all, which would otherwise take the exception
        // and make a missing mask a lasting failure.
        out.placement.reset();
        out.failed = true;
        out.maskUnavailable = true;
    } catch (...) {
        // Any other exception ends here as a failed outcome; one that left the worker's thread
        // function would terminate the program.
        out.placement.reset();
        out.failed = true;
    }
    // Covers the whole job, so a disk miss includes the lookup as well as the build.
    const double jobMs = Milliseconds(Clock::now() - t0);
    out.jobMilliseconds = jobMs;
    if (out.disk && DiagnosticsSet()) {
        const GrassPlacementDiskLoadTiming& timing = GrassLastPlacementDiskLoadTiming();
        std::fprintf(stderr,
                     "[grass-disk] world=%llx hit=%d key_ms=%.3f load_ms=%.3f mutex_wait_ms=%.3f read_ms=%.3f "
                     "validate_ms=%.3f reference_check_ms=%.3f total_ms=%.3f bytes=%llu anchors=%zu\n",
                     static_cast<unsigned long long>(request.world), out.hit ? 1 : 0, Milliseconds(t1 - t0),
                     Milliseconds(t2 - t1), timing.mutexWaitMilliseconds, timing.readMilliseconds,
                     timing.validateMilliseconds, Milliseconds(t3 - t2), jobMs,
                     static_cast<unsigned long long>(timing.bytes),
                     out.placement != nullptr ? out.placement->anchors.size() : std::size_t{0});
    }
    return out;
}

// The loop of one worker thread: take a job under the lock, do the slow part unlocked, then lock
// again to publish. Store jobs and build jobs come from the same queue in order of arrival.
void GrassAsyncPlacementBuilder::Impl::WorkerMain() {
    for (;;) {
        std::unique_lock lock(mutex);
        workAvailable.wait(lock, [&] { return stopping || !queue.empty(); });
        // The wait can end with an empty queue only when stopping. Checking the queue instead of
        // the flag lets remaining disk writes drain before the thread exits.
        if (queue.empty()) return;
        Job job = std::move(queue.front());
        queue.pop_front();
        // Raised under the same lock as the pop; otherwise WaitForIdle could see an empty queue
        // and no active job while this one is in hand.
        ++active;
        // Copied under the lock so that it can be called unlocked while SetBuildStartObserver
        // replaces the original.
        const std::function<void()> observer = job.storePlacement == nullptr ? buildStartObserver : nullptr;
        lock.unlock();

        if (job.storePlacement != nullptr) {
            bool stored = false;
            try {
                const GrassPersistentPlacementCache cache{job.directory, kDiskMaxBytes, kDiskMaxFiles};
                stored = cache.Store(job.diskKey, *job.storePlacement);
            } catch (...) {
                // A failed write only goes uncounted in diskStores. The placement in memory is
                // unaffected and the worker carries on.
                stored = false;
            }
            lock.lock();
            --active;
            if (stored) ++stats.diskStores;
            if (queue.empty() && active == 0) idle.notify_all();
            continue;
        }

        // Runs before the clock starts, so time spent in the observer is not part of the reported
        // job time.
        if (observer) observer();
        const Clock::time_point t0 = Clock::now();
        Outcome out = Build(job, t0);
        // The pin has done its work once the build ends, so it is released before waiting for the
        // lock.
        job.sources.reset();
        const double jobMs = out.jobMilliseconds;

        lock.lock();
        --active;
        // False when Clear ran after this job was queued. Its waiters then receive an empty
        // completion, and its result reaches neither the map nor the statistics.
        const bool current = job.epoch == epoch;
        // Set while the lock is held. A waiter may wake at once, but its next ResolveOrQueue needs
        // the same mutex and so finds the entry already updated.
        job.promise->set_value(current ? GrassPlacementCompletion{out.placement, jobMs} : GrassPlacementCompletion{});
        const auto found = entries.find(job.key);
        if (current && found != entries.end() && found->second.epoch == job.epoch && found->second.state == 0) {
            Entry& entry = found->second;
            entry.state = out.failed ? 2 : 1;
            // Only a placement built from source with the disk cache in use is written; a hit is
            // on disk already.
            if (out.disk && !out.hit && out.placement != nullptr) {
                // Written as soon as it is built, so even a short session leaves it for the next one.
                Job store;
                store.directory = job.directory;
                store.storePlacement = out.placement;
                store.diskKey = out.diskKey;
                // Queued before the idle check below, so WaitForIdle also waits for this write.
                // During shutdown this worker returns to the loop and finds the job itself.
                queue.push_back(std::move(store));
                workAvailable.notify_one();
            }
            entry.placement = out.placement;
            entry.buildMilliseconds = jobMs;
            if (!out.hit) ++stats.builds;
            if (out.hit) ++stats.diskHits;
            if (out.diskMiss) ++stats.diskMisses;
            if (out.rejected) ++stats.diskRejected;
            if (out.failed) ++stats.failures;
            stats.buildMilliseconds += jobMs;
            // A mask that was not decoded yet may be there next frame: the next request builds again.
            if (out.maskUnavailable) entries.erase(found);
            // The finished key is protected, and the counts are refreshed only afterwards because
            // eviction changes them.
            Evict(job.key);
            RefreshCounts();
        }
        if (queue.empty() && active == 0) idle.notify_all();
    }
}

GrassAsyncPlacementBuilder::GrassAsyncPlacementBuilder(std::uint64_t maxEntries, std::uint64_t workerCount,
                                                       std::uint64_t byteBudget)
    : impl_(std::make_unique<Impl>()) {
    impl_->maxEntries = maxEntries != 0 ? maxEntries : 1;
    impl_->byteBudget = byteBudget;
    const std::uint64_t count = workerCount != 0 ? workerCount : 1;
    try {
        // Workers hold a plain pointer to the Impl, which stays valid because the destructor joins
        // them before impl_ is released.
        for (std::uint64_t i = 0; i < count; ++i) impl_->workers.emplace_back([impl = impl_.get()] { impl->WorkerMain(); });
    } catch (...) {
        {
            // The destructor does not run for an object whose constructor throws. Threads already
            // started must be stopped and joined here, since destroying a joinable std::thread
            // terminates the program.
            std::lock_guard lock(impl_->mutex);
            impl_->stopping = true;
        }
        impl_->workAvailable.notify_all();
        for (std::thread& worker : impl_->workers) worker.join();
        throw;
    }
}

// Discards queued builds but lets running jobs and disk writes finish, so it can block for as long
// as those take.
GrassAsyncPlacementBuilder::~GrassAsyncPlacementBuilder() {
    // Declared outside the locked block, so the discarded jobs die after the joins. Callers still
    // waiting on their futures then get a broken promise error.
    std::deque<Impl::Job> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        dropped = impl_->TakeBuildJobs();
    }
    impl_->workAvailable.notify_all();
    for (std::thread& worker : impl_->workers) {
        if (worker.joinable()) worker.join();
    }
}

// Answers from the map or queues one build per key; it never waits for a build. Later requests for
// a key that is still building share the first one's future instead of adding a job.
GrassAsyncPlacementResult GrassAsyncPlacementBuilder::ResolveOrQueue(GrassAsyncPlacementRequest request) {
    GrassAsyncPlacementResult result;
    const bool hasMask = (request.mask != nullptr && !request.mask->values.empty()) || request.maskTexture != 0;
    // Build relies on these checks, as it dereferences the vertex and index pointers without
    // testing them. A refused request changes no statistics.
    if (request.key.geometry == 0 || request.key.placementVersion == 0 || request.sourceVersion == 0 ||
        request.world == 0 || request.vertices == nullptr || request.vertices->empty() || request.indices == nullptr ||
        request.indices->size() < 3 || !hasMask || request.budget == 0) {
        return result;
    }

    // Hashed before locking, which keeps that work out of the workers' way.
    const Impl::BuildKey key{request.key, request.world, TransformVersion(request, request.shadow)};
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);

    // Reads the frame through a reference to the request, so it may be called only before the
    // request is moved into the job.
    auto answerReady = [&](Impl::Entry& entry) {
        entry.lastFrame = request.frame;
        ++impl.stats.readyHits;
        result.state = GrassAsyncPlacementResult::Ready;
        result.placement = entry.placement;
        result.buildMilliseconds = entry.buildMilliseconds;
    };

    auto found = impl.entries.find(key);
    // A request without shadows accepts a ready placement that was built with them. The reverse is
    // not tried, and a shadowed entry that is still building or has failed does not count, so the
    // plain variant is then queued by itself.
    if (!request.shadow && found == impl.entries.end()) {
        const Impl::BuildKey shadowKey{request.key, request.world, TransformVersion(request, true)};
        const auto shadowEntry = impl.entries.find(shadowKey);
        if (shadowEntry != impl.entries.end() && shadowEntry->second.state == 1) {
            answerReady(shadowEntry->second);
            return result;
        }
    }
    if (found != impl.entries.end()) {
        Impl::Entry& entry = found->second;
        switch (entry.state) {
        case 0:
            entry.lastFrame = request.frame;
            ++impl.stats.pendingHits;
            result.state = GrassAsyncPlacementResult::Pending;
            result.future = entry.future;
            return result;
        case 1:
            answerReady(entry);
            return result;
        default:
            // Failure is remembered: the same key keeps answering Failed until its entry is
            // evicted or cleared. Refreshing lastFrame keeps an entry that is still requested from
            // becoming the oldest.
            entry.lastFrame = request.frame;
            result.state = GrassAsyncPlacementResult::Failed;
            return result;
        }
    }

    ++impl.stats.misses;
    if (DiagnosticsSet()) {
        std::fprintf(stderr,
                     "[grass-miss] world=%llx geometry=%llx placement_version=%llx source_version=%llx transform=%llx "
                     "budget=%u color=%llx frame=%llu\n",
                     static_cast<unsigned long long>(request.world),
                     static_cast<unsigned long long>(request.key.geometry),
                     static_cast<unsigned long long>(request.key.placementVersion),
                     static_cast<unsigned long long>(request.sourceVersion),
                     static_cast<unsigned long long>(key.transform), request.budget,
                     static_cast<unsigned long long>(request.color.ContentVersion()),
                     static_cast<unsigned long long>(request.frame));
    }
    auto promise = std::make_shared<std::promise<GrassPlacementCompletion>>();
    std::shared_future<GrassPlacementCompletion> future = promise->get_future().share();
    Impl::Entry entry;
    // Entry and job take the same epoch under one lock, which is what the completing worker
    // compares.
    entry.epoch = impl.epoch;
    entry.lastFrame = request.frame;
    entry.future = future;
    // No eviction happens here, so the map can exceed maxEntries until a job completes.
    impl.entries.emplace(key, std::move(entry));
    Impl::Job job;
    job.key = key;
    job.epoch = impl.epoch;
    // From here on the request is read through the job, since the parameter has been moved from.
    job.request = std::move(request);
    // The job keeps its own copy of the directory, and its later disk write uses that copy too, so
    // changing the folder does not redirect work already queued.
    job.directory = impl.directory;
    job.promise = std::move(promise);
    const std::array<std::uint64_t, 2> sources{job.request.maskTexture, job.request.colorTexture};
    job.sources = GrassTextureSourceCache::Instance().Pin(sources);
    impl.queue.push_back(std::move(job));
    impl.RefreshCounts();
    lock.unlock();
    // Notifying after the unlock loses no wakeup, because the job was queued under the mutex and
    // workers test the queue before they wait.
    impl.workAvailable.notify_one();

    result.state = GrassAsyncPlacementResult::Pending;
    result.future = std::move(future);
    result.queued = true;
    return result;
}

// Returns a copy with both counts taken fresh from the map. The resident bytes are those of the
// last eviction pass, not a new measurement.
GrassAsyncPlacementStats GrassAsyncPlacementBuilder::Stats() const {
    std::lock_guard lock(impl_->mutex);
    GrassAsyncPlacementStats stats = impl_->stats;
    stats.entryCount = impl_->entries.size();
    stats.pendingCount = 0;
    for (const auto& [key, entry] : impl_->entries) stats.pendingCount += entry.state == 0 ? 1 : 0;
    return stats;
}

void GrassAsyncPlacementBuilder::Clear() {
    std::deque<Impl::Job> dropped;  // their promises break once the lock is released
    {
        std::lock_guard lock(impl_->mutex);
        // Wraps to 1 and so skips 0, the default epoch of an Entry or Job that was never given
        // one.
        impl_->epoch = impl_->epoch == UINT64_MAX ? 1 : impl_->epoch + 1;
        dropped = impl_->TakeBuildJobs();
        impl_->entries.clear();
        impl_->stats = {};
        impl_->RefreshCounts();
        // Removing the builds can itself make the builder idle. With no active worker left to
        // signal that, waiters have to be woken from here.
        if (impl_->queue.empty() && impl_->active == 0) impl_->idle.notify_all();
    }
}

// Disk writes count as work too, so on return the stores that followed finished builds have been
// attempted. Requests queued by another thread meanwhile extend the wait.
void GrassAsyncPlacementBuilder::WaitForIdle() {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [&] { return impl_->queue.empty() && impl_->active == 0; });
}

void GrassAsyncPlacementBuilder::SetCacheDirectory(std::filesystem::path directory) {
    std::lock_guard lock(impl_->mutex);
    impl_->directory = std::move(directory);
}

// A worker copies the observer when it takes a build job, so a replacement applies to jobs taken
// afterwards. An empty function turns the call off.
void GrassAsyncPlacementBuilder::SetBuildStartObserver(std::function<void()> observer) {
    std::lock_guard lock(impl_->mutex);
    impl_->buildStartObserver = std::move(observer);
}

}  // namespace Fast::Tavro
