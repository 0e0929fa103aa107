// The grass pass's small operations: the worker pool, the placement cache folder, the temporal reset
// and the accessors.

#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include <vorn/utils/ThreadPool.h>

#include "fast/tavro/grass/interactive_grass_pass_impl.h"

namespace Fast::Tavro {

std::uint32_t GrassWorkerThreads(const char* variable, std::uint32_t hardwareThreads) {
    if (variable != nullptr) {
        // strtoull: leading spaces skipped, digits up to the first other character, none read as 0,
        // a minus sign wrapping to a large value.
        const unsigned long long value = std::strtoull(variable, nullptr, 10);
        if (value == 0) return 1;
        if (value >= 32) return 32;
        return static_cast<std::uint32_t>(value);
    }
    if (hardwareThreads < 3) return 1;
    if (hardwareThreads <= 13) return hardwareThreads - 2;
    return 12;
}

std::uint32_t InteractiveGrassPass::Impl::WorkerCount() {
    if (!workers) {
        static const char* const variable = std::getenv("CORVANE_GRASS_WORKERS");
        static const std::uint32_t threads = GrassWorkerThreads(variable, std::thread::hardware_concurrency());
        workers = std::make_unique<Vorn::ThreadPool>(threads);
    }
    return static_cast<std::uint32_t>(workers->GetThreadCount());
}

void InteractiveGrassPass::Impl::SetCacheDirectory(std::filesystem::path folder) {
    static const bool diskCacheOff = [] {
        const char* value = std::getenv("CORVANE_GRASS_DISK_CACHE");
        return value != nullptr && std::string_view(value) == "0";
    }();
    cacheDirectory = diskCacheOff ? std::filesystem::path() : std::move(folder);
    placementCache.builder.SetCacheDirectory(cacheDirectory);
}

void InteractiveGrassPass::Impl::ResetTemporalState() {
    selectionCache.Clear();
    candidateCache.clear();
    interactionField.Reset();
    // A compactor still being made on the preparation workers has no history yet.
    if (pipelineTask == nullptr) compactor.ResetHistory();
    motionHistory.clear();
    clock = {};
}

}  // namespace Fast::Tavro
