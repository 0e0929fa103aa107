/*
 * Saves RGBA8 textures as 32-bit BMP files in a folder named by an environment variable.
 * ExportTexturePreviewArtifact builds the file name and stops if that name is taken;
 * WriteTexturePreviewBmp creates the folder and replaces the file's contents with the bytes from
 * EncodeTexturePreviewBmp. An empty encoding means unusable input and fails without an error text,
 * while folder and write failures come with one, which the export prints.
 */
#include "fast/tavro/diagnostics/texture_preview_artifact.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;

// The 14-byte file header plus the 40-byte info header; the pixels start at this offset.
constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// BMP fields are little-endian, and shifting writes the low byte first on any host.
void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}


}  // namespace

std::vector<std::uint8_t> EncodeTexturePreviewBmp(std::uint16_t width, std::uint16_t height,
                                                  std::span<const std::uint8_t> rgba8) {
    // 64-bit sizes: 54 + w x h x 4 exceeds the 32-bit size field for the largest textures.
    const std::uint64_t pixelBytes = std::uint64_t{width} * height * 4;
    // The size must match exactly, as the pixel loop reads four bytes at a time without further
    // checks.
    if (width == 0 || height == 0 || rgba8.size() != pixelBytes) return {};
    if (kHeaderBytes + pixelBytes > 0xFFFFFFFFu) return {};
    const auto fileBytes = static_cast<std::uint32_t>(kHeaderBytes + pixelBytes);

    std::vector<std::uint8_t> out;
    out.reserve(fileBytes);
    out.push_back('B');
    out.push_back('M');
    AppendU32(out, fileBytes);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU32(out, kHeaderBytes);
    AppendU32(out, 40);
    AppendU32(out, width);
    // A negative height stores the top row first.
    AppendU32(out, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));
    AppendU16(out, 1);
    // At 32 bits per pixel each row is already a multiple of four bytes, so the format's row
    // padding is not needed.
    AppendU16(out, 32);
    AppendU32(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(pixelBytes));
    AppendU32(out, kPixelsPerMetre);
    AppendU32(out, kPixelsPerMetre);
    AppendU32(out, 0);
    AppendU32(out, 0);
    // BMP stores blue first, so red and blue swap places: the bytes 10 20 30 FF are written as 30
    // 20 10 FF.
    for (std::size_t at = 0; at < rgba8.size(); at += 4) {
        out.push_back(rgba8[at + 2]);
        out.push_back(rgba8[at + 1]);
        out.push_back(rgba8[at]);
        out.push_back(rgba8[at + 3]);
    }
    return out;
}

bool WriteTexturePreviewBmp(const fs::path& path, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> rgba8, std::string* error) {
    if (error != nullptr) error->clear();
    const std::vector<std::uint8_t> bytes = EncodeTexturePreviewBmp(width, height, rgba8);
    if (bytes.empty()) return false;
    // A bare file name has no folder to create.
    if (path.has_parent_path()) {
        std::error_code created;
        fs::create_directories(path.parent_path(), created);
        // Tests the error code, not the return value, because create_directories also returns
        // false when the folder already exists.
        if (created) {
            if (error != nullptr) {
                *error = tavro_platform::DescribeWriteFailure("could not create texture preview folder",
                                                              path.parent_path(), created.value());
            }
            return false;
        }
    }
    // A preview that exists is never rewritten, so a partial one must never appear under its name.
    const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileContents(path, {whole}, &failure)) return true;
    if (error != nullptr) *error = tavro_platform::DescribeReplacementFailure("texture preview", failure);
    return false;
}

void ExportTexturePreviewArtifact(std::uint64_t key, std::uint16_t width, std::uint16_t height,
                                  std::span<const std::uint8_t> rgba8) {
    const char* folder = std::getenv("TAVRO_TEXTURE_PREVIEW_DIRECTORY");
    if (folder == nullptr || folder[0] == '\0' || key == 0) return;
    fs::path path;
    try {
        char name[48];
        // The longest name is 16 + 1 + 5 + 1 + 5 + 4 = 32 characters, which fits the buffer. Key
        // 0x1A at 64 by 32 gives "000000000000001a_64x32.bmp".
        std::snprintf(name, sizeof name, "%016" PRIx64 "_%ux%u.bmp", key, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        path = fs::path(folder) / name;
        // Anything at the name, even a dangling link, is a preview written before.
        if (fs::exists(fs::symlink_status(path))) return;
    } catch (const std::exception&) {
        return;
    }
    std::string error;
    // Input that cannot be encoded leaves the error empty and is passed over without a message.
    if (!WriteTexturePreviewBmp(path, width, height, rgba8, &error) && !error.empty()) {
        std::fprintf(stderr, "[texture-preview] %s\n", error.c_str());
    }
}

}  // namespace Fast::Tavro
