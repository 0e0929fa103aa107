// One drawn frame of the shown console panel with many lines in its channel: the list is drawn
// from the stored lines every frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "vorn/Context.h"
#include "vorn/window/gui/ConsoleWindow.h"

namespace {

// Times one ImGui frame that updates and draws a console window whose channel already holds the
// requested number of lines. The working directory moves to a fresh temporary folder before the
// context is created, and the window is filled and shown before the timed loop, so neither cost is
// measured. Teardown runs the other way: the inner scope drops its hold on the window before the
// context instance is destroyed.
void BM_ConsoleWindowFrame(benchmark::State& state) {
    // The framework writes its files into the working directory.
    char folder[] = "/tmp/console_bench_XXXXXX";
    // mkdtemp replaces the X characters in place, so folder must be a writable array and holds the
    // real path afterwards.
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto* context = Vorn::Context::CreateUninitializedInstance("Bench", "bench", "settings.json");
    context->InitConfiguration();
    context->InitConsoleVariables();
    context->InitConsole();
    {
        auto console = std::make_shared<Vorn::ConsoleWindow>(".Console", "Console", ImVec2(520, 600), 0);
        console->Init();
        for (int64_t line = 0; line < state.range(0); ++line) {
            console->SendInfoMessage("line " + std::to_string(line) + ": a message of the size a log line has");
        }
        console->Show();

        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name keeps ImGui from loading or saving its layout file.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // No renderer backend runs here, so this call builds the font atlas that NewFrame needs.
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
        for (auto _ : state) {
            ImGui::NewFrame();
            console->Update();
            console->Draw();
            ImGui::Render();
            benchmark::DoNotOptimize(ImGui::GetDrawData());
        }
        ImGui::DestroyContext();
        state.counters["lines"] = static_cast<double>(state.range(0));
    }
    Vorn::Context::DestroyInstance();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConsoleWindowFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
