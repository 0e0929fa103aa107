#pragma once

// The kernel objects guest handles name, the handle table's records and the threads waiting on
// objects, on an address arbiter or for a wake-up tick.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TavroNativeGame {

class NativeA32CtrFile;
class NativeA32Process;
class RomFsBackingFile;

// Every guest handle names one of these; its type text decides readiness, acquisition and routing.
struct NativeA32CtrKernelObject {
    std::string type;
    std::optional<std::uint32_t> thread_id;
    std::optional<std::uint32_t> owner_thread_id;
    std::uint32_t recursion_count = 0;
    std::int64_t available_count = 0;
    std::uint32_t reset_type = 0;  // 0 one-shot, 1 sticky, 2 pulse
    std::filesystem::path file_path;
    std::uint64_t file_offset = 0;
    std::uint64_t file_size = 0;  // also the size of a shared-memory block
    std::uint32_t file_open_mode = 0;
    bool file_closed = false;
    std::shared_ptr<NativeA32CtrFile> source_file;  // opened through the configuration's file source
    std::shared_ptr<RomFsBackingFile> romfs_file;
    std::optional<std::uint32_t> mapped_address;
};

struct NativeA32CtrHandleRecord {
    std::uint32_t value = 0;
    std::shared_ptr<NativeA32CtrKernelObject> object;
};

struct NativeA32CtrSynchronizationWaiter {
    std::vector<std::shared_ptr<NativeA32CtrKernelObject>> objects;  // in the guest's handle order
    NativeA32Process* process = nullptr;                             // not owned
    std::uint32_t thread_id = 0;
    bool wait_all = false;
};

struct NativeA32CtrArbiterWaiter {
    std::shared_ptr<NativeA32CtrKernelObject> arbiter;
    NativeA32Process* process = nullptr;  // not owned
    std::uint32_t thread_id = 0;
    std::uint32_t address = 0;
};

struct NativeA32CtrSleepWaiter {
    NativeA32Process* process = nullptr;  // not owned
    std::uint32_t thread_id = 0;
    std::uint64_t wake_tick = 0;
};

}  // namespace TavroNativeGame
