// Readers that take a path: the bytes are written to a scratch file first, so the file handling
// (sizes, reads, folders) runs as well as the parse. Each agrees with its in-memory form, leaves a
// file it refuses as it was, and reads back what its writer makes of what it accepted.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/scene/interior_sun/romfs.h"
#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"
#include "tavro_native/texturepack/razizi_pack_state.h"

namespace tavro_fuzz_file_readers {

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameFile(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> now = ReadAll(file);
    return now.size() == size && (size == 0 || std::memcmp(now.data(), data, size) == 0);
}

bool SameState(const Tavro::Renderer::PackState& a, const Tavro::Renderer::PackState& b) {
    return a.exists == b.exists && a.skipMipmap == b.skipMipmap && a.flipPngFiles == b.flipPngFiles &&
           a.useNewHash == b.useNewHash && a.textures == b.textures;
}

// Cleared when it ends, so the scratch folder holds one input's files at a time.
struct Scratch {
    ~Scratch() { tavro_fuzz::ClearScratch(); }
};

}  // namespace

// "pack.json" from disk gives what its text gives; a refused file gives the absent-file defaults
// with a message naming it.
TAVRO_FUZZ_TARGET(pack_state_file) {
    using namespace Tavro::Renderer;
    const Scratch scratch;
    const fs::path file = tavro_fuzz::ScratchFile("pack.json", data, size);
    std::string error;
    const PackState read = ReadPackState(file, &error);
    std::string missingError;
    const PackState absent = ReadPackState(tavro_fuzz::ScratchFolder() / "missing.json", &missingError);
    if (!missingError.empty() || absent.exists) std::abort();
    std::optional<PackState> fromText;
    try {
        fromText = PackStateFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    if (fromText) {
        if (!error.empty() || !SameState(read, *fromText)) std::abort();
    } else {
        if (error.rfind("unable to parse " + file.string() + ": ", 0) != 0 || !SameState(read, absent)) std::abort();
    }
    if (!SameFile(file, data, size)) std::abort();
}

// A profile file read from disk: every outcome is a record; an accepted profile, written in the
// profile format and loaded again, is the same profile.
TAVRO_FUZZ_TARGET(scene_environment_file) {
    using namespace TavroNativeGame;
    const Scratch scratch;
    const fs::path file = tavro_fuzz::ScratchFile("scene_082_day.json", data, size);
    const SceneEnvironmentFile loaded = LoadSceneEnvironmentFile(file, std::nullopt, std::nullopt, std::nullopt);
    if (!loaded.exists) std::abort();
    if (loaded.document.profile.has_value() == !loaded.document.diagnostics.empty()) std::abort();
    if (size <= kMaximumSceneEnvironmentFileBytes && loaded.text != std::string_view(reinterpret_cast<const char*>(data), size)) {
        std::abort();
    }
    if (!SameFile(file, data, size)) std::abort();
    if (!loaded.document.profile) return;
    const std::uint16_t scene = loaded.document.sceneId.value_or(0);
    const std::string text =
        FormatSceneEnvironment(EncodeSceneEnvironment(*loaded.document.profile, scene, loaded.document.night));
    const fs::path again = tavro_fuzz::ScratchFile("again.json", reinterpret_cast<const std::uint8_t*>(text.data()),
                                                   text.size());
    const SceneEnvironmentFile back = LoadSceneEnvironmentFile(again, scene, loaded.document.night, std::nullopt);
    if (!back.document.profile || !(*back.document.profile == *loaded.document.profile)) std::abort();
}

// A RomFS image opened by path indexes what the same bytes index in memory, and every indexed file
// reads as the image's bytes at its place (or is refused with a message).
TAVRO_FUZZ_TARGET(romfs_path) {
    using namespace TavroNativeGame::InteriorSun;
    const Scratch scratch;
    const fs::path file = tavro_fuzz::ScratchFile("romfs.bin", data, size);
    std::optional<std::map<std::string, Romfs::File>> inMemory;
    try {
        inMemory = IndexRomfsImage({data, size}, file);
    } catch (const std::runtime_error&) {
    }
    std::optional<Romfs> romfs;
    try {
        romfs.emplace(file);
    } catch (const std::runtime_error&) {
    }
    if (romfs.has_value() != inMemory.has_value()) std::abort();
    if (!SameFile(file, data, size) || !romfs) return;
    if (romfs->Files().size() != inMemory->size()) std::abort();
    for (const auto& [name, entry] : romfs->Files()) {
        const auto same = inMemory->find(name);
        if (same == inMemory->end() || same->second.offset != entry.offset || same->second.size != entry.size) {
            std::abort();
        }
        if (entry.offset > size || size - entry.offset < entry.size) std::abort();
        std::vector<std::uint8_t> bytes;
        try {
            bytes = romfs->Read(name);
        } catch (const std::runtime_error& failure) {
            if (std::string_view(failure.what()).empty()) std::abort();
            continue;
        }
        if (bytes.size() != entry.size || !std::equal(bytes.begin(), bytes.end(), data + entry.offset)) std::abort();
    }
}

// A shell cache file under its own name: the load agrees with the decoder, never alters the file,
// and what it accepts is saved to another cache and loaded back to the same bytes.
TAVRO_FUZZ_TARGET(room_shadow_shell_cache) {
    using namespace Fast::Renderer3ds;
    const Scratch scratch;
    std::uint64_t key = 0;
    if (size >= 16) std::memcpy(&key, data + 8, 8);
    const bool interior = size > 32 && data[32] == 1;
    const fs::path cache = tavro_fuzz::ScratchFolder() / "cache";
    const fs::path file = RoomShadowShellPath(cache, key, interior);
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto loaded = LoadRoomShadowShell(cache, key, interior);
    const auto decoded = DecodeRoomShadowShell({data, size}, key, interior);
    if (!SameFile(file, data, size)) std::abort();
    if (!loaded) {
        if (decoded && decoded->grid == kRoomShadowShellBuildGrid) std::abort();
        return;
    }
    if (!decoded || loaded->grid != kRoomShadowShellBuildGrid || loaded->key != key || loaded->interior != interior) {
        std::abort();
    }
    const fs::path other = tavro_fuzz::ScratchFolder() / "other";
    std::string error;
    if (!SaveRoomShadowShell(other, *loaded, &error)) std::abort();
    const auto back = LoadRoomShadowShell(other, key, interior);
    if (!back || EncodeRoomShadowShell(*back) != EncodeRoomShadowShell(*loaded)) std::abort();
    const std::vector<std::uint8_t> encoded = EncodeRoomShadowShell(*loaded);
    if (encoded.size() != size || std::memcmp(encoded.data(), data, size) != 0) std::abort();
}

}  // namespace tavro_fuzz_file_readers
