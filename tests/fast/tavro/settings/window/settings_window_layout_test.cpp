// The settings window in the default 1280 x 720 window at the smallest, default and largest menu size,
// with reflections on as a stored document turns them on, and the renderer saying it skips them: a
// user who scrolls the page with the mouse wheel and clicks a tab reaches each panel's status line
// whole (in both directions) and inside the window, as the window's layout report places it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fast/tavro/effects/camera/field_of_view_note.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "tavro_native/scene/panels/scene_environment_panel.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "tavro_test/temp_dir.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;
using SettingsUi::LayoutItem;
using SettingsUi::LayoutRect;

constexpr float kWindowWidth = 1280.0f;
constexpr float kWindowHeight = 720.0f;

// The window around the panel as the renderer core draws it: in its style, everything scaled by the
// menu size, a title and a hint line above the contents and a footer below them.
class ScaledWindow {
public:
    ScaledWindow(GraphicsSettingsPanel& panel, float menuSize) : panel_(panel), scale_(menuSize) {}

    void operator()() const {
        ImGuiStyle& style = ImGui::GetStyle();
        const ImGuiStyle saved = style;
        const float savedFontScale = ImGui::GetIO().FontGlobalScale;
        // The settings window's own style: its child regions have no border, and so no padding of their
        // own inside the window's.
        style.WindowPadding = ImVec2(18.0f, 16.0f);
        style.ChildBorderSize = 0.0f;
        style.ScaleAllSizes(scale_);
        ImGui::GetIO().FontGlobalScale = 20.0f * scale_ / 13.0f;
        // The font size follows the global scale only once the font is pushed again.
        ImGui::PushFont(nullptr);
        ImGui::SetWindowFontScale(1.0f);
        ImGui::TextUnformatted("Velluna Sondrel / Settings");
        ImGui::TextDisabled("F1 or Control + comma: settings");
        ImGui::Separator();
        ImGui::BeginChild("##UnifiedContents", ImVec2(0.0f, -2.2f * ImGui::GetFontSize()));
        panel_.Draw();
        ImGui::EndChild();
        ImGui::TextDisabled("Settings save automatically.");
        ImGui::PopFont();
        style = saved;
        ImGui::GetIO().FontGlobalScale = savedFontScale;
    }

private:
    GraphicsSettingsPanel& panel_;
    float scale_;
};

// In view but for at most the pixel of a region's border, across and down.
bool Whole(const LayoutItem& item) {
    return item.visible && item.visible->left <= item.rect.left + 1.0f &&
           item.visible->right >= item.rect.right - 1.0f && item.visible->top <= item.rect.top + 1.0f && item.visible->bottom >= item.rect.bottom - 1.0f &&
           item.rect.bottom - item.rect.top >= 8.0f;
}

// A settings file with Hi-Z reflections on, as the settings writer leaves it.
nlohmann::json ReflectionsOn() {
    GraphicsSettings settings = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    // Read back once, so that the block is the normalised one a run writes.
    const GraphicsSettings stored = DeserializeGraphicsSettings(SerializeGraphicsSettings(settings), {}).Settings;
    return {{"Graphics", SerializeGraphicsSettings(stored)}};
}

// The renderer's line while nothing in view reflects: the longest status line of the Reflections tab.
constexpr const char* kNothingReflects =
    "No surface in view is reflective (no reflection material drawn, no water in view): the Hi-Z pyramid and "
    "reflection passes are skipped.";

bool InsideWindow(const LayoutRect& rect) {
    return rect.left >= 0.0f && rect.top >= 0.0f && rect.right <= kWindowWidth && rect.bottom <= kWindowHeight;
}

struct Reach {
    int page;
    const char* opener;  // a header or tab to click first, or null
    const char* tab;
    const char* status;
};

class SettingsWindowLayout : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override {
        InstallGraphicsSettingsPanelTabs({});
        SondrelFrontend::MenuSize = GetParam();
        TestRuntime::PublishEveryCapability(*run_.runtime);
        run_.runtime->PublishReflectionSkipReason(kNothingReflects);
    }
    void TearDown() override {
        SondrelFrontend::RequestedSettingsPage = -1;
        SondrelFrontend::MenuSize = 1.0f;
        ClearHostNotices();
    }

    const SettingsUi::LayoutReport& Frame() {
        gui_.Draw(draw_);
        return SettingsUi::LastLayoutReport();
    }

    // Turns the wheel over the page until the item is whole in view; false when the page stops moving
    // first. With `toEnd` it turns until the page stops, and the item, which moves with the page, says
    // that it did.
    bool ScrollTo(const std::string& name, bool toEnd = false) {
        for (int step = 0; step < 200; ++step) {
            const SettingsUi::LayoutReport& report = Frame();
            const LayoutItem* item = report.Find(name);
            const LayoutItem* page = report.Find("page");
            if (page == nullptr) return false;
            if (item != nullptr && Whole(*item) && !toEnd) return true;
            const float before = item != nullptr ? item->rect.top : -1.0f;
            Vorn::ImGuiCompat::AddMousePosEvent(0.5f * (page->rect.left + page->rect.right),
                                                0.5f * (page->rect.top + page->rect.bottom));
            Vorn::ImGuiCompat::AddMouseWheelEvent(0.0f, -1.0f);
            Frame();
            const LayoutItem* moved = SettingsUi::LastLayoutReport().Find(name);
            if (item != nullptr && moved != nullptr && moved->rect.top == before) return toEnd || Whole(*moved);
        }
        return false;
    }

    void ClickItem(const std::string& name) {
        const LayoutItem* item = Frame().Find(name);
        ASSERT_NE(item, nullptr) << name;
        gui_.Click(draw_, ImVec2(0.5f * (item->rect.left + item->rect.right), 0.5f * (item->rect.top + item->rect.bottom)));
    }

    window_test::Run run_{ReflectionsOn()};
    std::shared_ptr<Vorn::Config> config_ = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel_{*run_.runtime, [this] { return config_; }};
    ScaledWindow window_{panel_, GetParam()};
    std::function<void()> draw_ = [this] { window_(); };
    window_test::Gui gui_{ImVec2(kWindowWidth, kWindowHeight)};
};

TEST_P(SettingsWindowLayout, EveryStatusLineIsReachedWholeInsideTheWindow) {
    static constexpr Reach kReaches[] = {
        {9, nullptr, "tab/Texture packs", "status/texture pack counts"},
        {9, nullptr, "tab/Reflection materials", "status/reflection materials"},
        {3, "header/Lighting", "tab/Reflections", "status/reflection skip"},
        {3, "header/Lighting", "tab/Reflections", "status/reflections"},
    };
    ASSERT_EQ(run_.runtime->Snapshot().Effects.Reflections.Mode, ReflectionMode::HiZ);
    for (const Reach& reach : kReaches) {
        SCOPED_TRACE(reach.status);
        SondrelFrontend::RequestedSettingsPage = reach.page;
        for (int i = 0; i < 3; ++i) Frame();
        if (reach.opener != nullptr && Frame().Find(reach.tab) == nullptr) {
            ASSERT_TRUE(ScrollTo(reach.opener));
            ClickItem(reach.opener);
        }
        ASSERT_TRUE(ScrollTo(reach.tab)) << "the tab is out of reach";
        ClickItem(reach.tab);
        ASSERT_TRUE(ScrollTo(reach.status)) << "the status line is out of reach";
        const LayoutItem* status = Frame().Find(reach.status);
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(Whole(*status));
        EXPECT_TRUE(InsideWindow(*status->visible));
    }
}

// A tooltip longer than the window is wide wraps: it ends inside the window, whole.
TEST_P(SettingsWindowLayout, ALongTooltipWrapsInsideTheWindow) {
    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) Frame();
    const std::string label = "Extended draw distance";
    std::optional<ImVec2> at;
    for (int step = 0; step < 200 && !at; ++step) {
        const window_test::Frame drawn = gui_.Draw(draw_);
        const LayoutItem* page = SettingsUi::LastLayoutReport().Find("page");
        ASSERT_NE(page, nullptr);
        const window_test::TextLine* line = drawn.Find(label);
        if (line != nullptr && line->pos.y > page->rect.top && line->pos.y + 30.0f < page->rect.bottom) {
            at = ImVec2(line->pos.x + 3.0f, line->pos.y + 3.0f);
            break;
        }
        Vorn::ImGuiCompat::AddMousePosEvent(0.5f * (page->rect.left + page->rect.right),
                                            0.5f * (page->rect.top + page->rect.bottom));
        Vorn::ImGuiCompat::AddMouseWheelEvent(0.0f, -1.0f);
    }
    ASSERT_TRUE(at) << "the checkbox is out of reach";
    Vorn::ImGuiCompat::AddMousePosEvent(at->x, at->y);
    gui_.Draw(draw_);
    const window_test::Frame hovered = gui_.Draw(draw_);
    std::size_t tooltips = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || std::string_view(window->Name).find("##Tooltip") != 0) continue;
        ++tooltips;
        EXPECT_TRUE(InsideWindow({window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x,
                                  window->Pos.y + window->Size.y}))
            << window->Pos.x << " + " << window->Size.x;
    }
    EXPECT_EQ(tooltips, 1u);
    bool ended = false;
    for (const window_test::TextLine& line : hovered.lines) {
        ended = ended || (line.window.find("##Tooltip") == 0 && line.text.ends_with("original."));
    }
    EXPECT_TRUE(ended) << hovered.Dump();
}

// Graphics > Lighting > Lights & Shadows under Modern lighting, with the scene lights panel over the
// title's scene, turned down to the end, at the point light shadows. A state load drops the scene
// until the title's next frame is observed, however many times a fast display draws the window
// meanwhile: the panel shows the scene as it was, and the page stays where the player had it.
TEST_P(SettingsWindowLayout, ADroppedSceneKeepsTheLightsAndShadowsPageWhereItWasScrolled) {
    const tavro_test::TempDir folder;
    const auto scene = std::make_shared<TavroNativeGame::SceneEnvironmentRuntime>(folder.Path() / "environments",
                                                                                  nullptr, std::filesystem::path());
    TavroNativeGame::SceneEnvironmentTime time;
    time.sceneInstance = 0x08100000;
    scene->ObserveScene(0x52, time, std::nullopt);
    InstallGraphicsSettingsPanelTabs({TavroNativeGame::CreateSceneEnvironmentPanel(scene)});
    GraphicsSettings modern = run_.runtime->Snapshot();
    modern.Preset = GraphicsPreset::Custom;
    modern.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    run_.runtime->Apply(modern, true);

    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) Frame();
    if (Frame().Find("tab/Lights & Shadows") == nullptr) {
        ASSERT_TRUE(ScrollTo("header/Lighting"));
        ClickItem("header/Lighting");
    }
    ASSERT_TRUE(ScrollTo("tab/Lights & Shadows")) << "the tab is out of reach";
    ClickItem("tab/Lights & Shadows");
    const std::string label = "Point shadow mode";
    // The wheel over the page until the page stops moving.
    std::optional<float> at;
    for (int step = 0; step < 300; ++step) {
        const window_test::Frame drawn = gui_.Draw(draw_);
        const LayoutItem* page = SettingsUi::LastLayoutReport().Find("page");
        ASSERT_NE(page, nullptr);
        const window_test::TextLine* line = drawn.Find(label);
        if (line != nullptr && at && line->pos.y == *at) break;
        at = line != nullptr ? std::optional<float>(line->pos.y) : std::nullopt;
        Vorn::ImGuiCompat::AddMousePosEvent(0.5f * (page->rect.left + page->rect.right),
                                            0.5f * (page->rect.top + page->rect.bottom));
        Vorn::ImGuiCompat::AddMouseWheelEvent(0.0f, -1.0f);
    }
    ASSERT_TRUE(at) << "the point light shadows are out of reach";
    const LayoutItem* page = Frame().Find("page");
    ASSERT_NE(page, nullptr);
    ASSERT_GT(*at, page->rect.top);
    ASSERT_LT(*at, page->rect.bottom);
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);

    // The load, a hundred refreshes of a fast display before the title's next frame, that frame
    // without the scene yet, then the title's scene again. The panel, scrolled away above, keeps its
    // place and its length all the while.
    const auto panel = [] { return SettingsUi::LastLayoutReport().Find("panel/Scene lights")->rect; };
    Frame();
    const LayoutRect shown = panel();
    ASSERT_GT(shown.bottom - shown.top, 20.0f * ImGui::GetFontSize()) << "the panel shows no scene";
    scene->ObserveScene(std::nullopt, TavroNativeGame::SceneEnvironmentTime{}, std::nullopt);
    // A display at 240 Hz.
    ImGui::GetIO().DeltaTime = 1.0f / 240.0f;
    for (int draw = 0; draw < 100; ++draw) {
        Frame();
        ASSERT_EQ(panel().top, shown.top) << "draw " << draw << " after the load";
        ASSERT_EQ(panel().bottom, shown.bottom) << "draw " << draw << " after the load";
    }
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    scene->ObserveScene(std::nullopt, TavroNativeGame::SceneEnvironmentTime{}, std::nullopt);
    Frame();
    EXPECT_EQ(panel().top, shown.top);
    EXPECT_EQ(panel().bottom, shown.bottom);
    scene->ObserveScene(0x52, time, std::nullopt);
    for (int i = 0; i < 4; ++i) gui_.Draw(draw_);
    const window_test::Frame after = gui_.Draw(draw_);
    const window_test::TextLine* line = after.Find(label);
    ASSERT_NE(line, nullptr) << "the page moved away from the point light shadows";
    EXPECT_EQ(line->pos.y, *at);
    EXPECT_EQ(panel().bottom, shown.bottom);
    InstallGraphicsSettingsPanelTabs({});
}

// A header closed at the end of the page, which then gets shorter, and opened again stays where it was
// clicked both times: the page moves neither down nor back.
TEST_P(SettingsWindowLayout, AHeaderClosedAndOpenedAtTheEndOfThePageStaysUnderThePointer) {
    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) Frame();
    const std::string header = "header/Lighting";
    if (Frame().Find("tab/Lighting & GI") == nullptr) {
        ASSERT_TRUE(ScrollTo(header));
        ClickItem(header);
    }
    ASSERT_NE(Frame().Find("tab/Lighting & GI"), nullptr) << "the header is closed";
    ASSERT_TRUE(ScrollTo(header, true));
    const float open = Frame().Find(header)->rect.top;
    ClickItem(header);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(Frame().Find("tab/Lighting & GI"), nullptr) << "the header did not close";
    const float closed = Frame().Find(header)->rect.top;
    EXPECT_EQ(closed, open) << "closing the header moved it from under the pointer";
    ClickItem(header);
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NE(Frame().Find("tab/Lighting & GI"), nullptr) << "the header did not open";
    EXPECT_EQ(Frame().Find(header)->rect.top, closed);
}

// Graphics > Lighting > Ambient Occlusion with GTAO on, turned down to the end of the page, where AO is
// turned Off, which leaves the tab with fewer rows: the header and the tabs above stay where they
// were, and the next click at the header's place still meets the header.
TEST_P(SettingsWindowLayout, AoTurnedOffAtTheEndOfThePageMovesNoRowAbove) {
    GraphicsSettings gtao = run_.runtime->Snapshot();
    gtao.Preset = GraphicsPreset::Custom;
    gtao.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    run_.runtime->Apply(gtao, true);
    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) Frame();
    const std::string header = "header/Lighting";
    if (Frame().Find("tab/Ambient Occlusion") == nullptr) {
        ASSERT_TRUE(ScrollTo(header));
        ClickItem(header);
    }
    ASSERT_TRUE(ScrollTo("tab/Ambient Occlusion")) << "the tab is out of reach";
    ClickItem("tab/Ambient Occlusion");
    ASSERT_TRUE(ScrollTo(header, true));
    const LayoutItem* tab = Frame().Find("tab/Ambient Occlusion");
    ASSERT_NE(tab, nullptr);
    const float tabAt = tab->rect.top;
    const float headerAt = Frame().Find(header)->rect.top;

    GraphicsSettings off = run_.runtime->Snapshot();
    off.Effects.AO.Mode = AmbientOcclusionMode::Off;
    run_.runtime->Apply(off, true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Frame().Find("tab/Ambient Occlusion")->rect.top, tabAt) << "the tab moved";
    EXPECT_EQ(Frame().Find(header)->rect.top, headerAt) << "the header moved";
    ClickItem("tab/Ambient Occlusion");
    EXPECT_NE(Frame().Find("tab/Lighting & GI"), nullptr) << "the click closed the Lighting header";
}

// A notice that comes and goes while the page is turned down to its end (a state loaded with F8, as
// the player scrolls to a button): the page leaves the notice room below itself and takes it back, and
// the rows stay where they are all the while, so a click aimed at one as the notice goes still meets it.
TEST_P(SettingsWindowLayout, ANoticeThatComesAndGoesAtTheEndOfThePageMovesNoRow) {
    HostNoticeClock::time_point now = HostNoticeClock::now();
    const ScopedHostNoticeTimeSource clock([&now] { return now; });
    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) Frame();
    const std::string header = "header/Lighting";
    ASSERT_TRUE(ScrollTo(header, true));
    const float before = Frame().Find(header)->rect.top;

    PostHostNotice("State loaded: quick.tavrosav", false);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(Frame().Find("notices"), nullptr) << "no notice";
    EXPECT_EQ(Frame().Find(header)->rect.top, before) << "the notice's coming moved the page";
    // Turned down again as far as it goes while the notice stands there.
    ASSERT_TRUE(ScrollTo(header, true));
    const float shown = Frame().Find(header)->rect.top;

    now += std::chrono::seconds(4);
    for (int i = 0; i < 3; ++i) {
        const SettingsUi::LayoutReport& report = Frame();
        ASSERT_EQ(report.Find("notices"), nullptr) << "the notice stayed";
        EXPECT_EQ(report.Find(header)->rect.top, shown) << "the notice's going moved the page, frame " << i;
    }
}

// The lines a page shows for a while, under or above its controls, each made to come and go as a
// player makes it: in every frame before, with and after it, each row in view stands where it stood.
class ComingLines : public SettingsWindowLayout {
protected:
    void TearDown() override {
        GrassRenderTelemetry::Instance().Reset();
        ::Tavro::Renderer::RaziziTexturePackConfiguration none;
        none.userDirectory = folder_.Path();
        none.loadDirectory = folder_.Path() / "empty";
        fs::create_directories(none.loadDirectory);
        ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Configure(none);
        WaitForPack();
        SettingsWindowLayout::TearDown();
    }

    window_test::Frame Lines() { return gui_.Draw(draw_); }

    void Store(const std::function<void(GraphicsSettings&)>& change) {
        GraphicsSettings settings = run_.runtime->Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        change(settings);
        run_.runtime->Apply(settings, true);
        for (int i = 0; i < 3; ++i) Frame();
    }

    // The wheel over the page until the line reading `text` stands in view: towards it where it is
    // above the page, else down, and up once the page stops.
    bool ScrollToText(const std::string& text) {
        float wheel = -1.0f;
        for (int step = 0; step < 400; ++step) {
            const Seen seen = Look();
            const LayoutItem* page = SettingsUi::LastLayoutReport().Find("page");
            if (page == nullptr) return false;
            const window_test::TextLine* line = seen.frame.Find(text);
            const float top = page->rect.top + 8.0f;
            const float bottom = page->rect.bottom - 1.5f * SettingsUi::LastLayoutReport().fontSize;
            if (line != nullptr && line->pos.y > top && line->pos.y < bottom) return true;
            if (line != nullptr) wheel = line->pos.y <= top ? 1.0f : -1.0f;
            Vorn::ImGuiCompat::AddMousePosEvent(0.5f * (page->rect.left + page->rect.right),
                                                0.5f * (page->rect.top + page->rect.bottom));
            Vorn::ImGuiCompat::AddMouseWheelEvent(0.0f, wheel);
            Lines();
            Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
            if (line == nullptr && Look().pageScroll == seen.pageScroll) {
                if (wheel > 0.0f) return false;
                wheel = 1.0f;
            }
        }
        return false;
    }

    // The field left of the label on its row (a slider's value, an input's first number).
    std::optional<window_test::TextLine> FieldOf(const std::string& label) {
        const window_test::Frame frame = Lines();
        const window_test::TextLine* named = frame.Find(label);
        if (named == nullptr) return std::nullopt;
        std::optional<window_test::TextLine> field;
        for (const window_test::TextLine& line : frame.lines) {
            if (std::abs(line.pos.y - named->pos.y) < 2.0f && line.pos.x < named->pos.x && (!field || line.pos.x < field->pos.x)) {
                field = line;
            }
        }
        return field;
    }

    // A slider typed over with Ctrl+click, or an input clicked into (which selects what it holds), the
    // text typed a key a frame, then Enter.
    void TypeInto(const std::string& label, const std::string& text, bool slider) {
        const std::optional<window_test::TextLine> field = FieldOf(label);
        ASSERT_TRUE(field) << "no field beside " << label << "\n" << Lines().Dump();
        if (slider) {
            gui_.EditSlider(draw_, *field);
        } else {
            gui_.Click(draw_, ImVec2(field->pos.x + 3.0f, field->pos.y + 3.0f));
        }
        for (const char key : text) gui_.Type(draw_, std::string(1, key));
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[window_test::Gui::kEnterKey] = true;
        Lines();
        io.KeysDown[window_test::Gui::kEnterKey] = false;
        Lines();
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        for (int i = 0; i < 3; ++i) Lines();
    }

    // A frame with how far the page was turned down in it.
    struct Seen {
        window_test::Frame frame;
        float pageScroll = 0.0f;
    };
    Seen Look() {
        Seen seen{Lines()};
        for (const window_test::TextLine& line : seen.frame.lines) {
            const std::size_t page = line.window.find("/##SettingsPage");
            if (page == std::string::npos) continue;
            const ImGuiWindow* region = ImGui::FindWindowByName(line.window.substr(0, line.window.find('/', page + 1)).c_str());
            if (region != nullptr) seen.pageScroll = region->Scroll.y;
            break;
        }
        return seen;
    }

    // Rows read once in both frames stand where they stood on the page (`inPage`: wherever the page was
    // turned to; else on the screen); `watched` is one of them.
    void ExpectNoRowMoved(const Seen& before, const Seen& after, const std::string& watched, bool inPage = false) {
        const auto once = [inPage](const Seen& seen) {
            std::map<std::string, std::vector<ImVec2>> lines;
            for (const window_test::TextLine& line : seen.frame.lines) {
                const bool paged = inPage && line.window.find("/##SettingsPage") != std::string::npos;
                lines[line.window + "|" + line.text].push_back(
                    ImVec2(line.pos.x, line.pos.y + (paged ? seen.pageScroll : 0.0f)));
            }
            return lines;
        };
        const auto was = once(before);
        const auto is = once(after);
        std::size_t compared = 0;
        bool watchedSeen = false;
        for (const auto& [key, at] : was) {
            const auto found = is.find(key);
            if (at.size() != 1 || found == is.end() || found->second.size() != 1) continue;
            ++compared;
            watchedSeen = watchedSeen || key.ends_with("|" + watched);
            // Whole pixels on the screen; the page's turn is a fraction.
            EXPECT_NEAR(found->second[0].y, at[0].y, inPage ? 0.5f : 0.0f)
                << "\"" << key.substr(key.find('|') + 1) << "\" moved";
        }
        EXPECT_TRUE(watchedSeen) << "\"" << watched << "\" is not in view in both frames\n" << after.frame.Dump();
        EXPECT_GT(compared, 5u);
    }

    void WaitForPack() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Snapshot().busy &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    tavro_test::TempDir folder_;
};

TEST_P(ComingLines, EveryLineThatComesAndGoesMovesNoRow) {
    struct Case {
        const char* line;
        int page;
        const char* header;  // opened first, or null
        const char* tab;     // clicked first, or null
        const char* row;     // the row under the pointer, below the line
        std::function<void()> come, go;
        const char* said;  // how the line starts once it came
        bool goesElsewhere = false;  // the player turns the page to make it go, and back
    };
    const Case cases[] = {
        {"field of view", 3, nullptr, nullptr, "Extended draw distance",
         [&] {
             run_.runtime->PublishFieldOfViewNote(std::string(kFieldOfViewNotes[2]));
             Store([](GraphicsSettings& s) { s.Camera.FovMultiplier = 1.5f; });
         },
         [&] { Store([](GraphicsSettings& s) { s.Camera.FovMultiplier = 1.0f; }); }, "The scene in view is drawn"},
        // Wrapped at the larger sizes.
        {"output resolution", 3, nullptr, nullptr, "Gameplay resolution",
         [&] { TypeInto("Output resolution", "100", false); }, [&] { TypeInto("Output resolution", "1280", false); },
         "Output resolution 100 x"},
        {"radius clamp", 3, "header/Lighting", "tab/Ambient Occlusion", "Fine strength",
         [&] { TypeInto("Broad radius", "400", true); }, [&] { TypeInto("Broad radius", "40", true); },
         "Broad radius 400 is "},
        {"grass preparing", 9, nullptr, nullptr, "Grass status",
         [] {
             GrassRenderTelemetrySnapshot preparing;
             preparing.frame = 1;
             preparing.status = GrassRenderStatus::PipelinesPreparing;
             GrassRenderTelemetry::Instance().Publish(preparing);
         },
         [] {
             GrassRenderTelemetrySnapshot ready;
             ready.frame = 2;
             ready.status = GrassRenderStatus::Drawing;
             GrassRenderTelemetry::Instance().Publish(ready);
         },
         "Grass not available yet"},
        // A material opened, then removed: the editor's lines on it come and go above its tabs.
        {"material editor", 9, nullptr, "tab/Material editor", "Material",
         [&] {
             gui_.ClickText(draw_, "Select a PBR material");
             gui_.ClickText(draw_, "0000000000000AAA");
         },
         [&] {
             ASSERT_TRUE(ScrollTo("button/Remove material"));
             ClickItem("button/Remove material");
             Lines();
             ClickItem("button/Remove");
             WaitForPack();
             ASSERT_TRUE(ScrollToText("Material"));
         },
         "JSON: ", true},
    };
    // A pack with one material, for the editor; grass on, for its pipelines.
    const fs::path pack = folder_.Path() / "pack";
    fs::create_directories(pack);
    std::ofstream(pack / "0000000000000AAA.material.json") << R"({"schema": "corvane.pbr-material", "version": 1})";
    ::Tavro::Renderer::RaziziTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = folder_.Path();
    configuration.loadDirectory = pack;
    ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Configure(configuration);
    WaitForPack();
    Store([](GraphicsSettings& s) {
        s.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
        s.Effects.AO.Radius = 40.0f;
        s.Grass.Quality = GrassQuality::Low;
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SondrelFrontend::RequestedSettingsPage = c.page;
        for (int i = 0; i < 3; ++i) Frame();
        if (c.header != nullptr && c.tab != nullptr && Frame().Find(c.tab) == nullptr) {
            ASSERT_TRUE(ScrollTo(c.header));
            ClickItem(c.header);
        }
        if (c.tab != nullptr) {
            ASSERT_TRUE(ScrollTo(c.tab)) << "the tab is out of reach";
            ClickItem(c.tab);
        }
        ASSERT_TRUE(ScrollToText(c.row)) << Lines().Dump();
        const Seen before = Look();
        ASSERT_FALSE(before.frame.HasPrefix(c.said)) << before.frame.Dump();
        c.come();
        for (int i = 0; i < 3; ++i) Lines();
        const Seen with = Look();
        ASSERT_TRUE(with.frame.HasPrefix(c.said)) << with.frame.Dump();
        ExpectNoRowMoved(before, with, c.row);
        c.go();
        for (int i = 0; i < 3; ++i) Lines();
        const Seen after = Look();
        EXPECT_FALSE(after.frame.HasPrefix(c.said)) << after.frame.Dump();
        ExpectNoRowMoved(with, after, c.row, c.goesElsewhere);
    }
}

INSTANTIATE_TEST_SUITE_P(MenuSizes, ComingLines, ::testing::Values(0.8f, 1.0f, 1.25f));

// The longest labels beside the controls of a tab, scrolled into view, read whole: the page's edge cuts
// none of them (a cut label reads as its first letters).
class WholeLabels : public ComingLines {};

TEST_P(WholeLabels, TheLongestLabelsOfATabAreReadWhole) {
    // The scene lights over the title's scene, under Modern lighting; a pack with a material, opened.
    const auto scene = std::make_shared<TavroNativeGame::SceneEnvironmentRuntime>(folder_.Path() / "environments",
                                                                                  nullptr, std::filesystem::path());
    TavroNativeGame::SceneEnvironmentTime time;
    time.sceneInstance = 0x08100000;
    scene->ObserveScene(0x52, time, std::nullopt);
    InstallGraphicsSettingsPanelTabs({TavroNativeGame::CreateSceneEnvironmentPanel(scene)});
    Store([](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel; });
    const fs::path pack = folder_.Path() / "pack";
    fs::create_directories(pack);
    std::ofstream(pack / "0000000000000AAA.material.json") << R"({"schema": "corvane.pbr-material", "version": 1})";
    ::Tavro::Renderer::RaziziTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = folder_.Path();
    configuration.loadDirectory = pack;
    ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Configure(configuration);
    WaitForPack();

    struct Case {
        int page;
        const char* header;
        const char* tab;
        bool openMaterial;
        const char* label;
    };
    const Case cases[] = {
        {3, "header/Lighting", "tab/Lights & Shadows", false, "Native scene direct contribution"},
        {3, "header/Lighting", "tab/Lights & Shadows", false, "Native ambient contribution"},
        {9, nullptr, "tab/Material editor", true, "Screen-space reflection weight"},
        {9, nullptr, "tab/Material editor", false, "Dielectric reflectance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Another page first: the page opens at its top.
        SondrelFrontend::RequestedSettingsPage = 0;
        Frame();
        SondrelFrontend::RequestedSettingsPage = c.page;
        for (int i = 0; i < 3; ++i) Frame();
        if (c.header != nullptr && Frame().Find(c.tab) == nullptr) {
            ASSERT_TRUE(ScrollTo(c.header));
            ClickItem(c.header);
        }
        ASSERT_TRUE(ScrollTo(c.tab)) << "the tab is out of reach";
        ClickItem(c.tab);
        if (c.openMaterial) {
            ASSERT_TRUE(ScrollToText("Existing PBR material"));
            gui_.ClickText(draw_, "Select a PBR material");
            gui_.ClickText(draw_, "0000000000000AAA");
        }
        // Its first letters are where the label stands.
        const std::string start = std::string(c.label).substr(0, 12);
        bool found = false;
        for (int step = 0; step < 200 && !found; ++step) {
            const window_test::Frame frame = Lines();
            const LayoutItem* page = SettingsUi::LastLayoutReport().Find("page");
            ASSERT_NE(page, nullptr);
            for (const window_test::TextLine& line : frame.lines) {
                const std::string label = c.label;
                if (!line.text.starts_with(start) || !label.starts_with(line.text)) continue;
                const float fontSize = SettingsUi::LastLayoutReport().fontSize;
                if (line.pos.y < page->rect.top + 8.0f || line.pos.y > page->rect.bottom - 2.0f * fontSize) continue;
                found = true;
                EXPECT_EQ(line.text, c.label) << "cut at x " << line.pos.x;
            }
            Vorn::ImGuiCompat::AddMousePosEvent(0.5f * (page->rect.left + page->rect.right),
                                                0.5f * (page->rect.top + page->rect.bottom));
            Vorn::ImGuiCompat::AddMouseWheelEvent(0.0f, -1.0f);
            Lines();
            Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        }
        EXPECT_TRUE(found) << "the label is out of reach";
    }
    InstallGraphicsSettingsPanelTabs({});
}

INSTANTIATE_TEST_SUITE_P(MenuSizes, WholeLabels, ::testing::Values(0.8f, 1.0f, 1.25f));

INSTANTIATE_TEST_SUITE_P(MenuSizes, SettingsWindowLayout, ::testing::Values(0.8f, 1.0f, 1.25f));

}  // namespace
}  // namespace Fast::Tavro
