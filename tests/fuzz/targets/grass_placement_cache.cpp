// Grass placement cache files as the persistent cache meets them on disk: a load either refuses the
// file or gives a placement that keeps every invariant, and that placement stores and loads back.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fast/tavro/grass/grass_persistent_placement_cache.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_placement_cache {

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(grass_placement_cache) {
    using namespace Fast::Tavro;
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("grass_placement_cache_fuzz_" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // The key comes from the input's own header, so well-formed files get past the key check.
    GrassPlacementDiskKey key{1, 2};
    if (size >= 32) {
        std::memcpy(&key.source, data + 16, 8);
        std::memcpy(&key.rule, data + 24, 8);
    }
    const GrassPersistentPlacementCache cache{folder};
    {
        std::ofstream out(cache.Path(key), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool rejected = false;
    const auto placement = cache.Load(key, &rejected);
    Check((placement == nullptr) == rejected);
    if (placement != nullptr) {
        Check(GrassPersistentPlacementCache::Validate(*placement));
        Check(CheckGrassWorldPlacement(*placement, nullptr));
        Check(cache.Store(key, *placement));
        const auto again = cache.Load(key, nullptr);
        Check(again != nullptr && again->anchors.size() == placement->anchors.size() &&
              again->visibilityNodes.size() == placement->visibilityNodes.size());
    }
    fs::remove_all(folder, ignored);
}

}  // namespace tavro_fuzz_grass_placement_cache
