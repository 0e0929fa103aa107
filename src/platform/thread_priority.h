#pragma once

#include <cstdint>
#include <string>

namespace tavro_platform {

// Nice value of a raised thread: well ahead of ordinary threads, short of real-time scheduling.
inline constexpr int kRaisedThreadNice = -10;

// What undoing a raise needs: the thread and its nice value before the raise.
struct ThreadPriorityRaise {
    std::uint32_t thread_id = 0;
    int previous_nice = 0;
};

// Raises the calling thread's scheduling priority to kRaisedThreadNice; a thread already running
// at that priority or above keeps its own. False with the system's reason when it refuses.
bool RaiseCurrentThreadPriority(ThreadPriorityRaise* raise, std::string* error);

// Gives the raised thread its previous nice value back.
void RestoreThreadPriority(const ThreadPriorityRaise& raise);

}  // namespace tavro_platform
