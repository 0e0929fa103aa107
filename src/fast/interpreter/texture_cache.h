#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace Fast {

// What a decoded texture was made from.
struct TextureCacheKey {
    const std::uint8_t* texture_address = nullptr;
    // CI formats only: CI8 uses both, CI4 the one its palette number selects.
    const std::uint8_t* palette_addresses[2] = {nullptr, nullptr};
    std::uint8_t format = 0;
    std::uint8_t size = 0;
    std::uint8_t palette_index = 0;
    std::uint32_t byte_size = 0;

    bool operator==(const TextureCacheKey& other) const = default;
};

struct TextureCacheKeyHash {
    std::size_t operator()(const TextureCacheKey& key) const noexcept;
};

struct TextureCacheValue {
    std::uint32_t texture_id = 0;
    bool linear_filter = false;
    std::uint8_t clamp_mirror_s = 0;
    std::uint8_t clamp_mirror_t = 0;
};

// The rendering-API textures decoded from display-list images, at most kCapacity of them, with the
// most recently used first. Identifiers of forgotten textures are reused instead of deleted.
class GfxTextureCache {
public:
    static constexpr std::size_t kCapacity = 1024;
    using Map = std::unordered_map<TextureCacheKey, TextureCacheValue, TextureCacheKeyHash>;

    using Entry = Map::value_type;

    void ReserveBuckets() { mMap.reserve(kCapacity); }
    // Forgets every entry, keeping its texture identifier for reuse.
    void Clear();
    // The entry for the key, moved to the front of the use order; null on a miss.
    Entry* Lookup(const TextureCacheKey& key);
    // A new entry at the front. When full, the least recently used entry goes first: `evicted` gets its
    // address (only to be compared; it is gone). Its identifier, or another freed one, is reused;
    // `newTextureId` makes one when none is free.
    template <typename NewId>
    Entry* Insert(const TextureCacheKey& key, NewId newTextureId, const Entry** evicted) {
        *evicted = nullptr;
        if (mMap.size() >= kCapacity && !mUseOrder.empty()) {
            Entry* oldest = mUseOrder.back();
            mUseOrder.pop_back();
            mUsePositions.erase(oldest);
            mFreeTextureIds.push_back(oldest->second.texture_id);
            *evicted = oldest;
            const TextureCacheKey evictedKey = oldest->first;
            mMap.erase(evictedKey);
        }
        std::uint32_t id = 0;
        if (!mFreeTextureIds.empty()) {
            id = mFreeTextureIds.back();
            mFreeTextureIds.pop_back();
        } else {
            id = newTextureId();
        }
        Entry* entry = &*mMap.insert_or_assign(key, TextureCacheValue{id}).first;
        if (const auto old = mUsePositions.find(entry); old != mUsePositions.end()) mUseOrder.erase(old->second);
        mUseOrder.push_front(entry);
        mUsePositions[entry] = mUseOrder.begin();
        return entry;
    }
    // Forgets every entry made from the address; the entries' addresses go to `removed`.
    void Delete(const std::uint8_t* address, std::vector<const Entry*>* removed);
    std::size_t Size() const { return mMap.size(); }
    std::size_t FreeIds() const { return mFreeTextureIds.size(); }

private:
    Map mMap;
    // Elements of mMap, most recently used first; element addresses survive rehashing.
    std::list<Map::value_type*> mUseOrder;
    // Where each entry stands in the use order, so that a hit moves it in constant time.
    std::unordered_map<const Map::value_type*, std::list<Map::value_type*>::iterator> mUsePositions;
    std::vector<std::uint32_t> mFreeTextureIds;
};

}  // namespace Fast
