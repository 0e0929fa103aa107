// The host's notices while the settings window is open, as the renderer core's GUI draws both: the
// notice window first, then the settings window around the panel, in the default 1280 x 720 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_categories.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/window/tavro_settings_windows.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kNotice = "##CorvaneHostNotice";

class BodyTab final : public GraphicsSettingsPanelTab {
public:
    explicit BodyTab(const char* label) : label_(label) {}
    const char* Label() const override { return label_; }
    void Draw() override {
        ImGui::Button("First row");
        ImGui::Text("%s body", label_);
    }

private:
    const char* label_;
};

GraphicsSettingsRuntime* gRuntime = nullptr;

struct Box {
    float left, top, right, bottom;
    bool Overlaps(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.left << ", " << box.top << ") - (" << box.right << ", " << box.bottom << ")";
}

Box BoxOf(const ImGuiWindow& window) {
    return {window.Pos.x, window.Pos.y, window.Pos.x + window.Size.x, window.Pos.y + window.Size.y};
}

// The GUI's two windows over a panel of their own, with four notices of four kinds posted.
class SettingsWindowNotices : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override {
        pixelRatio_ = SondrelFrontend::InterfacePixelRatio;
        // The test font is ImGui's own, 13 pixels where the interface font is built at 64.
        SondrelFrontend::InterfacePixelRatio = 13.0f / 64.0f;
        SondrelFrontend::MenuSize = GetParam();
        std::vector<std::shared_ptr<GraphicsSettingsPanelTab>> tabs;
        for (const char* label : {"Language", "Controls", "Camera", "HUD", "Quality of life", "Save states"}) {
            tabs.push_back(std::make_shared<BodyTab>(label));
        }
        InstallGraphicsSettingsPanelTabs(tabs);
        gRuntime = run_.runtime.get();
        InstallGraphicsSettingsWindowContents([]() -> std::unique_ptr<GraphicsSettingsWindowContents> {
            return std::make_unique<GraphicsSettingsPanel>(*gRuntime, [] { return nullptr; });
        });
        notices_ = std::make_shared<Fast::TavroHostNoticeWindow>("", false, "Host notice");
        settings_ = std::make_shared<Fast::TavroGraphicsSettingsWindow>("", false, "TAVRO Graphics");
        notices_->LeaveNoticesTo(settings_);
        settings_->SetVisibility(true);
        const HostNoticeClock::time_point t0 = HostNoticeClock::now();
        now_ = std::make_unique<ScopedHostNoticeTimeSource>([t0] { return t0; });
        for (const auto& [text, error] : kPosted) PostHostNotice(text, error);
    }
    void TearDown() override {
        now_.reset();
        ClearHostNotices();
        settings_.reset();
        InstallGraphicsSettingsWindowContents(nullptr);
        InstallGraphicsSettingsPanelTabs({});
        SondrelFrontend::RequestedSettingsPage = -1;
        SondrelFrontend::MenuSize = 1.0f;
        SondrelFrontend::InterfacePixelRatio = pixelRatio_;
    }

    static constexpr std::pair<const char*, bool> kPosted[] = {
        {"No save state to load yet", true},
        {"State saved: state.tavrosav", false},
        {"Load failed: savestate container header is invalid", true},
        {"The graphics settings could not be read and were reset", true},
    };

    std::vector<std::string> NoticeLines(const window_test::Frame& frame) const {
        std::vector<std::string> lines;
        for (const window_test::TextLine& line : frame.lines) {
            if (line.window == kNotice) lines.push_back(line.text);
        }
        return lines;
    }

    // The notice's draw list comes after that of every window it overlaps: it is in front of them.
    ::testing::AssertionResult NoticeInFront() const {
        const ImGuiWindow* notice = ImGui::FindWindowByName(kNotice);
        if (notice == nullptr || !notice->Active || notice->Hidden) return ::testing::AssertionFailure() << "no notice";
        const ImDrawData* data = ImGui::GetDrawData();
        int noticeAt = -1;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            if (data->CmdLists[i] == notice->DrawList) noticeAt = i;
        }
        if (noticeAt < 0) return ::testing::AssertionFailure() << "the notice is not drawn";
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window == notice || !window->Active || window->Hidden || !BoxOf(*window).Overlaps(BoxOf(*notice))) {
                continue;
            }
            for (int i = noticeAt + 1; i < data->CmdListsCount; ++i) {
                if (data->CmdLists[i] == window->DrawList) {
                    return ::testing::AssertionFailure() << window->Name << " is drawn over the notice";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    window_test::Run run_;
    std::shared_ptr<Fast::TavroHostNoticeWindow> notices_;
    std::shared_ptr<Fast::TavroGraphicsSettingsWindow> settings_;
    std::function<void()> draw_ = [this] {
        notices_->Draw();
        settings_->Draw();
    };
    window_test::Gui gui_{ImVec2(1280, 720)};

private:
    float pixelRatio_ = 1.0f;
    std::unique_ptr<ScopedHostNoticeTimeSource> now_;
};

// On every page the four notices stand clear of the category list, the page and every line any other
// window draws (the header, its button, the footer), all four read whole, inside the window.
TEST_P(SettingsWindowNotices, FourNoticesCoverNoControlOnAnyPage) {
    for (const SondrelFrontend::SettingsCategory& category : SondrelFrontend::SettingsCategories) {
        if (!category.Listed) continue;
        SCOPED_TRACE(category.Title);
        SondrelFrontend::RequestedSettingsPage = category.Page;
        window_test::Frame frame;
        for (int i = 0; i < 3; ++i) frame = gui_.Draw(draw_);
        std::vector<std::string> expected;
        for (const auto& [text, error] : kPosted) expected.emplace_back(text);
        ASSERT_EQ(NoticeLines(frame), expected) << frame.Dump();
        const ImGuiWindow* notice = ImGui::FindWindowByName(kNotice);
        const Box box = BoxOf(*notice);
        EXPECT_GE(box.left, 0.0f);
        EXPECT_GE(box.top, 0.0f);
        EXPECT_LE(box.right, 1280.0f);
        EXPECT_LE(box.bottom, 720.0f);

        const SettingsUi::LayoutReport& report = SettingsUi::LastLayoutReport();
        ASSERT_TRUE(frame.Has(category.Title)) << frame.Dump();
        // The window's layout report says where the notices stand and what they read.
        const SettingsUi::LayoutItem* reported = report.Find("notices");
        ASSERT_NE(reported, nullptr);
        std::string joined;
        for (const std::string& line : expected) joined += (joined.empty() ? "" : "\n") + line;
        EXPECT_EQ(reported->text, joined);
        EXPECT_EQ(reported->rect.left, box.left);
        EXPECT_EQ(reported->rect.top, box.top);
        EXPECT_EQ(reported->rect.right, box.right);
        EXPECT_EQ(reported->rect.bottom, box.bottom);
        for (const char* region : {"navigation", "page"}) {
            const SettingsUi::LayoutItem* item = report.Find(region);
            ASSERT_NE(item, nullptr) << region;
            const Box drawn{item->rect.left, item->rect.top, item->rect.right, item->rect.bottom};
            EXPECT_FALSE(box.Overlaps(drawn)) << "the notice " << box << " covers the " << region << " " << drawn;
        }
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        for (const window_test::TextLine& line : frame.lines) {
            if (line.window == kNotice) continue;
            const float width = font->CalcTextSizeA(report.fontSize, 1e9f, 0.0f, line.text.c_str()).x;
            // What of it shows: a region clips what it scrolls away.
            const ImGuiWindow* owner = ImGui::FindWindowByName(line.window.c_str());
            ASSERT_NE(owner, nullptr) << line.window;
            const ImRect& clip = owner->InnerClipRect;
            const Box text{std::max(line.pos.x, clip.Min.x), std::max(line.pos.y, clip.Min.y),
                           std::min(line.pos.x + width, clip.Max.x), std::min(line.pos.y + report.fontSize, clip.Max.y)};
            if (text.left >= text.right || text.top >= text.bottom) continue;
            EXPECT_FALSE(box.Overlaps(text)) << "the notice " << box << " covers \"" << line.text << "\" " << text;
        }
        EXPECT_TRUE(NoticeInFront());
    }
}

// Clicks on an empty part of a page and on one of its buttons: in every frame of each (the hover, the
// press, the release and the one after) the notice is drawn, in front of the window clicked.
TEST_P(SettingsWindowNotices, AClickOnTheWindowKeepsTheNoticeInEveryFrame) {
    SondrelFrontend::RequestedSettingsPage = 8;
    for (int i = 0; i < 3; ++i) gui_.Draw(draw_);
    const SettingsUi::LayoutItem* page = SettingsUi::LastLayoutReport().Find("page");
    ASSERT_NE(page, nullptr);
    const window_test::TextLine row = gui_.Draw(draw_).Get("First row");
    const ImVec2 empty(0.5f * (page->rect.left + page->rect.right), page->rect.bottom - 10.0f);
    for (const ImVec2 at : {empty, ImVec2(row.pos.x + 3.0f, row.pos.y + 3.0f), empty}) {
        SCOPED_TRACE(testing::Message() << "click at " << at.x << ", " << at.y);
        Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
        for (const bool down : {false, true, false, false}) {
            if (down) Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
            const window_test::Frame frame = gui_.Draw(draw_);
            if (down) Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
            EXPECT_EQ(NoticeLines(frame).size(), 4u) << frame.Dump();
            EXPECT_TRUE(NoticeInFront());
        }
    }
}

// Escape closes the list open in the window (the Graphics preset's), as it is drawn without keyboard
// navigation; the page stays, and the notices with it.
TEST_P(SettingsWindowNotices, EscapeClosesAnOpenList) {
    constexpr int kEscape = 41;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    SondrelFrontend::RequestedSettingsPage = 3;
    for (int i = 0; i < 3; ++i) gui_.Draw(draw_);
    // The combo's frame ends a little left of its label.
    const window_test::TextLine label = gui_.Draw(draw_).Get("Graphics preset");
    gui_.Click(draw_, ImVec2(label.pos.x - 20.0f, label.pos.y + 3.0f));
    window_test::Frame open = gui_.Draw(draw_);
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1) << open.Dump();
    io.KeysDown[kEscape] = true;
    gui_.Draw(draw_);
    io.KeysDown[kEscape] = false;
    const window_test::Frame closed = gui_.Draw(draw_);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << "the list is still open";
    EXPECT_TRUE(closed.Has("Graphics")) << closed.Dump();
    EXPECT_EQ(NoticeLines(closed).size(), 4u);
}

// In a 640 x 480 window, four long failures (each a kind of its own) take a band below the page, and
// the first controls of a page stay in view above it; the newest failure is read whole there, and
// the band says how many older ones it folded away.
TEST_P(SettingsWindowNotices, FourLongNoticesInASmallWindowLeaveThePagesFirstControlsInView) {
    ImGui::GetIO().DisplaySize = ImVec2(640, 480);
    ClearHostNotices();
    const char* const long_[] = {
        "Load failed: /home/player/.local/share/velluna/states/state-2027-01-02-17-41-21.tavrosav: savestate "
        "container header is invalid (the file was cut short or is not a state)",
        "Save state failed: could not write savestate file /home/player/.local/share/velluna/states/quick.tavrosav: "
        "No space left on device",
        "Load state: no state was saved in this run yet and no last state is named in savestates.json",
        "Save settings failed: could not write configuration file /home/player/.config/velluna/tavro_native_game.json: "
        "Permission denied",
    };
    for (const char* text : long_) PostHostNotice(text, true);
    struct Case {
        int page;
        const char* first;  // the page's first control, by its report name or its text
        bool reported;
    };
    for (const Case& c : {Case{0, "slider/Menu size", true}, Case{1, "First row", false}, Case{8, "First row", false}}) {
        SCOPED_TRACE(c.page);
        SondrelFrontend::RequestedSettingsPage = c.page;
        window_test::Frame frame;
        for (int i = 0; i < 3; ++i) frame = gui_.Draw(draw_);
        const SettingsUi::LayoutReport& report = SettingsUi::LastLayoutReport();
        const SettingsUi::LayoutItem* page = report.Find("page");
        const SettingsUi::LayoutItem* notices = report.Find("notices");
        ASSERT_NE(page, nullptr);
        ASSERT_NE(notices, nullptr) << frame.Dump();
        const Box band{notices->rect.left, notices->rect.top, notices->rect.right, notices->rect.bottom};
        EXPECT_LE(band.bottom, 480.0f) << band;
        EXPECT_FALSE(band.Overlaps({page->rect.left, page->rect.top, page->rect.right, page->rect.bottom})) << band;
        EXPECT_TRUE(notices->text.ends_with(long_[3])) << notices->text;
        // Every one, or the count of those folded away first.
        EXPECT_TRUE(notices->text.starts_with(long_[0]) || notices->text.starts_with("+")) << notices->text;
        Box first{};
        if (c.reported) {
            const SettingsUi::LayoutItem* item = report.Find(c.first);
            ASSERT_NE(item, nullptr) << frame.Dump();
            ASSERT_TRUE(item->visible) << "out of view";
            first = {item->visible->left, item->visible->top, item->visible->right, item->visible->bottom};
            EXPECT_EQ(item->visible->bottom - item->visible->top, item->rect.bottom - item->rect.top) << "cut";
        } else {
            const window_test::TextLine* line = frame.Find(c.first);
            ASSERT_NE(line, nullptr) << "out of view\n" << frame.Dump();
            first = {line->pos.x, line->pos.y, line->pos.x + 1.0f, line->pos.y + report.fontSize};
        }
        EXPECT_GE(first.top, page->rect.top) << first;
        EXPECT_LE(first.bottom, page->rect.bottom) << first << " below the page's view " << page->rect.bottom;
    }
}

INSTANTIATE_TEST_SUITE_P(MenuSizes, SettingsWindowNotices, ::testing::Values(0.8f, 1.0f, 1.25f));

// A window 320 pixels wide (the smallest output width) at the default height: the title's button does
// not fit beside it and stands below it, whole inside the window.
TEST(SettingsWindowHeader, InANarrowWindowTheButtonStandsBelowTheTitleInsideTheWindow) {
    const float pixelRatio = SondrelFrontend::InterfacePixelRatio;
    SondrelFrontend::InterfacePixelRatio = 13.0f / 64.0f;
    {
        window_test::Gui gui(ImVec2(320, 720));
        Fast::TavroGraphicsSettingsWindow settings("", false, "TAVRO Graphics");
        settings.SetVisibility(true);
        window_test::Frame frame;
        for (int i = 0; i < 3; ++i) frame = gui.Draw([&] { settings.Draw(); });
        const char* button = SondrelFrontend::StartupVisible ? "Back" : "Resume";
        const window_test::TextLine& label = frame.Get(button);
        const float width = ImGui::GetIO().Fonts->Fonts[0]->CalcTextSizeA(20.0f, 1e9f, 0.0f, button).x;
        EXPECT_GE(label.pos.x, 0.0f);
        EXPECT_LE(label.pos.x + width, 320.0f) << "the button is cut at the window's edge";
        EXPECT_GT(label.pos.y, frame.Get("Velluna Sondrel").pos.y);
        // Every line of the window ends inside it: the hint under the title wraps.
        for (const window_test::TextLine& line : frame.lines) {
            const float end = line.pos.x + ImGui::GetIO().Fonts->Fonts[0]->CalcTextSizeA(20.0f, 1e9f, 0.0f,
                                                                                        line.text.c_str()).x;
            EXPECT_LE(end, 320.5f) << "\"" << line.text << "\" is cut";
        }
        EXPECT_TRUE(frame.Has("settings")) << frame.Dump();
    }
    SondrelFrontend::InterfacePixelRatio = pixelRatio;
}

}  // namespace
}  // namespace Fast::Tavro
