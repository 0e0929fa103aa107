#pragma once

// One large byte buffer kept between uses. A savestate save or load fills several buffers the size of
// guest memory; a fresh one costs a page fault and a page clear for every page, so the largest buffer
// of one save or load serves the next. Only one is kept, so the peak memory of a save or load stays
// what it was without it. Its pages are offered back to the system (MADV_FREE): under memory pressure
// it takes them, and the next use faults them in again as it would for a fresh buffer. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavro_platform {

// Buffers below this are left to the allocator.
inline constexpr std::size_t kSpareBufferMinimum = std::size_t{1} << 20;

// An empty vector with room for at least `capacity` bytes: the kept one when it holds `capacity` and
// is at most twice that, else a new one with a little room to spare (so buffers of nearly equal sizes
// serve each other).
// `kept`, when given, tells whether the storage is the kept one (its pages faulted in already, unless
// the system took them back) rather than new.
std::vector<std::uint8_t> TakeSpareBytes(std::size_t capacity, bool* kept = nullptr);
// Keeps a vector's storage for a later TakeSpareBytes when it is larger than the one kept (which is
// then freed); small ones are freed. Leaves `bytes` empty.
void KeepSpareBytes(std::vector<std::uint8_t>& bytes) noexcept;

}  // namespace tavro_platform
