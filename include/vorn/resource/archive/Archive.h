#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/resource/archive/ArchiveManifest.h"

namespace Vorn {

struct File;
class ArchiveManager;

// One resource container on disk, whose files are addressed by their relative path ("/"
// separated, case-sensitive) or by its CRC64. Always held in a shared pointer. Load, Unload, Open,
// Close and WriteFile run on the main thread; HasFile, ListFiles and LoadFile may run on several
// threads at once.
class Archive : public std::enable_shared_from_this<Archive> {
public:
    explicit Archive(const std::string& path);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Null when the file is absent or cannot be read; never throws.
    virtual std::shared_ptr<File> LoadFile(const std::string& path) = 0;
    // The archive manager's path for the hash, then LoadFile(path).
    virtual std::shared_ptr<File> LoadFile(uint64_t hash);
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) = 0;

    const std::string& GetPath() const;
    bool operator==(const Archive& other) const;

    // Opens the container, reads its "version" entry and "manifest.json", and keeps it open only
    // when its game version is acceptable.
    void Load();
    void Unload();
    bool IsLoaded() const;
    void SetLoaded(bool isLoaded);

    bool HasGameVersion() const;
    uint32_t GetGameVersion() const;
    void SetGameVersion(uint32_t gameVersion);
    ArchiveManifest& GetManifest();
    bool IsSigned() const;
    bool IsChecksumValid() const;
    void Validate();

    // The archive's own index, shared.
    std::shared_ptr<std::unordered_map<uint64_t, std::string>> ListFiles();
    std::shared_ptr<std::unordered_map<uint64_t, std::string>> ListFiles(const std::string& glob);
    bool HasFile(const std::string& path);
    bool HasFile(uint64_t hash);

protected:
    // Adds the path under its CRC64; "x.meta" is indexed as "x".
    void IndexFile(const std::string& path);

private:
    // The process-wide archive manager, reached through the context's resource manager; null
    // while there is none.
    static std::shared_ptr<ArchiveManager> ProcessArchiveManager();
    bool IsGameVersionValid(uint32_t gameVersion);
    bool ReadVersionEntry();
    bool ReadManifest(bool valid);

    bool mIsLoaded = false;
    bool mIsSigned = false;
    bool mIsChecksumValid = false;
    bool mHasGameVersion = false;
    uint32_t mGameVersion = 0xFFFFFFFF;
    ArchiveManifest mManifest;
    std::string mPath;
    std::shared_ptr<std::unordered_map<uint64_t, std::string>> mHashes;
};

}  // namespace Vorn
