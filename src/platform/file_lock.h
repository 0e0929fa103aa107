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
    // that file at the same moment takes it as if nobody looked. False when the file is missing. The
    // holder's record is read first; where it shows nothing or cannot be read (a file system without
    // OFD record locks, a holder of an older build), the system's lock list is, and `fallback` (may be
    // null) says what was found there. When neither can be read the lock counts as held.
    static bool HeldElsewhere(const std::filesystem::path& path, std::string* fallback = nullptr);

    State GetState() const { return state_; }
    // The system's reason for Failed ("Read-only file system", "No locks available"); empty otherwise.
    const std::string& Error() const { return error_; }
    // Held, but the record a look reads could not be set beside it: the system's reason; empty otherwise.
    const std::string& RecordError() const { return recordError_; }

private:
    int descriptor_ = -1;
    State state_ = State::Failed;
    std::string error_;
    std::string recordError_;
};

// Fault injection for tests: while on, setting and reading OFD record locks fail with EINVAL, as on a
// file system without them.
void SimulateNoRecordLocks(bool on);

}  // namespace tavro_platform
