// Every page drawn with its trees, headers, tabs and popups open, for the sanitizers to watch.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_categories.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

class LabelledTab final : public GraphicsSettingsPanelTab {
public:
    LabelledTab(const char* label, const char* group) : label_(label), group_(group) {}
    const char* Label() const override { return label_; }
    const char* Group() const override { return group_; }
    void Draw() override {
        ImGui::Text("%s body", label_);
        if (ImGui::BeginCombo("Choice", "One")) {
            ImGui::Selectable("One");
            ImGui::EndCombo();
        }
    }

private:
    const char* label_;
    const char* group_;
};

TEST(SettingsWindowEveryPage, EveryPageDrawsWithEverythingOpen) {
    window_test::Run run;
    auto config = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel(*run.runtime, [config] { return config; });
    window_test::Gui gui(ImVec2(1600, 2400));
    const std::function<void()> draw = [&] { panel.Draw(); };
    std::set<std::string> seen;
    const auto frame = [&] {
        window_test::Frame drawn = gui.Draw(draw);
        for (const window_test::TextLine& line : drawn.lines) seen.insert(line.text);
        return drawn;
    };
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs;
    for (const char* label : {"Language", "Halvoric controls", "Controls", "Camera", "HUD", "Quality of life",
                              "Save states", "Scene lights", "TopScreen"}) {
        const char* group = std::string(label) == "Scene lights" ? "Lighting" : nullptr;
        tabs.push_back(std::make_shared<LabelledTab>(label, group));
    }
    InstallGraphicsSettingsPanelTabs(tabs);
    SondrelFrontend::DialogueFontChoicesAvailable.store(true);

    // Per-pixel lighting offers the Lights & Shadows tab; a user preset and a last change fill the
    // preset controls.
    TestRuntime::PublishEveryCapability(*run.runtime);
    GraphicsSettings settings = run.runtime->Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    run.runtime->Apply(settings, false);
    ASSERT_EQ(run.runtime->Snapshot().Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    ASSERT_TRUE(run.runtime->SaveUserPreset("Mine").Ok);

    const auto clickIfShown = [&](const std::string& text) {
        const window_test::Frame drawn = frame();
        if (const window_test::TextLine* line = drawn.Find(text)) {
            gui.Click(draw, ImVec2(line->pos.x + 3, line->pos.y + 3));
        }
    };
    const auto threeFrames = [&] {
        for (int i = 0; i < 3; ++i) frame();
    };

    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        SondrelFrontend::RequestedSettingsPage = category.Page;
        threeFrames();
        for (const char* header : {"Game control options", "Save or delete presets", "Lighting", "Delete preset"}) {
            clickIfShown(header);
        }
        threeFrames();
        for (const char* tab : {"Lights & Shadows", "Ambient Occlusion", "Reflections", "Toon", "Lighting & GI",
                                "Material editor", "Reflection materials", "Texture packs"}) {
            clickIfShown(tab);
            threeFrames();
        }
        // Each combo open for three frames.
        for (const char* preview : {"Mine", "Bold", "One"}) {
            const window_test::Frame drawn = frame();
            const window_test::TextLine* line = drawn.Find(preview);
            if (line == nullptr) continue;
            const ImVec2 at(line->pos.x + 3, line->pos.y + 3);
            Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
            gui.Draw(draw);
            Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
            gui.Draw(draw);
            Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
            Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
            threeFrames();
            clickIfShown(preview);  // a second click closes it
        }
    }
    InstallGraphicsSettingsPanelTabs({});
    SondrelFrontend::RequestedSettingsPage = -1;
    EXPECT_EQ(run.runtime->UserPresetNames(), std::vector<std::string>{"Mine"});
    for (const char* text :
         {"Halvoric controls body", "Scene lights body", "Directional shadows",
          "Advanced PICA toon", "Confirm delete", "Your presets", "Regular",
          "Pack folder and loading are owned by Materials > Texture packs.",
          "Reflection material assignments",
          "Save current preset", "Configured texture sources", "Velluna Sondrel"}) {
        EXPECT_TRUE(seen.count(text)) << text;
    }
}

}  // namespace
}  // namespace Fast::Tavro
