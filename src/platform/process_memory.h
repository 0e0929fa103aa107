#pragma once

#include <cstddef>
#include <cstdint>

namespace tavro_platform {

// The resident memory of this process in bytes; 0 when it cannot be read.
std::uint64_t ProcessWorkingSetBytes();

// Asks for large pages behind a buffer not yet touched that is about to be filled whole (a copy of
// guest memory, a savestate's encoding): a 64 MiB buffer then costs 32 page faults instead of
// 16,384, and its release as much less. Only the 2 MiB-aligned interior is advised; a system
// without the advice, or refusing it, keeps small pages.
void AdviseLargePages(void* data, std::size_t size);

}  // namespace tavro_platform
