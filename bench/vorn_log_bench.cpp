// What logging costs the calling thread: 100,000 warnings through the context's asynchronous logger,
// whose 8,192-record queue blocks the caller while it is full.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "vorn/Context.h"

namespace {

// Runs the logger inside a temporary working folder, so that its files land there, and removes the
// folder at the end. The working folder is changed before the context exists, because relative log
// paths resolve against it.
void BM_ContextLogWarnings(benchmark::State& state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "vorn_log_bench_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    std::filesystem::current_path(folder);
    std::filesystem::create_directory("logs");
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Log benchmark", "bench", "None");
    context->InitLogging(spdlog::level::debug, spdlog::level::warn);

    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) SPDLOG_WARN("benchmark warning {} of {}", i, 100000);
    }
    state.SetItemsProcessed(state.iterations() * 100000);

    // The context goes first, while its log folder still exists; then the process leaves the
    // folder before it is deleted.
    Vorn::Context::DestroyInstance();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
// Wall time is used because a caller blocked on a full queue spends little CPU time.
BENCHMARK(BM_ContextLogWarnings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
