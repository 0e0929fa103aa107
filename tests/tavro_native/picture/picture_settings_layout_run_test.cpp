// The README's run command in the frontend's interface profile, held at the start screen, with the
// settings window's layout report on and Hi-Z reflections on in the stored settings of a new data
// folder: F1 opens the window in the launch profile's 1280 x 720 window, and at the default menu size,
// then the smallest and the largest (set with the General page's slider), the pointer and the mouse
// wheel reach the Advanced page's Texture packs panel and the Graphics page's Reflections tab, whose
// status lines the report then places whole (across and down) inside the window; after the last tab
// click, with Up held as a player holds it, F1 closes the window at its first press. Then, with a
// pack whose image for the scene's texture is no image at all, the run over the running title reaches
// the Texture packs panel's message about the refused image and, with Hi-Z reflections on and nothing
// in view reflecting, the Reflections tab's line on the passes the renderer skips, whole. A state
// loaded with F8 leaves the Lights & Shadows page where it was turned to, with the scene lights' unsaved
// edits of that scene. The material editor makes a
// material from the texture on screen (its tabs and the button clicked staying where they were), which
// the lit floor then shows in the window until the editor removes it; over the box
// scene, the Graphics pages say why Global scene FOV and GTAO change nothing there, and over the
// triangles GTAO's line says they give it nothing to shade, and F1 with Up held closes the window over
// the title, which then draws what Up asks for.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "tavro_test/machine_wait.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double X() const { return 0.5 * (left + right); }
    double Y() const { return 0.5 * (top + bottom); }
};

struct Item {
    std::string text;
    Rect rect;
    std::optional<Rect> visible;
    // In view but for at most the pixel of a region's border, across and down.
    bool Whole() const {
        return visible && visible->left <= rect.left + 1 && visible->right >= rect.right - 1 &&
               visible->top <= rect.top + 1 && visible->bottom >= rect.bottom - 1 && rect.bottom - rect.top >= 8;
    }
};

// The settings window drawn in the picture with the category at `category` selected: its fill, left of
// the label, in the header colour.
bool CategorySelected(const tavro_test::RgbPicture& picture, const Rect& category) {
    const int x = static_cast<int>(category.left) + 6, y = static_cast<int>(category.Y());
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
    const std::uint8_t* pixel = picture.At(x, y);
    return pixel[0] == 20 && pixel[1] == 61 && pixel[2] == 104;
}

// Inside the display the report names.
bool Inside(const Item& item, const nlohmann::json& display) {
    return item.rect.left >= 0 && item.rect.top >= 0 && item.rect.right <= display.at(0).get<double>() &&
           item.rect.bottom <= display.at(1).get<double>();
}

Rect RectOf(const nlohmann::json& value) {
    return {value.at(0).get<double>(), value.at(1).get<double>(), value.at(2).get<double>(),
            value.at(3).get<double>()};
}

std::string LayoutRunTool(const std::vector<std::string>& arguments) {
    const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, {}, 30);
    return run.exitCode == 0 ? run.output : std::string();
}

std::string Hold() { return std::to_string(0.4 * tavro_test::MachineTimeScale()); }

class SettingsLayoutRun {
public:
    SettingsLayoutRun(const fs::path& folder, const std::string& line, std::vector<std::string> environment = {})
        : report_(folder / "settings_layout.json") {
        // A folder where older versions put the report's temporary is passed over.
        fs::create_directories(folder / "settings_layout.json.tmp");
        environment.push_back("TAVRO_SETTINGS_LAYOUT_REPORT=" + report_.string());
        running_ = std::async(std::launch::async, [folder, line, environment] {
            return picture_run::RunShellLine(TAVRO_BUILD_DIR, line, folder, environment);
        });
    }
    ~SettingsLayoutRun() {
        if (running_.valid() && !Ended()) Close();
    }
    SettingsLayoutRun(const SettingsLayoutRun&) = delete;
    SettingsLayoutRun& operator=(const SettingsLayoutRun&) = delete;

    bool Ended() { return running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    vorn_test::ProgramRun Finish() { return running_.get(); }

    // Waits until the report satisfies `wanted`, or the run ends or the bound passes. The report is
    // small and read often: every step of the test waits here at least once.
    bool WaitFor(const std::function<bool(const nlohmann::json&)>& wanted, int seconds = 60) {
        return WaitUntil(
            [&] {
                const std::optional<nlohmann::json> report = Report();
                return report && wanted(*report);
            },
            seconds);
    }
    bool WaitUntil(const std::function<bool()>& wanted, int seconds = 60) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(tavro_test::MachineBoundSeconds(seconds));
        while (std::chrono::steady_clock::now() < deadline &&
               running_.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (wanted()) return true;
        }
        return false;
    }
    std::optional<nlohmann::json> Report() const {
        std::ifstream in(report_);
        nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
        if (!report.is_object() || report.value("schema", "") != "tavro.settings_layout.v1") return std::nullopt;
        return report;
    }
    std::string ReportText() const {
        const std::optional<nlohmann::json> report = Report();
        return report ? report->dump() : std::string("no report");
    }
    static Item ItemOf(const nlohmann::json& item) {
        Item found{item.value("text", ""), RectOf(item.at("rect")), std::nullopt};
        if (!item.at("visible").is_null()) found.visible = RectOf(item.at("visible"));
        return found;
    }
    static std::optional<Item> Find(const nlohmann::json& report, const std::string& name) {
        for (const nlohmann::json& item : report.at("items")) {
            if (item.at("name") == name) return ItemOf(item);
        }
        return std::nullopt;
    }
    std::optional<Item> Find(const std::string& name) {
        const std::optional<nlohmann::json> report = Report();
        return report ? Find(*report, name) : std::nullopt;
    }

    bool FindWindow() {
        for (int attempt = 0; attempt < 600 && window_.empty() && !Ended(); ++attempt) {
            std::istringstream found(LayoutRunTool({"/usr/bin/xdotool", "search", "--name", "^Velluna Sondrel"}));
            if (!(found >> window_)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return !window_.empty();
    }
    // Held for a whole frame: the interface reads keys and buttons once a frame.
    void Press(const std::string& key) {
        LayoutRunTool({"/usr/bin/xdotool", "keydown", "--window", window_, key, "sleep", Hold(), "keyup", "--window", window_,
              key});
    }
    void Type(const std::string& text) { LayoutRunTool({"/usr/bin/xdotool", "type", "--window", window_, "--delay", "100", text}); }
    // A key held down from now on, as a player holds it, until KeyUp.
    void KeyDown(const std::string& key) { LayoutRunTool({"/usr/bin/xdotool", "keydown", "--window", window_, key}); }
    void KeyUp(const std::string& key) { LayoutRunTool({"/usr/bin/xdotool", "keyup", "--window", window_, key}); }
    // The window as the player sees it now, read through the file.
    tavro_test::RgbPicture Capture(const fs::path& file) { return picture_run::CaptureWindow(window_, file); }
    void Click(const Rect& at, bool control = false) {
        std::vector<std::string> arguments{"/usr/bin/xdotool", "mousemove", "--window", window_,
                                           std::to_string(static_cast<int>(at.X())),
                                           std::to_string(static_cast<int>(at.Y())), "sleep", Hold()};
        if (control) arguments.insert(arguments.end(), {"keydown", "ctrl", "sleep", Hold()});
        arguments.insert(arguments.end(), {"click", "1", "sleep", Hold()});
        if (control) arguments.insert(arguments.end(), {"keyup", "ctrl"});
        LayoutRunTool(arguments);
    }
    // Clicks the item once the report has it, and waits for the frame after.
    bool ClickItem(const std::string& name, bool control = false) {
        std::optional<Item> item;
        if (!WaitFor([&](const nlohmann::json& report) { return (item = Find(report, name)) && item->visible; })) {
            return false;
        }
        Click(*item->visible, control);
        return true;
    }
    // Turns the wheel over the region (the page or the category list) until the item is whole in view;
    // false when the region stops moving first.
    bool ScrollTo(const std::string& name, const std::string& region = "page") {
        for (int step = 0; step < 60; ++step) {
            std::optional<Item> item, page;
            if (!WaitFor([&](const nlohmann::json& report) {
                    return (item = Find(report, name)) && (page = Find(report, region));
                })) {
                return false;
            }
            if (item->Whole()) return true;
            // Button 4 turns the wheel up, 5 down.
            const std::string button = item->rect.top < page->rect.top ? "4" : "5";
            Wheel(*page, 3, button);
            std::optional<Item> moved;
            const bool scrolled = WaitFor(
                [&](const nlohmann::json& report) {
                    return (moved = Find(report, name)) && moved->rect.top != item->rect.top;
                },
                3);
            if (!scrolled) return moved && moved->Whole();
        }
        return false;
    }
    // Turns the wheel down over the page until the report satisfies `reached`; false when a turn leaves
    // the window as it was.
    bool TurnDownUntil(const std::function<bool(const nlohmann::json&)>& reached) {
        for (int turn = 0; turn < 20; ++turn) {
            std::optional<nlohmann::json> before;
            std::optional<Item> page;
            if (!WaitFor([&](const nlohmann::json& report) {
                    before = report;
                    return (page = Find(report, "page")).has_value();
                })) {
                return false;
            }
            if (reached(*before)) return true;
            Wheel(*page, 10, "5");
            if (!WaitFor([&](const nlohmann::json& report) { return report != *before; })) return false;
        }
        return false;
    }
    // F1, and the window's first page is there.
    bool OpenSettings() {
        Press("F1");
        return WaitFor([](const nlohmann::json& report) { return Find(report, "category/General").has_value(); });
    }
    // Graphics, then the Lighting header (open or opened) and its tab. `before` runs ahead of each step
    // of the way, and a false from it stops there.
    bool OpenLightingTab(const std::string& tab = "tab/Reflections",
                         const std::function<bool()>& before = [] { return true; }) {
        if (!before() || !ScrollTo("category/Graphics", "navigation") || !before() || !ClickItem("category/Graphics") ||
            !before() || !ScrollTo("header/Lighting")) {
            return false;
        }
        // The header stays open from the last visit.
        if (!Find(tab) && !(before() && ClickItem("header/Lighting"))) return false;
        return before() && ScrollTo(tab) && before() && ClickItem(tab);
    }
    // The pointer on the place, as a player's hand leaves it there.
    void PointAt(const Rect& at) {
        LayoutRunTool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(at.X())),
                       std::to_string(static_cast<int>(at.Y())), "sleep", Hold()});
    }
    void Close() {
        std::istringstream found(LayoutRunTool({"/usr/bin/xdotool", "getwindowpid", window_}));
        long pid = 0;
        if (found >> pid && pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    }

private:
    // Clicks of the wheel over the middle of the region: button 4 turns it up, 5 down.
    void Wheel(const Item& region, int clicks, const std::string& button) {
        LayoutRunTool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(region.rect.X())),
                       std::to_string(static_cast<int>(region.rect.Y())), "click", "--repeat", std::to_string(clicks),
                       "--delay", "50", button, "sleep", Hold()});
    }

    fs::path report_;
    std::string window_;
    std::future<vorn_test::ProgramRun> running_;
};

// The Custom preset changed by `change` in the stored settings of the run's data folder, as the
// settings writer leaves them (read back once: the block a run writes).
// How often the run's standard output, sent to `output`, says a savestate request succeeded with `outcome`.
std::size_t SavestateOutcomes(const fs::path& output, const std::string& outcome) {
    return picture_run::Occurrences(vorn_test::ReadFile(output),
                                    "tavro_native_game: savestate request succeeded: " + outcome + "\n");
}

// Presses F8 and waits until the run says it loaded the quick state once more.
bool LoadQuickState(SettingsLayoutRun& run, const fs::path& output) {
    const std::size_t before = SavestateOutcomes(output, "State loaded: quick.tavrosav");
    run.Press("F8");
    return run.WaitUntil([&] { return SavestateOutcomes(output, "State loaded: quick.tavrosav") > before; });
}

void StoreGraphicsSettings(const fs::path& dataHome,
                           const std::function<void(Fast::Tavro::GraphicsSettings&)>& change) {
    using namespace Fast::Tavro;
    GraphicsSettings settings = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    change(settings);
    const nlohmann::json block =
        SerializeGraphicsSettings(DeserializeGraphicsSettings(SerializeGraphicsSettings(settings), {}).Settings);
    const fs::path data = picture_run::RunDataFolder(dataHome);
    fs::create_directories(data);
    vorn_test::WriteFile(data / "tavro_native_game.json", nlohmann::json{{"Graphics", block}}.dump(4));
}

// The run kept them on: what it stored on its way out.
void ExpectReflectionsStillOn(const fs::path& dataHome) {
    const nlohmann::json stored = nlohmann::json::parse(
        vorn_test::ReadFile(picture_run::RunDataFolder(dataHome) / "tavro_native_game.json"), nullptr, false);
    const nlohmann::json::json_pointer mode("/Graphics/Effects/Reflections/Mode");
    ASSERT_TRUE(stored.is_object() && stored.contains(mode)) << stored.dump();
    EXPECT_EQ(stored.at(mode), "HiZ");
}

// The window's own key after a click on the page, with Up held through the game's keys as a player holds
// it (it repeats), the pointer on the page: F1 closes the window at its first press, and once Up is let go
// the next press opens it again, each seen in the window a moment after the press. Where the interface
// navigates by the keyboard, the arrow's repeats move its focus up the page, and `moves` with it (an
// item in view). `closed` is the window as the first press left it.
void ExpectF1ActsWithUpHeld(SettingsLayoutRun& run, const fs::path& folder, const std::string& moves,
                            tavro_test::RgbPicture& closed) {
    const std::optional<Item> graphics = run.Find("category/Graphics");
    const std::optional<Item> page = run.Find("page");
    const std::optional<Item> before = moves.empty() ? std::nullopt : run.Find(moves);
    ASSERT_TRUE(graphics && graphics->visible && page && page->visible && (moves.empty() || before))
        << run.ReportText();
    run.PointAt(*page->visible);
    ASSERT_TRUE(CategorySelected(run.Capture(folder / "open.ppm"), *graphics->visible)) << "no settings window";
    const auto moment = [] {
        std::this_thread::sleep_for(std::chrono::duration<double>(0.3 * tavro_test::MachineTimeScale()));
    };
    run.KeyDown("Up");
    if (!moves.empty()) {
        EXPECT_TRUE(run.WaitFor(
            [&](const nlohmann::json& report) {
                // Out of the report once the page has gone up past it.
                const std::optional<Item> moved = SettingsLayoutRun::Find(report, moves);
                return !moved || moved->rect.top > before->rect.top;
            },
            10))
            << "the held arrow moved nothing: " << run.ReportText();
    }
    // As long as the player held it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    run.Press("F1");
    moment();
    closed = run.Capture(folder / "closed.ppm");
    EXPECT_FALSE(CategorySelected(closed, *graphics->visible)) << "the first F1 left the settings window open";
    run.KeyUp("Up");
    run.Press("F1");
    moment();
    EXPECT_TRUE(CategorySelected(run.Capture(folder / "reopened.ppm"), *graphics->visible))
        << "the next F1 did not open the settings window";
}

class PictureSettingsLayoutRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureSettingsLayoutRun, TexturePacksAndReflectionsStatusLinesAreReachedAtEveryMenuSize) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    // Hi-Z reflections on, so that the Reflections tab shows its sliders.
    StoreGraphicsSettings(Dir(), [](Fast::Tavro::GraphicsSettings& settings) {
        settings.Effects.Reflections.Mode = Fast::Tavro::ReflectionMode::HiZ;
    });
    // Beside them values the start cannot take as they stand: each is said with the file and the key.
    const fs::path config = picture_run::RunDataFolder(Dir()) / "tavro_native_game.json";
    nlohmann::json stored = nlohmann::json::parse(vorn_test::ReadFile(config));
    // Window values of every type the start cannot take: each is named and written back as replaced.
    stored["Window"] = {{"Width", 99999999999999},
                        {"Height", {{"nested", 1}}},
                        {"PositionX", "left"},
                        {"PositionY", {1, 2}},
                        {"Fullscreen", {{"Enabled", {{"on", true}}}, {"Width", "wide"}, {"Height", 1080}}}};
    stored["Interface"] = {{"Scale", "big"}};
    // Graphics values out of range, which nothing on the way draws differently: each is named too.
    stored["Graphics"]["Camera"]["FovMultiplier"] = 3;
    stored["Graphics"]["AA"]["TAA"]["HistoryWeight"] = 2;
    vorn_test::WriteFile(config, stored.dump(4));
    SettingsLayoutRun run(Dir(), command + " --ui-profile halvoric");
    ASSERT_TRUE(run.FindWindow()) << "no window";
    // The start screen holds the run however long the test looks.
    ASSERT_TRUE(run.OpenSettings()) << "no settings window";

    double fontSize = run.Report()->at("font_size").get<double>();
    for (const char* size : {"", "0.8", "1.25"}) {
        SCOPED_TRACE(std::string("menu size ") + (*size != '\0' ? size : "default"));
        if (*size != '\0') {
            ASSERT_TRUE(run.ScrollTo("category/General", "navigation"));
            ASSERT_TRUE(run.ClickItem("category/General"));
            ASSERT_TRUE(run.ClickItem("slider/Menu size", true));
            run.Type(size);
            run.Press("Return");
            const double before = fontSize;
            ASSERT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
                fontSize = report.at("font_size").get<double>();
                return fontSize != before;
            })) << "the menu size did not change";
        }
        const nlohmann::json display = run.Report()->at("display");
        const auto inside = [&](const Item& item) { return Inside(item, display); };

        // At the largest size the category list is longer than the window, and scrolls.
        ASSERT_TRUE(run.ScrollTo("category/Advanced", "navigation")) << run.ReportText();
        ASSERT_TRUE(run.ClickItem("category/Advanced"));
        ASSERT_TRUE(run.ScrollTo("tab/Texture packs")) << "the Texture packs tab is out of reach";
        ASSERT_TRUE(run.ClickItem("tab/Texture packs"));
        ASSERT_TRUE(run.ScrollTo("status/texture pack counts")) << "the Texture packs status is out of reach";
        EXPECT_TRUE(inside(*run.Find("status/texture pack counts")));

        ASSERT_TRUE(run.OpenLightingTab());
        // Below the sliders the reflections on add; the start screen draws no scene, so the renderer's
        // line on what it skips waits for the running title (the next test).
        ASSERT_TRUE(run.ScrollTo("status/reflections")) << "the Reflections status is out of reach";
        EXPECT_TRUE(inside(*run.Find("status/reflections")));
    }
    // F1 after the tab click with Up held, which the start screen's interface navigates by as well.
    tavro_test::RgbPicture closed;
    ExpectF1ActsWithUpHeld(run, Dir(), "status/reflections", closed);

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
    ExpectReflectionsStillOn(Dir());
    for (const char* said : {"Window.Width: invalid value replaced by the run's 1280 pixels",
                             "Window.Height: invalid value replaced by the run's 720 pixels",
                             "Window.Fullscreen.Enabled: invalid value restored from defaults",
                             "Window.PositionX: invalid value replaced by 100",
                             "Window.PositionY: invalid value replaced by 100",
                             "Window.Fullscreen.Width: invalid value replaced by 1920 pixels",
                             "Interface.Scale: invalid value restored from defaults"}) {
        EXPECT_NE(ended.errors.find("TAVRO config \"" + config.string() + "\" " + said + "\n"), std::string::npos)
            << said << " in:\n" << ended.errors;
    }
    const std::string graphicsSource = "TAVRO graphics config \"" + config.string() + "\"";
    for (const char* said : {"Graphics.Camera.FovMultiplier: value 3 out of range replaced by 1.5",
                             "Graphics.AA.TAA.HistoryWeight: value 2 out of range replaced by 0.98"}) {
        EXPECT_NE(ended.errors.find(graphicsSource + " " + said + "\n"), std::string::npos) << said << " in:\n"
                                                                                          << ended.errors;
    }
    // The window: how many, with the keys.
    const std::string noticed = picture_run::SessionLogLines(Dir(), [&graphicsSource](const std::string& line) {
        return line.find("host notice: " + graphicsSource + ": 2 values replaced (Graphics.") != std::string::npos;
    });
    EXPECT_NE(noticed.find("(Graphics.AA.TAA.HistoryWeight, Graphics.Camera.FovMultiplier); the log names each"),
              std::string::npos)
        << noticed;
    const nlohmann::json after = nlohmann::json::parse(vorn_test::ReadFile(config), nullptr, false);
    ASSERT_TRUE(after.is_object() && after.contains("Window")) << vorn_test::ReadFile(config);
    const nlohmann::json& window = after.at("Window");
    EXPECT_EQ(window.value("Width", nlohmann::json()), 1280) << window.dump();
    EXPECT_EQ(window.value("Height", nlohmann::json()), 720) << window.dump();
    EXPECT_TRUE(window.value("PositionX", nlohmann::json()).is_number_integer()) << window.dump();
    EXPECT_TRUE(window.value("PositionY", nlohmann::json()).is_number_integer()) << window.dump();
    EXPECT_EQ(window.value("Fullscreen", nlohmann::json()),
              nlohmann::json({{"Enabled", false}, {"Width", 1920}, {"Height", 1080}}))
        << window.dump();
    const nlohmann::json::json_pointer fov("/Graphics/Camera/FovMultiplier");
    const nlohmann::json::json_pointer history("/Graphics/AA/TAA/HistoryWeight");
    ASSERT_TRUE(after.contains(fov) && after.contains(history)) << after.dump();
    EXPECT_EQ(after.at(fov).get<float>(), 1.5f);
    EXPECT_EQ(after.at(history).get<float>(), 0.98f);
    // The README's troubleshooting row gives the lines as the run prints them.
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    const std::size_t row = readme.find("| 'TAVRO config \"<file>\" <key>: <message>'");
    ASSERT_NE(row, std::string::npos);
    const std::string rowText = readme.substr(row, readme.find('\n', row) - row);
    for (const char* example : {"`Interface.Scale: invalid value restored from defaults`",
                                "`Window.Width: invalid value replaced by the run's 1280 pixels`"}) {
        EXPECT_NE(rowText.find(example), std::string::npos) << rowText;
    }
}

// A folder where the configuration file, the language file and the controls file should be (what a
// read-only data folder or a full disk does to every save, and what root cannot be kept from writing):
// the start names it on standard error and runs on the defaults; a menu size and a mute that take
// effect but cannot be saved, and a language and controls that are refused because they cannot, say so
// on their own pages, naming the file, and nothing replaces the folders; once the controls folder is
// gone, the Controls page's Retry saves them.
TEST_F(PictureSettingsLayoutRun, ChangesThatCannotBeSavedSaySoOnTheirPages) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path data = picture_run::RunDataFolder(Dir());
    const fs::path config = data / "tavro_native_game.json";
    const fs::path language = data / "game_language.json";
    const fs::path controls = data / "tavro_controls.json";
    for (const fs::path& file : {config, language, controls}) fs::create_directories(file);
    SettingsLayoutRun run(Dir(), command + " --ui-profile halvoric");
    ASSERT_TRUE(run.FindWindow()) << "no window";
    ASSERT_TRUE(run.OpenSettings()) << "no settings window";

    // The page's failure line that starts so, whole in view, and names the file.
    const auto failureOnPage = [&run](const std::string& start, const fs::path& file) {
        std::string line;
        const bool shown = run.WaitFor([&](const nlohmann::json& report) {
            for (const nlohmann::json& item : report.at("items")) {
                if (item.at("name") != "status/save failure") continue;
                const Item found = SettingsLayoutRun::ItemOf(item);
                line = found.text;
                if (found.Whole() && line.rfind(start, 0) == 0) return true;
            }
            return false;
        });
        if (!shown) return "not said: " + run.ReportText();
        return line.find(file.string()) != std::string::npos ? std::string() : "no file named: " + line;
    };
    // The first item whose name starts so.
    const auto firstNamed = [&run](const std::string& start) {
        std::string name;
        run.WaitFor([&](const nlohmann::json& report) {
            for (const nlohmann::json& item : report.at("items")) {
                if (item.at("name").get<std::string>().rfind(start, 0) != 0) continue;
                name = item.at("name");
                return true;
            }
            return false;
        });
        return name;
    };
    ASSERT_TRUE(run.ScrollTo("category/General", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/General"));
    ASSERT_TRUE(run.ClickItem("slider/Menu size", true));
    run.Type("0.9");
    run.Press("Return");
    EXPECT_EQ(failureOnPage("Menu size applied, but could not be saved: ", config), "");

    ASSERT_TRUE(run.ClickItem("combo/Game language"));
    const std::string choice = firstNamed("choice/Game language/");
    ASSERT_FALSE(choice.empty()) << run.ReportText();
    ASSERT_TRUE(run.ClickItem(choice));
    EXPECT_EQ(failureOnPage("Could not save language: ", language), "");

    ASSERT_TRUE(run.ScrollTo("category/Audio", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/Audio"));
    ASSERT_TRUE(run.ClickItem("toggle/Mute audio"));
    EXPECT_EQ(failureOnPage("Mute audio applied, but could not be saved: ", config), "");

    ASSERT_TRUE(run.ScrollTo("category/Controls", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/Controls"));
    ASSERT_TRUE(run.ScrollTo("button/Save controls")) << run.ReportText();
    const auto failureShown = [](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "status/save failure").has_value();
    };
    ASSERT_TRUE(run.ClickItem("button/Save controls"));
    ASSERT_TRUE(run.WaitFor(failureShown)) << "the press was not taken: " << run.ReportText();
    // At the top of the page, over the bindings.
    ASSERT_TRUE(run.ScrollTo("status/save failure")) << run.ReportText();
    EXPECT_EQ(failureOnPage("Control changes are not in use: they could not be saved: ", controls), "");
    // With the folder gone, Retry saves them and the line goes.
    fs::remove(controls);
    ASSERT_TRUE(run.ClickItem("button/Retry saving"));
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) { return !failureShown(report); })) << run.ReportText();
    EXPECT_TRUE(fs::is_regular_file(controls));

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    EXPECT_TRUE(ended.exited) << "signal " << ended.signal;
    EXPECT_EQ(ended.exitCode, 0) << ended.errors;
    // Once, though the file is read again after the start.
    const std::string folderLine = "The configuration " + config.string() +
                                   " is a folder, not a file: running on the default settings, and no setting can be "
                                   "saved until it is moved away\n";
    std::size_t folderLines = 0;
    for (std::size_t at = ended.errors.find(folderLine); at != std::string::npos;
         at = ended.errors.find(folderLine, at + 1)) {
        ++folderLines;
    }
    EXPECT_EQ(folderLines, 1u) << ended.errors;
    for (const fs::path& file : {config, language}) EXPECT_TRUE(fs::is_directory(file)) << file;
    EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "");
}

// Over the running title under Modern lighting: F5 saves a state early on, and F8 loads it again
// ahead of every step of the way to Graphics > Lighting > Lights & Shadows and of turning the page
// down, so that the title, which ends after its frames, runs on however long the steps take. The page
// is turned down below the scene lights panel and F8 loads the state once more: from then to the
// title's own end the page stays where the player left it, with the panel over the title's scene.
// The sun shadows are on, and the page says that nothing in view casts one.
TEST_F(PictureSettingsLayoutRun, AStateLoadLeavesTheLightsAndShadowsPageWhereItWasScrolled) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    StoreGraphicsSettings(Dir(), [](Fast::Tavro::GraphicsSettings& settings) {
        settings.Effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::PerPixel;
        settings.Effects.DirectionalShadows.Mode = Fast::Tavro::DirectionalShadowMode::VirtualShadowMaps;
    });
    const fs::path state = Dir() / "quick.tavrosav";
    // Standard output goes to a file, read while the run goes on.
    const fs::path output = Dir() / "output.txt";
    SettingsLayoutRun run(Dir(),
                          command + " --quick-state " + picture_run::ShellQuoted(state.string()) + " > " +
                              picture_run::ShellQuoted(output.string()),
                          {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10"});
    ASSERT_TRUE(run.FindWindow()) << "no window";
    const auto said = [&](const std::string& outcome) { return SavestateOutcomes(output, outcome); };
    const auto load = [&] { return LoadQuickState(run, output); };
    run.Press("F1");
    ASSERT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "category/Graphics").has_value();
    })) << "no settings window";
    run.Press("F5");
    ASSERT_TRUE(run.WaitUntil([&] { return said("State saved: quick.tavrosav") == 1; })) << vorn_test::ReadFile(output);
    ASSERT_TRUE(run.OpenLightingTab("tab/Lights & Shadows", load)) << run.ReportText() << vorn_test::ReadFile(output);
    const std::string panel = "panel/Scene lights";
    // The panel shows the scene, many lines long.
    const auto sceneShown = [&](const nlohmann::json& report) {
        const std::optional<Item> found = SettingsLayoutRun::Find(report, panel);
        return found && found->rect.bottom - found->rect.top > 20.0 * report.at("font_size").get<double>();
    };
    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    ASSERT_TRUE(run.WaitFor(sceneShown)) << run.ReportText();
    // None of the title's flat triangles casts a shadow, and the shadow settings say so.
    EXPECT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/sun shadow light");
        return line && line->text == "Nothing in view casts a sun shadow.";
    })) << run.ReportText();
    // An unsaved edit of the scene's lights: Preserve scene brightness turned over.
    const std::string box = "check/Preserve scene brightness";
    ASSERT_TRUE(run.ScrollTo(box)) << run.ReportText();
    const std::string was = run.Find(box)->text;
    const auto edited = [&](const nlohmann::json& report) {
        const std::optional<Item> draft = SettingsLayoutRun::Find(report, "status/scene lights draft");
        const std::optional<Item> found = SettingsLayoutRun::Find(report, box);
        return draft && draft->text.starts_with("Unsaved changes in this tab.") && found && found->text != was;
    };
    ASSERT_TRUE(run.ClickItem(box)) << run.ReportText();
    ASSERT_TRUE(run.WaitFor(edited)) << run.ReportText();
    ASSERT_TRUE(run.TurnDownUntil([&](const nlohmann::json& report) {
        const std::optional<Item> found = SettingsLayoutRun::Find(report, panel);
        const std::optional<Item> page = SettingsLayoutRun::Find(report, "page");
        return found && page && found->rect.bottom <= page->rect.bottom;
    })) << run.ReportText();
    const double top = run.Find(panel)->rect.top;
    ASSERT_LT(top, run.Find("page")->rect.top) << "the page did not scroll";

    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    // The page as the report gives it, read over and over from the load to the title's own end, after
    // every frame it has, and once more once the run is over: where it was, with the edits of the same
    // scene still unsaved.
    const auto kept = [&](const nlohmann::json& report) {
        const std::optional<Item> found = SettingsLayoutRun::Find(report, panel);
        return found && found->rect.top == top && sceneShown(report);
    };
    const bool changed = run.WaitFor(
        [&](const nlohmann::json& report) {
            if (!kept(report)) ADD_FAILURE() << "the page moved: " << report.dump();
            if (!edited(report)) {
                const std::optional<Item> draft = SettingsLayoutRun::Find(report, "status/scene lights draft");
                const std::optional<Item> found = SettingsLayoutRun::Find(report, box);
                ADD_FAILURE() << "the load dropped the unsaved scene lights: \"" << (draft ? draft->text : "no line")
                              << "\", Preserve scene brightness " << (found ? found->text : "not drawn") << ", was "
                              << was;
            }
            return !kept(report) || !edited(report);
        },
        120);
    EXPECT_FALSE(changed);
    ASSERT_TRUE(run.Ended()) << "the title did not end";
    const std::optional<nlohmann::json> last = run.Report();
    EXPECT_TRUE(last && kept(*last) && edited(*last)) << run.ReportText();

    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
}

// Under a PBR lighting model with Load custom textures on and no pack folder yet, as a new player
// starts: the material editor's Create from texture tab takes the textured triangle's texture, drawn on
// screen, by its pack name; a material made from it and saved writes its descriptor into the README's
// pack folder, which the save makes, and the pack's rescan indexes it. The triangle is drawn flat, not
// lit, so the editor says the material is not seen and why; the lit floor that combines the texture
// shows it once D-pad Left draws that floor, and the line is gone.
TEST_F(PictureSettingsLayoutRun, TheMaterialEditorStartsAMaterialFromTheTextureOnScreen) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    StoreGraphicsSettings(Dir(), [](Fast::Tavro::GraphicsSettings& settings) {
        settings.Effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::PerPixelPBR;
        settings.TexturePacks.Razizi.LoadCustomTextures = true;
    });
    const fs::path pack = Dir() / "Razizi" / "load" / "textures" / "0000000000000000";
    const fs::path state = Dir() / "quick.tavrosav";
    const fs::path output = Dir() / "output.txt";
    SettingsLayoutRun run(Dir(),
                          command + " --quick-state " + picture_run::ShellQuoted(state.string()) + " > " +
                              picture_run::ShellQuoted(output.string()),
                          {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10"});
    ASSERT_TRUE(run.FindWindow()) << "no window";
    // The title ends after its frames: a state saved early and loaded ahead of each step keeps it running.
    const auto said = [&](const std::string& outcome) { return SavestateOutcomes(output, outcome); };
    const auto load = [&] { return LoadQuickState(run, output); };
    ASSERT_TRUE(run.OpenSettings()) << "no settings window";
    run.Press("F5");
    ASSERT_TRUE(run.WaitUntil([&] { return said("State saved: quick.tavrosav") == 1; })) << vorn_test::ReadFile(output);
    ASSERT_TRUE(run.ScrollTo("category/Advanced", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/Advanced"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(run.ScrollTo("tab/Material editor"));
    ASSERT_TRUE(run.ClickItem("tab/Material editor"));
    EXPECT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "status/material pack folder").has_value();
    })) << "the missing pack folder is not said: " << run.ReportText();
    ASSERT_TRUE(run.ScrollTo("tab/Create from texture"));
    ASSERT_TRUE(run.ClickItem("tab/Create from texture"));
    ASSERT_TRUE(load());

    // The texture on screen is selected and known by its pack name.
    std::string hash;
    const bool identified = run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/material identity");
        const std::optional<Item> button = SettingsLayoutRun::Find(report, "button/Create / edit selected texture");
        const std::string prefix = "Razizi material hash: ";
        if (!line || !button || line->text.rfind(prefix, 0) != 0) return false;
        hash = line->text.substr(prefix.size());
        for (const nlohmann::json& item : report.at("items")) {
            if (item.at("name") == "button/Create / edit selected texture") return item.at("text") == "enabled";
        }
        return false;
    });
    ASSERT_TRUE(identified) << "the texture on screen has no pack identity: "
                            << (run.Find("status/material identity") ? run.Find("status/material identity")->text
                                                                     : run.ReportText());
    ASSERT_EQ(hash.size(), 16u) << hash;
    ASSERT_TRUE(run.ScrollTo("button/Create / edit selected texture"));
    // The material it starts is said above the tabs, in room kept for it: the tabs and the button just
    // clicked stay where they were.
    const std::optional<Item> tabBefore = run.Find("tab/Material");
    const std::optional<Item> buttonBefore = run.Find("button/Create / edit selected texture");
    ASSERT_TRUE(tabBefore && buttonBefore) << run.ReportText();
    ASSERT_TRUE(run.ClickItem("button/Create / edit selected texture"));
    ASSERT_TRUE(load());
    std::optional<Item> tabAfter, buttonAfter;
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        tabAfter = SettingsLayoutRun::Find(report, "tab/Material");
        buttonAfter = SettingsLayoutRun::Find(report, "button/Create / edit selected texture");
        for (const nlohmann::json& item : report.at("items")) {
            if (item.at("name") == "button/Save material") return tabAfter && buttonAfter;
        }
        return false;
    })) << "no material opened: " << run.ReportText();
    if (tabAfter && buttonAfter) {
        EXPECT_EQ(tabAfter->rect.top, tabBefore->rect.top) << "the tabs moved";
        EXPECT_EQ(buttonAfter->rect.top, buttonBefore->rect.top) << "the button just clicked moved";
    }

    // A new material with its roughness typed in, saved.
    ASSERT_TRUE(run.ScrollTo("tab/Material"));
    ASSERT_TRUE(run.ClickItem("tab/Material"));
    ASSERT_TRUE(run.ScrollTo("slider/Roughness factor")) << run.ReportText();
    ASSERT_TRUE(run.ClickItem("slider/Roughness factor", true));
    run.Type("0.25");
    run.Press("Return");
    ASSERT_TRUE(load());
    // The base colour's red halved, typed into the colour's red field, the first of its three.
    ASSERT_TRUE(run.ScrollTo("color/Base color factor")) << run.ReportText();
    const Rect colour = run.Find("color/Base color factor")->rect;
    run.Click({colour.left + 4, colour.top, colour.left + 12, colour.bottom}, true);
    run.Type("128");
    run.Press("Return");
    ASSERT_TRUE(load());
    ASSERT_TRUE(run.ScrollTo("button/Save material"));
    ASSERT_TRUE(run.ClickItem("button/Save material"));
    EXPECT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/material editor");
        return line && line->text.rfind("Material saved.", 0) == 0;
    })) << (run.Find("status/material error") ? run.Find("status/material error")->text : run.ReportText());
    const fs::path descriptor = pack / (hash + ".material.json");
    ASSERT_TRUE(fs::is_regular_file(descriptor)) << descriptor;
    const nlohmann::json written = nlohmann::json::parse(vorn_test::ReadFile(descriptor), nullptr, false);
    ASSERT_TRUE(written.is_object()) << vorn_test::ReadFile(descriptor);
    EXPECT_EQ(written.value("schema", ""), "corvane.pbr-material");
    EXPECT_NEAR(written.at("orm").at("roughnessFactor").get<double>(), 0.25, 1e-6);
    EXPECT_NEAR(written.at("baseColor").at("factor").at(0).get<double>(), 128.0 / 255.0, 1e-6) << written.dump();

    // Rescanned, the pack holds it; the fixture's lit draws never combine that texture, which the
    // editor says instead of leaving the player to look for it.
    ASSERT_TRUE(load());
    std::string use;
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/material use");
        if (line) use = line->text;
        return line.has_value();
    })) << run.ReportText();
    EXPECT_EQ(use.rfind("No draw shows material " + hash + ": ", 0), 0u) << use;

    // With the window closed, held Left draws the lit scene with a floor whose colour combines that
    // texture: the floor in the window shows the material, its red against its green in linear light the
    // red typed in.
    run.Press("F1");
    ASSERT_TRUE(load());
    run.KeyDown("Left");
    std::array<double, 3> floor{};
    const bool seen = run.WaitUntil([&] {
        floor = tavro_test::LinearMean(run.Capture(Dir() / "window.ppm"), 100, 600, 520, 640);
        return floor[1] > 0.05 && std::abs(floor[0] / floor[1] - 128.0 / 255.0) < 0.05;
    });
    run.KeyUp("Left");
    EXPECT_TRUE(seen) << "the floor in the window is " << floor[0] << " " << floor[1] << " " << floor[2];
    if (run.Ended()) {
        const vorn_test::ProgramRun ended = run.Finish();
        FAIL() << "the run ended with the material in view: exit " << ended.exitCode << "\n"
               << ended.errors.substr(ended.errors.size() > 4000 ? ended.errors.size() - 4000 : 0);
    }
    // Opened again, the editor no longer says the material is not seen.
    ASSERT_TRUE(load());
    run.Press("F1");
    ASSERT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "button/Save material").has_value();
    })) << run.ReportText();
    EXPECT_FALSE(run.Find("status/material use")) << run.Find("status/material use")->text;

    // Removed on the player's word, the material goes from the pack, and the floor no longer shows it:
    // its red against its green is the texture's own again, not the red typed in.
    ASSERT_TRUE(run.ScrollTo("tab/Material"));
    ASSERT_TRUE(run.ClickItem("tab/Material"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(run.ScrollTo("button/Remove material")) << run.ReportText();
    ASSERT_TRUE(run.ClickItem("button/Remove material"));
    ASSERT_TRUE(run.ClickItem("button/Remove")) << run.ReportText();
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/material editor");
        return line && line->text.rfind("Material " + hash + " removed: ", 0) == 0;
    })) << run.ReportText();
    EXPECT_FALSE(fs::exists(descriptor));
    run.Press("F1");
    ASSERT_TRUE(load());
    run.KeyDown("Left");
    const bool plain = run.WaitUntil([&] {
        floor = tavro_test::LinearMean(run.Capture(Dir() / "window.ppm"), 100, 600, 520, 640);
        return floor[1] > 0.05 && std::abs(floor[0] / floor[1] - 128.0 / 255.0) > 0.1;
    });
    run.KeyUp("Left");
    EXPECT_TRUE(plain) << "the removed material still shows: the floor is " << floor[0] << " " << floor[1] << " "
                       << floor[2];
    ASSERT_TRUE(load());
    run.Press("F1");
    ASSERT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "button/Refresh material list").has_value();
    })) << run.ReportText();

    // A pack.json that asks for the new hash, and a reload: the texture is known by that one now.
    vorn_test::WriteFile(pack / "pack.json", R"({"options": {"use_new_hash": true}})");
    ASSERT_TRUE(run.ScrollTo("button/Refresh material list"));
    ASSERT_TRUE(run.ClickItem("button/Refresh material list"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(run.ScrollTo("tab/Create from texture"));
    ASSERT_TRUE(run.ClickItem("tab/Create from texture"));
    std::string renamed;
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/material identity");
        const std::string prefix = "Razizi material hash: ";
        if (!line || line->text.rfind(prefix, 0) != 0) return false;
        renamed = line->text.substr(prefix.size());
        return renamed != hash;
    })) << (run.Find("status/material identity") ? run.Find("status/material identity")->text : run.ReportText());
    EXPECT_EQ(renamed.size(), 16u) << renamed;

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
}

// Global scene FOV at 1.50x and GTAO at its own values stored, over the lit box scene, held in view by a
// state saved early and loaded ahead of each step (the title ends after its frames). The fixture draws
// the scene with a projection of its own, not the one its camera routine builds from the frustum the
// setting widens, so the picture stays as it was and the Graphics page says why beside the slider. GTAO
// fades out at 300 units, and where the box meets the floor is farther: the Ambient Occlusion tab says
// that nothing it reaches is occluded, and how far the nearest surface is.
TEST_F(PictureSettingsLayoutRun, SettingsTheBoxSceneDoesNotTakeAreSaid) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    StoreGraphicsSettings(Dir(), [](Fast::Tavro::GraphicsSettings& settings) {
        settings.Camera.FovMultiplier = 1.5f;
        settings.Effects.AO.Mode = Fast::Tavro::AmbientOcclusionMode::GTAO;
    });
    // Up held however long the steps take: a state load puts the guest back before its frames run out.
    const fs::path up = Dir() / "timeline_up.json";
    vorn_test::WriteFile(up, R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest",
        "segments": [{"start_frame": 0, "end_frame_exclusive": 100000000, "buttons": ["up"]}]})");
    const fs::path state = Dir() / "quick.tavrosav";
    const fs::path output = Dir() / "output.txt";
    SettingsLayoutRun run(Dir(),
                          command + " --input-timeline " + picture_run::ShellQuoted(up.string()) + " --quick-state " +
                              picture_run::ShellQuoted(state.string()) + " > " +
                              picture_run::ShellQuoted(output.string()),
                          {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10"});
    ASSERT_TRUE(run.FindWindow()) << "no window";
    const auto load = [&] { return LoadQuickState(run, output); };
    ASSERT_TRUE(run.OpenSettings()) << "no settings window";
    run.Press("F5");
    ASSERT_TRUE(run.WaitUntil([&] { return SavestateOutcomes(output, "State saved: quick.tavrosav") == 1; }))
        << vorn_test::ReadFile(output);
    ASSERT_TRUE(run.ScrollTo("category/Graphics", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/Graphics"));
    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    std::string note;
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/field of view");
        if (line) note = line->text;
        return line && line->Whole();
    })) << run.ReportText();
    EXPECT_EQ(note,
              "The scene in view is drawn with a projection of its own, not the one the title's camera routine builds "
              "from the frustum Global scene FOV widens: nothing in view changes.");

    ASSERT_TRUE(run.OpenLightingTab("tab/Ambient Occlusion", load)) << run.ReportText();
    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    // The line stands below the tab's controls.
    EXPECT_TRUE(run.ScrollTo("status/ambient occlusion reach")) << run.ReportText();
    const std::optional<Item> line = run.Find("status/ambient occlusion reach");
    const std::string reach = line ? line->text : "no line";
    EXPECT_EQ(reach,
              "GTAO darkens nothing in view: nothing nearer than its fade end (300 units; the nearest surface is 251 "
              "units away) is occluded. Where surfaces meet farther away, raise Fade end under Advanced AO to reach "
              "them.");

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
}

// GTAO chosen on its page over the fixture's own triangles, held in view by a state saved early and
// loaded ahead of each step: the triangles have depth but no normal, and GTAO's line says that nothing
// in view is for it to shade, not that a farther fade end would reach something. F1 pressed then, with
// Up held, closes the window at once, over the title drawing what Up asks for.
TEST_F(PictureSettingsLayoutRun, GtaoSaysTheTrianglesGiveItNothingToShade) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    StoreGraphicsSettings(Dir(), [](Fast::Tavro::GraphicsSettings& settings) {
        settings.Effects.AO.Mode = Fast::Tavro::AmbientOcclusionMode::GTAO;
    });
    const fs::path state = Dir() / "quick.tavrosav";
    const fs::path output = Dir() / "output.txt";
    SettingsLayoutRun run(Dir(),
                          command + " --quick-state " + picture_run::ShellQuoted(state.string()) + " > " +
                              picture_run::ShellQuoted(output.string()),
                          {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10"});
    ASSERT_TRUE(run.FindWindow()) << "no window";
    const auto load = [&] { return LoadQuickState(run, output); };
    ASSERT_TRUE(run.OpenSettings()) << "no settings window";
    run.Press("F5");
    ASSERT_TRUE(run.WaitUntil([&] { return SavestateOutcomes(output, "State saved: quick.tavrosav") == 1; }))
        << vorn_test::ReadFile(output);
    ASSERT_TRUE(run.OpenLightingTab("tab/Ambient Occlusion", load)) << run.ReportText();
    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    std::string reach = "no line";
    EXPECT_TRUE(run.WaitFor([&](const nlohmann::json& report) {
        const std::optional<Item> line = SettingsLayoutRun::Find(report, "status/ambient occlusion reach");
        if (line) reach = line->text;
        return line.has_value();
    })) << run.ReportText();
    EXPECT_EQ(reach,
              "GTAO darkens nothing in view: no surface in view is drawn with depth and a normal for it to shade.");

    // F1 after the tab click with Up held: the title draws what Up asks for once the window is closed.
    ASSERT_TRUE(load()) << vorn_test::ReadFile(output);
    tavro_test::RgbPicture closed;
    ExpectF1ActsWithUpHeld(run, Dir(), "", closed);
    EXPECT_TRUE(picture_run::LitScene(closed)) << "the title does not draw what the held Up asks for";

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
}

TEST_F(PictureSettingsLayoutRun, TheRefusedPackImageMessageIsReached) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const std::string firstFrames = std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10";
    // A short headless run dumps the scene's texture under its pack name. In the frontend's profile its
    // frame count ends it, past the start screen, and the fixture's manifest, which gives the frontend no
    // guest addresses, is said with what it lacks.
    const fs::path dump = Dir() / "dump";
    const vorn_test::ProgramRun dumping = picture_run::RunShellLine(
        TAVRO_BUILD_DIR,
        command + " --ui-profile halvoric --frames 20 --fixed-delta-seconds 0.0333334" + picture_run::MaxSeconds(120),
        Dir(),
        {"TAVRO_RAZIZI_DUMP_TEXTURES=1", "TAVRO_RAZIZI_DUMP_DIRECTORY=" + dump.string(), firstFrames});
    picture_run::ExpectCleanExit(dumping, TAVRO_BUILD_DIR, Dir());
    const std::string unusable =
        "Halvoric settings are off: Invalid Halvoric frontend description: no guest address for \"context_pointer\" "
        "and \"save_context\" in the process image manifest";
    EXPECT_EQ(picture_run::Occurrences(dumping.errors, unusable), 1u) << dumping.errors;
    EXPECT_NE(picture_run::SessionLogLines(Dir(), [&](const std::string& line) {
                  return line.find(unusable) != std::string::npos && line.find(".json") != std::string::npos;
              }),
              "");
    const fs::path pack = Dir() / "pack";
    fs::copy(dump, pack, fs::copy_options::recursive);
    int images = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(pack)) {
        if (entry.path().extension() != ".png") continue;
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "not an image";
        ++images;
    }
    ASSERT_GT(images, 0) << "nothing dumped";

    // Hi-Z reflections on as well, for the Reflections tab's line on what the renderer skips.
    SettingsLayoutRun run(Dir(), command,
                          {"TAVRO_RAZIZI_CUSTOM_TEXTURES=1", "TAVRO_RAZIZI_LOAD_DIRECTORY=" + pack.string(),
                           "TAVRO_GRAPHICS_HIZ=1", firstFrames});
    ASSERT_TRUE(run.FindWindow()) << "no window";
    run.Press("F1");
    ASSERT_TRUE(run.WaitFor([](const nlohmann::json& report) {
        return SettingsLayoutRun::Find(report, "category/Advanced").has_value();
    })) << "no settings window";
    ASSERT_TRUE(run.ScrollTo("category/Advanced", "navigation"));
    ASSERT_TRUE(run.ClickItem("category/Advanced"));
    ASSERT_TRUE(run.ScrollTo("tab/Texture packs"));
    ASSERT_TRUE(run.ClickItem("tab/Texture packs"));
    ASSERT_TRUE(run.ScrollTo("status/texture pack error")) << "the refused image's message is out of reach\n"
                                                            << run.ReportText();
    const nlohmann::json display = run.Report()->at("display");
    const Item message = *run.Find("status/texture pack error");
    EXPECT_LE(message.rect.bottom, display.at(1).get<double>());
    EXPECT_GE(message.rect.top, 0.0);

    // Over the running title, where nothing reflects, the Reflections tab says the renderer skips the
    // passes: the longest status line there, reached whole inside the window.
    ASSERT_TRUE(run.OpenLightingTab());
    ASSERT_TRUE(run.ScrollTo("status/reflection skip")) << "the reflections skip line is out of reach\n"
                                                         << run.ReportText();
    const Item skipped = *run.Find("status/reflection skip");
    EXPECT_TRUE(Inside(skipped, display));
    EXPECT_EQ(skipped.text.rfind("No surface in view is reflective", 0), 0u) << skipped.text;

    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
    // The line is the refusal of the pack's image.
    EXPECT_NE(message.text.find("unsupported image format"), std::string::npos) << message.text;
}

}  // namespace
