#pragma once

// A benchmark that cannot run on this machine (no audio device, a device without a pass's features, a
// build with tracing on) ends with its reason after this prefix: scripts/bench lists it as skipped,
// while any other error still fails the run. The installed Google Benchmark has no skip of its own.

#include <string>

#include <benchmark/benchmark.h>

namespace bench_skip {

inline constexpr char kPrefix[] = "skipped: ";

inline void SkipForMachine(benchmark::State& state, const std::string& reason) {
    state.SkipWithError((kPrefix + reason).c_str());
}

}  // namespace bench_skip
