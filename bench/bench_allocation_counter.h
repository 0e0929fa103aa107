#pragma once

// Counts every heap allocation of the benchmark program that includes it: this header replaces the
// global operator new and delete, so exactly one source file of a program may include it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace bench_allocations {

inline std::atomic<std::uint64_t> count{0};

inline std::uint64_t Count() { return count.load(std::memory_order_relaxed); }

// False (and the benchmark skipped) when this program's operator new is not the one in effect.
inline bool CounterInEffect(benchmark::State& state) {
    const std::uint64_t probe = Count();
    benchmark::DoNotOptimize(std::make_unique<int>(1));
    if (Count() != probe) return true;
    state.SkipWithError("the allocation counter is not in effect");
    return false;
}

}  // namespace bench_allocations

// The replacements pair operator new with free on purpose: both sides are ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    bench_allocations::count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    bench_allocations::count.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// Every form the program may call is replaced: a form left to the runtime would hand its memory to
// our delete (or ours to its), which the sanitizer reports as a mismatch.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
