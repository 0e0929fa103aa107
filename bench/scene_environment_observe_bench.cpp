// One presented frame's scene environment observation with publication: steady (nothing to
// republish) and through dawn (the blended record changes, so it is republished every frame). The
// scene has a day and a night profile with placed lights, so every frame blends and resolves both.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/scene/scene_environment_validation.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::SceneEnvironmentRuntime;

constexpr std::uint16_t kScene = 0x52;

TavroNativeGame::SceneEnvironmentProfile Profile(float ambient) {
    TavroNativeGame::SceneEnvironmentProfile profile = TavroNativeGame::BaseSceneEnvironmentProfile();
    profile.enabled = true;
    profile.ambientIntensity = ambient;
    for (std::uint32_t id = 1; id <= 16; ++id) {
        TavroNativeGame::PlacedLight light;
        light.id = id;
        light.name = "Light " + std::to_string(id);
        light.type = static_cast<TavroNativeGame::PlacedLightType>(id % 5);
        light.position = {10.0f * static_cast<float>(id), 50.0f, -20.0f};
        light.intensity = 0.5f + 0.4f * ambient * static_cast<float>(id);  // within 0..16
        profile.placedLights.push_back(light);
    }
    return profile;
}

// A profile folder with the scene's day and night files, removed afterwards.
class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("scene_environment_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        std::ofstream(path_ / "scene-0052.environment.json")
            << TavroNativeGame::FormatSceneEnvironment(TavroNativeGame::EncodeSceneEnvironment(Profile(0.2f), kScene, false));
        std::ofstream(path_ / "scene-0052.night.environment.json")
            << TavroNativeGame::FormatSceneEnvironment(TavroNativeGame::EncodeSceneEnvironment(Profile(1.6f), kScene, true));
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Stands in for the settings runtime: a lock and a copy per record.
struct Receiver {
    std::mutex mutex;
    Fast::Renderer3ds::PicaEnvironmentLighting latest;
    std::uint64_t count = 0;
};

void Observe(benchmark::State& state, bool dawn) {
    const Folder folder;
    Receiver receiver;
    SceneEnvironmentRuntime runtime(
        folder.Path(),
        [&receiver](const Fast::Renderer3ds::PicaEnvironmentLighting& record) {
            const std::lock_guard lock(receiver.mutex);
            receiver.latest = record;
            ++receiver.count;
        },
        {});
    TavroNativeGame::SceneEnvironmentTime time;
    time.mode = 1;
    time.clock = dawn ? 10924 : 0x8000;
    time.sceneInstance = 0x08100000;
    const TavroNativeGame::ScenePlayerPlacement placement{{0.0f, 0.0f, 0.0f}, 0.0f};
    runtime.ObserveScene(kScene, time, placement);
    receiver.count = 0;
    for (auto _ : state) {
        if (dawn) time.clock = time.clock >= 16383 ? 10924 : static_cast<std::uint16_t>(time.clock + 1);
        runtime.ObserveScene(kScene, time, placement);
    }
    state.counters["publishes_per_call"] =
        benchmark::Counter(static_cast<double>(receiver.count) / static_cast<double>(state.iterations()));
}

void BM_ObserveSteady(benchmark::State& state) { Observe(state, false); }
void BM_ObserveThroughDawn(benchmark::State& state) { Observe(state, true); }

BENCHMARK(BM_ObserveSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObserveThroughDawn)->Unit(benchmark::kMicrosecond);

}  // namespace
