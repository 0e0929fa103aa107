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

    void ReserveBuckets() { mMap.reserve(kCapacity); }
    // Forgets every entry, keeping its texture identifier for reuse.
    void Clear();

private:
    Map mMap;
    // Elements of mMap, most recently used first; element addresses survive rehashing.
    std::list<Map::value_type*> mUseOrder;
    std::vector<std::uint32_t> mFreeTextureIds;
};

}  // namespace Fast
