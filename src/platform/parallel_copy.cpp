#include "platform/parallel_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tavro_platform {

namespace {

// Four threads saturate what one socket gives a copy; more only contend.
constexpr unsigned kMaximumThreads = 4;

unsigned CopyThreads(std::size_t size) {
    if (size < kParallelCopyMinimum) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaximumThreads);
}

// Runs part(0) .. part(count - 1), part 0 on this thread; a part whose thread cannot start runs here.
template <typename Part>
void RunParts(unsigned count, const Part& part) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads.emplace_back(part, i);
        } catch (const std::system_error&) {
            part(i);
        }
    }
    part(0);
    for (std::thread& thread : threads) thread.join();
}

// Parts start on 2 MiB boundaries of the size, so each large page is faulted by one thread.
std::size_t PartSize(std::size_t size, unsigned count) {
    constexpr std::size_t kAlign = std::size_t{2} << 20;
    const std::size_t even = (size + count - 1) / count;
    return (even + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

void CopyBytes(void* target, const void* source, std::size_t size) {
    const unsigned count = CopyThreads(size);
    if (count == 1) {
        if (size != 0) std::memcpy(target, source, size);
        return;
    }
    const std::size_t part = PartSize(size, count);
    auto* to = static_cast<std::uint8_t*>(target);
    const auto* from = static_cast<const std::uint8_t*>(source);
    RunParts(count, [&](unsigned i) {
        const std::size_t begin = std::min(size, i * part);
        const std::size_t end = std::min(size, begin + part);
        if (end > begin) std::memcpy(to + begin, from + begin, end - begin);
    });
}

void PopulateBytes(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    const unsigned count = CopyThreads(size);
    if (count == 1) return;
    // Whole pages only: the advice refuses a range that does not start on a page.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (last <= first) return;
    const std::size_t pages = last - first;
    const std::size_t part = PartSize(pages, count);
    RunParts(count, [&](unsigned i) {
        const std::size_t begin = std::min(pages, i * part);
        const std::size_t end = std::min(pages, begin + part);
        if (end > begin) (void)madvise(reinterpret_cast<void*>(first + begin), end - begin, MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)size;
#endif
}

void MoveBytesDown(void* data, std::size_t shift, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    const unsigned count = CopyThreads(size);
    if (shift == 0 || size == 0) return;
    if (count == 1 || shift >= PartSize(size, count)) {
        std::memmove(bytes, bytes + shift, size);
        return;
    }
    // Part i fills [begin, end) from [begin + shift, end + shift). The last `shift` bytes it reads
    // belong to the next part's target, so they are set aside first; the rest lies in its own target,
    // which only it writes.
    const std::size_t part = PartSize(size, count);
    std::vector<std::uint8_t> tails(static_cast<std::size_t>(count) * shift);
    for (unsigned i = 0; i + 1 < count; ++i) {
        const std::size_t end = std::min(size, (i + 1) * part);
        if (end < size) std::memcpy(tails.data() + i * shift, bytes + end, shift);
    }
    RunParts(count, [&](unsigned i) {
        const std::size_t begin = std::min(size, i * part);
        const std::size_t end = std::min(size, begin + part);
        if (end <= begin) return;
        if (end == size) {
            std::memmove(bytes + begin, bytes + begin + shift, end - begin);
            return;
        }
        std::memmove(bytes + begin, bytes + begin + shift, end - begin - shift);
        std::memcpy(bytes + end - shift, tails.data() + i * shift, shift);
    });
}

}  // namespace tavro_platform
