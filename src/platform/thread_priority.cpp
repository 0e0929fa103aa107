#include "platform/thread_priority.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace tavro_platform {

// On Linux a thread id given to the PRIO_PROCESS calls addresses that one thread only.

bool RaiseCurrentThreadPriority(ThreadPriorityRaise* raise, std::string* error) {
    const pid_t thread = gettid();
    errno = 0;
    // -1 is also a valid nice value, so only errno tells a failure.
    const int previous = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (previous == -1 && errno != 0) {
        if (error) *error = std::string("cannot read the thread priority: ") + std::strerror(errno);
        return false;
    }
    const int raised = std::min(previous, kRaisedThreadNice);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), raised) != 0) {
        if (error) *error = std::string("thread priority raise refused: ") + std::strerror(errno);
        return false;
    }
    if (raise) {
        raise->thread_id = static_cast<std::uint32_t>(thread);
        raise->previous_nice = previous;
    }
    if (error) error->clear();
    return true;
}

void RestoreThreadPriority(const ThreadPriorityRaise& raise) {
    // Lowering a thread of our own back to a nice value it had is always permitted.
    setpriority(PRIO_PROCESS, static_cast<id_t>(raise.thread_id), raise.previous_nice);
}

}  // namespace tavro_platform
