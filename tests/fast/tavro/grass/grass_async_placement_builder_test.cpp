// The asynchronous placement builder: one build per key, the shadow variant standing in, clears
// during a build, the disk store after each build and before shutdown, eviction of the least recently requested
// entry, a mask that arrives late, stored files that do not fit the request, and the cases that
// must not touch the disk. Runs under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_async_placement_builder.h"
#include "fast/tavro/grass/grass_persistent_placement_cache.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "grass_placement_fixture.h"

namespace {

using namespace Fast::Tavro;
using grass_test::SquareRequest;
using grass_test::TempFolder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A byte budget of 2^40, far above what these small placements take, so only the entry limit can
// cause eviction in the builders that use it.
constexpr std::uint64_t kLarge = 1ull << 40;

// Holds the first `held` build jobs at their start until opened.
class Gate {
public:
    // The default holds practically every job, while Observer(1) holds just the first to arrive.
    // Arrival order is counted from 0, so with held at 1 the job numbered 0 waits and job 1
    // passes. The returned function keeps a pointer to the gate.
    std::function<void()> Observer(int held = 1 << 30) {
        return [this, held] {
            std::unique_lock lock(mutex_);
            const int order = entered_++;
            // The arrival is announced before the wait, so WaitEntered can return while the job is
            // still held.
            changed_.notify_all();
            if (order < held) changed_.wait(lock, [&] { return open_; });
        };
    }
    // Returns once at least this many jobs have reached their start. With a single worker, it
    // proves that the job is running and that whatever is requested next must queue behind it.
    void WaitEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        // The gate never closes again: jobs arriving later pass straight through.
        open_ = true;
        changed_.notify_all();
    }

private:
    // Guards both the counter and the flag. One condition variable serves held jobs and waiting
    // tests alike, hence notify_all at each change.
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

// Works on its own copy, so the caller's result keeps its old state until the returned one is
// assigned back to it.
GrassAsyncPlacementResult Settled(GrassAsyncPlacementResult result) {
    result.WaitUntilReady();
    return result;
}

TEST(GrassAsyncPlacementBuilder, RequestsMissingAPreconditionAreUnavailable) {
    GrassAsyncPlacementBuilder builder(32, 1, kLarge);
    // Each function damages one field of an otherwise valid request. The empty vertex list and the
    // mask without values differ from null pointers and need their own checks, and two indices are
    // one short of a triangle.
    const std::vector<std::function<void(GrassAsyncPlacementRequest&)>> breaks = {
        [](auto& r) { r.key.geometry = 0; },
        [](auto& r) { r.key.placementVersion = 0; },
        [](auto& r) { r.sourceVersion = 0; },
        [](auto& r) { r.world = 0; },
        [](auto& r) { r.vertices = nullptr; },
        [](auto& r) { r.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(); },
        [](auto& r) { r.indices = nullptr; },
        [](auto& r) { r.indices = std::make_shared<const std::vector<std::uint32_t>>(2, 0u); },
        [](auto& r) { r.mask = nullptr; },
        [](auto& r) { r.mask->values.clear(); },
        [](auto& r) { r.budget = 0; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        GrassAsyncPlacementRequest request = SquareRequest(9);
        breaks[i](request);
        const GrassAsyncPlacementResult result = builder.ResolveOrQueue(request);
        EXPECT_EQ(result.state, GrassAsyncPlacementResult::Unavailable) << i;
        // A refused request leaves the caller nothing to wait on: no job, no future and no
        // placement.
        EXPECT_FALSE(result.queued || result.future.valid() || result.placement) << i;
    }
    // A mask texture to acquire later stands in for a held mask.
    GrassAsyncPlacementRequest byTexture = SquareRequest(9);
    byTexture.mask = nullptr;
    // Any nonzero key will do here, since queuing does not need the texture to be decoded yet.
    // Whether the mask can be had is settled by the build.
    byTexture.maskTexture = 0x5eed;
    const GrassAsyncPlacementStats before = builder.Stats();
    // Refusals are not counted as misses and leave no entries behind.
    EXPECT_EQ(before.misses + before.entryCount, 0u);
    EXPECT_TRUE(builder.ResolveOrQueue(byTexture).queued);
}

TEST(GrassAsyncPlacementBuilder, TwoSameKeyRequestsBuildOnce) {
    Gate gate;  // outlives the builder's workers
    GrassAsyncPlacementBuilder builder(32, 2, kLarge);
    // Without the gate the first build could finish before the second request, which would then
    // find it ready instead of pending.
    builder.SetBuildStartObserver(gate.Observer());
    GrassAsyncPlacementResult first = builder.ResolveOrQueue(SquareRequest(1));
    GrassAsyncPlacementResult second = builder.ResolveOrQueue(SquareRequest(1));
    EXPECT_EQ(first.state, GrassAsyncPlacementResult::Pending);
    EXPECT_TRUE(first.queued);
    EXPECT_EQ(second.state, GrassAsyncPlacementResult::Pending);
    // The second request joins the running build: it gets a valid future but adds no job.
    EXPECT_FALSE(second.queued);
    EXPECT_TRUE(second.future.valid());
    EXPECT_EQ(builder.Stats().pendingCount, 1u);
    gate.Open();
    first = Settled(first);
    second = Settled(second);
    ASSERT_EQ(first.state, GrassAsyncPlacementResult::Ready);
    // Both results point to one shared placement, not to two equal ones.
    EXPECT_EQ(second.placement, first.placement);
    EXPECT_FALSE(first.placement->anchors.empty());
    EXPECT_LE(first.placement->anchors.size(), 200u);
    EXPECT_EQ(first.placement->world, 1u);

    const GrassAsyncPlacementResult third = builder.ResolveOrQueue(SquareRequest(1));
    EXPECT_EQ(third.state, GrassAsyncPlacementResult::Ready);
    EXPECT_EQ(third.placement, first.placement);
    // The counters are read once the workers are idle, so nothing can still change them.
    builder.WaitForIdle();
    const GrassAsyncPlacementStats stats = builder.Stats();
    // The three requests fall into one class each: the first is the miss that builds, the second
    // hits the pending entry and the third hits the finished one.
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.pendingHits, 1u);
    EXPECT_EQ(stats.readyHits, 1u);
    EXPECT_EQ(stats.builds, 1u);
    EXPECT_EQ(stats.entryCount, 1u);
    EXPECT_EQ(stats.pendingCount, 0u);
    // The resident size covers more than the anchors, so it must exceed their bytes alone.
    EXPECT_GT(stats.residentBytes, first.placement->anchors.size() * sizeof(GrassWorldAnchor));
}

TEST(GrassAsyncPlacementBuilder, ShadowVariantServesARequestWithoutShadow) {
    Gate gate;  // outlives the builder's workers
    GrassAsyncPlacementBuilder builder(32, 2, kLarge);
    GrassAsyncPlacementRequest shadowed = SquareRequest(2);
    shadowed.shadow = true;
    const GrassAsyncPlacementResult built = Settled(builder.ResolveOrQueue(shadowed));
    ASSERT_EQ(built.state, GrassAsyncPlacementResult::Ready);
    EXPECT_FALSE(built.placement->shadowGridReferences.empty());

    const GrassAsyncPlacementResult plain = builder.ResolveOrQueue(SquareRequest(2));
    EXPECT_EQ(plain.state, GrassAsyncPlacementResult::Ready);
    EXPECT_FALSE(plain.queued);
    // The plain request receives the very placement built with shadow data, which saves a second
    // build and a second entry.
    EXPECT_EQ(plain.placement, built.placement);
    EXPECT_EQ(builder.Stats().misses, 1u);
    EXPECT_EQ(builder.Stats().readyHits, 1u);

    // The reverse never happens: a plain placement has no shadow data.
    GrassAsyncPlacementRequest other = SquareRequest(3);
    ASSERT_EQ(Settled(builder.ResolveOrQueue(other)).state, GrassAsyncPlacementResult::Ready);
    other.shadow = true;
    EXPECT_TRUE(builder.ResolveOrQueue(other).queued);
    // The shadow build for world 3 has to finish before the gate is installed, or it might be held
    // as well.
    builder.WaitForIdle();

    // While the shadow variant is still building, the plain request gets a build of its own.
    builder.SetBuildStartObserver(gate.Observer());
    GrassAsyncPlacementRequest later = SquareRequest(4);
    later.shadow = true;
    GrassAsyncPlacementResult building = builder.ResolveOrQueue(later);
    later.shadow = false;
    // Only a finished shadow entry can stand in. Tying the plain request to a pending one would
    // make it wait for the longer build, so both report a job of their own.
    GrassAsyncPlacementResult separate = builder.ResolveOrQueue(later);
    EXPECT_TRUE(building.queued);
    EXPECT_TRUE(separate.queued);
    gate.Open();
    EXPECT_EQ(Settled(building).state, GrassAsyncPlacementResult::Ready);
    EXPECT_EQ(Settled(separate).state, GrassAsyncPlacementResult::Ready);
}

TEST(GrassAsyncPlacementBuilder, ClearDuringABuildFailsItsResultsAndKeepsCountersZero) {
    Gate gate;  // outlives the builder's workers
    GrassAsyncPlacementBuilder builder(32, 1, kLarge);
    builder.SetBuildStartObserver(gate.Observer());
    GrassAsyncPlacementResult running = builder.ResolveOrQueue(SquareRequest(1));
    // Once the only worker is known to be inside the first build, the second request is certain to
    // be still in the queue when Clear runs.
    gate.WaitEntered(1);
    GrassAsyncPlacementResult queued = builder.ResolveOrQueue(SquareRequest(2));  // waits behind it
    builder.Clear();
    // The gate is still shut, so this wait can end only because Clear itself settles the builds it
    // drops. If it left them to the worker, the test would hang here.
    EXPECT_EQ(Settled(queued).state, GrassAsyncPlacementResult::Failed);
    gate.Open();
    // The running build cannot be stopped midway. It finishes after the clear, and its outcome is
    // discarded and reported as a failure.
    EXPECT_EQ(Settled(running).state, GrassAsyncPlacementResult::Failed);
    builder.WaitForIdle();
    const GrassAsyncPlacementStats stats = builder.Stats();
    // The sum is zero only if each counter is, which shows that the late completion did not count
    // itself into the cleared statistics or put its entry back.
    EXPECT_EQ(stats.misses + stats.builds + stats.failures + stats.entryCount + stats.pendingCount +
                  stats.residentBytes + stats.readyHits + stats.pendingHits,
              0u);
    EXPECT_EQ(stats.buildMilliseconds, 0.0);
    // The key builds afresh afterwards.
    EXPECT_TRUE(builder.ResolveOrQueue(SquareRequest(1)).queued);
}

TEST(GrassAsyncPlacementBuilder, StoreFollowsTheBuildOnceWithoutAnotherRequest) {
    TempFolder folder("grass_builder_store");
    GrassAsyncPlacementBuilder builder(32, 2, kLarge);
    builder.SetCacheDirectory(folder.path());
    const GrassAsyncPlacementResult built = Settled(builder.ResolveOrQueue(SquareRequest(1)));
    ASSERT_EQ(built.state, GrassAsyncPlacementResult::Ready);
    // The folder is consulted before building, so a first run records a miss.
    EXPECT_EQ(builder.Stats().diskMisses, 1u);
    // The result may be handed out before the file is written, so the folder can be inspected only
    // after the workers are idle.
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().diskStores, 1u);
    ASSERT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    // Later requests are served from memory and must not write the file again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(builder.ResolveOrQueue(SquareRequest(1)).state, GrassAsyncPlacementResult::Ready);
        builder.WaitForIdle();
    }
    EXPECT_EQ(builder.Stats().diskStores, 1u);
    ASSERT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    // Another builder (the next run) loads the file instead of building, under its own identity.
    GrassAsyncPlacementBuilder next(32, 1, kLarge);
    next.SetCacheDirectory(folder.path());
    // World 77 finds the file written for world 1, so the world is not part of what identifies a
    // stored placement. World and frame are taken from the new request after loading.
    GrassAsyncPlacementRequest again = SquareRequest(77);
    again.frame = 40;
    const GrassAsyncPlacementResult loaded = Settled(next.ResolveOrQueue(again));
    ASSERT_EQ(loaded.state, GrassAsyncPlacementResult::Ready);
    EXPECT_NE(loaded.placement, built.placement);
    // The sizes must agree before the memcmp below, which reads as many bytes as the built
    // placement holds from both arrays.
    ASSERT_EQ(loaded.placement->anchors.size(), built.placement->anchors.size());
    EXPECT_EQ(std::memcmp(loaded.placement->anchors.data(), built.placement->anchors.data(),
                          built.placement->anchors.size() * sizeof(GrassWorldAnchor)),
              0);
    EXPECT_EQ(loaded.placement->world, 77u);
    EXPECT_EQ(loaded.placement->frame, 40u);
    EXPECT_EQ(loaded.placement->transformVersion, built.placement->transformVersion);
    const GrassAsyncPlacementStats stats = next.Stats();
    EXPECT_EQ(stats.diskHits, 1u);
    EXPECT_EQ(stats.builds, 0u);
    EXPECT_EQ(stats.diskMisses + stats.diskRejected, 0u);
    // A placement from disk owes no store.
    next.ResolveOrQueue(again);
    // Idle workers prove that no store is still on its way when the counter is read.
    next.WaitForIdle();
    EXPECT_EQ(next.Stats().diskStores, 0u);
}

TEST(GrassAsyncPlacementBuilder, OwedStoresOutliveClearAndTheBuilder) {
    // The builder goes right after its build: the write owed is still made.
    TempFolder folder("grass_builder_shutdown");
    {
        // The inner scope destroys the builder without WaitForIdle, so the file can exist
        // afterwards only if the destructor lets the owed write finish.
        GrassAsyncPlacementBuilder builder(32, 1, kLarge);
        builder.SetCacheDirectory(folder.path() / "a");
        ASSERT_EQ(Settled(builder.ResolveOrQueue(SquareRequest(1))).state, GrassAsyncPlacementResult::Ready);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "a"), fs::directory_iterator()), 1);

    // One worker: the first build's store queues behind a held second build, then a third build
    // queues; Clear drops that build but not the store.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool queued = false;
    bool release = false;
    GrassAsyncPlacementBuilder builder(32, 1, kLarge);
    builder.SetCacheDirectory(folder.path() / "b");
    // Build 1 waits until the second request is surely in the queue, so its store lands behind
    // build 2. Build 2 then keeps the only worker busy until release, which leaves that store
    // waiting in the queue while Clear runs. The observer refers to the locals above, so they are
    // declared before the builder.
    builder.SetBuildStartObserver([&] {
        std::unique_lock lock(mutex);
        const int order = ++started;
        changed.notify_all();
        if (order == 1) changed.wait(lock, [&] { return queued; });
        if (order == 2) changed.wait(lock, [&] { return release; });
    });
    GrassAsyncPlacementResult first = builder.ResolveOrQueue(SquareRequest(1));
    GrassAsyncPlacementResult second = builder.ResolveOrQueue(SquareRequest(2));
    {
        std::unique_lock lock(mutex);
        queued = true;
        changed.notify_all();
        // Reaching 2 means the single worker is done with the first build and is now held at the
        // start of the second.
        changed.wait(lock, [&] { return started == 2; });
    }
    // This result settled before the clear, so it stays Ready and its store stays owed.
    EXPECT_EQ(Settled(first).state, GrassAsyncPlacementResult::Ready);
    GrassAsyncPlacementResult third = builder.ResolveOrQueue(SquareRequest(3));
    builder.Clear();
    // The worker is still held, so the failure comes from Clear dropping the queued build and not
    // from running it.
    EXPECT_EQ(Settled(third).state, GrassAsyncPlacementResult::Failed);
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(Settled(second).state, GrassAsyncPlacementResult::Failed);  // completed after the clear
    builder.WaitForIdle();
    // The one store belongs to the first build. It runs after the clear and is counted from the
    // fresh zero. The second build ended too late to be kept and writes nothing.
    EXPECT_EQ(builder.Stats().diskStores, 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "b"), fs::directory_iterator()), 1);
    // The third build was dropped from the queue and never reached the observer.
    EXPECT_EQ(started, 2);
}

TEST(GrassAsyncPlacementBuilder, StoredFileNamingMissingVerticesIsRebuiltAndReplaced) {
    TempFolder folder("grass_builder_references");
    const GrassAsyncPlacementRequest request = SquareRequest(5);
    // Plants a file under the request's own key, so it is found and read, and only the vertex
    // reference inside shows that it does not belong to this geometry.
    GrassWorldPlacement foreign;
    foreign.anchors.resize(1);
    foreign.cullingAnchors.resize(1);
    foreign.anchors[0].surfaceReference = 4;  // the square has vertices 0 to 3
    const GrassPersistentPlacementCache cache{folder.path()};
    ASSERT_TRUE(cache.Store(GrassPlacementPersistentKey(request), foreign));

    GrassAsyncPlacementBuilder builder(32, 1, kLarge);
    builder.SetCacheDirectory(folder.path());
    const GrassAsyncPlacementResult built = Settled(builder.ResolveOrQueue(request));
    ASSERT_EQ(built.state, GrassAsyncPlacementResult::Ready);
    // The planted placement has a single anchor, so more than one proves that the result was built
    // and not loaded.
    EXPECT_GT(built.placement->anchors.size(), 1u);
    GrassAsyncPlacementStats stats = builder.Stats();
    // A rejected file counts twice, once as rejected and once as a miss, and the request then goes
    // on to an ordinary build.
    EXPECT_EQ(stats.diskRejected, 1u);
    EXPECT_EQ(stats.diskMisses, 1u);
    EXPECT_EQ(stats.builds, 1u);
    builder.ResolveOrQueue(request);
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().diskStores, 1u);
    // Starts as true so that the check below passes only if Load really sets the flag to false.
    bool rejected = true;
    const auto reloaded = cache.Load(GrassPlacementPersistentKey(request), &rejected);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_FALSE(rejected);
    EXPECT_EQ(reloaded->anchors.size(), built.placement->anchors.size());
}

TEST(GrassAsyncPlacementBuilder, WithoutAFolderOrWithAFocusedViewNothingTouchesTheDisk) {
    TempFolder folder("grass_builder_nodisk");
    // The first round has no folder and an ordinary view, the second has a folder and a focused
    // view. Either condition alone has to keep the disk out of it.
    for (const bool focused : {false, true}) {
        GrassAsyncPlacementBuilder builder(32, 1, kLarge);
        if (focused) builder.SetCacheDirectory(folder.path());
        GrassAsyncPlacementRequest request = SquareRequest(6);
        request.view.focused = focused;
        // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix.
        request.view.viewProjection[0] = request.view.viewProjection[5] = request.view.viewProjection[10] =
            request.view.viewProjection[15] = 1.0f;
        request.view.referenceDistance = 1000.0f;
        request.view.focusDistance = 1000.0f;
        ASSERT_EQ(Settled(builder.ResolveOrQueue(request)).state, GrassAsyncPlacementResult::Ready) << focused;
        // The repeat is served from memory, so the build count stays at 1 although nothing was
        // stored.
        builder.ResolveOrQueue(request);
        builder.WaitForIdle();
        const GrassAsyncPlacementStats stats = builder.Stats();
        EXPECT_EQ(stats.diskHits + stats.diskMisses + stats.diskRejected + stats.diskStores, 0u) << focused;
        EXPECT_EQ(stats.builds, 1u) << focused;
        // The folder must not even be created, which a check of the counters alone would miss.
        EXPECT_FALSE(fs::exists(folder.path())) << focused;
    }
}

TEST(GrassAsyncPlacementBuilder, TheThirtyThirdCompletionEvictsTheLeastRecentlyRequested) {
    GrassAsyncPlacementBuilder builder(32, 2, kLarge);
    // Each build is settled before the next request, so completion order, request order and frame
    // numbers all agree: world 1 is the oldest and world 32 the newest.
    for (std::uint64_t world = 1; world <= 32; ++world) {
        GrassAsyncPlacementRequest request = SquareRequest(world, 20);
        request.frame = world;
        ASSERT_EQ(Settled(builder.ResolveOrQueue(request)).state, GrassAsyncPlacementResult::Ready);
    }
    GrassAsyncPlacementRequest first = SquareRequest(1, 20);
    // Asking for world 1 again at frame 100 makes it the most recent entry, so world 2, last
    // requested at frame 2, becomes the one to evict. An order by build time would still pick
    // world 1.
    first.frame = 100;
    EXPECT_EQ(builder.ResolveOrQueue(first).state, GrassAsyncPlacementResult::Ready);
    GrassAsyncPlacementRequest newcomer = SquareRequest(33, 20);
    newcomer.frame = 101;
    ASSERT_EQ(Settled(builder.ResolveOrQueue(newcomer)).state, GrassAsyncPlacementResult::Ready);
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().entryCount, 32u);
    first.frame = 102;
    // The survivor has to be checked before world 2, because asking for world 2 starts a build
    // whose completion evicts one more entry.
    EXPECT_EQ(builder.ResolveOrQueue(first).state, GrassAsyncPlacementResult::Ready);
    GrassAsyncPlacementRequest second = SquareRequest(2, 20);  // the oldest other entry
    second.frame = 103;
    // A new job is proof of the eviction, since an entry still held would have been answered as
    // ready.
    EXPECT_TRUE(builder.ResolveOrQueue(second).queued);
    builder.WaitForIdle();
}

TEST(GrassAsyncPlacementBuilder, ByteBudgetEvictsOthersButNeverTheNewOrABuildingEntry) {
    // One entry and one worker at most; a budget of one byte is always exceeded.
    GrassAsyncPlacementBuilder builder(0, 0, 1);
    const GrassAsyncPlacementResult a = Settled(builder.ResolveOrQueue(SquareRequest(1)));
    ASSERT_EQ(a.state, GrassAsyncPlacementResult::Ready);
    EXPECT_EQ(builder.Stats().entryCount, 1u);
    // The entry alone is over the budget and stays, because a placement that has just completed is
    // not evicted for its own size.
    EXPECT_GT(builder.Stats().residentBytes, 1u);
    GrassAsyncPlacementRequest b = SquareRequest(2);
    b.frame = 2;
    ASSERT_EQ(Settled(builder.ResolveOrQueue(b)).state, GrassAsyncPlacementResult::Ready);
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().entryCount, 1u);
    // World 2 must be asked for first: the request for world 1 starts a build that pushes world 2
    // out when it completes.
    EXPECT_EQ(builder.ResolveOrQueue(b).state, GrassAsyncPlacementResult::Ready);
    EXPECT_TRUE(builder.ResolveOrQueue(SquareRequest(1)).queued);
    builder.WaitForIdle();

    // With the only other entry still building, a completion evicts nothing.
    Gate gate;  // outlives the builder's workers
    GrassAsyncPlacementBuilder two(1, 2, 1);
    two.SetBuildStartObserver(gate.Observer(1));
    GrassAsyncPlacementResult slow = two.ResolveOrQueue(SquareRequest(3));
    // With two workers, world 4 could otherwise reach the gate first and be the job that is held.
    // The settled wait below would then never end.
    gate.WaitEntered(1);
    EXPECT_EQ(Settled(two.ResolveOrQueue(SquareRequest(4))).state, GrassAsyncPlacementResult::Ready);
    // Two entries exceed both the limit of one and the byte budget, yet one is still building and
    // the other is new, so neither may go.
    EXPECT_EQ(two.Stats().entryCount, 2u);
    gate.Open();
    EXPECT_EQ(Settled(slow).state, GrassAsyncPlacementResult::Ready);
    two.WaitForIdle();
    // When world 3 completes it is the new entry, and the finished world 4 is now free to be
    // evicted.
    EXPECT_EQ(two.Stats().entryCount, 1u);
    EXPECT_EQ(two.ResolveOrQueue(SquareRequest(3)).state, GrassAsyncPlacementResult::Ready);
}

TEST(GrassAsyncPlacementBuilder, AMaskThatArrivesLaterIsBuiltButOtherFailuresStay) {
    // The texture cache is one instance for the whole process, so this key must not have been
    // decoded by an earlier test, or the first request would not fail.
    constexpr std::uint64_t kMaskKey = 0x6d61736b6c617465ull;
    GrassAsyncPlacementBuilder builder(32, 1, kLarge);
    GrassAsyncPlacementRequest request = SquareRequest(8);
    request.mask = nullptr;
    request.maskTexture = kMaskKey;
    EXPECT_EQ(Settled(builder.ResolveOrQueue(request)).state, GrassAsyncPlacementResult::Failed);
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().failures, 1u);
    // The failure is counted but leaves no entry, which is what allows the same request to be
    // queued again once the mask exists.
    EXPECT_EQ(builder.Stats().entryCount, 0u);

    // Four pixels of four bytes, all 255, so the mask is full everywhere.
    const std::vector<std::uint8_t> white(2 * 2 * 4, 255);
    GrassTextureSourceCache::Instance().ObserveDecoded(kMaskKey, 2, 2, white);
    const GrassAsyncPlacementResult retried = builder.ResolveOrQueue(request);
    EXPECT_TRUE(retried.queued);
    const GrassAsyncPlacementResult ready = Settled(retried);
    ASSERT_EQ(ready.state, GrassAsyncPlacementResult::Ready);
    EXPECT_FALSE(ready.placement->anchors.empty());

    // An adaptive capacity out of range makes the world build throw: that failure is kept.
    GrassAsyncPlacementRequest broken = SquareRequest(9);
    broken.midrangeCellExtent = 200.0f;
    broken.midrangeAdaptiveCapacity = 10;
    EXPECT_EQ(Settled(builder.ResolveOrQueue(broken)).state, GrassAsyncPlacementResult::Failed);
    const GrassAsyncPlacementResult again = builder.ResolveOrQueue(broken);
    // The state comes back at once without a job: an input that makes the build throw would throw
    // again on each request.
    EXPECT_EQ(again.state, GrassAsyncPlacementResult::Failed);
    EXPECT_FALSE(again.queued);
}

TEST(GrassAsyncPlacementBuilder, SourcesOfQueuedAndRunningBuildsOutlastCachePressure) {
    constexpr std::uint64_t kMaskKey = 0x70696e6e65646d6bull;
    constexpr std::uint64_t kColorKey = 0x70696e6e6564636cull;
    constexpr std::uint64_t kStreamed = 0x7374726561000000ull;
    GrassTextureSourceCache& sources = GrassTextureSourceCache::Instance();
    const std::vector<std::uint8_t> white(2 * 2 * 4, 255);
    const std::vector<std::uint8_t> green{40, 200, 40, 255, 40, 200, 40, 255, 40, 200, 40, 255, 40, 200, 40, 255};
    // The cache may hold textures from earlier tests, so it is emptied before the budget is made
    // small.
    sources.Clear();
    // Each texture is 2 * 2 * 4 = 16 bytes, so the budget of 32 is filled exactly by the mask and
    // the colour texture. Any further texture would push one of them out if nothing held it.
    sources.SetByteBudget(white.size() * 2);
    sources.ObserveDecoded(kMaskKey, 2, 2, white);
    sources.ObserveDecoded(kColorKey, 2, 2, green);
    {
        Gate gate;  // outlives the builder's workers
        GrassAsyncPlacementBuilder builder(32, 1, kLarge);
        builder.SetBuildStartObserver(gate.Observer(1));
        std::vector<GrassAsyncPlacementResult> results;
        for (std::uint64_t world : {21u, 22u}) {  // the first runs and is held, the second waits in the queue
            GrassAsyncPlacementRequest request = SquareRequest(world);
            request.mask = nullptr;
            request.maskTexture = kMaskKey;
            request.colorTexture = kColorKey;
            // Both requests are made before the pressure starts, so their textures have to be held
            // from the moment of queuing and not just from the start of the build.
            results.push_back(builder.ResolveOrQueue(request));
            ASSERT_TRUE(results.back().queued);
        }
        gate.WaitEntered(1);
        // A long session streams many more textures than the budget holds meanwhile.
        for (std::uint64_t n = 0; n < 8; ++n) sources.ObserveDecoded(kStreamed + n, 2, 2, white);
        EXPECT_TRUE(sources.Contains(kMaskKey));
        EXPECT_TRUE(sources.Contains(kColorKey));
        gate.Open();
        for (GrassAsyncPlacementResult& result : results) {
            const GrassAsyncPlacementResult ready = Settled(result);
            ASSERT_EQ(ready.state, GrassAsyncPlacementResult::Ready);
            ASSERT_FALSE(ready.placement->anchors.empty());
            // The colour 40, 200, 40 is 28, C8, 28 in hexadecimal, which gives 0x28C828. Red and
            // blue are equal, so the check does not depend on their order, and the top byte is
            // masked off.
            EXPECT_EQ(ready.placement->anchors.front().color & 0xFFFFFFu, 0x28C828u);
        }
        builder.WaitForIdle();
        EXPECT_EQ(builder.Stats().failures, 0u);
    }
    // With no build left to need them the budget holds again.
    EXPECT_LE(sources.ResidentBytes(), white.size() * 2);
    // The cache outlives this test, so the small budget must not stay in force for the tests that
    // follow.
    sources.SetByteBudget(GrassTextureSourceCache::kDefaultByteBudget);
    sources.Clear();
}

}  // namespace
