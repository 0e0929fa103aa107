// What the Save states page pays on the main thread while it is shown: the listing of a folder of
// 1,000 state files, made at most every 2 s (SavestateLibrary::List, as the page's refresh calls it),
// and the browser's walk of the same folder in file mode. Target: a few ms per listing, well inside
// one frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_panel_model.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStates = 1000;

// A folder of kStates small state files with names like the library's, and a few other files.
class StateFolder {
public:
    StateFolder() {
        std::string folder = (fs::temp_directory_path() / "tavro_savestate_listing_bench_XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        root_ = folder;
        fs::create_directories(States());
        for (int i = 0; i < kStates; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "state-2026-12-19_%02d-%02d-%02d%s.tavrosav", i / 3600, i / 60 % 60, i % 60,
                          i % 4 == 0 ? "+settings" : "");
            std::ofstream(States() / name, std::ios::binary) << std::string(64, 's');
        }
        for (const char* other : {"notes.txt", "savestates.json", "state.tavrosav.tmp"}) std::ofstream(States() / other) << "x";
    }
    ~StateFolder() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    bool Ready() const { return !root_.empty(); }
    fs::path States() const { return root_ / "states"; }
    fs::path Root() const { return root_; }

private:
    fs::path root_;
};

void ListThousandStates(benchmark::State& state) {
    StateFolder folder;
    if (!folder.Ready()) return state.SkipWithError("cannot create a temporary folder");
    TavroNativeGame::SavestateLibrary library(folder.Root() / "savestates.json", folder.States(), {});
    std::string error;
    for (auto _ : state) {
        const std::vector<TavroNativeGame::SavestateEntry> listing = library.List(&error);
        if (listing.size() != kStates) return state.SkipWithError("the listing missed states");
        benchmark::DoNotOptimize(listing.data());
    }
    state.counters["states"] = kStates;
}
BENCHMARK(ListThousandStates)->Unit(benchmark::kMillisecond);

void BrowseThousandStates(benchmark::State& state) {
    StateFolder folder;
    if (!folder.Ready()) return state.SkipWithError("cannot create a temporary folder");
    std::string error;
    for (auto _ : state) {
        const auto entries =
            TavroNativeGame::ListSavestateBrowseEntries(folder.States(), TavroNativeGame::SavestateBrowseMode::File, &error);
        if (entries.size() != kStates) return state.SkipWithError("the walk missed states");
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BrowseThousandStates)->Unit(benchmark::kMillisecond);

}  // namespace
