/*
 * Keeps one built water map and replaces it when the order-independent hash of the surface
 * identities changes.
 */
#include "fast/pica/pica_water_map_cache.h"

#include <algorithm>
#include <vector>

#include "fast/pica/pica_water_map_builder.h"

namespace Fast::Renderer3ds {

std::uint64_t HashPicaWaterSurfaceIdentities(std::span<const std::uint64_t> identities) {
    std::vector<std::uint64_t> sorted(identities.begin(), identities.end());
    std::sort(sorted.begin(), sorted.end());
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint64_t identity : sorted) hash = (hash ^ identity) * 0x100000001b3ull;
    return hash;
}

const PicaWaterMap& PicaWaterMapCache::Resolve(std::span<const std::uint64_t> identities,
                                               std::span<const PicaWaterTriangles* const> surfaces) {
    const std::uint64_t hash = HashPicaWaterSurfaceIdentities(identities);
    // `surfaces` is not compared, so an identity has to change along with its geometry. `built_`
    // forces the first build whatever the hash.
    if (built_ && hash == hash_) return map_;
    map_ = BuildPicaWaterMap(surfaces);
    // Stored after the build, so a build that throws is tried again on the next call.
    hash_ = hash;
    built_ = true;
    ++generation_;
    return map_;
}

}  // namespace Fast::Renderer3ds
