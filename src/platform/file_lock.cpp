#include "platform/file_lock.h"

#include "platform/lock_list_key.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro_platform {

namespace {

std::atomic<bool> gNoRecordLocks{false};

// F_OFD_SETLK or F_OFD_GETLK, failing as a file system without OFD record locks does while the
// fault is simulated.
int RecordLock(int descriptor, int command, struct flock* lock) {
    if (gNoRecordLocks.load(std::memory_order_relaxed)) {
        errno = EINVAL;
        return -1;
    }
    int result = 0;
    do {
        result = ::fcntl(descriptor, command, lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

enum class ListedLock { Held, Free, Unknown };

// The whole of a file of /proc, or none when it cannot be read.
std::optional<std::string> ProcText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Whether the system's lock list (/proc/locks) shows a lock of another process on the open file: it
// names the flock of a holder whose record could not be set, or of an older build that sets none. The
// list names the file by its mount's device; where that cannot be found the look cannot tell.
ListedLock LockListed(int descriptor) {
    struct stat file {};
    if (::fstat(descriptor, &file) != 0) return ListedLock::Unknown;
    const std::optional<std::string> fdinfo = ProcText("/proc/self/fdinfo/" + std::to_string(descriptor));
    const std::optional<std::string> mountinfo = ProcText("/proc/self/mountinfo");
    const std::optional<std::string> locks = ProcText("/proc/locks");
    if (!fdinfo || !mountinfo || !locks) return ListedLock::Unknown;
    const std::optional<std::string> name = LockListName(*fdinfo, *mountinfo, file.st_ino);
    if (!name) return ListedLock::Unknown;
    return LockListShowsHolder(*locks, *name, static_cast<long>(::getpid())) ? ListedLock::Held : ListedLock::Free;
}

}  // namespace

void SimulateNoRecordLocks(bool on) { gNoRecordLocks.store(on, std::memory_order_relaxed); }

FileLock::FileLock(const std::filesystem::path& path) {
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        const int cause = errno;
        // The lock needs no write access: a lock file already in a folder this copy cannot write (a
        // read-only mount, a folder of another user) is locked through a read-only descriptor.
        if (cause == EACCES || cause == EROFS || cause == EPERM) descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            // Why the file could not be made or opened for writing, not that it is missing.
            error_ = std::strerror(cause);
            return;
        }
    }
    int result = 0;
    do {
        result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        state_ = State::Held;
        // The exclusive lock cannot be looked at without taking it; this shared record beside it can, and
        // it goes with the descriptor. Without it a look finds the lock in the system's lock list.
        struct flock shown {};
        shown.l_type = F_RDLCK;
        shown.l_whence = SEEK_SET;
        if (RecordLock(descriptor_, F_OFD_SETLK, &shown) != 0) recordError_ = std::strerror(errno);
        return;
    }
    const int cause = errno;
    ::close(descriptor_);
    descriptor_ = -1;
    if (cause == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
    } else {
        error_ = std::strerror(cause);
    }
}

bool FileLock::HeldElsewhere(const std::filesystem::path& path, std::string* fallback) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    const bool recordRead = RecordLock(descriptor, F_OFD_GETLK, &asked) == 0;
    const std::string recordCause = recordRead ? std::string() : std::strerror(errno);
    if (recordRead && asked.l_type != F_UNLCK) {
        ::close(descriptor);
        return true;
    }
    // No record: the holder may have been unable to set one, or be an older build that sets none.
    const ListedLock listed = LockListed(descriptor);
    ::close(descriptor);
    if (listed == ListedLock::Held) {
        if (fallback != nullptr) {
            *fallback = "the lock " + path.string() + " shows " +
                        (recordRead ? std::string("no record of its holder")
                                    : "no record (record locks: " + recordCause + ")") +
                        "; the system's lock list shows it held";
        }
        return true;
    }
    if (recordRead) return false;
    if (listed == ListedLock::Unknown) {
        // Neither can be read here: a copy that may be running is taken to be.
        if (fallback != nullptr) {
            *fallback = "the lock " + path.string() + " cannot be looked at (record locks: " + recordCause +
                        "; no system lock list that names it): it is taken as held";
        }
        return true;
    }
    if (fallback != nullptr) {
        *fallback = "the lock " + path.string() + " was looked at in the system's lock list (record locks: " +
                    recordCause + "): it is free";
    }
    return false;
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tavro_platform
