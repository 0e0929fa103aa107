/*
 * Replaces the program's unaligned operator new and delete with malloc and free, and records each
 * request in two process-wide atomics. AllocationCounter reads those atomics: the count as a
 * difference from its starting value, the largest size directly.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_largest{0};

void NoteSize(std::size_t size) {
    std::uint64_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has stored one at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    NoteSize(size);
    // malloc may return null for zero bytes, which would look like a failure, so one byte is
    // requested instead.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    NoteSize(size);
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
// Memory from the replaced new comes from malloc, so each matching delete must use free. Frees do
// not lower the count.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace tavro_test {

// The total is never reset, so counters can overlap. The largest size is shared, and a new counter
// clears it for the older ones too.
AllocationCounter::AllocationCounter() : start_(g_allocations.load(std::memory_order_relaxed)) {
    g_largest.store(0, std::memory_order_relaxed);
}

std::uint64_t AllocationCounter::Count() const { return g_allocations.load(std::memory_order_relaxed) - start_; }

std::uint64_t AllocationCounter::LargestBytes() const { return g_largest.load(std::memory_order_relaxed); }

}  // namespace tavro_test
