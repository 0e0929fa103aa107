// One frame of the grass panel's Masks tab over 256 custom mask rules, the selected one decoded at
// 64 x 64 texels so its preview draws the full 64 x 64 cells with 16 active rectangles. The time
// column is microseconds per frame.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <vector>

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "fast/tavro/settings/window/grass_settings_panel.h"

namespace {

using namespace Fast::Tavro;

// Rule i targets this hash plus i, which gives the 256 rules distinct targets.
constexpr std::uint64_t kFirstHash = 0x6A5E'0000'0000'0001ull;

// Owns an ImGui context without a window or renderer, together with the settings and panel state
// that carry over from frame to frame. The destructor also empties the two global stores the
// constructor filled, so one instance should live at a time.
struct MasksTab {
    InteractiveGrassSettings grass;
    InteractiveGrassSettings saved;
    GrassSettingsPanelState state;

    MasksTab() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name keeps ImGui from reading or writing a layout file, so no earlier run can
        // alter the frame.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1600, 1200);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, which a renderer backend would normally do
        // before NewFrame; the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        std::vector<std::uint8_t> rgba(64 * 64 * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
        GrassTextureSourceCache::Instance().ObserveDecoded(kFirstHash, 64, 64, rgba);
        // The catalogue knows only the first 64 of the 256 targets, and only the first hash has
        // decoded texels.
        for (std::uint64_t i = 0; i < 64; ++i) TextureCatalogRuntime::Instance().Observe(kFirstHash + i, 0, 64, 64, 4);
        for (std::uint64_t i = 0; i < 256; ++i) {
            GrassMaskRule mask;
            mask.Mode = GrassMaskMode::Custom;
            mask.Rule.Target.Rgba8Hash = kFirstHash + i;
            mask.Rule.Target.Width = 64;
            mask.Rule.Target.Height = 64;
            mask.Rule.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
            grass.Masks.push_back(mask);
        }
        // The saved copy is taken after the masks are added, so the panel starts with no
        // difference between the two.
        saved = grass;
    }
    ~MasksTab() {
        ImGui::DestroyContext();
        GrassTextureSourceCache::Instance().Clear();
        TextureCatalogRuntime::Instance().Clear();
    }

    // Render finishes the draw lists on the CPU and nothing submits them, so the time is that of
    // building the interface.
    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Grass", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // The request has to be in place before the panel draws its tab bar, or it would wait
        // until the next frame.
        SelectMasksTab();
        DrawGrassSettingsPanel(grass, saved, state);
        ImGui::End();
        ImGui::Render();
    }

    // The tab bar exists after the first frame; its second tab is Masks.
    static void SelectMasksTab() {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
            ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
            // A pool slot can be empty and a bar can have fewer than two tabs, so both are checked
            // before Tabs[1] is read; a bar already on its second tab is left alone.
            if (bar != nullptr && bar->Tabs.Size > 1 && bar->SelectedTabId != bar->Tabs[1].ID) {
                bar->NextSelectedTabId = bar->Tabs[1].ID;
            }
        }
    }
};

void BM_GrassMasksTabFrame(benchmark::State& state) {
    MasksTab tab;
    // The first frame creates the tab bar and the second can switch it, so the loop below measures
    // frames with the Masks tab already open.
    for (int i = 0; i < 4; ++i) tab.Frame();
    if (tab.state.selectedMask.Rgba8Hash != kFirstHash) {
        state.SkipWithError("the Masks tab did not open on the first mask");
        return;
    }
    for (auto _ : state) tab.Frame();
    state.counters["mask_rules"] = static_cast<double>(tab.grass.Masks.size());
}

}  // namespace

BENCHMARK(BM_GrassMasksTabFrame)->Unit(benchmark::kMicrosecond);
