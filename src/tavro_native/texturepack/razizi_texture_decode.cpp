/*
 * Decodes a replacement image to RGBA8 pixels and packs them with their size, hashes and source
 * path. DecodeReplacement loads the whole file and passes the bytes to DecodeReplacementBytes,
 * which can also be called directly. Size limits are tested on the header before decoding and on
 * the real dimensions after it. Failures are thrown as std::runtime_error, in most cases with the
 * texture's path in the text.
 */
#include "tavro_native/texturepack/razizi_texture_decode.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"

namespace Tavro::Renderer {
namespace {

// The reason may be null or empty, since stb may have none to give; a general text stands in then.
std::string DecodeFailure(const std::filesystem::path& path, const char* reason) {
    return "unable to decode custom texture " + path.string() + ": " +
           (reason != nullptr && reason[0] != '\0' ? reason : "unknown PNG decode failure");
}

}  // namespace

std::shared_ptr<const RaziziTextureReplacement> DecodeReplacement(const IndexedTexture& texture, std::uint64_t hash,
                                                                  std::uint64_t generation) {
    // Opening at the end makes tellg report the size; the seekg below returns to the start before
    // reading.
    std::ifstream file(texture.path, std::ios::binary | std::ios::ate);
    if (!file) throw std::runtime_error("unable to open custom texture " + texture.path.string());
    const std::streamoff size = file.tellg();
    // A failed tellg returns -1 and is caught here too. The upper bound is the largest int,
    // because stb takes the length as an int.
    if (size <= 0 || size > 2147483647) throw std::runtime_error("custom texture has an invalid file size");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    // A file that shrank after its size was taken gives a short read and is refused.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size) || file.gcount() != size) {
        throw std::runtime_error("unable to read custom texture " + texture.path.string());
    }
    file.close();
    return DecodeReplacementBytes(bytes, texture, hash, generation);
}

std::shared_ptr<const RaziziTextureReplacement> DecodeReplacementBytes(std::span<const std::uint8_t> bytes,
                                                                       const IndexedTexture& texture, std::uint64_t hash,
                                                                       std::uint64_t generation) {
    // Repeats the bounds for callers that pass bytes directly; the casts to int below rely on
    // them.
    if (bytes.empty() || bytes.size() > 2147483647u) throw std::runtime_error("custom texture has an invalid file size");

    // The header alone says how large the pixels would be and whether the file holds them; refuse
    // before the decoder allocates or reads anything it would not fill.
    if (const auto refusal = ImageRefusal(bytes)) throw std::runtime_error(DecodeFailure(texture.path, refusal->c_str()));
    int width = 0;
    int height = 0;
    int channels = 0;
    // A second guard for headers the checks above do not walk; a negative side counts by its size.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) != 0 &&
        ExceedsReplacementLimit(static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(width))),
                                static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height))))) {
        throw std::runtime_error(DecodeFailure(texture.path, "image is too large"));
    }
    // The final 4 forces four channels in the output, whatever the file has. `channels` receives
    // the file's own count and must not be used to compute the length.
    stbi_uc* decoded =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (decoded == nullptr || width <= 0 || height <= 0) {
        const char* reason = stbi_failure_reason();
        stbi_image_free(decoded);
        throw std::runtime_error(DecodeFailure(texture.path, reason));
    }
    // Tested again because the earlier guard is skipped when stbi_info_from_memory cannot read the
    // header.
    if (ExceedsReplacementLimit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        stbi_image_free(decoded);
        throw std::runtime_error(DecodeFailure(texture.path, "image is too large"));
    }
    // The sides are widened before multiplying: 32768 by 16384 pixels need 2147483648 bytes, one
    // more than an int holds.
    const std::size_t length = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(decoded, decoded + length);
    stbi_image_free(decoded);
    // The rows are reversed when the flag is false; when it is true they stay in decoded order.
    if (!texture.flipPngFiles) FlipRows(*pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));

    auto replacement = std::make_shared<RaziziTextureReplacement>();
    replacement->width = static_cast<std::uint32_t>(width);
    replacement->height = static_cast<std::uint32_t>(height);
    replacement->hash = hash;
    // Hashed after the flip, so the value describes the rows as stored. It must also precede the
    // move below, which leaves `pixels` null.
    replacement->contentHash = RaziziCityHash64(*pixels);
    replacement->generation = generation;
    replacement->rgba8 = std::move(pixels);
    replacement->source = texture.path;
    return replacement;
}

// Reverses the row order in place. With width 2 and height 3 a row has 8 bytes and the span must
// hold 24; rows 0 and 2 trade places and row 1 stays.
void FlipRows(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4;
    if (rowBytes * height != pixels.size()) {
        throw std::runtime_error("texture row flip received an invalid byte count");
    }
    for (std::uint32_t top = 0, bottom = height; top < height / 2; ++top) {
        // `bottom` starts one past the last row, so it is lowered before use.
        --bottom;
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
    }
}

}  // namespace Tavro::Renderer
