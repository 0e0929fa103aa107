/*
 * Prepares start-up pipeline parts through a caller-supplied preparer and reports the end of the
 * run on standard error. The worker form can run on several threads sharing one progress record
 * and carries on past failures; the in-order form stays on the calling thread and stops at the
 * first one.
 */
#include "fast/backends/vulkan_pica/pica_startup_preparation_run.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace Fast::Renderer3ds {

void PrintPicaStartupPreparationEnd(std::size_t parts, std::uint64_t failures, std::uint32_t samples,
                                    std::chrono::steady_clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "CORVANE_NATIVE_PROGRAM_PREPARATION_END parts=%zu failures=%zu samples=%u ns=%llu\n", parts,
                 static_cast<std::size_t>(failures), samples, static_cast<unsigned long long>(elapsed));
}

void PreparePicaStartupPartsInOrder(std::span<const PicaStartupProgramPart> parts,
                                    const PicaStartupPartPreparer& prepare, std::atomic<std::uint64_t>& prepared,
                                    std::uint32_t samples, std::chrono::steady_clock::time_point start) {
    for (std::size_t index = 0; index < parts.size(); ++index) {
        bool ok = false;
        // Only a std::exception becomes a failure here; anything else leaves the function as
        // thrown, with earlier successes still counted.
        try {
            ok = prepare(parts[index]);
        } catch (const std::exception& failure) {
            SPDLOG_WARN("TAVRO Vulkan start-up program part {} failed: {}", index, failure.what());
        }
        if (!ok) {
            throw std::runtime_error("native program preparation failed");
        }
        prepared.fetch_add(1);
    }
    PrintPicaStartupPreparationEnd(parts.size(), 0, samples, start);
}

void RunPicaStartupWorker(PicaStartupProgress& progress, const PicaStartupPartPreparer& prepare,
                          std::atomic<std::uint64_t>& prepared) {
    const std::size_t count = progress.parts.size();
    for (;;) {
        // Gives each thread a distinct index. A worker leaves by drawing an index past the end, so
        // next can finish above count.
        const std::uint64_t index = progress.next.fetch_add(1);
        if (index >= count) {
            return;
        }
        bool ok = false;
        try {
            ok = prepare(progress.parts[index]);
        } catch (const std::exception& failure) {
            SPDLOG_WARN("TAVRO Vulkan start-up program part {} failed: {}", index, failure.what());
        } catch (...) {
            SPDLOG_WARN("TAVRO Vulkan start-up program part {} failed with an unknown exception", index);
        }
        if (!ok) {
            progress.failures.fetch_add(1);
        }
        prepared.fetch_add(1);
        // fetch_sub returns the old value, so the thread that takes remaining from 1 to 0 prints.
        // remaining must start at the part count, and failures is updated first so the END line
        // has the final total.
        if (progress.remaining.fetch_sub(1) == 1) {
            PrintPicaStartupPreparationEnd(count, progress.failures.load(), progress.samples, progress.start);
        }
    }
}

}  // namespace Fast::Renderer3ds
