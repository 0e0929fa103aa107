/*
 * Gives a texture the hash and file name by which a pack refers to it, and reads the hash back
 * from such a name. The hash runs either over the native bytes as they are or, for the legacy
 * flavour, over a linear copy with the last row first: untiled native texels for formats 0 to 4,
 * decoded RGBA8 pixels for formats 5 to 13. The name parser moves one position through the text,
 * so its steps must run in the order of the name's parts.
 */
#include "tavro_native/texturepack/razizi_texture_identity.h"

#include <array>
#include <exception>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_hex_number.h"
#include "tavro_native/texturepack/razizi_texture_decode.h"

namespace Tavro::Renderer {
namespace {

// Bytes per texel, indexed by format; a format past the end is hashed from its RGBA8 pixels
// instead.
constexpr std::array<std::uint32_t, 5> kLegacyNativeTexelBytes{4, 3, 2, 2, 2};

// Index of a texel inside its 8x8 tile: x and y bits interleaved, x first.
std::uint32_t MortonInTile(std::uint32_t x, std::uint32_t y) {
    // For x = 5, y = 2: 1 from x, 8 from y and 16 from x make index 25.
    return (x & 1) | ((y & 1) << 1) | ((x & 2) << 1) | ((y & 2) << 2) | ((x & 4) << 2) | ((y & 4) << 3);
}

// Width and height must not be 0, since width - 1 and height - 1 would wrap; HashOrThrow refuses
// both before calling.
std::uint64_t LegacyNativeHash(const RaziziTextureRequest& request, std::uint32_t texelBytes, std::string& error) {
    const std::uint32_t width = request.width;
    const std::uint32_t height = request.height;
    const std::uint64_t tilesPerRow = (width + 7) / 8;
    // The last texel lies furthest in: its tile comes last and the tile index grows with x and y.
    // Checking it first refuses short data before a large copy is allocated.
    const std::uint64_t lastTile = static_cast<std::uint64_t>((height - 1) / 8) * tilesPerRow + (width - 1) / 8;
    // A 12x4 texture of 2-byte texels has 2 tiles a row, so its last texel is in tile 1 at (3, 3),
    // index 15: 2 * (64 + 15 + 1) = 160 bytes are needed, more than the 96 of the linear copy.
    const std::uint64_t needed =
        texelBytes * (lastTile * 64 + MortonInTile((width - 1) & 7, (height - 1) & 7) + 1);
    if (needed > request.nativeBytes.size()) {
        error = "legacy Razizi hash source is truncated";
        return 0;
    }
    std::vector<std::uint8_t> linear(static_cast<std::size_t>(width) * height * texelBytes);
    const std::uint8_t* source = request.nativeBytes.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = linear.data() + static_cast<std::size_t>(height - 1 - y) * width * texelBytes;
        const std::uint64_t tileRow = static_cast<std::uint64_t>(y / 8) * tilesPerRow;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t offset = texelBytes * ((tileRow + x / 8) * 64 + MortonInTile(x & 7, y & 7));
            for (std::uint32_t b = 0; b < texelBytes; ++b) row[x * texelBytes + b] = source[offset + b];
        }
    }
    return RaziziCityHash64(linear);
}

// Expected failures come back as a message with 0; what an allocation or FlipRows throws is left
// to ComputeRaziziTextureHash.
std::uint64_t HashOrThrow(const RaziziTextureRequest& request, bool newHash, std::string& error) {
    if (request.nativeBytes.empty()) {
        error = "Razizi texture hash requires native PICA bytes";
        return 0;
    }
    if (newHash) return RaziziCityHash64(request.nativeBytes);
    if (request.width == 0 || request.height == 0 || request.format >= 14) {
        error = "legacy Razizi hash received invalid texture metadata";
        return 0;
    }
    if (request.format < kLegacyNativeTexelBytes.size()) {
        return LegacyNativeHash(request, kLegacyNativeTexelBytes[request.format], error);
    }
    const std::size_t expected = static_cast<std::size_t>(request.width) * request.height * 4;
    if (request.rgba8Bytes.size() != expected) {
        error = "legacy Razizi hash requires decoded RGBA8 bytes";
        return 0;
    }
    // FlipRows works in place, so it gets a copy and the request's pixels stay as they are.
    std::vector<std::uint8_t> flipped(request.rgba8Bytes.begin(), request.rgba8Bytes.end());
    FlipRows(flipped, request.width, request.height);
    return RaziziCityHash64(flipped);
}

// Reads an unsigned decimal the way "%u" does (white space first), refusing a '-' and values
// beyond 32 bits instead of wrapping them.
bool ScanDecimal32(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    const std::size_t first = pos;
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        // Tested after each digit, so value never reaches ten times 2^32 and cannot overflow its
        // 64 bits.
        if (value > 0xFFFFFFFFull) return false;
        ++pos;
    }
    return pos != first;
}

// Moves pos on a match only. A text that ends too soon gives a shorter piece, which compares
// unequal; pos must not lie past the end, where substr throws.
bool Expect(std::string_view text, std::size_t& pos, std::string_view literal) {
    if (text.substr(pos, literal.size()) != literal) return false;
    pos += literal.size();
    return true;
}

}  // namespace

std::uint64_t ComputeRaziziTextureHash(const RaziziTextureRequest& request, bool newHash, std::string* error) {
    if (error) error->clear();
    std::string message;
    std::uint64_t hash = 0;
    try {
        hash = HashOrThrow(request, newHash, message);
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    // The message tells failure from success, not the hash value.
    if (message.empty()) return hash;
    if (error) *error = std::move(message);
    return 0;
}

std::string MakeRaziziTextureFilename(std::uint16_t width, std::uint16_t height, std::uint64_t hash,
                                      std::uint8_t format, std::uint32_t mipLevel) {
    // A 64x32 texture with hash 0xAB, format 3 and level 0 gives
    // tex1_64x32_00000000000000AB_3_mip0.png.
    return "tex1_" + std::to_string(width) + "x" + std::to_string(height) + "_" + Hex16(hash) + "_" +
           std::to_string(format) + "_mip" + std::to_string(mipLevel) + ".png";
}

std::optional<std::uint64_t> ParseRaziziTextureFilenameHash(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    const std::string_view text = stem;
    std::size_t pos = 0;
    if (!Expect(text, pos, "tex1_") || !ScanDecimal32(text, pos) || !Expect(text, pos, "x") ||
        !ScanDecimal32(text, pos) || !Expect(text, pos, "_")) {
        return std::nullopt;
    }
    const HexNumberScan hash = ScanHexNumber(text, pos);
    if (hash.outcome != HexNumberScan::Outcome::Number) return std::nullopt;
    pos = hash.end;
    // The format must be there, but its value is dropped and the rest of the stem is not looked
    // at.
    if (!Expect(text, pos, "_") || !ScanDecimal32(text, pos)) return std::nullopt;
    return hash.value;
}

std::string Hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // The lowest four bits go to the rightmost place first, so small values keep their leading
    // zeros.
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace Tavro::Renderer
