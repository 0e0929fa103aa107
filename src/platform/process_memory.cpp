#include "platform/process_memory.h"

#include <cstdio>

#include <unistd.h>

namespace tavro_platform {

std::uint64_t ProcessWorkingSetBytes() {
    // The second field of statm counts resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return 0;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(page);
}

}  // namespace tavro_platform
