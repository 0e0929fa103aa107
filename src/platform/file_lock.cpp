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

FileLock::~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tavro_platform
