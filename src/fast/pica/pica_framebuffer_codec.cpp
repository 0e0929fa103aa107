/*
 * Converts colour and depth images between guest memory, which holds 8x8 tiles in Morton order
 * with the bottom row first, and linear images with the top row first. One tiled walk drives all
 * four conversions, so decoding and encoding share the same address mapping. Each conversion
 * checks the format, extent and buffer sizes before the walk, because the visitors index without
 * bounds checks. Unusable input is reported by throwing std::runtime_error.
 */
#include "fast/pica/pica_framebuffer_codec.h"

#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "fast/pica/pica_guest_sampling.h"

namespace Fast::Renderer3ds {

namespace {

constexpr const char* kDecodeInvalid = "invalid PICA framebuffer decode extent/format";
constexpr const char* kDecodeTruncated = "PICA framebuffer bytes are truncated";
constexpr const char* kDepthDecodeInvalid = "invalid PICA depth decode extent/format";
constexpr const char* kEncodeInvalid = "invalid PICA framebuffer encode extent/format";
constexpr const char* kEncodeOverflow = "PICA framebuffer byte size overflows";
constexpr const char* kDepthEncodeInvalid = "invalid PICA depth encode extent/format";

// The walk covers whole tiles only: a width of 12 would give 12 / 8 = 1 tile and skip four
// columns.
bool TiledExtent(std::uint32_t width, std::uint32_t height) {
    return width != 0 && height != 0 && width % 8 == 0 && height % 8 == 0;
}

// The pixel index inside an 8x8 tile, split back into its column and row.
struct MortonTable {
    std::array<std::uint8_t, 64> x{};
    std::array<std::uint8_t, 64> y{};
    constexpr MortonTable() {
        for (std::uint32_t m = 0; m < 64; ++m) {
            // The even bits of the index form the column and the odd bits the row. Index 13 is
            // binary 001101: bits 0, 2 and 4 give column 3, and bits 1, 3 and 5 give row 2.
            x[m] = static_cast<std::uint8_t>((m & 1) | ((m >> 1) & 2) | ((m >> 2) & 4));
            y[m] = static_cast<std::uint8_t>(((m >> 1) & 1) | ((m >> 2) & 2) | ((m >> 3) & 4));
        }
    }
};
constexpr MortonTable kMorton;

// Visits every guest pixel in memory order: fn(byte offset of the pixel, linear x, linear row).
template <typename Visit>
void ForEachTiledPixel(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel, Visit&& visit) {
    const std::uint32_t tilesPerRow = width / 8;
    std::uint64_t offset = 0;
    for (std::uint32_t tileRow = 0; tileRow < height / 8; ++tileRow) {
        for (std::uint32_t tileColumn = 0; tileColumn < tilesPerRow; ++tileColumn) {
            const std::uint32_t x0 = tileColumn * 8;
            const std::uint32_t y0 = tileRow * 8;
            // The offset is never reset between tiles, so each tile takes 64 consecutive pixels of
            // guest memory.
            for (std::uint32_t m = 0; m < 64; ++m, offset += bytesPerPixel) {
                const std::uint32_t guestRow = y0 + kMorton.y[m];
                // In a 16x16 image, index 13 of the second tile is column 8 + 3 = 11 and guest row
                // 2, which is linear row 16 - 1 - 2 = 13. At 4 bytes per pixel its offset is (64 +
                // 13) * 4 = 308.
                visit(static_cast<std::size_t>(offset), x0 + kMorton.x[m], height - 1 - guestRow);
            }
        }
    }
}

// Repeats the top bits in the freed low ones so that both ends of the range are kept: 0 stays 0,
// 16 becomes 132 and 31 becomes 255. The input must be below 32.
std::uint8_t Widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Widen6(std::uint32_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

// A result of 0 marks an unknown format, which the callers turn into an exception.
std::uint32_t PicaColorFormatBytesPerPixel(std::uint8_t format) {
    static constexpr std::array<std::uint32_t, 5> kBytes{4, 3, 2, 2, 2};
    return format < kBytes.size() ? kBytes[format] : 0;
}

// Format 1 has no depth layout here and yields 0, like any number above 3.
std::uint32_t PicaDepthFormatBytesPerPixel(std::uint8_t format) {
    switch (format) {
        case 0: return 2;
        case 2: return 3;
        case 3: return 4;
        default: return 0;
    }
}

std::vector<std::uint8_t> DecodePicaFramebuffer(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format) {
    const std::uint32_t bpp = PicaColorFormatBytesPerPixel(format);
    if (!TiledExtent(width, height) || bpp == 0) throw std::runtime_error(kDecodeInvalid);
    const std::optional<std::uint64_t> needed = CheckedPicaProduct(width, height, bpp);
    // Only a shortfall is refused; bytes beyond the needed size are ignored.
    if (!needed || bytes.size() < *needed) throw std::runtime_error(kDecodeTruncated);

    // The input holds at least W x H x 2 bytes, so the picture's size cannot overflow.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 4);
    const std::uint8_t* in = bytes.data();
    std::uint8_t* out = picture.data();
    ForEachTiledPixel(width, height, bpp, [&](std::size_t offset, std::uint32_t x, std::uint32_t row) {
        const std::uint8_t* p = in + offset;
        std::uint8_t* q = out + (static_cast<std::size_t>(row) * width + x) * 4;
        // The two-byte formats are read as one little-endian word; the wider ones take their bytes
        // directly and leave this at 0.
        const std::uint32_t v = bpp == 2 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8)) : 0;
        switch (format) {
            // The bytes lie in reverse order in guest memory, alpha first and red last.
            case 0: q[0] = p[3], q[1] = p[2], q[2] = p[1], q[3] = p[0]; break;
            case 1: q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255; break;
            case 2: q[0] = Widen5(v >> 11), q[1] = Widen6((v >> 5) & 63), q[2] = Widen5(v & 31), q[3] = 255; break;
            case 3:
                q[0] = Widen5(v >> 11), q[1] = Widen5((v >> 6) & 31), q[2] = Widen5((v >> 1) & 31);
                q[3] = (v & 1) != 0 ? 255 : 0;
                break;
            default:
                // Multiplying by 17 repeats the four bits: 8 becomes 136 and 15 becomes 255.
                q[0] = static_cast<std::uint8_t>((v >> 12) * 17), q[1] = static_cast<std::uint8_t>(((v >> 8) & 15) * 17);
                q[2] = static_cast<std::uint8_t>(((v >> 4) & 15) * 17), q[3] = static_cast<std::uint8_t>((v & 15) * 17);
                break;
        }
    });
    return picture;
}

void DecodePicaDepthStencil(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                            std::uint8_t format, std::vector<float>& depth, std::vector<std::uint8_t>& stencil) {
    const std::uint32_t bpp = PicaDepthFormatBytesPerPixel(format);
    if (!TiledExtent(width, height) || bpp == 0) throw std::runtime_error(kDepthDecodeInvalid);
    const std::optional<std::uint64_t> needed = CheckedPicaProduct(width, height, bpp);
    if (!needed || bytes.size() < *needed) throw std::runtime_error(kDepthDecodeInvalid);

    // Built aside so that a failed allocation leaves the caller's vectors as they were.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::vector<float> decodedDepth(pixels, 0.0f);
    // Only format 3 carries stencil; for the others the caller's stencil vector ends up empty.
    std::vector<std::uint8_t> decodedStencil(format == 3 ? pixels : 0, 0);
    // The largest raw value maps to exactly 1. Formats 2 and 3 both hold 24 bits of depth, so they
    // share the second scale.
    const double scale = format == 0 ? 65535.0 : 16777215.0;
    const std::uint8_t* in = bytes.data();
    ForEachTiledPixel(width, height, bpp, [&](std::size_t offset, std::uint32_t x, std::uint32_t row) {
        const std::uint8_t* p = in + offset;
        std::uint32_t raw = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
        if (bpp > 2) raw |= static_cast<std::uint32_t>(p[2]) << 16;
        const std::size_t at = static_cast<std::size_t>(row) * width + x;
        decodedDepth[at] = static_cast<float>(static_cast<double>(raw) / scale);
        // The fourth byte exists only in the four-byte format; in the three-byte one it would
        // belong to the next pixel.
        if (bpp == 4) decodedStencil[at] = p[3];
    });
    depth = std::move(decodedDepth);
    stencil = std::move(decodedStencil);
}

std::vector<std::uint8_t> EncodePicaFramebuffer(std::span<const std::uint8_t> rgba8, std::uint32_t source_width,
                                                std::uint32_t source_height, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format) {
    const std::uint32_t bpp = PicaColorFormatBytesPerPixel(format);
    // Unlike the decoder's input, the source must match its extent exactly, and a longer buffer is
    // refused too.
    const std::optional<std::uint64_t> sourceBytes = CheckedPicaProduct(source_width, source_height, 4);
    if (!TiledExtent(width, height) || source_width == 0 || source_height == 0 || bpp == 0 || !sourceBytes ||
        rgba8.size() != *sourceBytes) {
        throw std::runtime_error(kEncodeInvalid);
    }
    const std::optional<std::uint64_t> outputBytes = CheckedPicaProduct(width, height, bpp);
    if (!outputBytes || *outputBytes > SIZE_MAX) throw std::runtime_error(kEncodeOverflow);

    // The nearest source column and row are worked out once per axis, so the walk only looks them
    // up. This is also what lets the source differ in size from the output.
    const std::vector<std::uint32_t> columns = PicaNearestSourceIndices(source_width, width);
    const std::vector<std::uint32_t> rows = PicaNearestSourceIndices(source_height, height);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*outputBytes));
    const std::uint8_t* in = rgba8.data();
    std::uint8_t* out = bytes.data();
    // The linear row handed over is H - 1 - guest row, the row the nearest rule samples from.
    ForEachTiledPixel(width, height, bpp, [&](std::size_t offset, std::uint32_t x, std::uint32_t row) {
        const std::uint8_t* s = in + (static_cast<std::size_t>(rows[row]) * source_width + columns[x]) * 4;
        const std::uint32_t r = s[0], g = s[1], b = s[2], a = s[3];
        std::uint8_t* q = out + offset;
        std::uint32_t v = 0;
        switch (format) {
            // These two cases return because their bytes are complete; a break would let the word
            // written below overwrite the first two with 0.
            case 0: q[0] = s[3], q[1] = s[2], q[2] = s[1], q[3] = s[0]; return;
            case 1: q[0] = s[2], q[1] = s[1], q[2] = s[0]; return;
            // The low bits are cut off, not rounded: red 200 becomes 25, which decodes to 206.
            // Alpha has no place in this format.
            case 2: v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
            // Alpha keeps its top bit only, so 128 and above encode as opaque and anything lower
            // as transparent.
            case 3: v = (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7); break;
            default: v = (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4); break;
        }
        q[0] = static_cast<std::uint8_t>(v);
        q[1] = static_cast<std::uint8_t>(v >> 8);
    });
    return bytes;
}

std::vector<std::uint8_t> EncodePicaDepthStencil(std::span<const float> depth, std::span<const std::uint8_t> stencil,
                                                 std::uint32_t width, std::uint32_t height, std::uint8_t format) {
    const std::uint32_t bpp = PicaDepthFormatBytesPerPixel(format);
    // Stencil may be left out altogether, but if given it needs one value per pixel, even for a
    // format that does not store it.
    const std::optional<std::uint64_t> pixels = CheckedPicaProduct(width, height, 1);
    if (!TiledExtent(width, height) || bpp == 0 || !pixels || depth.size() != *pixels ||
        (!stencil.empty() && stencil.size() != *pixels)) {
        throw std::runtime_error(kDepthEncodeInvalid);
    }
    // depth holds W x H values, so W x H x 4 bytes fit.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*pixels) * bpp, 0);
    const double scale = format == 0 ? 65535.0 : 16777215.0;
    std::uint8_t* out = bytes.data();
    ForEachTiledPixel(width, height, bpp, [&](std::size_t offset, std::uint32_t x, std::uint32_t row) {
        const std::size_t at = static_cast<std::size_t>(row) * width + x;
        const float d = depth[at];
        // Written as a negated test so that NaN also becomes 0; converting NaN to an integer would
        // be undefined.
        const double clamped = !(d > 0.0f) ? 0.0 : (d > 1.0f ? 1.0 : static_cast<double>(d));
        // Adding a half rounds to nearest: with the 16-bit scale, 0.5 gives 32767.5 + 0.5 = 32768.
        // Full depth gives 65535.5, which truncates to 65535 and so still fits.
        const auto raw = static_cast<std::uint32_t>(clamped * scale + 0.5);
        std::uint8_t* q = out + offset;
        q[0] = static_cast<std::uint8_t>(raw);
        q[1] = static_cast<std::uint8_t>(raw >> 8);
        if (bpp > 2) q[2] = static_cast<std::uint8_t>(raw >> 16);
        // Without stencil input the byte is written as 0.
        if (bpp == 4) q[3] = stencil.empty() ? 0 : stencil[at];
    });
    return bytes;
}

}  // namespace Fast::Renderer3ds
