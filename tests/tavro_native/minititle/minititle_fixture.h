/*
 * Gives the tests the paths of the fixture's files, the addresses of guest symbols and the layout
 * of the results record, and works out on the host what the guest should have found. A test adds 4
 * times a Result value to the address of minititle_results to reach a word, then compares it with
 * a Stage, a constant or a value from RomFsFile and Fnv1a32. The directory and module paths are
 * set by macros at build time. The helpers keep no state and read their file again on each call.
 */
#pragma once

// The mini-title fixture as the tests see it: where its files are, the addresses of its symbols and
// its results record in guest memory.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace minititle {

// Stages the program records as it gets through its steps (minititle.c).
enum Stage : std::uint32_t {
    kStageStarted = 1,
    kStageServices,
    kStageGsp,
    kStageApt,
    kStageRomFs,
    kStageSaveOpened,
    kStageSlept,
    kStageSaveClosed,
    kStageThreadSignalled,
    kStageHid,
    kStageVBlank,
    kStageDone,
};

// Word offsets inside minititle_results.
enum Result : std::uint32_t {
    kStage,
    kFailure,
    kRomFsChecksum,
    kRomFsFileSize,
    kVfpSumBits,
    kVfpSumInteger,
    kSaveBytesWritten,
    kSleepTickBeforeLow,
    kSleepTickBeforeHigh,
    kSleepTickAfterLow,
    kSleepTickAfterHigh,
    kWorkerArgument,
    kWorkerSignalled,
    kEventWaitIndex,
    kHidPadState,
    kHidPadSlot,
    kVBlankInterrupts,
    kDone,
    // Stays last, so that it equals the number of words before it, 18.
    kResultWords,
};

inline constexpr std::uint64_t kSleepNanoseconds = 5'000'000;
inline constexpr std::uint32_t kWorkerArgumentValue = 0x5EED0001;
inline constexpr std::uint32_t kDoneMarker = 0x600DF00D;
inline constexpr const char* kSaveFileName = "minititle.sav";

inline std::filesystem::path Dir() { return TAVRO_MINITITLE_DIR; }
inline std::filesystem::path Manifest() { return Dir() / "process_manifest.json"; }
inline std::filesystem::path Module() { return TAVRO_MINITITLE_MODULE; }

// A symbol file that cannot be parsed or a name it lacks throws, so a bad lookup does not yield
// address 0.
inline std::uint32_t Symbol(const std::string& name) {
    std::ifstream in(Dir() / "minititle_symbols.json");
    const nlohmann::json symbols = nlohmann::json::parse(in);
    return symbols.at("symbols").at(name).get<std::uint32_t>();
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file the program checksums, read from the fixture's RomFS image independently of the guest.
inline std::vector<std::uint8_t> RomFsFile(const std::string& name) {
    const std::vector<std::uint8_t> image = ReadFile(Dir() / "romfs.bin");
    // The table and file offsets read below count from here, not from the start of the image.
    const std::size_t base = 4096;
    // Builds a little-endian word byte by byte, whatever the host's byte order: 78 56 34 12 gives
    // 0x12345678. at() throws past the end of the image.
    auto word = [&](std::size_t at) {
        return std::uint32_t(image.at(at)) | std::uint32_t(image.at(at + 1)) << 8 |
               std::uint32_t(image.at(at + 2)) << 16 | std::uint32_t(image.at(at + 3)) << 24;
    };
    const std::uint32_t count = word(base + 4), table = word(base + 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        // An entry takes 32 bytes: a NUL-terminated name first, the file's offset at 24 and its
        // size at 28. Entry 2 starts at table + 64.
        const std::size_t entry = base + table + 32 * i;
        const std::string entry_name(reinterpret_cast<const char*>(&image.at(entry)));
        if (entry_name == name) {
            const std::size_t offset = base + word(entry + 24);
            return {image.begin() + offset, image.begin() + offset + word(entry + 28)};
        }
    }
    throw std::runtime_error("no RomFS file " + name);
}

inline std::uint32_t Fnv1a32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t hash = 2166136261u;
    // The xor comes before the multiply, as FNV-1a requires, and unsigned overflow keeps the
    // product modulo 2^32. Empty input returns the starting value.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

}  // namespace minititle
