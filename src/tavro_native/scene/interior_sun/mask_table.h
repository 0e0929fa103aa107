#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

namespace TavroNativeGame::InteriorSun {

// Per-triangle sun masks of interior room shells keyed by room content key ("CISP" version 1).
struct MaskTable {
    struct Entry {
        std::uint32_t count = 0;   // mask words of this key
        std::uint32_t flag = 0;    // 1: the interior build exceeded its work or memory bound
        std::uint64_t offset = 0;  // index into masks of the first word
    };

    static constexpr std::uint32_t kFormatVersion = 1;
    static constexpr std::uint32_t kCriterionVersion = 3;
    static constexpr std::uint32_t kMaxWords = 500000;
    static constexpr std::uint64_t kMinBytes = 24;
    static constexpr std::uint64_t kMaxBytes = 0x10000000;

    std::map<std::uint64_t, Entry> entries;
    std::vector<std::uint64_t> masks;
};

// One key to export: its masks, or none for a bound-exceeded interior room.
struct MaskTableRow {
    std::uint64_t key = 0;
    bool bound_exceeded = false;
    std::span<const std::uint64_t> masks;
};

// Strict reader over a whole file's bytes; throws std::runtime_error with the defect's message.
MaskTable ParseMaskTable(std::span<const std::uint8_t> bytes);
// Reads the file at path; a missing file throws the file system's error.
MaskTable ReadMaskTable(const std::filesystem::path& path);

// The file bytes for rows sorted by ascending, unique key.
std::vector<std::uint8_t> EncodeMaskTable(std::span<const MaskTableRow> rows);
// Writes through a temporary beside path moved over it; throws "could not write interior-sun table <path>:
// <reason>" (or "could not atomically replace ...").
void WriteMaskTable(const std::filesystem::path& path, std::span<const MaskTableRow> rows);

std::uint64_t MaskTableChecksum(std::span<const std::uint8_t> bytes);

}  // namespace TavroNativeGame::InteriorSun
