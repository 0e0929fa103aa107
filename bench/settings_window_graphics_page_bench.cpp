// One frame of the graphics page's sections (motion, screen, anti-aliasing) with the anti-aliasing
// mode combo open, so every frame validates each of the six modes, over full rule lists (256 sources
// and 256 masks of 16 rectangles in both grass blocks, 256 reflection rules); and the same with the
// combo closed for comparison. The time column is microseconds per frame.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "full_graphics_settings.h"

namespace {

using namespace Fast::Tavro;

struct Page {
    const GraphicsSettingsPersistencePortSlot slot;
    GraphicsSettingsRuntime runtime{[](const char*) { return std::optional<std::string>(); },
                                    [] { return std::uint64_t{1000}; }, slot};
    std::unique_ptr<GraphicsSettingsPanel> panel;

    Page() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1600, 1200);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
            runtime.SetCapability(static_cast<GraphicsCapability>(id), id != unsigned(GraphicsCapability::TemporalAa),
                                  "benchmark");
        }
        GraphicsSettings settings;
        settings.Preset = GraphicsPreset::Custom;
        settings.AA.Mode = AntiAliasingMode::MSAA;
        settings.AA.MsaaSamples = 4;
        tavro_bench::FillRuleLists(settings);
        runtime.Apply(settings, false);
        panel = std::make_unique<GraphicsSettingsPanel>(runtime, [] { return nullptr; });
    }
    ~Page() { ImGui::DestroyContext(); }

    void Frame(bool openModeCombo) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Graphics", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (openModeCombo && !ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, ImGui::GetID("Mode")),
                                                 ImGuiPopupFlags_None)) {
            ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("Mode")));
        }
        panel->DrawSettingsSections({&GraphicsSettingsPanel::DrawMotionSettings});
        panel->DrawSettingsSections(
            {&GraphicsSettingsPanel::DrawDisplaySettings, &GraphicsSettingsPanel::DrawAntialiasingSettings});
        ImGui::End();
        ImGui::Render();
    }
};

void GraphicsPageFrame(benchmark::State& state, bool open) {
    Page page;
    for (int i = 0; i < 3; ++i) page.Frame(open);
    // The time column is the time of one frame, in microseconds.
    for (auto _ : state) page.Frame(open);
}

void BM_GraphicsPageModeComboOpen(benchmark::State& state) { GraphicsPageFrame(state, true); }
void BM_GraphicsPageClosed(benchmark::State& state) { GraphicsPageFrame(state, false); }

BENCHMARK(BM_GraphicsPageModeComboOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphicsPageClosed)->Unit(benchmark::kMicrosecond);

}  // namespace

