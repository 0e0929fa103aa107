#pragma once

// How the session drives the guest process: run until no thread that matters can go on, and treat a
// faulted run as fatal.

#include <cstdint>
#include <limits>
#include <string>

#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

class NativeA32Process;

inline constexpr std::uint32_t kGuestWaitRunRounds = 1024;
inline constexpr std::uint64_t kUnboundedGuestRuns = std::numeric_limits<std::uint64_t>::max();

// Runs with 1,024 rounds per call until a run does not run out or only less urgent threads than the
// waiting primary are ready; returns the last result. At most `max_runs` calls of Run (tests bound it
// so that a guest that never waits cannot hang them). With CORVANE_DIAGNOSE_GUEST_WAIT set, a guest
// that has not waited after 20 seconds gets its threads printed to standard error and a
// std::runtime_error is thrown.
NativeA32ProcessRunResult RunUntilGuestWait(NativeA32Process& process, std::uint32_t budget,
                                            std::uint64_t max_runs = kUnboundedGuestRuns);

// Throws std::runtime_error "native A32 process faulted: <error>" for a faulted result.
void RequireRunnableGuest(const NativeA32ProcessRunResult& result);

// One "GUEST_WAIT_TIMEOUT ..." line per guest thread, each ending in a newline.
std::string DescribeGuestThreadsForWaitTimeout(const NativeA32Process& process);

}  // namespace TavroNativeGame
