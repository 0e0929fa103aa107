#pragma once

// One background run of start-up preparation: the parts handed out one at a time through an atomic
// index, so fast and slow pipelines balance over the start-up threads. Every thread holds a share of
// the progress record; the one that finishes the last part prints the END line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "fast/backends/vulkan_pica/pica_startup_program_parts.h"

namespace Fast::Renderer3ds {

struct PicaStartupProgress {
    std::vector<PicaStartupProgramPart> parts;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> remaining{0};
    std::atomic<std::uint64_t> failures{0};
    std::chrono::steady_clock::time_point start{};
    std::uint32_t samples = 1;
};

// Prepares one part; false or an exception counts the part failed.
using PicaStartupPartPreparer = std::function<bool(const PicaStartupProgramPart&)>;

// Takes parts until none is left. A failed part is still counted in `prepared` (so a waiting screen
// always finishes); its exception text is logged once. Does not lower the thread's priority.
void RunPicaStartupWorker(PicaStartupProgress& progress, const PicaStartupPartPreparer& prepare,
                          std::atomic<std::uint64_t>& prepared);

// Without a background queue: the parts in order on the calling thread, each success counted in
// `prepared`; the first failure (false or a std::exception, whose text is logged) throws
// std::runtime_error "native program preparation failed". Prints the END line when all succeeded.
void PreparePicaStartupPartsInOrder(std::span<const PicaStartupProgramPart> parts,
                                    const PicaStartupPartPreparer& prepare, std::atomic<std::uint64_t>& prepared,
                                    std::uint32_t samples, std::chrono::steady_clock::time_point start);

// "CORVANE_NATIVE_PROGRAM_PREPARATION_END ..." on standard error.
void PrintPicaStartupPreparationEnd(std::size_t parts, std::uint64_t failures, std::uint32_t samples,
                                    std::chrono::steady_clock::time_point start);

}  // namespace Fast::Renderer3ds
