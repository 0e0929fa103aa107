#pragma once

// The antialiasing lookup tables the program carries as base64 text of a zlib stream.

#include <cstdint>
#include <string_view>
#include <vector>

namespace Fast::Tavro {

struct SmaaLookupData {
    std::vector<std::uint8_t> area;    // 160 x 560 RGBA8 texels
    std::vector<std::uint8_t> search;  // 64 x 16 RGBA8 texels

    bool Valid() const;
};

// The embedded tables; empty on any failure.
SmaaLookupData DecodeSmaaLookupData();

// Decodes a lookup text: base64 (tab, line feed, carriage return and space skipped, "=" ends it, any
// other character fails) of a zlib stream inflating to exactly the two tables. Empty on any failure,
// allocation failure included.
SmaaLookupData DecodeSmaaLookupText(std::string_view text) noexcept;

// The text the build generated (tools/smaa_tables).
std::string_view EmbeddedSmaaLookupText();

}  // namespace Fast::Tavro
