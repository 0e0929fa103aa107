#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavro_platform {

// Moves a finished temporary file over its target so that a crash leaves either the old or the new
// content: the temporary's data reaches the disk first, then it is renamed over the target, then the
// folder's entry is made durable. Returns false with the errno of the failing step in *error_number;
// the temporary is left where it was on failure. Once the rename is done the target holds the new
// content, so a folder that cannot be synced is no failure: its errno goes to *folder_sync_error
// (0 when synced).
bool ReplaceFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        int* error_number, int* folder_sync_error);

// The file a save of `target` writes: `target` itself, or, when it is a symbolic link, the file at the
// end of its chain of links (which need not exist yet), so that a linked file stays a link. A chain
// that does not end (a loop) gives `target` with ELOOP in *error_number (0 otherwise).
std::filesystem::path ReplacementTarget(const std::filesystem::path& target, int* error_number = nullptr);

// Creates `path` as a new empty file; false with EEXIST in *error_number when anything is there already.
bool CreateNewFile(const std::filesystem::path& path, int* error_number);

// A writer's own temporary file beside `target` (no links resolved): "<file name>.tmp.<n>", created
// exclusively, so that neither another writer's temporary nor a leftover of a killed run is ever
// written into; taken numbers are passed over. *temporary is the file created, or on failure (false,
// the errno in *error_number) the name last tried.
bool CreateOwnTemporary(const std::filesystem::path& target, std::filesystem::path* temporary, int* error_number);
// Whether `file` has a name CreateOwnTemporary gives a temporary of `target`: "<name>.tmp.<digits>"
// beside it.
bool IsOwnTemporaryOf(const std::filesystem::path& file, const std::filesystem::path& target);

// One atomic save: the writer's own temporary beside the file `target` names (through symbolic links),
// filled by the caller, then moved over that file by Commit. An uncommitted temporary is removed when
// this goes away. A loop of links is a creation error (ELOOP) with no temporary and `target` as given.
class FileLock;

class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& target);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // 0 when the temporary exists; else the errno of its creation.
    int CreationError() const { return creationError_; }
    // The temporary, or the name last tried when it could not be created; empty for a loop of links.
    const std::filesystem::path& Temporary() const { return temporary_; }
    // The file that gets the content.
    const std::filesystem::path& Target() const { return target_; }
    // ReplaceFileDurably of the temporary over Target(); the temporary is gone either way.
    bool Commit(int* error_number);
    // After a Commit that replaced the file: the errno of its folder's failed sync, else 0.
    int FolderSyncError() const { return folderSyncError_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int creationError_ = 0;
    int folderSyncError_ = 0;
    bool owned_ = false;
    // Held while the temporary is being written: a clean-up of killed writers' leftovers in a folder
    // several copies write to leaves one a running copy holds.
    std::unique_ptr<FileLock> writing_;
};

// Whether a running copy holds `temporary` as the one it is writing now.
bool TemporaryBeingWritten(const std::filesystem::path& temporary);

enum class ReplacementStep : std::uint8_t {
    None,             // the file was replaced
    CreateTemporary,  // no temporary could be made beside the file
    Write,            // writing the temporary failed
    Flush,            // flushing or closing it failed
    Replace,          // moving it over the file failed, or its links loop
};

struct ReplacementFailure {
    ReplacementStep step = ReplacementStep::None;
    int error_number = 0;
    std::filesystem::path temporary;  // the temporary, or the name last tried
    std::filesystem::path target;     // the file that was to get the content
    // After a replacement whose folder could not be synced (a crash soon after may bring back the
    // earlier file), the text the caller warns with; empty otherwise.
    std::string warning;
};

// Writes the pieces in turn through a FileReplacement of `target` and commits it; false with the step
// that failed and its errno in *failure. Nothing is left beside the file after a failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::initializer_list<std::string_view> pieces,
                         ReplacementFailure* failure);

// As ReplaceFileContents, for content too large to hold whole: `write` puts it into the open temporary
// and returns false when a write failed, with errno saying why.
bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(std::FILE*)>& write,
                     ReplacementFailure* failure);

// The one description of a file that could not be written: "<what> <file>: <reason>", the reason being
// the system's text for error_number (EIO's for 0).
std::string DescribeWriteFailure(std::string_view what, const std::filesystem::path& file, int error_number);

// DescribeWriteFailure of a failed save of `subject` ("savestate file"): "could not write <subject>" while
// the new content was being put down, "could not atomically replace <subject>" when moving it over the
// file failed; the file named is the one that was to get the content.
std::string DescribeReplacementFailure(std::string_view subject, const ReplacementFailure& failure);

}  // namespace tavro_platform
