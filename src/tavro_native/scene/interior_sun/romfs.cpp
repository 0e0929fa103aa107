/*
 * Indexes the room and scene info files of a RomFS, given as an image or as an extracted folder,
 * and reads them on demand. Both forms fill the same map from name to path, offset and size, so
 * Read treats them alike. For an image, Index walks the directory table to find the scene folder
 * and then the file table, with ranges checked before they are read. Malformed metadata throws,
 * while entries that are not wanted are skipped.
 */
#include "tavro_native/scene/interior_sun/romfs.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <system_error>

namespace TavroNativeGame::InteriorSun {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInfoSuffix = "_info.yqk";
// Distance from the start of an image with an IVFC header to its Level-3 part; an image without
// that magic starts at 0.
constexpr std::uint64_t kIvfcLevel3Base = 0x1000;
constexpr std::uint64_t kLevel3HeaderBytes = 40;
constexpr std::uint64_t kDirectoryRecordBytes = 24;
constexpr std::uint64_t kFileRecordBytes = 32;

[[noreturn]] void FailRomfs(const char* message) { throw std::runtime_error(message); }

// The size test comes first, because size - 4 would wrap for a shorter span; U64 follows the same
// pattern.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (bytes.size() < 4 || offset > bytes.size() - 4) FailRomfs("truncated RomFS/YQK metadata");
    const std::uint8_t* p = bytes.data() + offset;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

bool IsInfoName(const std::string& name) {
    return name.size() >= kInfoSuffix.size() && name.ends_with(kInfoSuffix);
}

// Names are padded to four bytes in the tables: 10 becomes 12, and 12 stays 12.
std::uint64_t RoundUp4(std::uint64_t value) { return (value + 3) & ~std::uint64_t{3}; }

// Offset of the record after one at `at` with a fixed part and a name; fails with `message` past the table.
std::uint64_t NextRecord(std::uint64_t at, std::uint64_t fixed, std::uint32_t name_length, std::uint64_t table,
                         const char* message) {
    // at < table <= 16 MiB and the name length is a u32: no 64-bit overflow.
    const std::uint64_t next = at + fixed + RoundUp4(name_length);
    // The fixed part is greater than zero, so each step moves forward and the table loops end.
    if (next > table) FailRomfs(message);
    return next;
}

// Bounded metadata read: the range lies inside the image and is at most 16 MiB.
using RangeRead = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::uint64_t length)>;

std::vector<std::uint8_t> CheckedRange(std::uint64_t image_size, std::uint64_t offset, std::uint64_t length,
                                       const RangeRead& read) {
    // Compares by subtraction, so a huge offset or length cannot overflow: with 100 bytes, offset
    // 90 and length 20, only 10 are left and the range fails. The size cap applies before the read
    // callback allocates.
    if (image_size < offset || image_size - offset < length || length > Romfs::kMaxMetadataBytes)
        FailRomfs("RomFS metadata outside image");
    return read(offset, length);
}

std::map<std::string, Romfs::File> Index(std::uint64_t image_size, const fs::path& path, const RangeRead& raw) {
    auto range = [&](std::uint64_t offset, std::uint64_t length) {
        return CheckedRange(image_size, offset, length, raw);
    };
    std::uint64_t base = 0;
    if (image_size >= 4) {
        const auto magic = range(0, 4);
        if (std::equal(magic.begin(), magic.end(), "IVFC")) base = kIvfcLevel3Base;
    }
    const auto header = range(base, kLevel3HeaderBytes);
    if (U32(header, 0) != kLevel3HeaderBytes) FailRomfs("invalid RomFS Level-3 header");
    // The header holds offset and length pairs for both tables, relative to base, and at byte 36
    // the start of the file data.
    const auto directories = range(base + U32(header, 12), U32(header, 16));
    const auto files = range(base + U32(header, 28), U32(header, 32));
    const std::uint64_t data_base = base + U32(header, 36);

    // A directory is identified by the byte offset of its record in the table, and file records
    // name their parent by the same offset.
    std::set<std::uint32_t> scene_directories;
    for (std::uint64_t at = 0; at < directories.size();) {
        const std::uint32_t parent = U32(directories, at);
        const std::uint32_t length = U32(directories, at + 20);
        const std::string name = Name(directories, at + kDirectoryRecordBytes, length);
        // Parent 0 is the root record, so only a top-level "scene" counts and deeper folders of
        // that name are ignored.
        if (name == "scene" && parent == 0) scene_directories.insert(static_cast<std::uint32_t>(at));
        at = NextRecord(at, kDirectoryRecordBytes, length, directories.size(), "invalid RomFS directory record");
    }

    std::map<std::string, Romfs::File> index;
    for (std::uint64_t at = 0; at < files.size();) {
        const std::uint32_t length = U32(files, at + 28);
        const std::uint32_t parent = U32(files, at);
        const std::string name = Name(files, at + kFileRecordBytes, length);
        const std::uint64_t offset = U64(files, at + 8);
        const std::uint64_t size = U64(files, at + 16);
        // Checked for each file, wanted or not. Every subtraction relies on the comparison before
        // it, so none can wrap.
        if (image_size < data_base || image_size - data_base < offset || image_size - data_base - offset < size)
            FailRomfs("RomFS file outside image");
        if (scene_directories.contains(parent) && IsInfoName(name)) {
            // Read looks files up by name alone, so two scene files with the same name would be
            // ambiguous.
            if (!index.emplace(name, Romfs::File{path, data_base + offset, size}).second)
                FailRomfs("duplicate RomFS scene file");
        }
        at = NextRecord(at, kFileRecordBytes, length, files.size(), "invalid RomFS file record");
    }
    return index;
}

void CheckInventory(std::size_t count) {
    if (count < 1 || count > Romfs::kMaxFiles) FailRomfs("RomFS has no bounded scene inventory");
}

}  // namespace

std::uint64_t U64(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (bytes.size() < 8 || offset > bytes.size() - 8) FailRomfs("truncated RomFS/YQK metadata");
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[offset + static_cast<std::uint64_t>(i)];
    return value;
}

// Decodes a UTF-16LE name whose length is given in bytes: 61 00 62 00 with length 4 gives "ab". A
// bad extent throws, but a name outside printable ASCII or one that could act as a path gives an
// empty string, which matches neither "scene" nor the info suffix and so is passed over.
std::string Name(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t length) {
    if (length % 2 != 0 || offset > bytes.size() || bytes.size() - offset < length) {
        FailRomfs("invalid RomFS name extent");
    }
    std::string name;
    name.reserve(length / 2);
    for (std::uint64_t i = 0; i < length; i += 2) {
        const std::uint8_t low = bytes[offset + i];
        const std::uint8_t high = bytes[offset + i + 1];
        if (high != 0 || low < 0x20 || low > 0x7E) return {};
        name.push_back(static_cast<char>(low));
    }
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") return {};
    return name;
}

std::map<std::string, Romfs::File> IndexRomfsImage(std::span<const std::uint8_t> image, const fs::path& path) {
    auto index = Index(image.size(), path, [&](std::uint64_t offset, std::uint64_t length) {
        // Index has checked the range against image.size() by now, so both iterators stay inside
        // the span.
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                         image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    });
    CheckInventory(index.size());
    return index;
}

Romfs::Romfs(const fs::path& path) {
    if (fs::is_directory(fs::status(path)))
        IndexFolder(path);
    else
        IndexImage(path);
    CheckInventory(files_.size());
}

void Romfs::IndexFolder(const fs::path& folder) {
    const fs::path scene = folder / "scene";
    // The folder is outside input: a link could point the tool at any host file, so links and entries
    // resolving outside the scene folder are skipped.
    const fs::path root = fs::canonical(scene);
    for (const fs::directory_entry& entry : fs::directory_iterator(scene)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::error_code error;
        // With the error code, an entry that cannot be resolved is skipped and does not end the
        // listing.
        const fs::path resolved = fs::canonical(entry.path(), error);
        if (error || resolved.parent_path() != root) continue;
        const std::string name = entry.path().filename().string();
        if (!IsInfoName(name)) continue;
        // Offset 0 with the file's own path lets Read handle loose files just like parts of an
        // image.
        files_.emplace(name, File{entry.path(), 0, entry.file_size()});
        // Stops one past the limit, which is enough for CheckInventory to reject the folder
        // without listing the rest.
        if (files_.size() > kMaxFiles) break;
    }
}

void Romfs::IndexImage(const fs::path& image) {
    const std::uint64_t image_size = fs::file_size(image);
    std::ifstream stream(image, std::ios::binary);
    if (!stream) FailRomfs("RomFS read failed");
    // The callback borrows the local stream, which is enough because Index calls it only while it
    // runs; the index keeps just the path.
    files_ = Index(image_size, image, [&](std::uint64_t offset, std::uint64_t length) {
        std::vector<std::uint8_t> bytes(length, 0);
        stream.seekg(static_cast<std::streamoff>(offset));
        stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        if (!stream || static_cast<std::uint64_t>(stream.gcount()) != length) FailRomfs("RomFS read failed");
        return bytes;
    });
}

// An unknown name gives an empty result, which the prebuild relies on for rooms without a scene
// file; a bad size, a short read or a wrong magic throws. Each call opens its own stream.
std::vector<std::uint8_t> Romfs::Read(const std::string& name) const {
    const auto it = files_.find(name);
    if (it == files_.end()) return {};
    const File& file = it->second;
    // Limits the size before the buffer is allocated, since for an image it comes from the file
    // table.
    if (file.size < kMinInfoBytes || file.size > kMaxInfoBytes) throw std::runtime_error("invalid YQK size: " + name);
    std::vector<std::uint8_t> bytes(file.size, 0);
    std::ifstream stream(file.path, std::ios::binary);
    bool good = static_cast<bool>(stream);
    if (good) {
        stream.seekg(static_cast<std::streamoff>(file.offset));
        stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        good = stream && static_cast<std::uint64_t>(stream.gcount()) == bytes.size();
    }
    if (!good || bytes[0] != 'Y' || bytes[1] != 'Q' || bytes[2] != 'K' || bytes[3] != 1)
        throw std::runtime_error("invalid YQK: " + name);
    return bytes;
}

}  // namespace TavroNativeGame::InteriorSun
