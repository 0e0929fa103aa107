/*
 * Serves the files below one directory as an archive whose entry names are slash-separated paths
 * relative to that directory. Open lists the directory and fills the index, while loads and writes
 * go straight to the disk and need no open handle. Both pass through ResolveEntry, which refuses
 * names that lead outside the directory, first by their text and then after links are resolved.
 */
#include "vorn/resource/archive/FolderArchive.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "vorn/resource/File.h"
#include "vorn/utils/filesystemtools/Directory.h"
#include "vorn/utils/filesystemtools/FileHelper.h"

namespace fs = std::filesystem;

namespace Vorn {
namespace {

std::string WithSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Looks at the start of the text, so "a/../../b" has to be resolved before it gets here. "../a"
// leaves the root, "..a" does not, and "." is the root itself, which is no entry.
bool LeavesRoot(const std::string& relative) {
    return relative.empty() || relative == "." || relative == ".." || relative.starts_with("../") ||
           relative.front() == '/';
}

// An entry path that names something outside any directory it is joined to.
bool EscapesByText(const std::string& entry) {
    const std::string path = WithSlashes(entry);
    if (path.empty() || path.front() == '/') return true;
    // A drive prefix such as "C:x" is refused on every platform, even where it could be a plain
    // file name.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return true;
    // Compares part by part, so "a..b" passes while "a/../b" is refused although it would stay
    // inside. When no slash is left, end is the size and the next start lies past it, which ends
    // the loop.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

FolderArchive::FolderArchive(const std::string& path) : Archive(path) {
    mBasePath = WithSlashes(fs::path(path).lexically_normal().string());
    // An empty path is the working directory, not the file-system root.
    if (mBasePath.empty()) mBasePath = ".";
    // ResolveEntry joins by plain concatenation and relies on this slash.
    if (mBasePath.back() != '/') mBasePath += '/';
}

FolderArchive::~FolderArchive() { SPDLOG_TRACE("destruct folderarchive: {}", GetPath()); }

const std::string& FolderArchive::GetBasePath() const { return mBasePath; }

bool FolderArchive::Open() {
    std::string error;
    const std::vector<std::string> files = Directory::ListFiles(mBasePath, &error);
    if (!error.empty()) {
        SPDLOG_ERROR("Failed to list folder archive {}: {}", GetPath(), error);
        return false;
    }
    for (const std::string& file : files) {
        // Both sides are resolved, so a link whose target lies outside the folder leaves it.
        std::error_code ec;
        // A link to another file inside the folder is indexed under its target's path.
        fs::path relative = fs::relative(file, mBasePath, ec);
        if (ec) relative = fs::path(file).lexically_relative(mBasePath);
        const std::string text = WithSlashes(relative.generic_string());
        if (relative.is_absolute() || LeavesRoot(text)) {
            SPDLOG_WARN("Skipping folder archive entry outside archive root: {}", file);
            continue;
        }
        IndexFile(text);
    }
    return true;
}

bool FolderArchive::Close() { return true; }

// Returns the joined path, or an empty string as a refusal, also when resolving fails.
std::string FolderArchive::ResolveEntry(const std::string& path) const {
    if (EscapesByText(path)) return {};
    const std::string full = mBasePath + path;
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist yet, so a new file can be checked
    // before it is written.
    const fs::path root = fs::weakly_canonical(mBasePath, ec);
    if (ec) return {};
    const fs::path target = fs::weakly_canonical(full, ec);
    if (ec) return {};
    if (LeavesRoot(target.lexically_relative(root).generic_string())) return {};
    return full;
}

std::shared_ptr<File> FolderArchive::LoadFile(const std::string& path) { return LoadFileRaw(path); }

std::shared_ptr<File> FolderArchive::LoadFileRaw(const std::string& path) {
    const std::string full = ResolveEntry(path);
    if (full.empty()) {
        SPDLOG_WARN("Refusing folder archive entry outside archive root: {} in {}", path, GetPath());
        return nullptr;
    }
    std::error_code ec;
    // A missing file is no error and is not logged, which suits Archive::Load probing for optional
    // entries.
    if (!fs::is_regular_file(full, ec)) return nullptr;
    std::string error;
    std::vector<char> bytes = FileHelper::ReadAllBytes(full, &error);
    if (!error.empty()) {
        SPDLOG_ERROR("Failed to read file {} from folder archive {}: {}", path, GetPath(), error);
        return nullptr;
    }
    auto file = std::make_shared<File>();
    file->Buffer = std::make_shared<std::vector<char>>(std::move(bytes));
    file->IsLoaded = true;
    return file;
}

// The base turns the hash into a path through the manager and comes back through LoadFile.
std::shared_ptr<File> FolderArchive::LoadFileRaw(uint64_t hash) { return Archive::LoadFile(hash); }

bool FolderArchive::WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    const std::string full = ResolveEntry(path);
    if (full.empty()) {
        SPDLOG_WARN("Refusing folder archive entry outside archive root: {} in {}", path, GetPath());
        return false;
    }
    // The check above reads the folder as it is now; the write opens each component again without
    // following links, so neither a dangling link nor one swapped in since leads it out of the folder.
    bool link = false;
    std::string error;
    if (!FileHelper::WriteBelowWithoutLinks(mBasePath, path, data, &link, &error)) {
        if (link) {
            SPDLOG_WARN("Refusing folder archive entry that is a link: {} in {}", path, GetPath());
        } else {
            SPDLOG_ERROR("Failed to write file {} to folder archive {}: {}", path, GetPath(), error);
        }
        return false;
    }
    return true;
}

}  // namespace Vorn
