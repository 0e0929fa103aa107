#include "platform/durable_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavro_platform {
namespace {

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

}  // namespace

bool ReplaceFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        int* error_number) {
    int error = SyncPath(temporary, O_RDONLY);
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error == 0) {
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        error = SyncPath(folder, O_RDONLY | O_DIRECTORY);
        // Some file systems cannot sync a folder; the rename itself has happened.
        if (error == EINVAL) error = 0;
    }
    if (error_number != nullptr) *error_number = error;
    return error == 0;
}

}  // namespace tavro_platform
