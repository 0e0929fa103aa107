#pragma once

#include <cstdint>
#include <span>

// The "TVPSAOT" file layout shared by the pack's reader and writer.
namespace Fast::Tavro::PicaAotShaderPackFormat {

inline constexpr char kMagic[8] = {'T', 'V', 'P', 'S', 'A', 'O', 'T', '\0'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint64_t kHeaderBytes = 24;
inline constexpr std::uint64_t kEntryBytes = 56;
inline constexpr std::uint64_t kMaxFileBytes = 536'870'912;
inline constexpr std::uint64_t kMaxModuleWords = 0xFFFF'FFFFu;

// Field offsets of one entry.
inline constexpr std::uint64_t kEntryStage = 0;
inline constexpr std::uint64_t kEntryPrimaryHash = 8;
inline constexpr std::uint64_t kEntrySecondaryHash = 16;
inline constexpr std::uint64_t kEntrySourceSize = 24;
inline constexpr std::uint64_t kEntryWordCount = 32;
inline constexpr std::uint64_t kEntryModuleOffset = 40;
inline constexpr std::uint64_t kEntryChecksum = 48;

// FNV-1a over the module's bytes in file order from the PICA basis; 0 is stored as 1.
inline std::uint64_t ModuleChecksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash == 0 ? 1 : hash;
}

}  // namespace Fast::Tavro::PicaAotShaderPackFormat
