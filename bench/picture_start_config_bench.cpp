// A whole start of the program on the picture fixture, 30 presented frames, over a configuration whose
// "Graphics" block holds a long list of small objects under Grass.Sources (a hand-made source list the
// reader replaces, so the block as written is kept as the backup) of 1, 5 and 20 MB. Each round runs the
// same start over an empty configuration first: extra_s_per_MB is the time the configuration adds, per
// megabyte, which stays the same for each size when the start is linear in the file's size (a start whose
// reads each cost the file's size grew as its square). stored_ratio is the size of the file the start
// saved over the size of the file plus its "Graphics" block: at most 1 when the block is kept once, at
// about its own size. peak_mib is the largest resident size of the start over the file, and
// extra_mib_per_MB what it holds beyond the start over an empty configuration, per megabyte of the file:
// the configuration's peak as a multiple of its size (a parsed JSON tree alone costs several times its
// text).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "picture_fixture_run_folder.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = 600;

// {"Graphics": {"Preset": "Custom", "Grass": {"Sources": [{...}, ...]}}} of about `megabytes` MB, compact.
std::string Document(std::size_t megabytes, std::size_t* blockBytes) {
    const std::size_t size = megabytes * 1024 * 1024;
    const std::string head = "{\"Graphics\":";
    std::string block = "{\"Preset\":\"Custom\",\"Grass\":{\"Sources\":[";
    char entry[160];
    for (std::size_t i = 0; block.size() < size; ++i) {
        std::snprintf(entry, sizeof(entry),
                      "%s{\"Name\":\"source %zu\",\"Mask\":\"masks/field_%zu.png\",\"Density\":0.75,\"Enabled\":true}",
                      i == 0 ? "" : ",", i, i % 97);
        block += entry;
    }
    block += "]}}";
    *blockBytes = block.size();
    return head + block + "}";
}

// Seconds of one start over `document` in a data folder of its own below `folder`, and its peak
// resident size in MiB; negative when the run failed.
double TimedStart(const fs::path& folder, const std::string& name, const std::string& document, fs::path* stored,
                  double* peakMib = nullptr) {
    const fs::path dataHome = folder / name;
    const fs::path data = dataHome / "Velluna Sondrel";
    fs::create_directories(data);
    if (!document.empty()) vorn_test::WriteFile(data / "tavro_native_game.json", document);
    const auto start = std::chrono::steady_clock::now();
    const vorn_test::ProgramRun run = vorn_test::RunProgram(
        {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE, "--frames", "30"},
        {"CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dataHome.string()}, kRunSeconds);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stored != nullptr) *stored = data / "tavro_native_game.json";
    if (peakMib != nullptr) *peakMib = static_cast<double>(run.peakResidentKib) / 1024.0;
    return run.timedOut || run.exitCode != 0 ? -1.0 : seconds;
}

void PictureStartOverLargeConfiguration(benchmark::State& state) {
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const picture_bench::FixtureRunFolder folder;
    std::size_t blockBytes = 0;
    const std::string document = Document(megabytes, &blockBytes);
    // The first start of a folder prepares the fixture's shaders into the renderer cache: untimed.
    if (TimedStart(folder.Path(), "warm", "", nullptr) < 0.0) {
        state.SkipWithError("the first start did not end with exit code 0");
        return;
    }
    double extra = 0.0;
    double ratio = 0.0;
    double peak = 0.0;
    double extraMemory = 0.0;
    int round = 0;
    for (auto _ : state) {
        const std::string tag = std::to_string(round++);
        double emptyPeak = 0.0;
        const double empty = TimedStart(folder.Path(), "empty_" + tag, "", nullptr, &emptyPeak);
        fs::path stored;
        double sizedPeak = 0.0;
        const double sized = TimedStart(folder.Path(), "sized_" + tag, document, &stored, &sizedPeak);
        if (empty < 0.0 || sized < 0.0) {
            state.SkipWithError("a start did not end with exit code 0");
            return;
        }
        state.SetIterationTime(sized);
        extra += (sized - empty) / static_cast<double>(megabytes);
        ratio += static_cast<double>(fs::file_size(stored)) / static_cast<double>(document.size() + blockBytes);
        peak += sizedPeak;
        extraMemory += (sizedPeak - emptyPeak) / static_cast<double>(megabytes);
    }
    state.counters["extra_s_per_MB"] = extra / round;
    state.counters["stored_ratio"] = ratio / round;
    state.counters["peak_mib"] = peak / round;
    state.counters["extra_mib_per_MB"] = extraMemory / round;
}
BENCHMARK(PictureStartOverLargeConfiguration)
    ->ArgName("megabytes")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
