#pragma once

#include <filesystem>
#include <string>

namespace tavro_platform {

// An exclusive advisory lock on a file, held until the object is destroyed or the process ends (the
// system releases it on a crash too). The file is made when missing and is never deleted: a copy
// that opened it just before a delete would lock a file nobody else sees. An existing file that cannot
// be opened for writing is locked all the same.
class FileLock {
public:
    enum class State { Held, HeldElsewhere, Failed };

    // Never blocks: a lock another process holds gives HeldElsewhere.
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether a running copy holds the lock at `path`, looked at without taking it: a copy starting on
    // that file at the same moment takes it as if nobody looked. False when the file is missing.
    static bool HeldElsewhere(const std::filesystem::path& path);

    State GetState() const { return state_; }
    // The system's reason for Failed ("Read-only file system", "No locks available"); empty otherwise.
    const std::string& Error() const { return error_; }

private:
    int descriptor_ = -1;
    State state_ = State::Failed;
    std::string error_;
};

}  // namespace tavro_platform
