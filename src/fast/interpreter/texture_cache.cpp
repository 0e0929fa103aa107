#include "fast/interpreter/texture_cache.h"

#include <functional>

namespace Fast {

std::size_t TextureCacheKeyHash::operator()(const TextureCacheKey& key) const noexcept {
    std::size_t hash = std::hash<const void*>{}(key.texture_address);
    const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(std::hash<const void*>{}(key.palette_addresses[0]));
    mix(std::hash<const void*>{}(key.palette_addresses[1]));
    mix((std::size_t{key.format} << 16) | (std::size_t{key.size} << 8) | key.palette_index);
    mix(key.byte_size);
    return hash;
}

void GfxTextureCache::Clear() {
    for (const Map::value_type& entry : mMap) mFreeTextureIds.push_back(entry.second.texture_id);
    mMap.clear();
    mUseOrder.clear();
    ReserveBuckets();
}

}  // namespace Fast
