// One capture's point-light selection: 64 mixed candidates (fairies, flames, architecture lights)
// around a moving player, with the fade state carried from capture to capture.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "tavro_native/scene/native_scene_light_selector.h"

namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using Fast::Renderer3ds::PicaScenePointLights;

std::vector<PicaScenePointLight> Candidates() {
    std::vector<PicaScenePointLight> lights;
    for (std::uint32_t i = 0; i < 64; ++i) {
        PicaScenePointLight light;
        // Ids step by 0x28 from 0x1000 to 0x19D8, so no two candidates share one and each light
        // keeps its id in every iteration.
        light.id = 0x1000 + i * 0x28;
        // Lights 0 to 3 get groups 0, 1, 0, 1; from light 4 on the groups alternate between 2 and
        // 3.
        light.group = i < 4 ? i % 2 : 2 + i % 2;  // 4 fixed, 60 competing
        const float angle = static_cast<float>(i) * 0.7f;
        // The lights form a spiral from 100 to 2620 units out. The player circles at 600, between
        // lights 12 and 13, so some candidates lie inside the path and most outside it.
        const float distance = 100.0f + 40.0f * static_cast<float>(i);
        light.position = {distance * std::cos(angle), 50.0f, distance * std::sin(angle)};
        light.colour = {1.0f, 0.6f + 0.005f * static_cast<float>(i), 0.25f};
        light.radius = 200.0f + 10.0f * static_cast<float>(i % 13);
        lights.push_back(light);
    }
    return lights;
}

void SelectSixtyFour(benchmark::State& state) {
    const std::vector<PicaScenePointLight> candidates = Candidates();
    TavroNativeGame::NativeSceneLightSelector selector;
    PicaScenePointLights out;
    float step = 0.0f;
    for (auto _ : state) {
        const std::optional<std::array<float, 3>> player = std::array<float, 3>{std::cos(step) * 600.0f, 0.0f,
                                                                                std::sin(step) * 600.0f};
        selector.Select(candidates, player, false, out);
        benchmark::DoNotOptimize(out);
        // Each iteration moves the player about 6 units along the circle, so the distances to the
        // lights differ from one selection to the next.
        step += 0.01f;
    }
}
BENCHMARK(SelectSixtyFour)->Unit(benchmark::kMicrosecond);

}  // namespace
