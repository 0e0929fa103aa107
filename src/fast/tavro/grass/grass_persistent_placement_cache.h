#pragma once

// Finished world placements kept across runs: one checksummed file per placement, keyed by a hash of
// everything in the request that shapes the result, in a folder pruned to a size and file limit.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fast/tavro/grass/grass_placement_request.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

struct GrassPlacementDiskKey {
    std::uint64_t source = 0;
    std::uint64_t rule = 0;

    friend bool operator==(const GrassPlacementDiskKey&, const GrassPlacementDiskKey&) = default;
};

GrassPlacementDiskKey GrassPlacementPersistentKey(const GrassAsyncPlacementRequest& request);

// How the calling thread's last load went; zeroed by each load while the cache is on.
struct GrassPlacementDiskLoadTiming {
    double mutexWaitMilliseconds = 0.0;
    double readMilliseconds = 0.0;
    double validateMilliseconds = 0.0;
    std::uint64_t bytes = 0;
};
const GrassPlacementDiskLoadTiming& GrassLastPlacementDiskLoadTiming();

inline constexpr std::uint64_t kGrassPlacementFileHeaderBytes = 224;
inline constexpr std::uint64_t kGrassPlacementFileMaxBytes = 536870912;  // 512 MiB

struct GrassPersistentPlacementCache {
    std::filesystem::path folder;  // empty: the cache is off
    std::uint64_t maxBytes = 1073741824;
    std::uint64_t maxFiles = 128;

    // folder / "<source>-<rule>.grass" in 16 lower-case hex digits each; empty when off.
    std::filesystem::path Path(GrassPlacementDiskKey key) const;
    // Null when there is no usable file; `rejected` ends true when a file existed but was not used.
    std::shared_ptr<GrassWorldPlacement> Load(GrassPlacementDiskKey key, bool* rejected) const;
    // Writes the file through a temporary and prunes the folder; false when nothing was stored.
    bool Store(GrassPlacementDiskKey key, const GrassWorldPlacement& placement) const;

    // Whether every index and float of a placement keeps its readers in bounds; a file's checksum
    // can be recomputed by anyone, so loaded placements pass this before use.
    static bool Validate(const GrassWorldPlacement& placement, std::string* message = nullptr);
};

}  // namespace Fast::Tavro
