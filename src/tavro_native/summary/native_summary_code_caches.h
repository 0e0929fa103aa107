#pragma once

// The run summary's "true_aot_blocks" (the hand-written compiled block path: allowed by the options,
// its entry points and counters) and "shader_source_cache" (the generated PICA shader sources held
// and how often draw planning found one).

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/auxiliary/tavro_true_aot_block.h"

struct TavroNativeGameLaunch;

namespace TavroNativeGame {
struct TavroPicaVulkanShaderSourceCache;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// "enabled" reports the options, whether or not a block ever ran.
nlohmann::json BuildSummaryTrueAotBlocks(const TavroNativeGameLaunch& options,
                                         const TavroNativeGame::TavroTrueAotBlockStats& stats,
                                         std::uint64_t entryPoints);

// All zero without a cache.
nlohmann::json BuildSummaryShaderSourceCache(const TavroNativeGame::TavroPicaVulkanShaderSourceCache* cache);

}  // namespace TavroA32Window
