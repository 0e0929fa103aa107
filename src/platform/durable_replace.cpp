/*
 * Saves files by writing a temporary beside the real target and renaming it into place.
 * ReplaceFileContents hands its pieces to ReplaceFileWith, which drives a FileReplacement: the
 * constructor follows symbolic links and creates the temporary, the caller's function fills it,
 * and Commit syncs and renames it. Failures travel as plain errno values, 0 meaning success, until
 * ReplaceFileWith adds the step and paths that the message builders use. The process shares one
 * atomic counter for temporary names, but it is exclusive creation that keeps two processes apart.
 */
#include "platform/durable_replace.h"

#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace tavro_platform {
namespace {

// A chain of 40 links still resolves, because the loop in ReplacementTarget makes one more pass to
// check where the fortieth link leads; a chain of 41 gives ELOOP.
constexpr int kMaximumLinks = 40;
constexpr int kTemporaryAttempts = 100'000;
// A writer's own temporary of "<name>" is "<name>.tmp.<n>".
constexpr const char* kTemporaryInfix = ".tmp.";

// Returns 0 or the errno of the open or the sync. fsync acts on the file, not just on the
// descriptor that wrote it, so a fresh read-only descriptor can push out data written earlier
// through a stream that is already closed.
int SyncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        result = errno;
        break;
    }
    ::close(fd);
    return result;
}

// One sequence for the process; names another process or a killed run took are passed over.
std::atomic<std::uint64_t> gTemporaryNumber{0};

}  // namespace

bool ReplaceFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        int* error_number, int* folder_sync_error) {
    int error = SyncPath(temporary, O_RDONLY);
    // The sync has to come first: renamed before its data is on disk, the target could turn up
    // empty or cut short after a crash. A failed sync skips the rename, so the old content stays.
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    int syncError = 0;
    if (error == 0) {
        // A bare name such as "a.cfg" has no parent path, and an empty path cannot be opened, so
        // the working folder is synced instead.
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        syncError = SyncPath(folder, O_RDONLY | O_DIRECTORY);
        // Some file systems cannot sync a folder; the rename itself has happened.
        if (syncError == EINVAL) syncError = 0;
    }
    if (error_number != nullptr) *error_number = error;
    if (folder_sync_error != nullptr) *folder_sync_error = syncError;
    return error == 0;
}

std::filesystem::path ReplacementTarget(const std::filesystem::path& target, int* error_number) {
    std::filesystem::path current = target;
    int loop = ELOOP;
    for (int links = 0; links <= kMaximumLinks; ++links) {
        std::error_code error;
        // A path that does not exist or cannot be examined ends the walk without ELOOP; an
        // unreachable folder then shows up when the temporary is created in it.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)) || error) {
            loop = 0;
            break;
        }
        if (links == kMaximumLinks) break;
        const std::filesystem::path named = std::filesystem::read_symlink(current, error);
        if (error) {
            loop = 0;
            break;
        }
        // Relative link text counts from the link's own folder: /a/cur pointing to v2/data becomes
        // /a/v2/data.
        current = named.is_absolute() ? named : current.parent_path() / named;
    }
    if (error_number != nullptr) *error_number = loop;
    // Replacing the link the walk stopped at would put a plain file inside the loop.
    return loop != 0 ? target : current;
}

bool CreateNewFile(const std::filesystem::path& path, int* error_number) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    if (error_number != nullptr) *error_number = error;
    return error == 0;
}

bool CreateOwnTemporary(const std::filesystem::path& target, std::filesystem::path* temporary, int* error_number) {
    int error = EEXIST;
    std::filesystem::path candidate;
    // Only EEXIST moves on to the next number; another error, such as a missing folder, ends the
    // loop at once. If save.tmp.0 is left over from a killed run, the first call in a new process
    // gets save.tmp.1.
    for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
        candidate = target;
        candidate += kTemporaryInfix + std::to_string(gTemporaryNumber.fetch_add(1, std::memory_order_relaxed));
        if (CreateNewFile(candidate, &error)) break;
    }
    if (temporary != nullptr) *temporary = candidate;
    if (error_number != nullptr) *error_number = error;
    return error == 0;
}

bool IsOwnTemporaryOf(const std::filesystem::path& file, const std::filesystem::path& target) {
    if (file.parent_path() != target.parent_path()) return false;
    const std::string name = file.filename().string();
    const std::string prefix = target.filename().string() + kTemporaryInfix;
    // At least one digit must follow the prefix: for save, save.tmp.12 matches while save.tmp. and
    // save.tmp.1a do not.
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

FileReplacement::FileReplacement(const std::filesystem::path& target) {
    target_ = ReplacementTarget(target, &creationError_);
    if (creationError_ == 0) owned_ = CreateOwnTemporary(target_, &temporary_, &creationError_);
    if (owned_) writing_ = std::make_unique<FileLock>(temporary_);
}

FileReplacement::~FileReplacement() {
    if (!owned_) return;
    std::error_code ignored;
    // writing_ is destroyed after this body, so the lock object outlasts the removal.
    std::filesystem::remove(temporary_, ignored);
}

bool TemporaryBeingWritten(const std::filesystem::path& temporary) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(temporary, error))) return false;
    return FileLock::HeldElsewhere(temporary);
}

bool FileReplacement::Commit(int* error_number) {
    if (!owned_) {
        if (error_number != nullptr) *error_number = creationError_;
        return false;
    }
    // Given up before the attempt, so the destructor does not delete by this name afterwards: once
    // renamed away, the name is free for another writer to create. A failed replacement is cleaned
    // up below instead.
    owned_ = false;
    const bool replaced = ReplaceFileDurably(temporary_, target_, error_number, &folderSyncError_);
    // Under its own name the file is no temporary of a writer any more.
    writing_.reset();
    if (!replaced) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
    return replaced;
}

bool ReplaceFileContents(const std::filesystem::path& target, std::initializer_list<std::string_view> pieces,
                         ReplacementFailure* failure) {
    return ReplaceFileWith(
        target,
        [pieces](std::FILE* file) {
            for (const std::string_view piece : pieces) {
                if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
            }
            return true;
        },
        failure);
}

bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(std::FILE*)>& write,
                     ReplacementFailure* failure) {
    FileReplacement replacement(target);
    const auto fail = [&](ReplacementStep step, int error_number) {
        if (failure != nullptr) {
            *failure = {step, error_number != 0 ? error_number : EIO, replacement.Temporary(), replacement.Target(), {}};
        }
        return false;
    };
    // Without a temporary the file itself could not be resolved: its links loop.
    if (replacement.CreationError() != 0) {
        return fail(replacement.Temporary().empty() ? ReplacementStep::Replace : ReplacementStep::CreateTemporary,
                    replacement.CreationError());
    }
    std::FILE* file = std::fopen(replacement.Temporary().c_str(), "wb");
    if (file == nullptr) return fail(ReplacementStep::CreateTemporary, errno);
    // Cleared so that a writer failing without setting errno is not blamed on an older error; fail
    // turns the 0 into EIO.
    errno = 0;
    if (!write(file)) {
        const int error_number = errno;
        std::fclose(file);
        return fail(ReplacementStep::Write, error_number);
    }
    if (std::fflush(file) != 0) {
        const int error_number = errno;
        std::fclose(file);
        return fail(ReplacementStep::Flush, error_number);
    }
    // Closing can still report a late write error, so it is checked before Commit. The stream is
    // gone even when fclose fails and must not be closed again.
    if (std::fclose(file) != 0) return fail(ReplacementStep::Flush, errno);
    int error_number = 0;
    if (!replacement.Commit(&error_number)) return fail(ReplacementStep::Replace, error_number);
    if (failure != nullptr) {
        *failure = {ReplacementStep::None, 0, {}, replacement.Target(), {}};
        if (replacement.FolderSyncError() != 0) {
            failure->warning = replacement.Target().string() + " was saved, but its folder could not be synced: " +
                               std::generic_category().message(replacement.FolderSyncError());
        }
    }
    return true;
}

std::string DescribeWriteFailure(std::string_view what, const std::filesystem::path& file, int error_number) {
    std::string text(what);
    text += ' ';
    text += file.string();
    text += ": ";
    // A stream can fail without saying why.
    text += std::generic_category().message(error_number != 0 ? error_number : EIO);
    return text;
}

std::string DescribeReplacementFailure(std::string_view subject, const ReplacementFailure& failure) {
    const std::string_view verb =
        failure.step == ReplacementStep::Replace ? "could not atomically replace " : "could not write ";
    return DescribeWriteFailure(std::string(verb).append(subject), failure.target, failure.error_number);
}

}  // namespace tavro_platform
