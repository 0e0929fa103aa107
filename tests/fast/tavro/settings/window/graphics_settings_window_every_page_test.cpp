// Every page drawn with its trees, headers, tabs and popups open, for the sanitizers to watch.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The panel with every tab installed, per-pixel lighting (which offers the Lights & Shadows tab), a
// user preset and a last change (which fill the preset controls).
class EveryPage {
public:
    EveryPage() {
        for (const char* label : {"Language", "Halvoric controls", "Controls", "Camera", "HUD", "Quality of life",
                                  "Save states", "Scene lights", "TopScreen"}) {
            const char* group = std::string(label) == "Scene lights" ? "Lighting" : nullptr;
            tabs_.push_back(std::make_shared<LabelledTab>(label, group));
        }
        InstallGraphicsSettingsPanelTabs(tabs_);
        SondrelFrontend::DialogueFontChoicesAvailable.store(true);
        TestRuntime::PublishEveryCapability(*run_.runtime);
        GraphicsSettings settings = run_.runtime->Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
        run_.runtime->Apply(settings, false);
    }
    ~EveryPage() {
        InstallGraphicsSettingsPanelTabs({});
        SondrelFrontend::RequestedSettingsPage = -1;
    }
    EveryPage(const EveryPage&) = delete;
    EveryPage& operator=(const EveryPage&) = delete;

    GraphicsSettingsRuntime& Runtime() { return *run_.runtime; }

    // Every category's page with its headers and tabs opened and each combo open for three frames, in
    // a display of the given size; the lines drawn while each page was shown.
    std::map<int, std::set<std::string>> Walk(ImVec2 display) {
        window_test::Gui gui(display);
        const std::function<void()> draw = [this] { panel_.Draw(); };
        std::map<int, std::set<std::string>> seen;
        int page = 0;
        const auto frame = [&] {
            window_test::Frame drawn = gui.Draw(draw);
            for (const window_test::TextLine& line : drawn.lines) seen[page].insert(line.text);
            return drawn;
        };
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
            page = category.Page;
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
        return seen;
    }

private:
    window_test::Run run_;
    std::shared_ptr<Vorn::Config> config_ = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel_{*run_.runtime, [this] { return config_; }};
    std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs_;
};

TEST(SettingsWindowEveryPage, EveryPageDrawsWithEverythingOpen) {
    EveryPage pages;
    ASSERT_EQ(pages.Runtime().Snapshot().Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    ASSERT_TRUE(pages.Runtime().SaveUserPreset("Mine").Ok);
    std::set<std::string> seen;
    for (const auto& [page, lines] : pages.Walk(ImVec2(1600, 2400))) seen.insert(lines.begin(), lines.end());
    EXPECT_EQ(pages.Runtime().UserPresetNames(), std::vector<std::string>{"Mine"});
    for (const char* text :
         {"Halvoric controls body", "Scene lights body", "TopScreen body", "Directional shadows",
          "Advanced PICA toon", "Confirm delete", "Your presets", "Regular",
          "Pack folder and loading are set in Advanced > Texture packs.",
          "Reflection material assignments",
          "Save current preset", "Configured texture sources", "Velluna Sondrel"}) {
        EXPECT_TRUE(seen.count(text)) << text;
    }
}

// The longest of the names that `text` starts with, whole words; empty when none.
std::string LeadingName(std::string_view text, const std::set<std::string>& names) {
    std::string found;
    for (const std::string& name : names) {
        if (name.size() <= found.size() || !text.starts_with(name)) continue;
        if (text.size() > name.size() && std::isalnum(static_cast<unsigned char>(text[name.size()]))) continue;
        found = name;
    }
    return found;
}

// A text that sends the user to "Page > Tab" names a listed page and, on it, what that page shows (a
// text on another page may also start from a header of its own page). A display wide enough that
// no text wraps keeps each such path on one line.
TEST(SettingsWindowEveryPage, EveryPlaceATextNamesIsOneTheWindowHas) {
    EveryPage pages;
    const std::map<int, std::set<std::string>> seen = pages.Walk(ImVec2(8000, 2400));
    std::map<std::string, int> titles;
    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        if (category.Listed) titles[category.Title] = category.Page;
    }
    std::size_t paths = 0;
    for (const auto& [page, lines] : seen) {
        for (const std::string& line : lines) {
            const std::size_t arrow = line.find(" > ");
            if (arrow == std::string::npos) continue;
            ++paths;
            SCOPED_TRACE(line);
            // The first step: a page's title, or a name this page shows, ending just before the arrow.
            const std::string_view before = std::string_view(line).substr(0, arrow);
            int target = page;
            std::string first;
            for (const auto& [title, titlePage] : titles) {
                if (before.ends_with(title) && title.size() > first.size()) {
                    first = title;
                    target = titlePage;
                }
            }
            if (first.empty()) {
                for (const std::string& name : seen.at(page)) {
                    if (name != line && before.ends_with(name) && name.size() > first.size()) first = name;
                }
            }
            EXPECT_FALSE(first.empty()) << "the path starts at no page or name of its page";
            // Each further step: a name the target page shows.
            std::string_view rest = std::string_view(line).substr(arrow + 3);
            for (;;) {
                const std::string step = LeadingName(rest, seen.at(target));
                ASSERT_FALSE(step.empty()) << "page " << target << " shows nothing called " << rest;
                rest.remove_prefix(step.size());
                if (!rest.starts_with(" > ")) break;
                rest.remove_prefix(3);
            }
        }
    }
    EXPECT_GE(paths, 4u);
}

}  // namespace
}  // namespace Fast::Tavro
