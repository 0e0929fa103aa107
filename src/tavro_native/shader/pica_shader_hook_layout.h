#pragma once

// What the shader variant builders need to know about a generated fragment program before they
// rewrite it: its outputs, and where in the text code can be spliced.

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Fast::Renderer3ds {

// The outputs a fragment program declares.
struct PicaFragmentOutputContract {
    std::uint32_t status = 0;            // 0 not analysed, 1 analysed
    std::uint32_t output_locations = 0;  // bit L: an output at location L below 32
    std::uint8_t color_location = 0xFF;  // the output carrying "pica_color"; 0xFF none
    std::uint8_t depth_output = 0;       // 0 not analysed, 1 depth left to the rasteriser, 2 writes gl_FragDepth
    std::uint8_t location_overflow = 0;  // some output at location 32 or more
    std::uint8_t conflicting_outputs = 0;

    // One colour output at location 0 and a known depth state; writing gl_FragDepth is allowed.
    bool CanonicalNative() const;

    friend bool operator==(const PicaFragmentOutputContract&, const PicaFragmentOutputContract&) = default;
};

inline constexpr std::uint64_t kPicaShaderOffsetNone = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint32_t kPicaShaderHookLayoutVersion = 10;

struct PicaShaderTextureCoordinate {
    std::uint8_t coordinate = 0xFF;  // coordinate set 0 to 2; 0xFF none
    std::uint8_t mode = 0;           // 1 plain 2D with flipped v, 2 projective, 3 shadow-2D comparison

    friend bool operator==(const PicaShaderTextureCoordinate&, const PicaShaderTextureCoordinate&) = default;
};

// Splice offsets (byte offsets into the text, kPicaShaderOffsetNone when unset) and facts about one
// fragment program. A default value describes no program: version 0 and every offset unset.
struct PicaShaderHookLayout {
    // Whether the layout describes exactly `source` (same length, main's start and end in order within
    // it) and the source has the single canonical output a rewrite may rely on.
    bool ValidFor(std::string_view source) const;

    std::uint32_t version = 0;
    std::uint64_t source_size = 0;
    // Consecutive, in this order: builders address them by index 0 to 6.
    std::uint64_t main_offset = kPicaShaderOffsetNone;
    std::uint64_t body_offset = kPicaShaderOffsetNone;
    std::uint64_t lighting_offset = kPicaShaderOffsetNone;
    std::uint64_t depth_line_offset = kPicaShaderOffsetNone;
    std::uint64_t color_line_offset = kPicaShaderOffsetNone;
    std::uint64_t main_end_offset = kPicaShaderOffsetNone;
    std::uint64_t lighting_end_offset = kPicaShaderOffsetNone;
    std::uint32_t flags = 0;
    std::uint8_t sampled_textures = 0;  // bit u: texture unit u is sampled
    std::array<PicaShaderTextureCoordinate, 3> texture_coordinates{};
    PicaFragmentOutputContract output_contract{};

    friend bool operator==(const PicaShaderHookLayout&, const PicaShaderHookLayout&) = default;
};

}  // namespace Fast::Renderer3ds
