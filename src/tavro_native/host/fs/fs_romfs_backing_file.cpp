/*
 * Serves exact-length reads at given offsets from one lazily opened stream, with a mutex keeping
 * each seek and its read together.
 */
#include "tavro_native/host/fs/fs_romfs_backing_file.h"

#include <utility>

namespace TavroNativeGame {

RomFsBackingFile::RomFsBackingFile(std::filesystem::path path) : path_(std::move(path)) {}

bool RomFsBackingFile::Read(std::uint64_t offset, std::span<std::uint8_t> destination, bool* opened) {
    if (opened != nullptr) {
        *opened = false;
    }
    constexpr std::uint64_t kLimit = 1ull << 63;
    // Stream offsets and sizes are signed, so a value of 2^63 or more would turn negative in the
    // casts below.
    if (offset >= kLimit || destination.size() >= kLimit) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!input_.is_open()) {
        input_.clear();
        input_.open(path_, std::ios::binary);
        // A failed open leaves the stream closed, so the next Read tries again.
        if (!input_.is_open()) {
            return false;
        }
        if (opened != nullptr) {
            *opened = true;
        }
    }
    // An earlier short read leaves the fail bit set, which would make this seek fail too.
    input_.clear();
    input_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!input_) {
        return false;
    }
    if (destination.empty()) {
        return true;
    }
    input_.read(reinterpret_cast<char*>(destination.data()), static_cast<std::streamsize>(destination.size()));
    return input_.gcount() == static_cast<std::streamsize>(destination.size());
}

}  // namespace TavroNativeGame
