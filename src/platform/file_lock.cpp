#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavro_platform {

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
        // it goes with the descriptor. Without it (no record locks on this file system) a look sees nothing.
        struct flock shown {};
        shown.l_type = F_RDLCK;
        shown.l_whence = SEEK_SET;
        ::fcntl(descriptor_, F_OFD_SETLK, &shown);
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

bool FileLock::HeldElsewhere(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    int result = 0;
    do {
        result = ::fcntl(descriptor, F_OFD_GETLK, &asked);
    } while (result != 0 && errno == EINTR);
    ::close(descriptor);
    return result == 0 && asked.l_type != F_UNLCK;
}

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tavro_platform
