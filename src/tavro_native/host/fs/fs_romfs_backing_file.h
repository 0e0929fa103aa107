#pragma once

// The RomFS image behind RomFS file sessions: one binary stream, opened on the first read and kept
// open, read in place under a lock.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>

namespace TavroNativeGame {

class RomFsBackingFile {
public:
    explicit RomFsBackingFile(std::filesystem::path path);

    // Reads exactly destination.size() bytes at offset; `opened` reports that this call opened the image.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> destination, bool* opened);

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::ifstream input_;
    std::mutex mutex_;
};

}  // namespace TavroNativeGame
