/*
 * Drives the guest in bounded runs until it stops running out of rounds or has just background
 * threads ready, and turns a fault or a diagnostic timeout into an exception.
 */
#include "tavro_native/guest/process/native_a32_run_until_wait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

namespace {

constexpr std::chrono::seconds kDiagnosticDeadline{20};

}  // namespace

NativeA32ProcessRunResult RunUntilGuestWait(NativeA32Process& process, std::uint32_t budget, std::uint64_t max_runs) {
    const bool diagnose = std::getenv("CORVANE_DIAGNOSE_GUEST_WAIT") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    // With max_runs of 0 the loop body is skipped and this default-constructed result is returned.
    NativeA32ProcessRunResult result;
    for (std::uint64_t runs = 0; runs < max_runs; ++runs) {
        result = process.Run(budget, kGuestWaitRunRounds);
        if (result.status != kRunRanOut || process.OnlyBackgroundThreadsReady()) {
            break;
        }
        // The clock is read between runs, so a single long Run is not interrupted; the deadline
        // takes effect once that call has returned.
        if (diagnose && std::chrono::steady_clock::now() - start >= kDiagnosticDeadline) {
            std::fputs(DescribeGuestThreadsForWaitTimeout(process).c_str(), stderr);
            throw std::runtime_error("guest did not reach a wait boundary within diagnostic deadline");
        }
    }
    return result;
}

void RequireRunnableGuest(const NativeA32ProcessRunResult& result) {
    if (result.status == kRunFaulted) {
        throw std::runtime_error("native A32 process faulted: " + result.error);
    }
}

std::string DescribeGuestThreadsForWaitTimeout(const NativeA32Process& process) {
    std::string lines;
    for (std::uint64_t id = 0; id < process.ThreadCount(); ++id) {
        const auto* state = process.ThreadState(static_cast<std::uint32_t>(id));
        // The longest line takes 109 characters: 26 of leading text, 10 digits of thread id, six
        // 12-character register fields and the newline. A further register needs a new count
        // against the 128 bytes.
        char line[128];
        std::snprintf(line, sizeof(line), "GUEST_WAIT_TIMEOUT thread=%u pc=%08x lr=%08x sp=%08x r0=%08x r1=%08x r2=%08x\n",
                      static_cast<unsigned>(id), state->r[15], state->r[14], state->r[13], state->r[0], state->r[1],
                      state->r[2]);
        lines += line;
    }
    return lines;
}

}  // namespace TavroNativeGame
