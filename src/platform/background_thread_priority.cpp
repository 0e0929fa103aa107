#include "platform/background_thread_priority.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace tavro_platform {

// On Linux a thread id given to the PRIO_PROCESS calls addresses that one thread only.

bool LowerCurrentThreadPriority(std::string* error) {
    const pid_t thread = gettid();
    errno = 0;
    // -1 is also a valid nice value, so only errno tells a failure.
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (current == -1 && errno != 0) {
        if (error) *error = std::string("cannot read the thread priority: ") + std::strerror(errno);
        return false;
    }
    // Never raise: moving a niced thread back up would need privileges and is not what was asked.
    const int lowered = std::max(current, kBackgroundThreadNice);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), lowered) != 0) {
        if (error) *error = std::string("thread priority change refused: ") + std::strerror(errno);
        return false;
    }
    if (error) error->clear();
    return true;
}

}  // namespace tavro_platform
