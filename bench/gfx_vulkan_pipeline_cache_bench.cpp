// Loading and checking a pipeline cache file of the largest size the Vulkan cache keeps (64 MiB), as
// initialisation does once per run before the device's pipeline cache is made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "fast/backends/vulkan/shaders/gfx_vulkan_pipeline_cache.h"

namespace {

using namespace Fast::Renderer3ds;

// Stores one generated payload of exactly the size limit, then repeatedly loads it back and times
// only the load. The same header goes to the store and to the load, because the file is checked
// against it.
void LoadLargestPipelineCache(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pipeline_cache_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "pipeline_cache.bin";
    VulkanPipelineCacheHeader header;
    header.vendorId = 0x10005;
    header.driverVersion = 1;
    std::vector<std::uint8_t> payload(kVulkanPipelineCacheLimit);
    // The multiplication comes before the shift, and the cast keeps bits 24 to 31 of the product:
    // i = 1 gives 0x9E and i = 2 gives 0x3C. The bytes vary but are the same in every run.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    std::string error;
    if (!StorePipelineCacheData(path, header, payload, &error, kVulkanPipelineCacheLimit)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> loaded;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool valid = LoadPipelineCacheData(path, header, loaded, kVulkanPipelineCacheLimit);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        if (!valid) state.SkipWithError("the stored file did not load");
        // Manual time is given in seconds, so 25 ms is passed as 0.025. The benchmark is
        // registered with UseManualTime and takes its time from this call.
        state.SetIterationTime(elapsed.count() / 1000.0);
        benchmark::DoNotOptimize(loaded.data());
    }
    // Counts payload bytes only, without the header.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(LoadLargestPipelineCache)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
