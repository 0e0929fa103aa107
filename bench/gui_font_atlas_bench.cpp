// The GUI host's font atlas (regular face, merged icons, bold face) is rasterised at 64 pixels
// times the display's pixel ratio: build time and texture size at ratios 1, 2 and 4.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vorn/Context.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/Gui.h"

namespace {

void BM_GuiFontAtlasBuild(benchmark::State& state) {
    // The framework writes its files into the working directory.
    char folder[] = "/tmp/gui_atlas_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto* context = Vorn::Context::CreateUninitializedInstance("Bench", "bench", "settings.json");
    context->InitConfiguration();
    context->InitConsoleVariables();
    {
        Vorn::Gui gui;
        SondrelFrontend::InterfacePixelRatio = static_cast<float>(state.range(0));
        int width = 0;
        int height = 0;
        for (auto _ : state) {
            state.PauseTiming();
            gui.Init();
            state.ResumeTiming();
            unsigned char* pixels = nullptr;
            ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
            benchmark::DoNotOptimize(pixels);
            state.PauseTiming();
            gui.ShutDownImGui(nullptr);
            state.ResumeTiming();
        }
        state.counters["width"] = width;
        state.counters["height"] = height;
        // As the renderer uploads it: four bytes per texel.
        state.counters["rgba_bytes"] = static_cast<double>(width) * height * 4;
        SondrelFrontend::InterfacePixelRatio = 1.0f;
    }
    Vorn::Context::DestroyInstance();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GuiFontAtlasBuild)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
