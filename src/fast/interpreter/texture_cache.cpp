/*
 * Keeps three containers in step: mMap owns the entries, while mUseOrder and mUsePositions refer
 * to them by address. An entry that leaves must leave all three, and its texture identifier goes
 * to mFreeTextureIds for Insert to reuse.
 */
#include "fast/interpreter/texture_cache.h"

#include <functional>

namespace Fast {

std::size_t TextureCacheKeyHash::operator()(const TextureCacheKey& key) const noexcept {
    std::size_t hash = std::hash<const void*>{}(key.texture_address);
    const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(std::hash<const void*>{}(key.palette_addresses[0]));
    mix(std::hash<const void*>{}(key.palette_addresses[1]));
    // Each field gets its own bits: format 2, size 1 and palette 3 give 0x20103.
    mix((std::size_t{key.format} << 16) | (std::size_t{key.size} << 8) | key.palette_index);
    mix(key.byte_size);
    return hash;
}

void GfxTextureCache::Clear() {
    for (const Map::value_type& entry : mMap) mFreeTextureIds.push_back(entry.second.texture_id);
    mMap.clear();
    mUseOrder.clear();
    mUsePositions.clear();
    ReserveBuckets();
}

}  // namespace Fast

namespace Fast {

GfxTextureCache::Entry* GfxTextureCache::Lookup(const TextureCacheKey& key) {
    const auto found = mMap.find(key);
    if (found == mMap.end()) return nullptr;
    Entry* entry = &*found;
    if (const auto position = mUsePositions.find(entry); position != mUsePositions.end()) {
        // splice relinks the node without invalidating its iterator, so mUsePositions stays
        // correct.
        mUseOrder.splice(mUseOrder.begin(), mUseOrder, position->second);
    }
    return entry;
}

void GfxTextureCache::Delete(const std::uint8_t* address, std::vector<const Entry*>* removed) {
    for (auto entry = mUseOrder.begin(); entry != mUseOrder.end();) {
        if ((*entry)->first.texture_address != address) {
            ++entry;
            continue;
        }
        Entry* gone = *entry;
        entry = mUseOrder.erase(entry);
        mUsePositions.erase(gone);
        mFreeTextureIds.push_back(gone->second.texture_id);
        if (removed != nullptr) removed->push_back(gone);
        // Copied so that erase does not work from a key inside the element it destroys; `removed`
        // keeps only the address, for comparison.
        const TextureCacheKey goneKey = gone->first;
        mMap.erase(goneKey);
    }
}

}  // namespace Fast
