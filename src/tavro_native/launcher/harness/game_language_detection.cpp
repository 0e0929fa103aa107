#include "tavro_native/launcher/harness/game_language_detection.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kMaximumRead = 0x1000000;
constexpr std::uint64_t kLevel3HeaderSize = 40;
constexpr std::uint64_t kDirectoryEntrySize = 24;
constexpr std::uint64_t kFileEntrySize = 32;
constexpr std::uint64_t kQmHeaderSize = 16;
constexpr std::uint64_t kQmRecordSize = 96;
constexpr std::uint64_t kQmSlotsOffset = 16;
constexpr std::uint32_t kQmMagic = 0x4D51;
constexpr std::uint32_t kQmVersion = 4;
constexpr std::uint32_t kQmMaximumRecords = 100000;

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// a + b, or nothing when the sum does not fit in 64 bits.
std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// True when [offset, offset + length) lies within [0, limit); an overflowing end lies outside.
bool WithinLimit(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    const std::optional<std::uint64_t> end = CheckedAdd(offset, length);
    return end && *end <= limit;
}

std::uint32_t LoadU32(const std::string& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint64_t LoadU64(const std::string& bytes, std::uint64_t at) {
    return static_cast<std::uint64_t>(LoadU32(bytes, at + 4)) << 32 | LoadU32(bytes, at);
}

std::uint64_t AlignUp4(std::uint64_t value) { return (value + 3) & ~std::uint64_t{3}; }

class RomfsReader {
public:
    RomfsReader(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t size)
        : offset_(offset), size_(size), stream_(path, std::ios::binary) {
        if (!stream_) Fail("Cannot read RomFS language metadata");
    }

    std::uint64_t Size() const { return size_; }

    // Checked against the RomFS and the read cap before any buffer exists.
    std::string Read(std::uint64_t at, std::uint64_t length) {
        if (at > size_ || length > size_ - at || length > kMaximumRead) {
            Fail("RomFS language metadata outside image");
        }
        std::string bytes(static_cast<std::size_t>(length), '\0');
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset_ + at));
        if (length != 0) stream_.read(bytes.data(), static_cast<std::streamsize>(length));
        if (!stream_ || static_cast<std::uint64_t>(stream_.gcount()) != length) {
            Fail("Cannot read RomFS language metadata");
        }
        return bytes;
    }

private:
    std::uint64_t offset_;
    std::uint64_t size_;
    std::ifstream stream_;
};

// The name of an entry, which must end within the metadata; empty when it is not plain ASCII.
std::string ReadName(const std::string& metadata, std::uint64_t nameOffset, std::uint64_t nameLength) {
    if (nameLength % 2 != 0 || !WithinLimit(nameOffset, nameLength, metadata.size())) {
        Fail("Invalid RomFS name extent");
    }
    std::string name;
    name.reserve(static_cast<std::size_t>(nameLength / 2));
    for (std::uint64_t at = nameOffset; at < nameOffset + nameLength; at += 2) {
        const unsigned unit = static_cast<unsigned char>(metadata[at]) | static_cast<unsigned char>(metadata[at + 1]) << 8;
        if (unit >= 0x80) return {};
        name.push_back(static_cast<char>(unit));
    }
    return name;
}

// Calls visit(entry start, name) for every entry of a metadata table whose entries have fixedSize
// bytes before their name and the name length in the fixed part's last word.
template <typename Visit>
void WalkMetadata(const std::string& metadata, std::uint64_t fixedSize, Visit&& visit) {
    std::uint64_t offset = 0;
    while (offset < metadata.size()) {
        if (!WithinLimit(offset, fixedSize, metadata.size())) Fail("Truncated language metadata");
        const std::uint64_t nameLength = LoadU32(metadata, offset + fixedSize - 4);
        std::string name = ReadName(metadata, offset + fixedSize, nameLength);
        visit(offset, std::move(name));
        // Bounded by the metadata size plus 3, so the sum cannot wrap.
        offset = AlignUp4(offset + fixedSize + nameLength);
    }
}

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct LanguageFlags {
    bool menuArt = false;
    bool fileSelect = false;
    bool messages = false;
};

// What a scanned message table gives whatever size its entry declares: the table's own size, the end
// of its furthest payload and the slots it fills.
struct ScannedTable {
    std::uint64_t tableSize = 0;
    std::uint64_t payloadEnd = 0;
    std::array<bool, kLanguages.size()> slots{};
};

// The checks that depend on the entry's data size, in the order a scan makes them.
void CheckTableFits(const ScannedTable& table, std::uint64_t dataSize) {
    if (dataSize < kQmHeaderSize) Fail("Truncated QM language table");
    if (table.tableSize > dataSize) Fail("Invalid QM language table");
    if (table.payloadEnd > dataSize) Fail("QM language payload outside file");
}

// Reads and checks the message table at `dataStart` against an entry of `dataSize` bytes.
ScannedTable ScanMessageTable(RomfsReader& reader, std::uint64_t dataStart, std::uint64_t dataSize) {
    if (dataSize < kQmHeaderSize) Fail("Truncated QM language table");
    const std::string header = reader.Read(dataStart, kQmHeaderSize);
    const std::uint32_t count = LoadU32(header, 8);
    ScannedTable scanned;
    scanned.tableSize = kQmHeaderSize + std::uint64_t{count} * kQmRecordSize;
    const std::uint64_t tableSize = scanned.tableSize;
    if (LoadU32(header, 0) != kQmMagic || LoadU32(header, 4) != kQmVersion || count < 1 ||
        count > kQmMaximumRecords || LoadU32(header, 12) != 0 || tableSize > dataSize) {
        Fail("Invalid QM language table");
    }
    const std::string table = reader.Read(dataStart, tableSize);
    for (std::uint64_t record = kQmHeaderSize; record < tableSize; record += kQmRecordSize) {
        for (std::size_t slot = 0; slot < kLanguages.size(); ++slot) {
            const std::uint64_t pair = record + kQmSlotsOffset + slot * 8;
            const std::uint32_t offset = LoadU32(table, pair);
            const std::uint32_t size = LoadU32(table, pair + 4);
            if ((offset == 0) != (size == 0)) Fail("QM language payload outside file");
            if (offset != 0 && (offset < tableSize || !WithinLimit(offset, size, dataSize))) {
                Fail("QM language payload outside file");
            }
            if (size != 0) {
                scanned.slots[slot] = true;
                scanned.payloadEnd = std::max(scanned.payloadEnd, std::uint64_t{offset} + size);
            }
        }
    }
    return scanned;
}

}  // namespace

std::vector<GameLanguage> DetectGameLanguages(const std::filesystem::path& imagePath, std::uint64_t romfsOffset,
                                              std::uint64_t romfsSize) {
    const std::uint64_t fileSize = std::filesystem::file_size(imagePath);
    if (romfsOffset > fileSize) Fail("RomFS offset outside file");
    if (romfsSize == 0) romfsSize = fileSize - romfsOffset;
    if (romfsSize > fileSize - romfsOffset) Fail("RomFS size outside file");
    RomfsReader reader(imagePath, romfsOffset, romfsSize);

    const std::uint64_t base = reader.Read(0, 4) == "IVFC" ? 0x1000 : 0;
    const std::string header = reader.Read(base, kLevel3HeaderSize);
    if (LoadU32(header, 0) != kLevel3HeaderSize) Fail("Invalid RomFS Level-3 header");
    // Offsets are 32-bit and the base at most 0x1000: these sums cannot wrap.
    const std::string directories = reader.Read(base + LoadU32(header, 12), LoadU32(header, 16));
    const std::string files = reader.Read(base + LoadU32(header, 28), LoadU32(header, 32));
    const std::uint64_t fileDataBase = base + LoadU32(header, 36);

    struct Directory {
        std::uint32_t parent;
        std::string name;
    };
    std::unordered_map<std::uint64_t, Directory> directoryAt;
    WalkMetadata(directories, kDirectoryEntrySize, [&](std::uint64_t entry, std::string name) {
        directoryAt.insert_or_assign(entry, Directory{LoadU32(directories, entry), std::move(name)});
    });

    std::array<LanguageFlags, kLanguages.size()> flags{};
    // Any number of entries may name one table, with any size: it is read once and each further entry
    // only checked against what the read found. The tables of a real image lie apart, so together they
    // never exceed the RomFS; tables read past that overlap, and reading on would only stall start-up.
    std::map<std::uint64_t, ScannedTable> scannedTables;
    std::uint64_t scannedBytes = 0;
    WalkMetadata(files, kFileEntrySize, [&](std::uint64_t entry, std::string name) {
        const std::uint64_t dataOffset = LoadU64(files, entry + 8);
        const std::uint64_t dataSize = LoadU64(files, entry + 16);
        const std::optional<std::uint64_t> dataStart = CheckedAdd(fileDataBase, dataOffset);
        if (!dataStart || !WithinLimit(*dataStart, dataSize, reader.Size())) {
            Fail("RomFS language payload outside image");
        }

        const auto folder = directoryAt.find(LoadU32(files, entry));
        if (dataSize != 0 && folder != directoryAt.end()) {
            const auto menu = directoryAt.find(folder->second.parent);
            if (menu != directoryAt.end() && menu->second.name == "menu") {
                for (std::size_t index = 0; index < kLanguages.size(); ++index) {
                    if (kLanguages[index].folder != folder->second.name) continue;
                    if (name == "hud_all00.ctxb") flags[index].menuArt = true;
                    if (name == "menu_file_select_parts00.ctxb") flags[index].fileSelect = true;
                }
            }
        }

        if (!EndsWith(name, ".qm")) return;
        auto scanned = scannedTables.find(*dataStart);
        if (scanned != scannedTables.end()) {
            CheckTableFits(scanned->second, dataSize);
            return;  // its slots were marked when it was read
        }
        const ScannedTable table = ScanMessageTable(reader, *dataStart, dataSize);
        scannedBytes += table.tableSize;
        if (scannedBytes > reader.Size()) Fail("QM language tables overlap");
        for (std::size_t slot = 0; slot < kLanguages.size(); ++slot) {
            if (table.slots[slot]) flags[slot].messages = true;
        }
        scannedTables.emplace(*dataStart, table);
    });

    std::vector<GameLanguage> languages;
    for (std::size_t index = 0; index < kLanguages.size(); ++index) {
        const LanguageFlags& row = flags[index];
        if (!row.menuArt || !row.fileSelect || !row.messages) continue;
        const GameLanguageFolder& folder = kLanguages[index];
        bool added = false;
        for (const GameLanguage& language : languages) added = added || language.code == folder.code;
        if (!added) languages.push_back({std::string(folder.code), std::string(folder.label), folder.systemId});
    }
    if (languages.empty()) Fail("No complete TAVRO menu/message language found in RomFS");
    return languages;
}

}  // namespace TavroNativeGame
