#pragma once

// A benchmark that cannot run on this machine (no such audio driver, a device without a pass's
// formats, a build with tracing on) ends with its reason after this prefix: scripts/bench lists it as
// skipped, while any other error still fails the run. The reason comes from a capability query asked
// before the call that needs it, never from which call failed. The installed Google Benchmark has no
// skip of its own.

#include <string>

#include <benchmark/benchmark.h>

namespace bench_skip {

inline constexpr char kPrefix[] = "skipped: ";

inline void SkipForMachine(benchmark::State& state, const std::string& reason) {
    state.SkipWithError((kPrefix + reason).c_str());
}

// A capability query's answer, asked before the benchmark starts what needs it: skips with the missing
// capability as the reason and returns true, or returns false when nothing is missing. A start that fails
// with every capability present is an error of the benchmark (SkipWithError without the prefix).
inline bool SkipWithout(benchmark::State& state, const std::string& missing) {
    if (missing.empty()) return false;
    SkipForMachine(state, missing);
    return true;
}

}  // namespace bench_skip
