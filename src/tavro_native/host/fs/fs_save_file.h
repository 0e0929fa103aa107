#pragma once

// Save files on the host, changed in place: every call opens, uses and closes the file, and a call
// reports success only when the host confirmed every byte.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace TavroNativeGame {

// Current size of a regular file.
bool SaveFileSize(const std::filesystem::path& path, std::uint64_t* size, std::string* error);

// Creates an empty file (truncating) and resizes it to size; new bytes are zero.
bool CreateSaveFile(const std::filesystem::path& path, std::uint64_t size, std::string* error);

// Creates the file when it is missing; an existing file keeps its bytes.
bool EnsureSaveFile(const std::filesystem::path& path, std::string* error);

// Writes the bytes at offset into an existing file (no truncation); a gap before offset reads as zero.
bool WriteSaveFile(const std::filesystem::path& path, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                   std::string* error);

// Reads up to destination.size() bytes at offset; a read ending at the end of the file is a success
// with the shorter count.
bool ReadSaveFile(const std::filesystem::path& path, std::uint64_t offset, std::span<std::uint8_t> destination,
                  std::uint64_t* count, std::string* error);

// Resizes the file; growth fills with zeros.
bool ResizeSaveFile(const std::filesystem::path& path, std::uint64_t size, std::string* error);

}  // namespace TavroNativeGame
