#pragma once

#include <string>

namespace tavro_platform {

// Nice value of a background worker: behind ordinary threads, so foreground work keeps precedence.
inline constexpr int kBackgroundThreadNice = 10;

// Lowers the calling thread's scheduling priority to kBackgroundThreadNice; a thread already running
// below that keeps its own. False with the system's reason when it refuses.
bool LowerCurrentThreadPriority(std::string* error);

}  // namespace tavro_platform
