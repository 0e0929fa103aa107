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

// Hands the free pages of the C heap back to the system. glibc serves a block below its mmap threshold
// from its arenas and keeps its pages once it is freed, and the threshold rises to the largest block
// freed (up to 32 MiB): images of the software device, freed with the render targets, stay resident
// otherwise. Walks every arena's free blocks, so it belongs after large frees, not in a frame.
void ReleaseFreeHeapPages();

}  // namespace tavro_platform
