#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// Counters of the PICA pipeline bridge, handed out as a copy. The order is fixed (the backend prints the
// first seven as a JSON object when it stores the pipeline cache).
struct NriPicaPipelineStatistics {
    std::uint64_t initial_cache_bytes = 0;   // size of the blob that created the kit pipeline cache
    std::uint64_t creation_attempts = 0;     // CreatePipeline calls that reached the kit
    std::uint64_t created = 0;               // of these, the successful ones
    std::uint64_t owned_reuses = 0;          // owned pipelines served from the device pipeline pool
    std::uint64_t creation_nanoseconds = 0;  // summed steady-clock time of all creations
    std::uint64_t creation_failures = 0;     // creations that failed or needed a fallback
    std::uint64_t library_fallbacks = 0;     // failed library attempts rescued by the monolithic retry
    std::uint64_t pipeline_tasks = 0;        // creation jobs submitted
    std::uint64_t pipeline_created = 0;      // jobs whose pipeline was collected
    std::uint64_t pipeline_completions = 0;  // jobs forced to complete
    std::uint64_t sampler_evictions = 0;     // owned-draw samplers destroyed for going unused
    std::uint64_t interned_program_evictions = 0;  // SPIR-V sequences dropped past the interner's limit

    bool operator==(const NriPicaPipelineStatistics&) const = default;
};

}  // namespace Fast::Renderer3ds
