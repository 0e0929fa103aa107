/*
 * Builds one virtual file system out of several archives. Init expands the given paths into
 * archive paths; each archive is created, loaded and merged into tables that map a path's CRC64 to
 * its text and to the archive serving it. A load by path is hashed here and sent to the archive
 * found, which asks the process-wide manager for the text of the hash and then reads by path. The
 * order in which archives are added settles which one serves a shared path. Removing or replacing
 * archives reloads those that remain and refills the tables.
 */
#include "vorn/resource/archive/ArchiveManager.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "vorn/resource/File.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/FolderArchive.h"
#include "vorn/resource/archive/VkzArchive.h"
#include "vorn/utils/StringHelper.h"
#include "vorn/utils/crc64.h"
#include "vorn/utils/glob.h"

namespace fs = std::filesystem;

namespace Vorn {
namespace {

constexpr std::array<const char*, 4> kArchiveExtensions = {".vka", ".zip", ".mpq", ".vkz"};

// Goes by the name alone, ignoring case, so a subfolder called "maps.ZIP" counts as well.
bool HasArchiveExtension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return std::any_of(kArchiveExtensions.begin(), kArchiveExtensions.end(),
                       [&](const char* known) { return StringHelper::IEquals(extension, known); });
}

std::string ResolveArchivePath(const fs::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    // A drive path such as "C:\data\..\a.zip" is normalized as text to "C:/a.zip". Systems without
    // drive letters would take it for a relative path, and fs::absolute would put the working
    // directory in front.
    if (text.find(":/") != std::string::npos) {
        std::string normal = fs::path(text).lexically_normal().string();
        std::replace(normal.begin(), normal.end(), '\\', '/');
        return normal;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path.string() : absolute.string();
}

// The archive entries directly inside the directory, or the directory itself when there are none.
// False, with the reason logged, when the directory cannot be listed.
bool ListArchiveDirectory(const fs::path& dir, std::vector<std::string>& list) {
    // Collected apart from the output list, so a listing that fails halfway adds nothing to it.
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (HasArchiveExtension(it->path())) found.push_back(ResolveArchivePath(it->path()));
    }
    if (ec) {
        SPDLOG_ERROR("Failed to list the archive directory {}: {}", ResolveArchivePath(dir), ec.message());
        return false;
    }
    // A folder holding no archives is itself the archive, which AddArchive opens as a folder if
    // its name has no extension.
    if (found.empty()) found.push_back(ResolveArchivePath(dir));
    list.insert(list.end(), found.begin(), found.end());
    return true;
}

}  // namespace

ArchiveManager::ArchiveManager() = default;

ArchiveManager::~ArchiveManager() {
    SPDLOG_TRACE("destruct archive manager");
    SetArchives(nullptr);
}

void ArchiveManager::Init(const std::vector<std::string>& archivePaths) { Init(archivePaths, {}); }

void ArchiveManager::Init(const std::vector<std::string>& archivePaths,
                          const std::unordered_set<uint32_t>& validGameVersions) {
    // Set before the first AddArchive, which tests the archives against it. An empty set accepts
    // every version.
    mValidGameVersions = validGameVersions;
    for (const std::string& path : GetArchiveListInPaths(archivePaths)) AddArchive(path);
}

// Keeps the order of the input, so archives from later paths take precedence. A single file is
// accepted whatever its extension.
std::vector<std::string> ArchiveManager::GetArchiveListInPaths(const std::vector<std::string>& archivePaths) {
    std::vector<std::string> list;
    for (const std::string& path : archivePaths) {
        if (path.empty()) {
            SPDLOG_WARN("No archive path supplied");
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            ListArchiveDirectory(path, list);
        } else if (fs::is_regular_file(path, ec)) {
            list.push_back(ResolveArchivePath(path));
        } else {
            SPDLOG_WARN("The archive at path {} does not exist", ResolveArchivePath(path));
        }
    }
    return list;
}

std::shared_ptr<Archive> ArchiveManager::AddArchive(const std::string& archivePath) {
    const std::string extension = fs::path(archivePath).extension().string();
    SPDLOG_INFO("Reading archive: {}", archivePath);

    std::shared_ptr<Archive> archive;
    // The type follows from the extension alone: ".vkz" and ".zip" in any case are zip files, no
    // extension means a folder, and others, ".mpq" and ".vka" included, are tried as zip files
    // with a warning.
    if (StringHelper::IEquals(extension, ".vkz") || StringHelper::IEquals(extension, ".zip")) {
        archive = std::make_shared<VkzArchive>(archivePath);
    } else if (extension.empty()) {
        archive = std::make_shared<FolderArchive>(archivePath);
    } else {
        SPDLOG_WARN("File extension \"{}\" not recognized, trying to create an vkz archive.", extension);
        archive = std::make_shared<VkzArchive>(archivePath);
    }
    // Load has to come first, because the overload below refuses an archive that is not loaded;
    // the caller then gets null.
    archive->Load();
    return AddArchive(archive);
}

std::shared_ptr<Archive> ArchiveManager::AddArchive(std::shared_ptr<Archive> archive) {
    if (!archive) return nullptr;
    if (!archive->IsLoaded()) {
        SPDLOG_WARN("Attempting to add unloaded Archive at {} to Archive Manager", archive->GetPath());
        return nullptr;
    }
    // An archive without a game version carries 0xFFFFFFFF, which a non-empty set refuses.
    if (!mValidGameVersions.empty() && !mValidGameVersions.contains(archive->GetGameVersion())) {
        SPDLOG_WARN("Attempting to add Archive at {} with invalid Game Version {} to Archive Manager",
                    archive->GetPath(), archive->GetGameVersion());
        return nullptr;
    }
    SPDLOG_INFO("Adding Archive {} to Archive Manager", archive->GetPath());
    mArchives.push_back(archive);
    if (archive->HasGameVersion()) mGameVersions.push_back(archive->GetGameVersion());

    // Later archives overwrite earlier ones: the last added serves a path.
    for (const auto& [hash, path] : *archive->ListFiles()) {
        mHashes[hash] = path;
        mFileToArchive[hash] = archive;
        // Records the immediate parent: "a/b/c.png" adds "a/b" but not "a", and a file at the top
        // adds nothing.
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) mDirectories.insert(path.substr(0, slash));
    }
    return archive;
}

bool ArchiveManager::IsLoaded() { return !mArchives.empty(); }

std::shared_ptr<File> ArchiveManager::LoadFile(const std::string& filePath) {
    if (filePath.empty()) return nullptr;
    return LoadFile(CRC64(filePath.c_str()));
}

std::shared_ptr<File> ArchiveManager::LoadFile(uint64_t hash) {
    const auto found = mFileToArchive.find(hash);
    if (found == mFileToArchive.end() || !found->second) return nullptr;
    return found->second->LoadFile(hash);
}

bool ArchiveManager::HasFile(const std::string& filePath) { return HasFile(CRC64(filePath.c_str())); }

bool ArchiveManager::HasFile(uint64_t hash) { return mFileToArchive.contains(hash); }

std::shared_ptr<Archive> ArchiveManager::GetArchiveFromFile(const std::string& filePath) {
    const auto found = mFileToArchive.find(CRC64(filePath.c_str()));
    return found == mFileToArchive.end() ? nullptr : found->second;
}

std::shared_ptr<std::vector<std::string>> ArchiveManager::ListFiles(const std::string& filter) {
    if (filter.empty()) {
        auto all = std::make_shared<std::vector<std::string>>();
        all->reserve(mHashes.size());
        for (const auto& [hash, path] : mHashes) all->push_back(path);
        return all;
    }
    return ListFiles(std::vector<std::string>{filter}, {});
}

std::shared_ptr<std::vector<std::string>> ArchiveManager::ListFiles(const std::vector<std::string>& includes,
                                                                    const std::vector<std::string>& excludes) {
    auto list = std::make_shared<std::vector<std::string>>();
    const auto matches = [](const std::vector<std::string>& patterns, const std::string& path) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return glob_match(pattern.c_str(), path.c_str()); });
    };
    for (const auto& [hash, path] : mHashes) {
        if ((includes.empty() || matches(includes, path)) && !matches(excludes, path)) list->push_back(path);
    }
    return list;
}

std::shared_ptr<std::vector<std::string>> ArchiveManager::ListDirectories(const std::string& searchMask) {
    auto list = std::make_shared<std::vector<std::string>>();
    for (const std::string& directory : mDirectories) {
        if (glob_match(searchMask.c_str(), directory.c_str())) list->push_back(directory);
    }
    return list;
}

std::vector<uint32_t> ArchiveManager::GetGameVersions() { return mGameVersions; }

void ArchiveManager::AddGameVersion(uint32_t newGameVersion) { mGameVersions.push_back(newGameVersion); }

std::shared_ptr<std::vector<std::shared_ptr<Archive>>> ArchiveManager::GetArchives() {
    return std::make_shared<std::vector<std::shared_ptr<Archive>>>(mArchives);
}

// A null list empties the manager, which the destructor relies on. Archives in the list are
// reloaded, even those already loaded.
void ArchiveManager::SetArchives(std::shared_ptr<std::vector<std::shared_ptr<Archive>>> archives) {
    mArchives.clear();
    if (archives) mArchives = *archives;
    ResetVirtualFileSystem();
}

void ArchiveManager::ResetVirtualFileSystem() {
    // AddArchive appends to mArchives, so the loop runs over a copy in the old order, which
    // preserves precedence. If A and then B hold "x.png" and B is removed, the rebuild lets A
    // serve it again.
    const std::vector<std::shared_ptr<Archive>> archives = mArchives;
    mArchives.clear();
    // Versions added through AddGameVersion are dropped here; those of the archives come back as
    // they are added again.
    mGameVersions.clear();
    mHashes.clear();
    mFileToArchive.clear();
    // The directory set keeps what it ever received.
    for (const std::shared_ptr<Archive>& archive : archives) {
        // An archive that fails to load again is refused by AddArchive and so drops out of the
        // manager.
        archive->Unload();
        archive->Load();
        AddArchive(archive);
    }
}

bool ArchiveManager::WriteFile(std::shared_ptr<Archive> archive, const std::string& filename,
                               const std::vector<uint8_t>& data) {
    if (!archive || !archive->WriteFile(filename, data)) return false;
    // The written path passes to this archive at once, whichever archive served it before, without
    // a rebuild.
    const uint64_t hash = CRC64(filename.c_str());
    mHashes[hash] = filename;
    mFileToArchive[hash] = archive;
    return true;
}

// Compares the text of the path without normalizing it, so it must be spelled as GetPath returns
// it.
bool ArchiveManager::RemoveArchive(const std::string& path) {
    const auto found = std::find_if(mArchives.begin(), mArchives.end(),
                                    [&](const std::shared_ptr<Archive>& archive) { return archive->GetPath() == path; });
    if (found == mArchives.end()) return false;
    (*found)->Unload();
    mArchives.erase(found);
    ResetVirtualFileSystem();
    return true;
}

// The pointer is held by value, which keeps the archive and its path string alive while the other
// overload drops it from the list.
bool ArchiveManager::RemoveArchive(std::shared_ptr<Archive> archive) {
    return archive && RemoveArchive(archive->GetPath());
}

// Points to the string inside mHashes, so the result must not be kept across a reset, which clears
// that table.
const std::string* ArchiveManager::HashToString(uint64_t hash) const {
    const auto found = mHashes.find(hash);
    return found == mHashes.end() ? nullptr : &found->second;
}

const char* ArchiveManager::HashToCString(uint64_t hash) const {
    const std::string* path = HashToString(hash);
    return path == nullptr ? nullptr : path->c_str();
}

bool ArchiveManager::IsGameVersionValid(uint32_t gameVersion) {
    return mValidGameVersions.empty() || mValidGameVersions.contains(gameVersion);
}

}  // namespace Vorn
