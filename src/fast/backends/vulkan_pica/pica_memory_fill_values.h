#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Fast::Renderer3ds {

// Control bits of a guest memory fill.
inline constexpr std::uint16_t kPicaMemoryFillStart = 0x0001;
inline constexpr std::uint16_t kPicaMemoryFillWidth24 = 0x0100;
inline constexpr std::uint16_t kPicaMemoryFillWidth32 = 0x0200;

// The first four bytes the fill writes at the buffer start, read as a little-endian word: 16-bit fills
// repeat the low two bytes, 24-bit fills wrap to the lowest byte after three.
std::uint32_t PicaMemoryFillPatternWord(std::uint32_t value, std::uint16_t control);

// The colour a target holds after the guest buffer of that colour format was filled with the word.
// Formats outside 0..4 read as RGBA8.
std::array<float, 4> PicaMemoryFillColorClear(std::uint32_t word, std::uint8_t colorFormat);

struct PicaMemoryFillDepthClear {
    float depth = 0.0f;
    std::uint8_t stencil = 0;
    bool clears_stencil = false;  // only D24S8 keeps a stencil in the guest buffer

    bool operator==(const PicaMemoryFillDepthClear&) const = default;
};

// The depth (and stencil) after a depth buffer of that format (0 D16, 2 D24, 3 D24S8) was filled with the
// word; other formats read as D24S8, as their guest buffers are sized.
PicaMemoryFillDepthClear PicaMemoryFillDepthValues(std::uint32_t word, std::uint8_t depthFormat);

// Fills of a target held until its next pass begins, which clears instead of loading: each aspect keeps
// the latest fill's value, as the fills one after another would have left it. A colour clear also resets
// the guides the pass carries. `requirements` are the pass requirements the held fills were prepared for.
struct PicaHeldAttachmentClear {
    std::optional<std::array<float, 4>> color;
    std::optional<float> depth;
    std::optional<std::uint8_t> stencil;
    std::uint8_t requirements = 0;

    bool Any() const { return color || depth || stencil; }
    void Hold(const PicaHeldAttachmentClear& later) {
        if (later.color) color = later.color;
        if (later.depth) depth = later.depth;
        if (later.stencil) stencil = later.stencil;
    }
};

}  // namespace Fast::Renderer3ds
