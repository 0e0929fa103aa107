/*
 * Turns the compiled-block counters and the shader source cache into two flat JSON objects for the
 * run summary, reading only what the caller passes in and keeping no state between calls.
 */
#include "tavro_native/summary/native_summary_code_caches.h"

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"

namespace TavroA32Window {

nlohmann::json BuildSummaryTrueAotBlocks(const TavroNativeGameLaunch& options,
                                         const TavroNativeGame::TavroTrueAotBlockStats& stats,
                                         std::uint64_t entryPoints) {
    // Either switch alone makes this false. The counters beside it are copied whatever the
    // switches say.
    return {{"enabled", !options.disableCompiledFunctions && !options.disableTrueAotBlocks},
            {"entry_points", entryPoints},
            {"calls", stats.calls},
            {"iterations", stats.iterations},
            {"memory_faults", stats.memory_faults}};
}

nlohmann::json BuildSummaryShaderSourceCache(const TavroNativeGame::TavroPicaVulkanShaderSourceCache* cache) {
    const TavroNativeGame::TavroPicaVulkanShaderSourceCache empty;
    // The local default object outlives this reference, so a null cache takes the same path as a
    // real one and the section keeps its full set of keys.
    const TavroNativeGame::TavroPicaVulkanShaderSourceCache& c = cache != nullptr ? *cache : empty;
    return {{"vertex_entries", std::uint64_t{c.vertex_sources.size()}},
            {"vertex_structural_entries", std::uint64_t{c.vertex_structural_states.size()}},
            {"vertex_structural_evictions", c.vertex_structural_evictions},
            {"vertex_hits", c.vertex_hits},
            {"vertex_misses", c.vertex_misses},
            {"fragment_entries", std::uint64_t{c.fragment_sources.size()}},
            {"fragment_hits", c.fragment_hits},
            {"fragment_misses", c.fragment_misses}};
}

}  // namespace TavroA32Window
