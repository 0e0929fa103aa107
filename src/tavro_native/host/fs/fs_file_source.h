#pragma once

// An optional stand-in for the host files behind the FS service (the configuration's file_source):
// the RomFS and the save data served from somewhere other than the host's file system.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace TavroNativeGame {

// A file served by a file source in place of a host file.
class NativeA32CtrFile {
public:
    virtual ~NativeA32CtrFile() = default;
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> bytes, std::uint32_t* count) = 0;
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::uint32_t* count) = 0;
    virtual bool SetSize(std::uint64_t size) = 0;
    virtual std::uint64_t Size() = 0;
};

// Kind 0 is the RomFS (path: the romfs_directory), 1 save data (path: relative, slash-separated);
// mode uses the open-flag bits 1 read, 2 write, 4 create.
class NativeA32CtrFileSource {
public:
    virtual ~NativeA32CtrFileSource() = default;
    virtual bool PrepareSaveData() = 0;
    virtual bool DeleteFile(const std::string& path, bool* removed) = 0;
    virtual bool OpenFile(std::uint8_t kind, const std::string& path, std::uint32_t mode,
                          std::shared_ptr<NativeA32CtrFile>* file) = 0;
};

}  // namespace TavroNativeGame
