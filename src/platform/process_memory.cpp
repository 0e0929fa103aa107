/*
 * Reads the resident size from procfs and passes memory hints to the system: large pages for one
 * buffer, and the return of free heap pages. The functions share no state, and a hint the platform
 * lacks compiles to nothing.
 */
#include "platform/process_memory.h"

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>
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

void AdviseLargePages(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // With size at least 2 MiB and start + size unable to wrap, rounding start up cannot wrap
    // either.
    if (data == nullptr || size < kLargePage || start > UINTPTR_MAX - size) return;
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
    // A 2 MiB buffer that starts 1 MiB past a boundary holds no whole large page; one of 3 MiB
    // there holds one.
    if (end <= first) return;
    // Advice only: a refusal leaves the buffer as it was.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void ReleaseFreeHeapPages() {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

}  // namespace tavro_platform
