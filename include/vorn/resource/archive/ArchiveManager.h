#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Vorn {

class Archive;
struct File;

// Mounts archives and merges their indexes into one virtual file system, keyed by the CRC64 of
// each path; the archive added last serves a path. The tables change on the main thread only;
// lookups and listings may run on several threads at once while the set of archives stays put.
class ArchiveManager {
public:
    ArchiveManager();
    ~ArchiveManager();
    ArchiveManager(const ArchiveManager&) = delete;
    ArchiveManager& operator=(const ArchiveManager&) = delete;

    void Init(const std::vector<std::string>& archivePaths);
    // An empty set of valid game versions accepts every version.
    void Init(const std::vector<std::string>& archivePaths, const std::unordered_set<uint32_t>& validGameVersions);
    // The archive files (".vka", ".zip", ".mpq", ".vkz", any case) directly inside each directory,
    // or the directory itself when it holds none; each regular file as it is.
    std::vector<std::string> GetArchiveListInPaths(const std::vector<std::string>& archivePaths);
    // Null when the archive does not load or is refused.
    std::shared_ptr<Archive> AddArchive(const std::string& archivePath);
    std::shared_ptr<Archive> AddArchive(std::shared_ptr<Archive> archive);
    bool IsLoaded();

    std::shared_ptr<File> LoadFile(const std::string& filePath);
    std::shared_ptr<File> LoadFile(uint64_t hash);
    bool HasFile(const std::string& filePath);
    bool HasFile(uint64_t hash);
    std::shared_ptr<Archive> GetArchiveFromFile(const std::string& filePath);
    // An empty pattern lists every path.
    std::shared_ptr<std::vector<std::string>> ListFiles(const std::string& filter = "");
    // Paths that match an include (or any path when there is none) and no exclude.
    std::shared_ptr<std::vector<std::string>> ListFiles(const std::vector<std::string>& includes,
                                                        const std::vector<std::string>& excludes);
    std::shared_ptr<std::vector<std::string>> ListDirectories(const std::string& searchMask);

    std::vector<uint32_t> GetGameVersions();
    void AddGameVersion(uint32_t newGameVersion);
    std::shared_ptr<std::vector<std::shared_ptr<Archive>>> GetArchives();
    // Replaces the archive list and reloads every archive in it.
    void SetArchives(std::shared_ptr<std::vector<std::shared_ptr<Archive>>> archives);
    // Reloads every archive and rebuilds the tables; archives that no longer load drop out.
    void ResetVirtualFileSystem();
    bool WriteFile(std::shared_ptr<Archive> archive, const std::string& filename, const std::vector<uint8_t>& data);
    bool RemoveArchive(const std::string& path);
    bool RemoveArchive(std::shared_ptr<Archive> archive);
    const std::string* HashToString(uint64_t hash) const;
    const char* HashToCString(uint64_t hash) const;
    bool IsGameVersionValid(uint32_t gameVersion);

private:
    std::vector<std::shared_ptr<Archive>> mArchives;
    std::vector<uint32_t> mGameVersions;
    std::unordered_set<uint32_t> mValidGameVersions;
    std::unordered_map<uint64_t, std::string> mHashes;
    std::unordered_set<std::string> mDirectories;
    std::unordered_map<uint64_t, std::shared_ptr<Archive>> mFileToArchive;
};

}  // namespace Vorn
