/*
 * Carries out single operations on save files through a stream or filesystem call that lasts for
 * one call only. No state is kept between calls, so each one names the file by its full host path.
 * Streams that write are closed by hand and checked afterwards, because a destructor would hide a
 * failed flush.
 */
#include "tavro_native/host/fs/fs_save_file.h"
#include "tavro_native/host/host_failure.h"

#include <fstream>
#include <system_error>

namespace TavroNativeGame {
bool SaveFileSize(const std::filesystem::path& path, std::uint64_t* size, std::string* error) {
    std::error_code ec;
    const std::uintmax_t value = std::filesystem::file_size(path, ec);
    if (ec) {
        return FailWith(error, "cannot determine save file size: " + ec.message());
    }
    *size = value;
    return true;
}

bool CreateSaveFile(const std::filesystem::path& path, std::uint64_t size, std::string* error) {
    {
        // The inner block ends the stream's life before ResizeSaveFile changes the same file by
        // path.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return FailWith(error, "cannot create save file");
        }
        file.close();
        if (file.fail()) {
            return FailWith(error, "cannot close new save file");
        }
    }
    return ResizeSaveFile(path, size, error);
}

bool EnsureSaveFile(const std::filesystem::path& path, std::string* error) {
    // Append mode creates a missing file but does not truncate an existing one, which plain output
    // mode would do.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file.is_open()) {
        return FailWith(error, "cannot create save file");
    }
    file.close();
    if (file.fail()) {
        return FailWith(error, "cannot close save file");
    }
    return true;
}

bool WriteSaveFile(const std::filesystem::path& path, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                   std::string* error) {
    // Opening for both input and output keeps the old bytes and fails when the file is missing.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.is_open()) {
        return FailWith(error, "cannot open save file for writing");
    }
    file.seekp(static_cast<std::streamoff>(offset), std::ios::beg);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    // Error bits stay set, so this one test covers the seek, the write and the flush.
    if (!file.good()) {
        return FailWith(error, "save file write failed");
    }
    file.close();
    if (file.fail()) {
        return FailWith(error, "save file close failed");
    }
    return true;
}

bool ReadSaveFile(const std::filesystem::path& path, std::uint64_t offset, std::span<std::uint8_t> destination,
                  std::uint64_t* count, std::string* error) {
    *count = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return FailWith(error, "cannot open save file for reading");
    }
    file.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!file) {
        return FailWith(error, "cannot seek in save file");
    }
    if (destination.empty()) {
        return true;
    }
    file.read(reinterpret_cast<char*>(destination.data()), static_cast<std::streamsize>(destination.size()));
    *count = static_cast<std::uint64_t>(file.gcount());
    // A short read sets both the fail and the end bit, and only a failure without the end bit is
    // an error. In a 10-byte file, reading 8 bytes at offset 6 succeeds with a count of 4.
    if (file.bad() || (file.fail() && !file.eof())) {
        return FailWith(error, "save file read failed");
    }
    return true;
}

bool ResizeSaveFile(const std::filesystem::path& path, std::uint64_t size, std::string* error) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    if (ec) {
        return FailWith(error, "cannot resize save file: " + ec.message());
    }
    return true;
}

}  // namespace TavroNativeGame
