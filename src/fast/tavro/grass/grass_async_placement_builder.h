#pragma once

// Placement builds off the render thread: requests are answered at once from an in-memory map of
// recent placements, misses become jobs for two worker threads that load a stored placement or
// build one from source, and each placement built from source is written to disk by the workers
// (pending writes finish before the builder is gone).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "fast/tavro/grass/grass_placement_request.h"

namespace Fast::Tavro {

struct GrassAsyncPlacementStats {
    std::uint64_t residentBytes = 0;  // placement arrays held by the map after the last completion
    std::uint64_t readyHits = 0;
    std::uint64_t misses = 0;
    std::uint64_t pendingHits = 0;
    std::uint64_t builds = 0;  // completed jobs not served from disk, failed ones included
    std::uint64_t failures = 0;
    std::uint64_t diskHits = 0;
    std::uint64_t diskMisses = 0;
    std::uint64_t diskRejected = 0;
    std::uint64_t diskStores = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t pendingCount = 0;
    double buildMilliseconds = 0.0;
};

class GrassAsyncPlacementBuilder {
public:
    // `maxEntries` and `workerCount` of 0 count as 1. Throws std::system_error when a worker
    // cannot be started.
    GrassAsyncPlacementBuilder(std::uint64_t maxEntries, std::uint64_t workerCount, std::uint64_t byteBudget);
    ~GrassAsyncPlacementBuilder();

    GrassAsyncPlacementBuilder(const GrassAsyncPlacementBuilder&) = delete;
    GrassAsyncPlacementBuilder& operator=(const GrassAsyncPlacementBuilder&) = delete;

    // Ready, Pending (with the build's future), Failed, or Unavailable when the request cannot
    // produce grass. Render thread only.
    GrassAsyncPlacementResult ResolveOrQueue(GrassAsyncPlacementRequest request);
    GrassAsyncPlacementStats Stats() const;
    // Drops every entry and queued build and zeroes the statistics; running jobs finish unseen, and
    // queued disk writes still happen.
    void Clear();
    // Until no job is queued or running.
    void WaitForIdle();
    // Empty switches the disk cache off; jobs queued afterwards use the new folder.
    void SetCacheDirectory(std::filesystem::path directory);
    // Called on the worker, without the lock, as each build job starts: lets tests hold a build.
    void SetBuildStartObserver(std::function<void()> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
