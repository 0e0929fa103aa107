#pragma once

// What the FS service and the file sessions use of the services object that routes requests to them:
// the FS part of the configuration, the FS state, the handle table and the event history. The services
// object implements NativeA32CtrFsHost over its own kernel objects and records.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

class NativeA32Memory;
class RomFsBackingFile;

// A file served by a file source in place of a host file.
class NativeA32CtrFile {
public:
    virtual ~NativeA32CtrFile() = default;
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> bytes, std::uint32_t* count) = 0;
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::uint32_t* count) = 0;
    virtual bool SetSize(std::uint64_t size) = 0;
    virtual std::uint64_t Size() = 0;
};

// Optional stand-in for the host files (kind 0 the RomFS, 1 save data).
class NativeA32CtrFileSource {
public:
    virtual ~NativeA32CtrFileSource() = default;
    virtual bool PrepareSaveData() = 0;
    virtual bool DeleteFile(const std::string& path, bool* removed) = 0;
    virtual bool OpenFile(std::uint8_t kind, const std::string& path, std::uint32_t mode,
                          std::shared_ptr<NativeA32CtrFile>* file) = 0;
};

struct ArchiveRecord {
    std::uint64_t handle = 0;
    std::uint32_t id = 0;  // 4: SaveData
    std::filesystem::path root;
};

// The file fields of a kernel object (empty for objects that are not file sessions).
struct NativeA32CtrFsFileSession {
    std::filesystem::path file_path;
    std::uint64_t file_offset = 0;
    std::uint64_t file_size = 0;
    std::uint32_t file_open_mode = 0;
    bool file_closed = false;
    std::shared_ptr<NativeA32CtrFile> source_file;
    std::shared_ptr<RomFsBackingFile> romfs_file;
};

// The configuration fields the FS service reads.
struct NativeA32CtrFsConfig {
    std::filesystem::path romfs_image_path;
    std::uint64_t romfs_service_offset = 0;
    std::uint64_t romfs_service_size = 0;
    NativeA32CtrFileSource* file_source = nullptr;
    std::string romfs_directory = "inputs/romfs";
    std::filesystem::path save_data_root;
    std::function<void()> fs_request_callback;
    bool profile_a32_runtime = false;
};

// The FS members of the services object and the FS counters of its runtime profile.
struct NativeA32CtrFsState {
    std::vector<ArchiveRecord> archives;
    std::uint64_t next_archive_handle = 1;
    std::uint64_t fs_unserved_requests = 0;
    std::uint64_t romfs_stream_opens = 0;
    std::uint64_t romfs_read_calls = 0;
    std::uint64_t romfs_read_bytes = 0;
    std::uint64_t romfs_read_ns = 0;
};

// One recorded request, field for field the services object's event record.
struct NativeA32CtrFsEvent {
    std::uint32_t immediate = 0;
    std::uint32_t pc = 0;
    std::uint32_t thread_id = 0;
    bool handled = false;
    std::string name;
    std::uint32_t detail = 0;
};

class NativeA32CtrFsHost {
public:
    virtual ~NativeA32CtrFsHost() = default;
    virtual const NativeA32CtrFsConfig& FsConfig() const = 0;
    virtual NativeA32CtrFsState& FsState() = 0;
    // The file fields of the first record with that handle; null when there is none.
    virtual NativeA32CtrFsFileSession* LookupFileSession(std::uint32_t handle) = 0;
    // Registers a new kernel object of that type with these file fields; returns its handle.
    virtual std::uint32_t CreateFileSessionHandle(const std::string& type, NativeA32CtrFsFileSession session) = 0;
    virtual bool CloseHandle(std::uint32_t handle) = 0;
    virtual void RecordEvent(NativeA32CtrFsEvent event) = 0;
};

// Answers a refused or failed request: error in r0 or an error reply, the event recorded as answered,
// the unserved count raised and reported on standard error (throttled).
NativeA32HostResult FailFsRequest(NativeA32CtrFsHost& host, tavro::recomp::a32::GuestState& state,
                                  NativeA32Memory& memory, std::uint32_t command_buffer,
                                  const std::optional<std::string>& session_type, NativeA32CtrFsEvent event,
                                  std::uint32_t result, const std::string& reason, std::uint64_t offset,
                                  std::uint64_t length);

// Writes "CORVANE_FS_REQUEST_SUMMARY unserved=<n>" to standard error.
void WriteFsRequestSummary(const NativeA32CtrFsState& state);

}  // namespace TavroNativeGame
