/*
 * Rewrites a library name by its text alone, without looking at the disk, and counts cores from
 * the scheduler's affinity mask before falling back to the standard library's figure.
 */
#include "platform/platform_info.h"

#include <sched.h>

#include <thread>

namespace tavro_platform {

std::string SharedLibraryFileName(const std::string& name) {
    constexpr std::string_view kWindowsSuffix = ".dll";
    std::string stem = name;
    // The match is exact, case included: "x.DLL" becomes "x.DLL.so".
    if (stem.size() >= kWindowsSuffix.size() &&
        stem.compare(stem.size() - kWindowsSuffix.size(), kWindowsSuffix.size(), kWindowsSuffix) == 0) {
        stem.resize(stem.size() - kWindowsSuffix.size());
    }
    return stem + ".so";
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace tavro_platform
