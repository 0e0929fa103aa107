// The files of a texture pack: "pack.json", replacement images and "tex1_" file names.

#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_targets.h"
#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_hex_number.h"
#include "tavro_native/texturepack/razizi_pack_state.h"
#include "tavro_native/texturepack/razizi_texture_decode.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"

namespace tavro_fuzz_texture_pack_files {

using namespace Tavro::Renderer;

// Any text either gives a state whose assignments name a plain lower-case file, or throws.
TAVRO_FUZZ_TARGET(texture_pack_json) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const PackState state = PackStateFromText(text);
        if (!state.exists) std::abort();
        for (const auto& [name, hashes] : state.textures) {
            if (name.empty() || hashes.empty() || name.find('/') != std::string::npos) std::abort();
            for (const char c : name) {
                if (c >= 'A' && c <= 'Z') std::abort();
            }
        }
    } catch (const std::exception&) {
    }
}

// A decoded image holds exactly its pixels, within the size bound, and the same bytes decode to the
// same pixels; anything else fails with a message.
TAVRO_FUZZ_TARGET(texture_pack_image) {
    if (size == 0) return;
    const bool flip = (data[0] & 1) != 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        const auto image = DecodeReplacementBytes(bytes, IndexedTexture{"fuzz.png", flip}, 1, 1);
        if (image->width == 0 || image->height == 0 || image->width > kMaxReplacementSide ||
            image->height > kMaxReplacementSide ||
            image->rgba8->size() != static_cast<std::size_t>(image->width) * image->height * 4 ||
            image->contentHash != RaziziCityHash64(*image->rgba8)) {
            std::abort();
        }
        // The pixels depend on the bytes alone.
        const auto again = DecodeReplacementBytes(bytes, IndexedTexture{"fuzz.png", flip}, 1, 1);
        if (*again->rgba8 != *image->rgba8) std::abort();
    } catch (const std::exception& failure) {
        if (std::string_view(failure.what()).empty()) std::abort();
    }
}

// A name that parses keeps parsing to the same hash when its dump form is rebuilt from it.
TAVRO_FUZZ_TARGET(texture_pack_name) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::uint64_t whole = 0;
    (void)ParseWholeHexNumber(name, whole);
    if (name.find('\0') != std::string::npos) return;
    const auto hash = ParseRaziziTextureFilenameHash(name);
    if (!hash) return;
    if (ParseRaziziTextureFilenameHash(MakeRaziziTextureFilename(8, 8, *hash, 0, 0)) != hash) std::abort();
}

}  // namespace tavro_fuzz_texture_pack_files
