/*
 * Compares whole JSON objects built for two summary sections, so a missing or extra key fails as
 * surely as a wrong value. One builder works from launch options and counters, the other from a
 * cache pointer that may be null.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"
#include "tavro_native/summary/native_summary_code_caches.h"

namespace {

using nlohmann::json;

TEST(SummaryTrueAotBlocks, EnabledReportsTheOptionsAndTheCountersAreCopied) {
    struct Case {
        bool disableCompiled;
        bool disableTrueAot;
        bool enabled;
    };
    // All four flag combinations are listed: either disable flag alone is enough for enabled to be
    // reported as false.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        TavroNativeGameLaunch options;
        options.disableCompiledFunctions = c.disableCompiled;
        options.disableTrueAotBlocks = c.disableTrueAot;
        const json section = TavroA32Window::BuildSummaryTrueAotBlocks(options, {7, 11, 13}, 1);
        EXPECT_EQ(section, (json{{"enabled", c.enabled}, {"entry_points", 1}, {"calls", 7}, {"iterations", 11},
                                 {"memory_faults", 13}}))
            << c.disableCompiled << c.disableTrueAot;
    }
}

TEST(SummaryShaderSourceCache, MapSizesAndCountersGoUnderTheirOwnKeys) {
    TavroNativeGame::TavroPicaVulkanShaderSourceCache cache;
    // Indexing a map inserts an empty entry, so two different keys here make vertex_entries 2.
    // Nothing is added on the structural side, so its entry count stays 0 beside 4 evictions.
    cache.vertex_sources[1];
    cache.vertex_sources[2];
    cache.fragment_sources[3];
    cache.fragment_sources[4];
    cache.fragment_sources[5];
    cache.vertex_hits = 10;
    cache.vertex_misses = 2;
    cache.fragment_hits = 9;
    cache.fragment_misses = 3;
    cache.vertex_structural_evictions = 4;
    EXPECT_EQ(TavroA32Window::BuildSummaryShaderSourceCache(&cache),
              (json{{"vertex_entries", 2}, {"vertex_structural_entries", 0}, {"vertex_structural_evictions", 4},
                    {"vertex_hits", 10}, {"vertex_misses", 2}, {"fragment_entries", 3}, {"fragment_hits", 9},
                    {"fragment_misses", 3}}));
    // A null cache still yields the full set of keys, all zero. The size check matters because the
    // loop below would pass on an empty object without checking anything.
    const json none = TavroA32Window::BuildSummaryShaderSourceCache(nullptr);
    EXPECT_EQ(none.size(), 8u);
    for (const auto& [key, value] : none.items()) EXPECT_EQ(value, 0) << key;
}

}  // namespace
