// The small services around the settings window: the panel-tab registry, preview ends, host notices
// and the keep-or-revert prompt of a display change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fast/tavro/settings/display_confirmation.h"
#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/window/menu_scale.h"
#include "fast/window/tavro_settings_windows.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

class NamedTab : public GraphicsSettingsPanelTab {
public:
    explicit NamedTab(const char* label, std::vector<std::string>* log = nullptr) : label_(label), log_(log) {}
    const char* Label() const override { return label_; }
    void Draw() override {}
    void EndPreview() override {
        if (log_ != nullptr) log_->push_back(label_);
    }

private:
    const char* label_;
    std::vector<std::string>* log_;
};

std::vector<std::string> InstalledLabels() {
    std::vector<std::string> labels;
    for (const auto& tab : GraphicsSettingsPanelTabs()) labels.emplace_back(tab->Label());
    return labels;
}

class SettingsTabRegistry : public ::testing::Test {
protected:
    void TearDown() override {
        InstallGraphicsSettingsPanelTabs({});
        InstallGraphicsSettingsPreviewEndHook(nullptr);
    }
};

TEST_F(SettingsTabRegistry, InstallingReplacesTheListAndDropsNulls) {
    auto a = std::make_shared<NamedTab>("A");
    auto b = std::make_shared<NamedTab>("B");
    auto c = std::make_shared<NamedTab>("C");
    InstallGraphicsSettingsPanelTabs({nullptr, a, nullptr, b, c, nullptr});
    EXPECT_EQ(InstalledLabels(), (std::vector<std::string>{"A", "B", "C"}));
    InstallGraphicsSettingsPanelTab(b);
    EXPECT_EQ(InstalledLabels(), std::vector<std::string>{"B"});
    InstallGraphicsSettingsPanelTabs({a, c});
    InstallGraphicsSettingsPanelTab(nullptr);
    EXPECT_TRUE(InstalledLabels().empty());
    InstallGraphicsSettingsPanelTabs({a, c});
    InstallGraphicsSettingsPanelTabs({});
    EXPECT_TRUE(InstalledLabels().empty());
}

// A tab that replaces every tab, itself included, while it is drawn.
class ReplacingTab final : public GraphicsSettingsPanelTab {
public:
    const char* Label() const override { return "Save states"; }
    void Draw() override {
        ImGui::TextUnformatted("replacing");
        InstallGraphicsSettingsPanelTab(std::make_shared<NamedTab>("Save states"));
    }
};

TEST_F(SettingsTabRegistry, ATabMayInstallTabsWhileItIsDrawn) {
    window_test::Run run;
    GraphicsSettingsPanel panel(*run.runtime, [] { return nullptr; });
    Gui gui;
    InstallGraphicsSettingsPanelTab(std::make_shared<ReplacingTab>());
    SondrelFrontend::RequestedSettingsPage = 8;
    EXPECT_TRUE(gui.Draw([&] { panel.Draw(); }).Has("replacing"));
    EXPECT_FALSE(gui.Draw([&] { panel.Draw(); }).Has("replacing"));
    EXPECT_EQ(InstalledLabels(), std::vector<std::string>{"Save states"});
}

int gGrassHighlightClears = 0;

TEST_F(SettingsTabRegistry, EndingPreviewsClearsTheGrassHighlightThenEndsEveryTabsPreview) {
    std::vector<std::string> log;
    InstallGraphicsSettingsPanelTabs({std::make_shared<NamedTab>("Scene lights", &log),
                                      std::make_shared<NamedTab>("TopScreen", &log)});
    InstallGraphicsSettingsPreviewEndHook([] { ++gGrassHighlightClears; });
    gGrassHighlightClears = 0;
    EndGraphicsSettingsPreviews();
    EXPECT_EQ(gGrassHighlightClears, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"Scene lights", "TopScreen"}));
}

TEST(SettingsWindowInstall, TheProgramsFactoryMakesTheContents) {
    InstallGraphicsSettingsWindowContents(nullptr);
    EXPECT_EQ(CreateGraphicsSettingsWindowContents(), nullptr);
    InstallGraphicsSettingsWindow();
    const std::unique_ptr<GraphicsSettingsWindowContents> contents = CreateGraphicsSettingsWindowContents();
    EXPECT_NE(dynamic_cast<GraphicsSettingsPanel*>(contents.get()), nullptr);
    EndGraphicsSettingsPreviews();  // the grass hook is callable
    InstallGraphicsSettingsWindowContents(nullptr);
    InstallGraphicsSettingsPreviewEndHook(nullptr);
}

// The lines the notice window drew in the frame, in order.
std::vector<std::string> NoticeLines(const window_test::Frame& frame) {
    std::vector<std::string> lines;
    for (const window_test::TextLine& line : frame.lines) {
        if (line.window == "##CorvaneHostNotice") lines.push_back(line.text);
    }
    return lines;
}

// The notices the window shows at `now` (the window sizes itself, so it shows from its second frame).
std::vector<std::string> ShownAt(Gui& gui, HostNoticeClock::time_point now) {
    gui.Draw([&] { DrawHostNotice(now); });
    return NoticeLines(gui.Draw([&] { DrawHostNotice(now); }));
}

using Lines = std::vector<std::string>;

TEST(HostNotice, ANoticeLastsThreeSecondsAnErrorEightEachForItsOwnTime) {
    using namespace std::chrono_literals;
    const struct Clear {
        ~Clear() { ClearHostNotices(); }
    } clear;
    const HostNoticeClock::time_point t0 = HostNoticeClock::now();
    PostHostNotice("Saved to slot 1", false, t0);
    EXPECT_TRUE(HostNoticeActive(t0));
    EXPECT_TRUE(HostNoticeActive(t0 + 2999ms));
    EXPECT_FALSE(HostNoticeActive(t0 + 3s));

    PostHostNotice("Load failed", true, t0);
    EXPECT_TRUE(HostNoticeActive(t0 + 7999ms));
    EXPECT_FALSE(HostNoticeActive(t0 + 8s));

    Gui gui;
    PostHostNotice("Loaded slot 2", false, t0 + 8s);
    gui.Draw([&] { DrawHostNotice(t0 + 8s); });
    window_test::Frame frame = gui.Draw([&] { DrawHostNotice(t0 + 8s); });
    const window_test::TextLine& line = frame.Get("Loaded slot 2");
    EXPECT_EQ(line.window, "##CorvaneHostNotice");
    EXPECT_EQ(line.color, ImGui::GetColorU32(ImGuiCol_Text));
    PostHostNotice("Load failed: %s%n", true, t0 + 9s);
    gui.Draw([&] { DrawHostNotice(t0 + 10s); });
    frame = gui.Draw([&] { DrawHostNotice(t0 + 10s); });
    EXPECT_EQ(frame.Get("Load failed: %s%n").color, ImGui::GetColorU32(ImVec4(1.0f, 0.45f, 0.4f, 1.0f)));
    EXPECT_EQ(NoticeLines(frame), (Lines{"Loaded slot 2", "Load failed: %s%n"}));
    EXPECT_EQ(ShownAt(gui, t0 + 11s), Lines{"Load failed: %s%n"});
    EXPECT_EQ(ShownAt(gui, t0 + 17s), Lines{});
    EXPECT_FALSE(HostNoticeActive(t0 + 17s));
}

// A notice posted while others show never takes their place: the sentence of a start that reset the
// settings and a save right after it, or the two sentences of a start after a stuck launch, show
// together, each for its own time from when it was posted. Notices of one kind fold into one with the
// latest text and a count, which lasts from the latest.
TEST(HostNotice, NoticesPostedTogetherShowTogetherEachForItsTime) {
    using namespace std::chrono_literals;
    const struct Clear {
        ~Clear() { ClearHostNotices(); }
    } clear;
    const HostNoticeClock::time_point t0 = HostNoticeClock::now();
    const std::string reset = "The graphics settings could not be read and were reset";
    const std::string marker = "The last start did not finish";
    Gui gui;
    {
        SCOPED_TRACE("an error and a save");
        PostHostNotice(reset, true, t0);
        PostHostNotice("State saved: state.tavrosav", false, t0 + 1s);
        EXPECT_EQ(ShownAt(gui, t0 + 2s), (Lines{reset, "State saved: state.tavrosav"}));
        EXPECT_EQ(ShownAt(gui, t0 + 4s), Lines{reset});
        EXPECT_EQ(ShownAt(gui, t0 + 8s), Lines{});
    }
    {
        SCOPED_TRACE("two errors at one start");
        PostHostNotice(marker, true, t0 + 10s);
        PostHostNotice(reset, true, t0 + 10s);
        EXPECT_EQ(ShownAt(gui, t0 + 10s), (Lines{marker, reset}));
        EXPECT_EQ(ShownAt(gui, t0 + 17s), (Lines{marker, reset}));
        EXPECT_FALSE(HostNoticeActive(t0 + 18s));
    }
    {
        SCOPED_TRACE("six saves at once");
        const HostNoticeClock::time_point t1 = t0 + 20s;
        for (int i = 1; i <= 6; ++i) PostHostNotice("State saved: " + std::to_string(i), false, t1);
        EXPECT_EQ(ShownAt(gui, t1), Lines{"State saved: 6 (6 times)"});
        EXPECT_EQ(ShownAt(gui, t1 + 2999ms), Lines{"State saved: 6 (6 times)"});
        EXPECT_FALSE(HostNoticeActive(t1 + 3s));
    }
    {
        SCOPED_TRACE("one text twice, and a second line");
        const HostNoticeClock::time_point t2 = t0 + 30s;
        PostHostNotice("No save state to load yet", true, t2);
        PostHostNotice("State loaded: a\nsavestate settings: kept", false, t2 + 1s);
        PostHostNotice("No save state to load yet", true, t2 + 2s);
        PostHostNotice("State loaded: b\nsavestate settings: kept", false, t2 + 2s);
        EXPECT_EQ(ShownAt(gui, t2 + 2s), (Lines{"No save state to load yet (2 times)", "State loaded: b (2 times)",
                                                "savestate settings: kept"}));
        EXPECT_EQ(ShownAt(gui, t2 + 9s), Lines{"No save state to load yet (2 times)"});
        EXPECT_FALSE(HostNoticeActive(t2 + 10s));
    }
}

// A burst of twenty saves and eight different failures, one notice every 100 ms, watched frame by frame
// at 60 frames a second for twelve seconds: no notice is on the screen longer than its time after it was
// last posted and the queue never holds more than it shows. Once four fill the screen the save gives
// way first, then the oldest failures; the four latest are shown.
TEST(HostNotice, ABurstNeverShowsANoticeLongerThanItsTimeAfterItWasPostedAndTheQueueStaysBounded) {
    using namespace std::chrono_literals;
    const struct Clear {
        ~Clear() { ClearHostNotices(); }
    } clear;
    const HostNoticeClock::time_point t0 = HostNoticeClock::now();
    struct Posting {
        HostNoticeClock::duration at;
        std::string text;
        bool isError;
    };
    std::vector<Posting> postings;
    for (int i = 0; i < 20; ++i) {
        postings.push_back({i * 100ms, "State saved: state_" + std::to_string(i) + ".tavrosav", false});
    }
    const char* failures[] = {"Load failed: header", "Save state failed: disk full", "No save state to load yet",
                              "Could not write controls", "Settings could not be saved", "Texture pack refused",
                              "The last start did not finish", "The display went away"};
    for (int i = 0; i < 8; ++i) postings.push_back({2s + i * 100ms, failures[i], true});

    Gui gui;
    std::size_t next = 0;
    std::set<std::string> shownEver;
    for (HostNoticeClock::duration now = 0ms; now < 12s; now += 16ms) {
        for (; next < postings.size() && postings[next].at <= now; ++next) {
            PostHostNotice(postings[next].text, postings[next].isError, t0 + postings[next].at);
        }
        const Lines shown = NoticeLines(gui.Draw([&] { DrawHostNotice(t0 + now); }));
        ASSERT_LE(ShownHostNotices(t0 + now).size(), kHostNoticesKept);
        for (const std::string& line : shown) {
            shownEver.insert(line);
            // The latest posting this line says, by its text before a count.
            const std::string said = line.substr(0, line.find(" ("));
            HostNoticeClock::duration posted = -1s;
            bool error = false;
            for (std::size_t i = 0; i < next; ++i) {
                if (postings[i].text == said) {
                    posted = postings[i].at;
                    error = postings[i].isError;
                }
            }
            ASSERT_GE(posted, 0ms) << line << " was never posted";
            ASSERT_LT(now - posted, error ? 8s : 3s)
                << "\"" << line << "\" shown " << std::chrono::duration<double>(now - posted).count()
                << " s after it was posted";
        }
    }
    EXPECT_TRUE(shownEver.count("State saved: state_19.tavrosav (20 times)"));
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(shownEver.count(failures[i])) << failures[i];
    EXPECT_FALSE(HostNoticeActive(t0 + 11s));
}

TEST(HostNotice, AnInstalledTimeSourceTimesTheNoticeWhileItLivesAndTheSteadyClockAfter) {
    using namespace std::chrono_literals;
    // A host frame clock an hour ahead of the steady clock.
    HostNoticeClock::time_point hostFrame = HostNoticeClock::now() + 1h;
    {
        const ScopedHostNoticeTimeSource frames([&] { return hostFrame; });
        PostHostNotice("State loaded: state.tavrosav", false);
        EXPECT_TRUE(HostNoticeActive());
        hostFrame += 3s;
        EXPECT_FALSE(HostNoticeActive());
    }
    PostHostNotice("State saved: state.tavrosav", false);
    EXPECT_TRUE(HostNoticeActive());
    EXPECT_FALSE(HostNoticeActive(HostNoticeClock::now() + 3s));
    ClearHostNotices();
}

// The refused save's notice under MSAA is longer than the window is wide. At the default window size
// the host's notice window draws it in the settings window's font of each menu size (20 pixels times
// the menu size in a 720-pixel window), and it wraps: the notice window stands inside the window and
// its lines hold the whole text.
TEST(HostNotice, ALongNoticeWrapsInsideTheWindowAtEveryMenuSize) {
    const std::string text =
        "Save state failed: native PICA color capture failed: native PICA color capture does not yet support "
        "multisampled targets; states need an anti-aliasing mode other than MSAA (Settings > Graphics > "
        "Antialiasing and upscaling > Mode)";
    const HostNoticeClock::time_point t0 = HostNoticeClock::now();
    const ScopedHostNoticeTimeSource fixed([t0] { return t0; });
    PostHostNotice(text, true);
    Fast::TavroHostNoticeWindow host("", "Host notice");
    // The test font is ImGui's own, 13 pixels where the interface font is built at 64.
    const float pixelRatio = SondrelFrontend::InterfacePixelRatio;
    SondrelFrontend::InterfacePixelRatio = 13.0f / 64.0f;
    for (const float menuSize : {0.8f, 1.0f, 1.25f}) {
        SCOPED_TRACE(menuSize);
        SondrelFrontend::MenuSize = menuSize;
        Gui gui{ImVec2(1280, 720)};
        window_test::Frame frame;
        for (int i = 0; i < 3; ++i) frame = gui.Draw([&] { host.Draw(); });
        const ImGuiWindow* notice = ImGui::FindWindowByName("##CorvaneHostNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_GE(notice->Pos.x, 0.0f);
        EXPECT_GE(notice->Pos.y, 0.0f);
        EXPECT_LE(notice->Pos.x + notice->Size.x, 1280.0f);
        EXPECT_LE(notice->Pos.y + notice->Size.y, 720.0f);
        std::string shown;
        std::vector<float> tops;
        for (const window_test::TextLine& line : frame.lines) {
            if (line.window != "##CorvaneHostNotice") continue;
            shown += (shown.empty() ? "" : " ") + line.text;
            tops.push_back(line.pos.y);
        }
        ASSERT_GT(tops.size(), 1u);
        EXPECT_NEAR(tops[1] - tops[0], 20.0f * menuSize, 0.5f);
        EXPECT_EQ(shown, text) << frame.Dump();
    }
    SondrelFrontend::MenuSize = 1.0f;
    SondrelFrontend::InterfacePixelRatio = pixelRatio;
    ClearHostNotices();
}

// Over the settings window the notice stands below its header, at every menu size and window height:
// the title, the button beside it and the line under them stay uncovered, and the notice stays in front
// of the window opened after it. With the window closed it goes back to its corner. (The notice window
// leaves the notices to the settings window; the test of the notices against every page is
// settings_window_notices_test.cpp.)
TEST(HostNotice, OverTheSettingsWindowTheNoticeLeavesTheHeaderUncoveredAtEveryMenuSize) {
    const struct Restore {
        float pixelRatio = SondrelFrontend::InterfacePixelRatio;
        ~Restore() {
            SondrelFrontend::MenuSize = 1.0f;
            SondrelFrontend::InterfacePixelRatio = pixelRatio;
            ClearHostNotices();
        }
    } restore;
    const HostNoticeClock::time_point t0 = HostNoticeClock::now();
    const ScopedHostNoticeTimeSource fixed([t0] { return t0; });
    // The test font is ImGui's own, 13 pixels where the interface font is built at 64.
    SondrelFrontend::InterfacePixelRatio = 13.0f / 64.0f;
    for (const float height : {720.0f, 1080.0f}) {
        for (const float menuSize : {0.8f, 1.0f, 1.25f}) {
            SCOPED_TRACE(testing::Message() << "height " << height << ", menu size " << menuSize);
            SondrelFrontend::MenuSize = menuSize;
            ClearHostNotices();
            PostHostNotice("No save state to load yet", true);
            PostHostNotice("State saved: state.tavrosav", false);
            Gui gui{ImVec2(1280, height)};
            Fast::TavroHostNoticeWindow host("", "Host notice");
            const auto shared = std::make_shared<Fast::TavroGraphicsSettingsWindow>("", false, "TAVRO Graphics");
            Fast::TavroGraphicsSettingsWindow& settings = *shared;
            host.LeaveNoticesTo(shared);
            // The notice shows before the window opens; then both in the GUI's order.
            const auto both = [&] {
                host.Draw();
                settings.Draw();
            };
            for (int i = 0; i < 2; ++i) gui.Draw(both);
            settings.SetVisibility(true);
            window_test::Frame frame;
            for (int i = 0; i < 3; ++i) frame = gui.Draw(both);

            const ImGuiWindow* notice = ImGui::FindWindowByName("##CorvaneHostNotice");
            const ImGuiWindow* window = ImGui::FindWindowByName("Velluna Sondrel / Settings");
            ASSERT_NE(notice, nullptr);
            ASSERT_NE(window, nullptr);
            const window_test::TextLine& hint = frame.Get("F1 or Control + comma: settings");
            const char* button = SondrelFrontend::StartupVisible ? "Back" : "Resume";
            for (const char* text : {"Velluna Sondrel", button, "F1 or Control + comma: settings"}) {
                EXPECT_EQ(frame.Get(text).window, window->Name) << text;
            }
            const float fontSize = 20.0f * Fast::MenuScale(height);
            EXPECT_GE(notice->Pos.y, hint.pos.y + fontSize) << frame.Dump();
            EXPECT_LE(notice->Pos.y + notice->Size.y, height);
            EXPECT_EQ(NoticeLines(frame), (Lines{"No save state to load yet", "State saved: state.tavrosav"}));
            const ImDrawData* data = ImGui::GetDrawData();
            const ImDrawList* const* lists = data->CmdLists;
            const auto at = [&](const ImGuiWindow* drawn) {
                return std::find(lists, lists + data->CmdListsCount, drawn->DrawList) - lists;
            };
            EXPECT_LT(at(notice), data->CmdListsCount);
            EXPECT_GT(at(notice), at(window)) << "the settings window stands over the notice";

            settings.SetVisibility(false);
            for (int i = 0; i < 2; ++i) gui.Draw(both);
            EXPECT_EQ(ImGui::FindWindowByName("##CorvaneHostNotice")->Pos.y, 16.0f);
        }
    }
}

class DisplayConfirmation : public ::testing::Test {
protected:
    void Await() {
        GraphicsSettings settings = runtime.Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        settings.Window.Mode = GraphicsWindowMode::Borderless;
        runtime.Apply(settings, true);
        ASSERT_TRUE(runtime.AcknowledgePresentationApplied(runtime.Snapshot()));
        ASSERT_EQ(runtime.PresentationStatus().State, PresentationTransactionState::AwaitingConfirmation);
    }
    // A window that sizes itself shows from its second frame.
    window_test::Frame Frame() {
        gui.Draw([this] { DrawDisplayConfirmation(runtime); });
        return gui.Draw([this] { DrawDisplayConfirmation(runtime); });
    }
    bool PromptOpen() {
        bool open = false;
        gui.Draw([&] { open = ImGui::IsPopupOpen("Keep display settings?"); });
        return open;
    }

    window_test::Run run;
    GraphicsSettingsRuntime& runtime = *run.runtime;
    Gui gui{ImVec2(1280, 720)};
};

TEST_F(DisplayConfirmation, ThePromptCountsDownAndRevertsAfterFifteenSeconds) {
    runtime.PublishDisplayMetrics({.OutputWidth = 1920, .OutputHeight = 1080});
    EXPECT_FALSE(Frame().Has("Keep display settings"));
    Await();
    window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Output: 1920 x 1080")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Reverting in 15 seconds"));
    EXPECT_TRUE(frame.Has("Keep display settings"));
    EXPECT_TRUE(frame.Has("Revert display settings"));
    run.clock.Advance(1);
    EXPECT_TRUE(Frame().Has("Reverting in 15 seconds"));
    run.clock.Advance(5000);
    EXPECT_TRUE(Frame().Has("Reverting in 10 seconds"));
    run.clock.Advance(9999);
    EXPECT_TRUE(runtime.TickPresentation());
    EXPECT_NE(runtime.PresentationStatus().State, PresentationTransactionState::AwaitingConfirmation);
    EXPECT_EQ(runtime.Snapshot().Window.Mode, GraphicsWindowMode::Windowed);
    // The prompt sees the change is no longer waiting and closes itself.
    frame = Frame();
    EXPECT_FALSE(frame.Has("Keep display settings"));
    EXPECT_FALSE(PromptOpen());
    EXPECT_FALSE(Frame().Has("Reverting in 0 seconds"));
}

TEST_F(DisplayConfirmation, KeepingConfirmsAndAnOutputWidthOfZeroHasNoOutputLine) {
    Await();
    window_test::Frame frame = Frame();
    EXPECT_FALSE(frame.HasPrefix("Output:")) << frame.Dump();
    const window_test::TextLine keep = frame.Get("Keep display settings");
    gui.Click([this] { DrawDisplayConfirmation(runtime); }, ImVec2(keep.pos.x + 3, keep.pos.y + 3));
    EXPECT_EQ(runtime.PresentationStatus().State, PresentationTransactionState::Idle);
    EXPECT_EQ(runtime.Snapshot().Window.Mode, GraphicsWindowMode::Borderless);
    EXPECT_FALSE(PromptOpen());
}

TEST_F(DisplayConfirmation, RevertingRollsTheChangeBack) {
    Await();
    const window_test::TextLine revert = Frame().Get("Revert display settings");
    gui.Click([this] { DrawDisplayConfirmation(runtime); }, ImVec2(revert.pos.x + 3, revert.pos.y + 3));
    EXPECT_EQ(runtime.Snapshot().Window.Mode, GraphicsWindowMode::Windowed);
    EXPECT_FALSE(PromptOpen());
}

TEST_F(DisplayConfirmation, TheGraphicsPageShowsTheTransactionAndTheStore) {
    GraphicsSettingsPanel panel(runtime, [] { return nullptr; });
    const auto draw = [&] { panel.DrawPresentationStatus(); };
    EXPECT_TRUE(gui.Draw(draw).Has("Graphics: saved"));
    Await();
    window_test::Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Waiting for display confirmation...")) << frame.Dump();
    EXPECT_FALSE(frame.HasPrefix("Graphics:"));  // the store waits for the confirmation
    ASSERT_TRUE(runtime.RollbackPresentation());
    ASSERT_TRUE(runtime.RejectPresentationApply(runtime.Snapshot(), "the display went away"));
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Display change reverted: the display went away")) << frame.Dump();

    run.port->refuse = true;
    GraphicsSettings edited = runtime.Snapshot();
    edited.Preset = GraphicsPreset::Custom;
    edited.Camera.FovMultiplier = 1.2f;
    runtime.Apply(edited, true);
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.HasPrefix("Settings applied, but could not be saved.")) << frame.Dump();
    run.port->refuse = false;
    frame = gui.ClickText(draw, "Retry saving graphics");
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
    EXPECT_TRUE(frame.Has("Graphics: saved"));
}

}  // namespace
}  // namespace Fast::Tavro
