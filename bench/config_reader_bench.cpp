// Reading the configuration file at the start: a long list of small objects (a grass-source list of
// hand-made sources) in documents of 1, 5 and 20 MB. The time per megabyte stays the same when the
// reading is linear in the file's size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "vorn/config/Config.h"

namespace {

namespace fs = std::filesystem;

// A document of about `megabytes` MB: {"Grass": {"Sources": [{...}, ...]}, "Window": {...}}.
std::string Document(std::size_t megabytes) {
    const std::size_t size = megabytes * 1024 * 1024;
    std::string text = "{\"Window\": {\"Width\": 1280, \"Height\": 720}, \"Grass\": {\"Sources\": [";
    char entry[160];
    for (std::size_t i = 0; text.size() < size; ++i) {
        std::snprintf(entry, sizeof(entry),
                      "%s{\"Name\": \"source %zu\", \"Mask\": \"masks/field_%zu.png\", \"Density\": 0.75, "
                      "\"Enabled\": true}",
                      i == 0 ? "" : ", ", i, i % 97);
        text += entry;
    }
    return text + "]}}";
}

void BM_ReadConfig(benchmark::State& state) {
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const fs::path file = fs::temp_directory_path() /
                          ("config_reader_bench_" + std::to_string(::getpid()) + "_" + std::to_string(megabytes) +
                           ".json");
    const std::string text = Document(megabytes);
    std::ofstream(file, std::ios::binary) << text;
    for (auto _ : state) {
        Vorn::Config config(file.string());
        benchmark::DoNotOptimize(config.GetInt("Window.Width", 0));
    }
    std::error_code error;
    fs::remove(file, error);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Seconds per megabyte read: equal for each size when the time is linear in the size.
    state.counters["s_per_MB"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()) / 1048576.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadConfig)->ArgName("megabytes")->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
