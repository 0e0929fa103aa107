// Listing the merged file table with include and exclude patterns, and the CRC64 every path
// lookup and index entry costs, over 10,000 paths shaped like a game's resources.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/utils/crc64.h"

namespace {

constexpr int kPaths = 10000;

std::vector<std::string> ResourcePaths() {
    const char* folders[] = {"textures/world/", "textures/ui/", "models/actors/", "shaders/", "sound/bgm/"};
    const char* extensions[] = {".png", ".png", ".bin", ".frag", ".ogg"};
    std::vector<std::string> paths;
    for (int i = 0; i < kPaths; ++i) {
        paths.push_back(std::string(folders[i % 5]) + "item_" + std::to_string(i) + extensions[i % 5]);
    }
    return paths;
}

// Time per path, shown with an SI prefix ("n" for nanoseconds).
benchmark::Counter PerPath() {
    return benchmark::Counter(kPaths, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// An archive whose index is the given paths; it holds no bytes.
class IndexOnlyArchive : public Vorn::Archive {
public:
    explicit IndexOnlyArchive(std::vector<std::string> paths) : Archive("bench"), paths_(std::move(paths)) {}
    bool Open() override {
        for (const std::string& path : paths_) IndexFile(path);
        return true;
    }
    bool Close() override { return true; }
    bool WriteFile(const std::string&, const std::vector<uint8_t>&) override { return false; }
    using Archive::LoadFile;
    std::shared_ptr<Vorn::File> LoadFile(const std::string&) override { return nullptr; }

private:
    std::vector<std::string> paths_;
};

void BM_ArchiveManagerListFilesIncludeExclude(benchmark::State& state) {
    Vorn::ArchiveManager manager;
    auto archive = std::make_shared<IndexOnlyArchive>(ResourcePaths());
    archive->Load();
    manager.AddArchive(archive);
    const std::vector<std::string> includes = {"textures/*.png", "*.frag"};
    const std::vector<std::string> excludes = {"textures/ui/*", "*_1?.frag"};
    for (auto _ : state) benchmark::DoNotOptimize(manager.ListFiles(includes, excludes));
    state.counters["paths"] = kPaths;
    state.counters["seconds_per_path"] = PerPath();
}
BENCHMARK(BM_ArchiveManagerListFilesIncludeExclude)->Unit(benchmark::kMicrosecond);

void BM_Crc64PerPath(benchmark::State& state) {
    const std::vector<std::string> paths = ResourcePaths();
    for (auto _ : state) {
        for (const std::string& path : paths) benchmark::DoNotOptimize(CRC64(path.c_str()));
    }
    state.counters["seconds_per_path"] = PerPath();
}
BENCHMARK(BM_Crc64PerPath)->Unit(benchmark::kMicrosecond);

}  // namespace
