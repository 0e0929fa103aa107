#pragma once

// Copies of guest-memory-sized buffers spread over a few threads: one thread's copy is bound by its
// own page faults and memory bandwidth, several reach more of both. Below a few MiB, or where no
// thread can be started, the copy runs on the calling thread alone. Same bytes as memcpy / memmove.

#include <cstddef>

namespace tavro_platform {

// Copies are split from this size on.
inline constexpr std::size_t kParallelCopyMinimum = std::size_t{8} << 20;

// memcpy: the two ranges must not overlap.
void CopyBytes(void* target, const void* source, std::size_t size);

// memmove(data, data + shift, size): moves `size` bytes `shift` places towards the start.
void MoveBytesDown(void* data, std::size_t shift, std::size_t size);

// Faults in the pages of a buffer about to be filled whole, from kParallelCopyMinimum up on a few
// threads: the system clears every fresh page on its first touch, which on the filling thread alone
// costs about what the fill does. Present pages and the bytes in them stay as they are; advice only.
void PopulateBytes(void* data, std::size_t size);

}  // namespace tavro_platform
