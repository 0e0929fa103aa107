#pragma once

#include <cstdint>
#include <span>

#include "fast/pica/pica_water_surface.h"
#include "fast/tavro/shaders/water/pica_water_map.h"

namespace Fast::Renderer3ds {

// The identity of a set of water surfaces: the identities sorted ascending and folded a whole word at a
// time (FNV-style over u64 words, not bytes), so the order they were drawn in does not matter.
std::uint64_t HashPicaWaterSurfaceIdentities(std::span<const std::uint64_t> identities);

// The frame's water map, rebuilt only when the set of water surfaces changes.
class PicaWaterMapCache {
public:
    // `identities[i]` names `surfaces[i]`.
    const PicaWaterMap& Resolve(std::span<const std::uint64_t> identities,
                                std::span<const PicaWaterTriangles* const> surfaces);

    const PicaWaterMap& Map() const { return map_; }
    std::uint64_t Hash() const { return hash_; }
    // Counts the rebuilds.
    std::uint64_t Generation() const { return generation_; }

private:
    PicaWaterMap map_;
    std::uint64_t hash_ = 0;
    bool built_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace Fast::Renderer3ds
