#pragma once

// The state of the "fs:USER" service: the opened save-data archives. The file sessions themselves
// are kernel objects of the host services; the FS counters are part of its runtime profile.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace TavroNativeGame {

inline constexpr std::uint32_t kFsSaveDataArchive = 4;

struct ArchiveRecord {
    std::uint64_t handle = 0;
    std::uint32_t id = kFsSaveDataArchive;
    std::filesystem::path root;

    bool operator==(const ArchiveRecord&) const = default;
};

struct NativeA32CtrFsState {
    std::vector<ArchiveRecord> archives;  // in opening order
    std::uint64_t next_archive_handle = 1;  // handed out increasing, never reused

    bool operator==(const NativeA32CtrFsState&) const = default;
};

}  // namespace TavroNativeGame
