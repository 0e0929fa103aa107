#include "platform/spare_buffers.h"

#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace tavro_platform {

namespace {

void OfferPagesBack(void* data, std::size_t size) {
#if defined(MADV_FREE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    // Advice only: a refusal keeps the pages resident.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_FREE);
#else
    (void)data;
    (void)size;
#endif
}

struct Store {
    std::mutex mutex;
    std::vector<std::uint8_t> kept;
};

// Never destroyed: storage released while other statics are torn down still finds it.
Store& TheStore() {
    static Store* const store = new Store;
    return *store;
}

}  // namespace

std::vector<std::uint8_t> TakeSpareBytes(std::size_t capacity, bool* kept) {
    if (kept != nullptr) *kept = false;
    std::vector<std::uint8_t> taken;
    if (capacity >= kSpareBufferMinimum) {
        Store& store = TheStore();
        const std::lock_guard lock(store.mutex);
        // A request of less than half of it leaves it for a larger one (a load's file before its
        // decoded document).
        if (store.kept.capacity() >= capacity && store.kept.capacity() / 2 <= capacity) {
            taken.swap(store.kept);
            if (kept != nullptr) *kept = true;
            return taken;
        }
        capacity += capacity / 64;
    }
    taken.reserve(capacity);
    return taken;
}

void KeepSpareBytes(std::vector<std::uint8_t>& bytes) noexcept {
    std::vector<std::uint8_t> kept;
    kept.swap(bytes);
    if (kept.capacity() < kSpareBufferMinimum) return;
    kept.clear();
    OfferPagesBack(kept.data(), kept.capacity());
    Store& store = TheStore();
    const std::lock_guard lock(store.mutex);
    // The smaller of the two is freed when `kept` goes.
    if (store.kept.capacity() < kept.capacity()) store.kept.swap(kept);
}

}  // namespace tavro_platform
