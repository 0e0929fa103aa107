#pragma once

// The list of guest textures that carry water, as a title supplies it in a small text file.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Fast::Renderer3ds {

class PicaWaterTextureCatalog {
public:
    struct Entry {
        std::uint64_t hash = 0;  // base-level content hash of the texture
        std::uint32_t size = 0;  // width << 16 | height
        std::uint8_t flags = 0;  // any of bits 0 to 2 marks water
    };

    // Empty when the text is malformed anywhere: no partial catalogue.
    static std::optional<PicaWaterTextureCatalog> Parse(std::string_view text);

    // The flags of the first entry with this key in sorted order; none when the key is not listed.
    std::optional<std::uint8_t> Find(std::uint64_t hash, std::uint32_t size) const;

    // Sorted by (hash, size); equal keys may repeat.
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace Fast::Renderer3ds
