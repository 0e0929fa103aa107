#include "tavro_native/texturepack/razizi_image_bounds.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <zlib.h>

namespace Tavro::Renderer {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Refusal = std::optional<std::string>;

std::uint32_t Le16(Bytes bytes, std::size_t at) { return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8); }
std::uint32_t Le32(Bytes bytes, std::size_t at) { return Le16(bytes, at) | (Le16(bytes, at + 2) << 16); }
std::uint32_t Be16(Bytes bytes, std::size_t at) { return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1]; }
std::uint64_t Be32(Bytes bytes, std::size_t at) { return (std::uint64_t{Be16(bytes, at)} << 16) | Be16(bytes, at + 2); }

bool StartsWith(Bytes bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

Refusal TooLarge() { return "image is too large"; }

// The filtered image bytes an IHDR stands for: a filter byte per row, Adam7 passes summed.
std::optional<std::uint64_t> PngRawBytes(std::uint64_t width, std::uint64_t height, std::uint8_t depth,
                                         std::uint8_t colour, std::uint8_t interlace) {
    std::uint64_t channels = 0;
    switch (colour) {
        case 0: case 3: channels = 1; break;
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return std::nullopt;
    }
    const auto rows = [&](std::uint64_t w, std::uint64_t h) { return h * (1 + (w * channels * depth + 7) / 8); };
    if (interlace == 0) return rows(width, height);
    static constexpr std::array<std::uint64_t, 7> kX0{0, 4, 0, 2, 0, 1, 0}, kY0{0, 0, 4, 0, 2, 0, 1};
    static constexpr std::array<std::uint64_t, 7> kDx{8, 8, 4, 4, 2, 2, 1}, kDy{8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (std::size_t pass = 0; pass < 7; ++pass) {
        const std::uint64_t w = width > kX0[pass] ? (width - kX0[pass] + kDx[pass] - 1) / kDx[pass] : 0;
        const std::uint64_t h = height > kY0[pass] ? (height - kY0[pass] + kDy[pass] - 1) / kDy[pass] : 0;
        if (w != 0 && h != 0) total += rows(w, h);
    }
    return total;
}

// Inflates the IDAT stream without keeping it: true when it holds more than `limit` bytes. A
// stream that does not inflate is left for the decoder to report.
bool PngDataExceeds(Bytes bytes, std::uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::array<unsigned char, 65536> scratch;
    std::uint64_t produced = 0;
    int status = Z_OK;
    for (std::size_t at = 8; status == Z_OK && at + 12 <= bytes.size();) {
        const std::uint64_t length = Be32(bytes, at);
        if (length > bytes.size() - at - 12) break;
        const bool data = std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, "IDAT");
        if (data) {
            stream.next_in = const_cast<unsigned char*>(bytes.data() + at + 8);
            stream.avail_in = static_cast<uInt>(length);
            while (status == Z_OK && stream.avail_in != 0) {
                stream.next_out = scratch.data();
                stream.avail_out = static_cast<uInt>(scratch.size());
                status = inflate(&stream, Z_NO_FLUSH);
                produced += scratch.size() - stream.avail_out;
                if (produced > limit) {
                    inflateEnd(&stream);
                    return true;
                }
                if (status == Z_BUF_ERROR) status = Z_OK;  // more input in the next chunk
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return false;
}

// The decoder takes the IHDR size as stated and inflates the image data whole before it compares
// the two; huge claims, and data that inflates to more than its header says, are recognised here.
Refusal PngRefusal(Bytes bytes) {
    if (bytes.size() < 29 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) return std::nullopt;
    const std::uint64_t width = Be32(bytes, 16), height = Be32(bytes, 20);
    if (ExceedsReplacementLimit(width, height)) return TooLarge();
    const std::optional<std::uint64_t> raw = PngRawBytes(width, height, bytes[24], bytes[25], bytes[28]);
    if (raw && PngDataExceeds(bytes, *raw)) return "PNG image data is larger than its header says";
    return std::nullopt;
}

// The decoder sizes its pixels from the header alone and reads a short file as zeros; it takes the
// palette length from the pixel offset and leaves entries past it unset, and a top-down bitmap has
// a negative height.
Refusal BmpRefusal(Bytes bytes) {
    if (bytes.size() < 18) return "BMP header is cut short";
    const std::int64_t offset = static_cast<std::int32_t>(Le32(bytes, 10));
    const std::uint32_t headerSize = Le32(bytes, 14);
    static constexpr std::array<std::uint32_t, 5> kHeaderSizes{12, 40, 56, 108, 124};
    if (std::find(kHeaderSizes.begin(), kHeaderSizes.end(), headerSize) == kHeaderSizes.end()) {
        return "unsupported BMP header";
    }
    if (bytes.size() < 14 + headerSize) return "BMP header is cut short";
    const bool core = headerSize == 12;
    // Both forms as signed 64-bit values, so a negative 32-bit field stays negative.
    const std::int64_t width =
        core ? std::int64_t{Le16(bytes, 18)} : std::int64_t{static_cast<std::int32_t>(Le32(bytes, 18))};
    const std::int64_t signedHeight =
        core ? std::int64_t{Le16(bytes, 20)} : std::int64_t{static_cast<std::int32_t>(Le32(bytes, 22))};
    const std::uint32_t bitCount = Le16(bytes, core ? 24 : 28);
    const std::uint32_t compression = core ? 0 : Le32(bytes, 30);
    if (width <= 0 || signedHeight == 0) return "image has no pixels";
    const std::uint64_t height = static_cast<std::uint64_t>(std::abs(signedHeight));
    if (ExceedsReplacementLimit(static_cast<std::uint64_t>(width), height)) return TooLarge();
    if (compression != 0 && compression != 3) return "unsupported BMP compression";
    static constexpr std::array<std::uint32_t, 6> kBitCounts{1, 4, 8, 16, 24, 32};
    if (std::find(kBitCounts.begin(), kBitCounts.end(), bitCount) == kBitCounts.end()) {
        return "unsupported BMP bit depth";
    }
    // Colour masks follow a 40- or 56-byte header in bitfield mode.
    std::int64_t headerEnd = 14 + headerSize;
    if (compression == 3 && (headerSize == 40 || headerSize == 56) && (bitCount == 16 || bitCount == 32)) {
        headerEnd += 12;
    }
    if (static_cast<std::int64_t>(bytes.size()) < headerEnd) return "BMP header is cut short";

    std::int64_t paletteEntries = 0;
    const std::int64_t entryBytes = core ? 3 : 4;
    if (bitCount <= 8) {
        // The decoder's own count: for the 12-byte header it subtracts 24 where 12 would do.
        paletteEntries = core ? (offset - 38) / 3 : (offset - headerEnd) >> 2;
        if (paletteEntries <= 0 || paletteEntries > 256) return "BMP palette size is invalid";
        if (headerEnd + paletteEntries * entryBytes > static_cast<std::int64_t>(bytes.size())) {
            return "BMP palette is cut short";
        }
    } else if (offset != headerEnd) {
        return "BMP pixel offset is invalid";
    }

    const std::uint64_t rowBytes = bitCount == 1   ? (static_cast<std::uint64_t>(width) + 7) / 8
                                   : bitCount == 4 ? (static_cast<std::uint64_t>(width) + 1) / 2
                                                   : static_cast<std::uint64_t>(width) * (bitCount / 8);
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
    const std::uint64_t needed = static_cast<std::uint64_t>(offset) + stride * (height - 1) + rowBytes;
    if (needed > bytes.size()) return "BMP pixel data is cut short";

    if (bitCount <= 8) {
        std::uint32_t highest = 0;
        for (std::uint64_t row = 0; row < height; ++row) {
            const std::uint8_t* pixels = bytes.data() + offset + row * stride;
            for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(width); ++x) {
                const std::uint32_t index = bitCount == 8 ? pixels[x]
                                            : bitCount == 4
                                                ? (pixels[x / 2] >> ((x & 1) != 0 ? 0 : 4)) & 15u
                                                : (pixels[x / 8] >> (7 - (x & 7))) & 1u;
                highest = std::max(highest, index);
            }
        }
        if (highest >= paletteEntries) return "BMP palette is shorter than its indices";
    }
    return std::nullopt;
}

// Colour-mapped (types 1 and 9) or true-colour and grey (2, 3, 10, 11), the way the decoder tests a
// file that carries no other signature.
bool TgaLike(Bytes bytes) {
    if (bytes.size() < 18) return false;
    const std::uint32_t mapType = bytes[1];
    const std::uint32_t imageType = bytes[2];
    return (mapType == 1 && (imageType == 1 || imageType == 9)) ||
           (mapType == 0 && (imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11));
}

// The decoder leaves the rows of a short uncompressed file unwritten, reads a run-length file past
// its end as zeros and takes an index past the palette as its first entry: the pixel data is walked
// the way the decoder reads it.
Refusal TgaRefusal(Bytes bytes) {
    const std::uint32_t idLength = bytes[0];
    const std::uint32_t imageType = bytes[2];
    const std::uint32_t paletteStart = Le16(bytes, 3);
    const std::uint32_t paletteLength = Le16(bytes, 5);
    const std::uint32_t paletteBits = bytes[7];
    const std::uint64_t width = Le16(bytes, 12);
    const std::uint64_t height = Le16(bytes, 14);
    const std::uint32_t bitCount = bytes[16];
    const auto depthKnown = [](std::uint32_t bits) {
        return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    };
    const bool indexed = bytes[1] == 1;
    // Headers the decoder refuses by themselves are left to it.
    if (indexed && (!depthKnown(paletteBits) || (bitCount != 8 && bitCount != 16))) return std::nullopt;
    if (!depthKnown(bitCount) || width == 0 || height == 0) return std::nullopt;
    if (ExceedsReplacementLimit(width, height)) return TooLarge();

    const auto storedBytes = [](std::uint32_t bits) -> std::uint64_t { return bits == 15 ? 2 : bits / 8; };
    const std::uint64_t pixelBytes = indexed ? bitCount / 8 : storedBytes(bitCount);
    std::uint64_t at = 18 + idLength;
    if (indexed) {
        if (paletteLength == 0) return "TGA palette is empty";
        at += paletteStart + std::uint64_t{paletteLength} * storedBytes(paletteBits);
    }
    const Refusal cutShort = "TGA pixel data is cut short";
    const Refusal pastPalette = "TGA palette is shorter than its indices";
    // `count` stored values from `from` on, all within the file and, for a colour map, within the palette.
    const auto valuesRefusal = [&](std::uint64_t from, std::uint64_t count) -> Refusal {
        if (from > bytes.size() || count * pixelBytes > bytes.size() - from) return cutShort;
        for (std::uint64_t i = 0; indexed && i < count; ++i) {
            const std::size_t offset = from + i * pixelBytes;
            const std::uint32_t index = bitCount == 8 ? bytes[offset] : Le16(bytes, offset);
            if (index >= paletteLength) return pastPalette;
        }
        return std::nullopt;
    };
    const std::uint64_t pixels = width * height;
    if (imageType < 9) return valuesRefusal(at, pixels);
    // Run-length packets: a head byte, then one value for a run, or one per pixel for a raw packet
    // (only as many as the image still needs).
    for (std::uint64_t done = 0; done < pixels;) {
        if (at >= bytes.size()) return cutShort;
        const std::uint32_t head = bytes[at++];
        const std::uint64_t count = std::min<std::uint64_t>((head & 127u) + 1, pixels - done);
        const std::uint64_t values = (head & 128u) != 0 ? 1 : count;
        if (Refusal refusal = valuesRefusal(at, values)) return refusal;
        at += values * pixelBytes;
        done += count;
    }
    return std::nullopt;
}

// The decoder starts from buffers it never clears: every colour component needs a scan that
// writes all of its blocks (any scan of a baseline frame, a first DC scan of a progressive one).
Refusal JpegRefusal(Bytes bytes) {
    std::array<std::uint8_t, 4> frameComponents{};
    std::size_t componentCount = 0;
    std::array<bool, 256> written{};
    bool progressive = false;
    bool frame = false;
    std::size_t at = 2;
    while (at + 1 < bytes.size()) {
        if (bytes[at] != 0xFF) break;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at >= bytes.size()) break;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0xD9) break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (at + 2 > bytes.size()) break;
        const std::size_t length = Be16(bytes, at);
        if (length < 2 || at + length > bytes.size()) break;
        const Bytes segment = bytes.subspan(at + 2, length - 2);
        if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && !frame && segment.size() >= 6) {
            frame = true;
            progressive = marker == 0xC2;
            if (ExceedsReplacementLimit(Be16(segment, 3), Be16(segment, 1))) return TooLarge();
            componentCount = std::min<std::size_t>(segment[5], frameComponents.size());
            if (segment.size() < 6 + componentCount * 3) break;
            for (std::size_t i = 0; i < componentCount; ++i) frameComponents[i] = segment[6 + i * 3];
        }
        at += length;
        if (marker != 0xDA) continue;
        if (!segment.empty() && segment.size() >= 1 + std::size_t{segment[0]} * 2 + 3) {
            const std::size_t scanned = segment[0];
            const std::uint8_t spectralStart = segment[1 + scanned * 2];
            const std::uint8_t approximationHigh = segment[3 + scanned * 2] >> 4;
            if (!progressive || (spectralStart == 0 && approximationHigh == 0)) {
                for (std::size_t i = 0; i < scanned; ++i) written[segment[1 + i * 2]] = true;
            }
        }
        // Entropy-coded data ends at the first marker other than a stuffed byte or a restart.
        while (at + 1 < bytes.size() &&
               !(bytes[at] == 0xFF && bytes[at + 1] != 0 && !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))) {
            ++at;
        }
    }
    // Without a frame the decoder refuses the file itself.
    if (!frame) return std::nullopt;
    for (std::size_t i = 0; i < componentCount; ++i) {
        if (!written[frameComponents[i]]) return "JPEG scans do not cover every colour component";
    }
    return std::nullopt;
}

}  // namespace

bool ExceedsReplacementLimit(std::uint64_t width, std::uint64_t height) {
    return width > kMaxReplacementSide || height > kMaxReplacementSide || width * height > kMaxReplacementPixels;
}

std::optional<std::string> ImageRefusal(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, {137, 80, 78, 71, 13, 10, 26, 10})) return PngRefusal(bytes);
    if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return JpegRefusal(bytes);
    if (StartsWith(bytes, {'B', 'M'})) return BmpRefusal(bytes);
    // TGA has no signature; its header is recognised the way the decoder tests it.
    if (TgaLike(bytes)) return TgaRefusal(bytes);
    return "unsupported image format (PNG, JPEG, BMP or TGA expected)";
}

}  // namespace Tavro::Renderer
