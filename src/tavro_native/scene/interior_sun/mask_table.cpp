/*
 * Reads and writes the binary mask table: a 16-byte header, 24-byte entries sorted by key, the
 * mask words of all entries in one run, and a closing checksum. ParseMaskTable accepts only the
 * layout that EncodeMaskTable produces, so a change to one needs the same change in the other.
 */
#include "tavro_native/scene/interior_sun/mask_table.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/durable_replace.h"

namespace TavroNativeGame::InteriorSun {
namespace {

[[noreturn]] void FailTable(const char* message) { throw std::runtime_error(message); }

// Does not check the range, so callers must have validated the extent. The bytes 01 02 with width
// 2 give 0x0201.
std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes, std::uint64_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + static_cast<std::uint64_t>(i)];
    return value;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kEntryBytes = 24;

}  // namespace

// Xors and multiplies byte by byte in the manner of FNV-1a, so the byte order matters. Reader and
// writer share it; a changed constant would make existing tables fail their check.
std::uint64_t MaskTableChecksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

MaskTable ParseMaskTable(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    // Must come first: the minimum of 24 bytes covers the header and checksum, which makes the
    // fixed reads and size - 8 below valid.
    if (size < MaskTable::kMinBytes || size > MaskTable::kMaxBytes) FailTable("invalid interior-sun table size");
    if (bytes[0] != 'C' || bytes[1] != 'I' || bytes[2] != 'S' || bytes[3] != 'P' ||
        LittleEndian(bytes, 4, 4) != MaskTable::kFormatVersion || LittleEndian(bytes, 8, 4) != MaskTable::kCriterionVersion)
        FailTable("interior-sun table version differs");
    if (LittleEndian(bytes, size - 8, 8) != MaskTableChecksum(bytes.first(size - 8)))
        FailTable("interior-sun table checksum differs");
    const std::uint64_t count = LittleEndian(bytes, 12, 4);
    // The count has 32 bits, so the product cannot overflow. Two entries with five words in all
    // take 16 + 48 + 40 + 8 = 112 bytes.
    if (size % 8 != 0 || kHeaderBytes + kEntryBytes * count > size - 8) FailTable("invalid interior-sun table extent");

    MaskTable table;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = kHeaderBytes + kEntryBytes * i;
        const std::uint64_t key = LittleEndian(bytes, at, 8);
        const MaskTable::Entry entry{static_cast<std::uint32_t>(LittleEndian(bytes, at + 8, 4)),
                                     static_cast<std::uint32_t>(LittleEndian(bytes, at + 12, 4)),
                                     LittleEndian(bytes, at + 16, 8)};
        // Keys must rise strictly, so the last map entry is the previous one. Each offset must
        // equal the words counted so far, which rules out gaps and overlaps and keeps later
        // subspans inside masks.
        if ((i > 0 && key <= table.entries.rbegin()->first) || entry.flag > 1 || entry.offset != total ||
            entry.count > MaskTable::kMaxWords || (entry.flag == 1 && entry.count != 0))
            FailTable("invalid interior-sun table entry");
        table.entries.emplace(key, entry);
        total += entry.count;
    }
    const std::uint64_t payload = kHeaderBytes + kEntryBytes * count;
    // For the 112-byte example the payload starts at 64, and (112 - 8 - 64) / 8 gives the expected
    // 5 words.
    if (total != (size - 8 - payload) / 8) FailTable("invalid interior-sun table mask count");
    table.masks.reserve(total);
    for (std::uint64_t w = 0; w < total; ++w) table.masks.push_back(LittleEndian(bytes, payload + 8 * w, 8));
    return table;
}

MaskTable ReadMaskTable(const std::filesystem::path& path) {
    const std::uint64_t size = std::filesystem::file_size(path);
    // Checked here as well, before the buffer is allocated from the file's size.
    if (size < MaskTable::kMinBytes || size > MaskTable::kMaxBytes) FailTable("invalid interior-sun table size");
    std::vector<std::uint8_t> bytes(size, 0);
    std::ifstream stream(path, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!stream || static_cast<std::uint64_t>(stream.gcount()) != size) FailTable("interior-sun table read failed");
    return ParseMaskTable(bytes);
}

// Keeps the rows in the given order and does not sort them; the parser rejects keys that are not
// ascending.
std::vector<std::uint8_t> EncodeMaskTable(std::span<const MaskTableRow> rows) {
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'C', 'I', 'S', 'P'});
    Put(out, MaskTable::kFormatVersion, 4);
    Put(out, MaskTable::kCriterionVersion, 4);
    Put(out, rows.size(), 4);
    std::uint64_t total = 0;
    for (const MaskTableRow& row : rows) {
        const std::uint64_t count = row.bound_exceeded ? 0 : row.masks.size();
        Put(out, row.key, 8);
        Put(out, count, 4);
        Put(out, row.bound_exceeded ? 1 : 0, 4);
        Put(out, total, 8);
        total += count;
    }
    for (const MaskTableRow& row : rows)
        if (!row.bound_exceeded)
            for (const std::uint64_t word : row.masks) Put(out, word, 8);
    // The checksum is computed before Put appends anything, so it covers all the bytes before it
    // and not itself.
    Put(out, MaskTableChecksum(out), 8);
    return out;
}

void WriteMaskTable(const std::filesystem::path& path, std::span<const MaskTableRow> rows) {
    const std::vector<std::uint8_t> bytes = EncodeMaskTable(rows);
    const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(path, {whole}, &failure)) {
        throw std::runtime_error(tavro_platform::DescribeReplacementFailure("interior-sun table", failure));
    }
}

}  // namespace TavroNativeGame::InteriorSun
