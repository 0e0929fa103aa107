// The README's run command as a player meets it, in two runs on one per-user data folder. The first, in
// the frontend's interface profile: the title is held at the start screen, whose "Start game" button is
// drawn where its layout places it (read back from the window on the private X server); F1 opens the
// settings window, where the menu size, mute and volume are changed with the mouse and keyboard; back at
// the start screen, a click on its button starts the title, where START's keys or F1 tapped open the
// settings and BackSpace tapped closes them for good, and the title then runs to its own end. The second, in the default profile: the settings window opened over the running title shows the stored values, and
// a volume typed there is stored when the program is ended (SIGTERM) before the field is left. A third
// run's window closed by its close button while a menu size is typed stores that size.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_run.h"
#include "tavro_test/machine_wait.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

using Picture = tavro_test::RgbPicture;

struct Box {
    int left, top, right, bottom;
};

// Pixels of the box as light as the interface's text (every channel at least 200).
int LightPixels(const Picture& picture, const Box& box) {
    int light = 0;
    for (int y = std::max(0, box.top); y < std::min(picture.height, box.bottom); ++y) {
        for (int x = std::max(0, box.left); x < std::min(picture.width, box.right); ++x) {
            const std::uint8_t* pixel = picture.At(x, y);
            if (pixel[0] >= 200 && pixel[1] >= 200 && pixel[2] >= 200) ++light;
        }
    }
    return light;
}

// The interface's scale: the window height against 720 rows, times the menu size.
double InterfaceScale(int height, double menuSize) { return std::clamp(height / 720.0, 0.75, 1.5) * menuSize; }

// Where the start screen's first button sits in a window of this size: the bottom of the three-row
// column, right-aligned, 44 units high at scale c; the font is 20 units.
Box StartButton(int width, int height, double menuSize) {
    const double c = InterfaceScale(height, menuSize);
    const double font = 20.0 * c;
    const double gap = 6.0 * c, bottom = height - 56.0 * c, top = 0.32 * height;
    const double rowHeight = std::min(std::max(0.0, (bottom - top - 2.0 * gap) / 3.0), std::max(44.0 * c, 2.2 * font));
    const double rowWidth = std::min(24.0 * font, 0.44 * width);
    const double left = width - 40.0 * c - rowWidth;
    const double first = std::max(bottom - (3.0 * rowHeight + 2.0 * gap), top);
    return {static_cast<int>(left), static_cast<int>(first), static_cast<int>(left + rowWidth),
            static_cast<int>(first + rowHeight)};
}

// Places in the settings window, in its units from the window's top-left corner (pixels at scale 1 on
// the launch profile's 1280 x 720 window): every size in the window follows the interface's scale.
struct SettingsPlace {
    double x, y;
};
constexpr SettingsPlace kGeneralCategory{60, 127};
constexpr SettingsPlace kAudioCategory{60, 307};
constexpr SettingsPlace kMenuSizeSlider{350, 352};
constexpr SettingsPlace kMuteToggle{583, 204};
constexpr SettingsPlace kVolumeSlider{417, 256};
// Empty page background below every option of both pages.
constexpr SettingsPlace kEmptyPage{833, 500};

std::string Tool(const std::vector<std::string>& arguments) {
    const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, {}, 30);
    return run.exitCode == 0 ? run.output : std::string();
}

// One run of the program, seen and driven through its window.
class FrontendRun {
public:
    FrontendRun(const fs::path& folder, const std::string& line) : folder_(folder) {
        running_ = std::async(std::launch::async,
                              [folder, line] { return picture_run::RunShellLine(TAVRO_BUILD_DIR, line, folder); });
    }

    // A run a failed check left behind is closed rather than waited for to its time bound.
    ~FrontendRun() {
        if (running_.valid() && !Ended()) Close();
    }
    FrontendRun(const FrontendRun&) = delete;
    FrontendRun& operator=(const FrontendRun&) = delete;

    bool Ended() { return running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    vorn_test::ProgramRun Finish() { return running_.get(); }

    // Reads the window back until `wanted` accepts the picture (then true) or the run ends or the bound
    // passes; `picture` is the last one read.
    bool WaitForPicture(const std::function<bool(const Picture&)>& wanted, Picture& picture) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::seconds(tavro_test::MachineBoundSeconds(picture_run::kRunSeconds / 4));
        while (std::chrono::steady_clock::now() < deadline &&
               running_.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready) {
            if (!Read(picture)) continue;
            if (wanted(picture)) return true;
        }
        return false;
    }

    // Whether a picture `shown` accepts is read within `span` (then true, with it in `picture`); every
    // read is looked at, so a picture shown between two others is found.
    bool ShowsWithin(const std::function<bool(const Picture&)>& shown, std::chrono::milliseconds span,
                     Picture& picture) {
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < deadline && !Ended()) {
            if (Read(picture) && shown(picture)) return true;
        }
        return false;
    }

    // The window once two reads in a row agree: the interface has settled after the last input.
    bool Settled(Picture& picture) {
        Picture previous;
        return WaitForPicture(
            [&previous](const Picture& current) {
                const bool same = current.width == previous.width && current.rgb == previous.rgb;
                previous = current;
                return same;
            },
            picture);
    }

    void Click(const Picture& picture, double menuSize, SettingsPlace place) {
        const auto [x, y] = At(picture, menuSize, place);
        ClickAt(x, y);
    }
    // The pointer stays on the place a while before and after: the interface reads where it is once a
    // frame, so a pointer moved on within the frame would take the click with it.
    void ClickAt(int x, int y) { ClickAt(std::to_string(x), std::to_string(y)); }
    void ClickAt(const std::string& x, const std::string& y) {
        Tool({"/usr/bin/xdotool", "mousemove", "--window", window_, x, y, "sleep", Hold(), "click", "1", "sleep",
              Hold()});
    }
    // Control + click on a slider turns it into a text field.
    void ControlClick(const Picture& picture, double menuSize, SettingsPlace place) {
        const auto [x, y] = At(picture, menuSize, place);
        Tool({"/usr/bin/xdotool", "mousemove", "--window", window_, x, y, "keydown", "ctrl", "sleep", Hold(), "click",
              "1", "sleep", Hold(), "keyup", "ctrl"});
    }
    void Type(const std::string& text) {
        Tool({"/usr/bin/xdotool", "type", "--window", window_, "--delay", "100", text});
    }
    // Held long enough to be down for a whole frame: the interface sees keys as held, once a frame.
    void Press(const std::string& key) { PressFor(key, Hold()); }
    // Held as a player taps a button, a tenth of a second or so.
    void PressFor(const std::string& key, const std::string& seconds) {
        Tool({"/usr/bin/xdotool", "keydown", "--window", window_, key, "sleep", seconds, "keyup", "--window", window_,
              key});
    }
    // Pressed and let go at once, each key of the list (xdotool's names) `gap` ms after the last: no frame
    // sees them held. A gap of 2 ms or less makes a release and the next press of one key an
    // auto-repeat for SDL.
    void Tap(const std::vector<std::string>& keys, int gap = 0) {
        std::vector<std::string> arguments{"/usr/bin/xdotool", "key", "--window", window_, "--delay", std::to_string(gap)};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        Tool(arguments);
    }
    // A key held down from now on, as a player holds it, until KeyUp.
    void KeyDown(const std::string& key) { Tool({"/usr/bin/xdotool", "keydown", "--window", window_, key}); }
    void KeyUp(const std::string& key) { Tool({"/usr/bin/xdotool", "keyup", "--window", window_, key}); }
    // The pointer away from every option, so no hover highlight is in the picture.
    void MoveTo(const Picture& picture, double menuSize, SettingsPlace place) {
        const auto [x, y] = At(picture, menuSize, place);
        Tool({"/usr/bin/xdotool", "mousemove", "--window", window_, x, y});
    }
    // Asks the window to close, as its close button does.
    void CloseWindow() {
        const vorn_test::ProgramRun sent =
            vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_CLOSE_WINDOW_SCRIPT, window_}, {}, 30);
        EXPECT_EQ(sent.exitCode, 0) << sent.output << sent.errors;
    }
    // Ends the run as a terminating signal does (the toolkit turns the signal into its quit event).
    void Close() {
        std::istringstream found(Tool({"/usr/bin/xdotool", "getwindowpid", window_}));
        long pid = 0;
        if (found >> pid && pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    }

private:
    bool Read(Picture& picture) {
        if (window_.empty()) {
            std::istringstream found(Tool({"/usr/bin/xdotool", "search", "--name", "^Velluna Sondrel"}));
            if (!(found >> window_)) return false;
        }
        picture = picture_run::CaptureWindow(window_, folder_ / "window.ppm");
        return picture.width > 0;
    }

    // Half a second, longer on a slow or loaded machine.
    static std::string Hold() { return std::to_string(0.5 * tavro_test::MachineTimeScale()); }

    static std::pair<std::string, std::string> At(const Picture& picture, double menuSize, SettingsPlace place) {
        const double scale = InterfaceScale(picture.height, menuSize);
        return {std::to_string(static_cast<int>(place.x * scale)), std::to_string(static_cast<int>(place.y * scale))};
    }

    fs::path folder_;
    std::string window_;
    std::future<vorn_test::ProgramRun> running_;
};

// The start screen with its first button drawn at the menu size's place.
std::function<bool(const Picture&)> StartScreenAt(double menuSize) {
    return [menuSize](const Picture& picture) {
        return LightPixels(picture, StartButton(picture.width, picture.height, menuSize)) > 40;
    };
}

// The settings window with the category at `place` selected (drawn in the header colour).
std::function<bool(const Picture&)> CategoryShown(double menuSize, SettingsPlace place) {
    return [menuSize, place](const Picture& picture) {
        const double scale = InterfaceScale(picture.height, menuSize);
        const int x = static_cast<int>(place.x * scale), y = static_cast<int>(place.y * scale);
        if (x >= picture.width || y >= picture.height) return false;
        const std::uint8_t* pixel = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
        return pixel[0] == 20 && pixel[1] == 61 && pixel[2] == 104;
    };
}

// Pixels of the box as the notice's text draws them over the scene: white, or an error's red (the
// fixture's scenes have neither at the top left, where the fill is dark blue).
int NoticeTextPixels(const Picture& picture, const Box& box) {
    int text = 0;
    for (int y = std::max(0, box.top); y < std::min(picture.height, box.bottom); ++y) {
        for (int x = std::max(0, box.left); x < std::min(picture.width, box.right); ++x) {
            text += picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3] >= 150;
        }
    }
    return text;
}

// A notice's first line in the window's top-left corner.
// The title's scenes light the picture, where the preparation screen and the window's first frames are black.
bool TitleShows(const Picture& shown) {
    return std::count_if(shown.rgb.begin(), shown.rgb.end(), [](std::uint8_t c) { return c > 40; }) >
           static_cast<std::ptrdiff_t>(shown.rgb.size() / 20);
}

bool NoticeShown(const Picture& picture) { return NoticeTextPixels(picture, {20, 20, 220, 48}) > 40; }

// The values the settings document holds for the three options, the numbers as the floats the program
// keeps, to three digits; "-" for one it does not hold.
std::string StoredOptions(const fs::path& document) {
    std::ifstream in(document);
    const nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
    std::ostringstream text;
    text << std::setprecision(3);
    const auto write = [&stored, &text](const char* name, const char* group, const char* key) {
        text << (text.tellp() > 0 ? " " : "") << name << " ";
        const bool held = stored.is_object() && stored.contains(group) && stored[group].is_object() &&
                          stored[group].contains(key);
        const nlohmann::json value = held ? stored[group][key] : nlohmann::json("-");
        if (value.is_number()) {
            text << static_cast<float>(value.get<double>());
        } else {
            text << value.dump();
        }
    };
    write("muted", "Audio", "Muted");
    write("volume", "Audio", "Volume");
    write("scale", "Interface", "Scale");
    return text.str();
}
constexpr char kChangedOptions[] = "muted true volume 0.35 scale 1.2";

// The rows of the settings window below its header line (whose button reads "Back" over the start
// screen and "Resume" over the running title).
std::vector<std::uint8_t> SettingsContents(const Picture& picture, double menuSize) {
    const double scale = InterfaceScale(picture.height, menuSize);
    const std::size_t top = std::min<std::size_t>(static_cast<std::size_t>(100.0 * scale), picture.height);
    return {picture.rgb.begin() + static_cast<std::ptrdiff_t>(top * picture.width * 3), picture.rgb.end()};
}

class PictureFrontendRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureFrontendRun, SettingsChangedAtTheStartScreenShowInTheNextRunOfTheDefaultProfile) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path summary = Dir() / "summary.json";
    const fs::path document = picture_run::RunDataFolder(Dir()) / "tavro_native_game.json";

    Picture generalChanged, audioDefault, audioChanged;
    {
        SCOPED_TRACE("first run, frontend profile");
        FrontendRun run(Dir(), command + " --ui-profile halvoric --output " + picture_run::ShellQuoted(summary.string()));
        // The window, then the start screen in it: the run is held there however long the test looks.
        Picture startDefault;
        ASSERT_TRUE(run.WaitForPicture(StartScreenAt(1.0), startDefault))
            << "no start screen (" << startDefault.width << "x" << startDefault.height << ")";
        ASSERT_FALSE(run.Ended()) << "the run did not wait";
        // The text is the button's: the same band one row height above it holds none.
        const Box unscaled = StartButton(startDefault.width, startDefault.height, 1.0);
        const int rowHeight = unscaled.bottom - unscaled.top;
        EXPECT_EQ(LightPixels(startDefault,
                              {unscaled.left, unscaled.top - 2 * rowHeight, unscaled.right, unscaled.top - rowHeight}),
                  0);

        Picture picture;
        run.Press("F1");
        ASSERT_TRUE(run.WaitForPicture(CategoryShown(1.0, kGeneralCategory), picture)) << "no settings window";
        run.ControlClick(picture, 1.0, kMenuSizeSlider);
        run.Type("1.2");
        // Leaving the field ends the edit, which stores it.
        run.Click(picture, 1.0, kEmptyPage);
        ASSERT_TRUE(tavro_test::WaitUntil([&] { return StoredOptions(document).ends_with("scale 1.2"); },
                                          std::chrono::seconds(30), std::chrono::milliseconds(100)))
            << StoredOptions(document);
        run.MoveTo(picture, 1.2, kEmptyPage);
        ASSERT_TRUE(run.Settled(generalChanged));

        run.Click(generalChanged, 1.2, kAudioCategory);
        run.MoveTo(generalChanged, 1.2, kEmptyPage);
        ASSERT_TRUE(run.WaitForPicture(CategoryShown(1.2, kAudioCategory), picture)) << "no audio page";
        ASSERT_TRUE(run.Settled(audioDefault));
        run.Click(audioDefault, 1.2, kMuteToggle);
        run.ControlClick(audioDefault, 1.2, kVolumeSlider);
        run.Type("35");
        run.Click(audioDefault, 1.2, kEmptyPage);
        ASSERT_TRUE(tavro_test::WaitUntil([&] { return StoredOptions(document) == kChangedOptions; },
                                          std::chrono::seconds(30), std::chrono::milliseconds(100)))
            << StoredOptions(document);
        ASSERT_TRUE(run.Settled(audioChanged));
        EXPECT_NE(audioChanged.rgb, audioDefault.rgb) << "the audio page did not change";

        // Back at the start screen, drawn at the new size, whose button starts the title.
        run.Press("F1");
        ASSERT_TRUE(run.WaitForPicture(StartScreenAt(1.2), picture)) << "the settings window did not close";
        EXPECT_NE(picture.rgb, startDefault.rgb) << "the start screen did not follow the menu size";
        ASSERT_FALSE(run.Ended()) << "the run did not wait";
        const Box button = StartButton(picture.width, picture.height, 1.2);
        run.ClickAt((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        ASSERT_TRUE(run.WaitForPicture(TitleShows, picture)) << "the title shows nothing";

        // In play START is the frontend's settings button: each of its keys tapped, held a tenth of a
        // second, opens the settings, as F1 does, and BackSpace tapped so (Tab is the open window's) closes
        // them, however they were opened: they stay closed over the second before the next tap. The title
        // gets none of the presses, and the run counts all seven.
        const auto settingsShown = [](const Picture& shown) {
            return CategoryShown(1.2, kGeneralCategory)(shown) || CategoryShown(1.2, kAudioCategory)(shown);
        };
        for (const char* key : {"Tab", "BackSpace", "F1", "BackSpace"}) {
            SCOPED_TRACE(key);
            run.PressFor(key, "0.1");
            ASSERT_TRUE(run.WaitForPicture(settingsShown, picture)) << "the key did not open the settings";
            run.PressFor("BackSpace", "0.1");
            ASSERT_TRUE(run.WaitForPicture(std::not_fn(settingsShown), picture)) << "START did not close them";
            EXPECT_FALSE(run.ShowsWithin(settingsShown, std::chrono::seconds(1), picture))
                << "the settings opened again after START closed them";
        }

        const vorn_test::ProgramRun ended = run.Finish();
        picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
        std::ifstream file(summary);
        ASSERT_TRUE(file) << ended.errors;
        const nlohmann::json ran = nlohmann::json::parse(file);
        EXPECT_GT(ran.at("guest_refresh_frames").get<std::uint64_t>(), 0u) << ended.errors;
        const nlohmann::json& input = ran.at("hid_input");
        EXPECT_EQ(input.at("start_edges_observed").get<std::uint64_t>(), 7u) << input.dump();
        EXPECT_EQ(input.at("button_host_frames").get<std::uint64_t>(), 0u) << input.dump();
        // The run's own end wrote nothing older over the options.
        EXPECT_EQ(StoredOptions(document), kChangedOptions);
    }

    // The README's own command: the title runs at once, and the window opened over it shows the pages
    // as the first run left them, pixel for pixel below the header.
    SCOPED_TRACE("second run, default profile");
    FrontendRun run(Dir(), command);
    Picture picture, general, audio;
    ASSERT_TRUE(run.WaitForPicture([](const Picture&) { return true; }, picture)) << "no window";
    run.Press("F1");
    ASSERT_TRUE(run.WaitForPicture(CategoryShown(1.2, kGeneralCategory), picture)) << "no settings window at size 1.2";
    run.MoveTo(picture, 1.2, kEmptyPage);
    ASSERT_TRUE(run.Settled(general));
    EXPECT_TRUE(SettingsContents(general, 1.2) == SettingsContents(generalChanged, 1.2))
        << "the general page differs from the one the first run left";
    run.Click(general, 1.2, kAudioCategory);
    run.MoveTo(general, 1.2, kEmptyPage);
    ASSERT_TRUE(run.WaitForPicture(CategoryShown(1.2, kAudioCategory), picture)) << "no audio page";
    ASSERT_TRUE(run.Settled(audio));
    EXPECT_TRUE(SettingsContents(audio, 1.2) == SettingsContents(audioChanged, 1.2))
        << "the audio page differs from the one the first run left";

    // A volume typed, in effect at once, and the program ended before the field is left: the end
    // stores it.
    run.ControlClick(audio, 1.2, kVolumeSlider);
    run.Type("60");
    Picture typed;
    ASSERT_TRUE(run.Settled(typed));
    ASSERT_EQ(StoredOptions(document), kChangedOptions) << "the typing was stored before the end";
    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    picture_run::ExpectCleanExit(ended, TAVRO_BUILD_DIR, Dir());
    EXPECT_EQ(StoredOptions(document), "muted true volume 0.6 scale 1.2");

    // A menu size typed, and the window closed by its close button before the field is left.
    SCOPED_TRACE("third run, the window closed mid-edit");
    FrontendRun third(Dir(), command);
    ASSERT_TRUE(third.WaitForPicture([](const Picture&) { return true; }, picture)) << "no window";
    third.Press("F1");
    ASSERT_TRUE(third.WaitForPicture(CategoryShown(1.2, kGeneralCategory), picture)) << "no settings window";
    const std::string stored = StoredOptions(document);
    ASSERT_TRUE(stored.ends_with("scale 1.2")) << stored;
    third.ControlClick(picture, 1.2, kMenuSizeSlider);
    third.Type("1.1");
    ASSERT_TRUE(third.Settled(picture));
    ASSERT_EQ(StoredOptions(document), stored) << "the typing was stored before the end";
    third.CloseWindow();
    const vorn_test::ProgramRun closed = third.Finish();
    picture_run::ExpectCleanExit(closed, TAVRO_BUILD_DIR, Dir());
    EXPECT_EQ(StoredOptions(document), stored.substr(0, stored.size() - 3) + "1.1");
}

// The README's command with Up held through the window, as a player holds it, while savestate requests
// come and their notices show: the held key keeps its effect (the lit scene) in every picture that shows
// a notice, and the notice goes once its seconds have passed. Under Vulkan a save (F5) and a load (F8)
// of it, three seconds each; under OpenGL at a host step of 5 ms a load, refused, whose eight seconds
// the host frames' clock would stretch to many more at the frames a second this renderer manages.
TEST_F(PictureFrontendRun, AHeldKeyKeepsItsEffectWhileASavestateNoticeShows) {
    using namespace std::chrono_literals;
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    struct Request {
        const char* key;
        std::chrono::seconds shown;
        const char* said;
    };
    struct Case {
        const char* arguments;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {" --renderer vulkan",
         {{"F5", 3s, "savestate request succeeded: State saved: "},
          {"F8", 3s, "savestate request succeeded: State loaded: "}}},
        {" --renderer opengl --fixed-delta-seconds 0.005",
         {{"F8", 8s, "savestate request failed: No save state to load yet\n"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments);
        // The states go to a folder of the test's, not beside the program.
        const fs::path data = picture_run::RunDataFolder(Dir());
        fs::create_directories(data);
        vorn_test::WriteFile(data / "savestates.json",
                             nlohmann::json{{"Directory", (Dir() / "states").string()}, {"LastState", ""}}.dump());
        FrontendRun run(Dir(), command + test.arguments + picture_run::MaxSeconds(120));
        Picture picture;
        ASSERT_TRUE(run.WaitForPicture([](const Picture&) { return true; }, picture)) << "no window";
        run.KeyDown("Up");
        ASSERT_TRUE(run.WaitForPicture(picture_run::LitScene, picture)) << "Up held, and no lit scene";
        for (const Request& request : test.requests) {
            SCOPED_TRACE(request.key);
            ASSERT_TRUE(run.WaitForPicture([](const Picture& shown) { return !NoticeShown(shown); }, picture));
            const auto pressed = std::chrono::steady_clock::now();
            run.Press(request.key);
            ASSERT_TRUE(run.WaitForPicture(NoticeShown, picture)) << "no notice";
            // The pictures of the notice's time, the scene as the held key makes it.
            int withNotice = 0;
            for (int i = 0; i < 4 && NoticeShown(picture); ++i) {
                ++withNotice;
                EXPECT_TRUE(picture_run::LitScene(picture))
                    << "picture " << withNotice << " with the notice: the held key is lost";
                if (!run.WaitForPicture([](const Picture&) { return true; }, picture)) break;
            }
            EXPECT_GE(withNotice, 2);
            // Gone once its seconds have passed, give or take the reads of the window.
            ASSERT_TRUE(run.WaitForPicture([](const Picture& shown) { return !NoticeShown(shown); }, picture));
            const auto shownFor = std::chrono::steady_clock::now() - pressed;
            EXPECT_LT(shownFor, request.shown + std::chrono::duration<double>(4.0 * tavro_test::MachineTimeScale()))
                << std::chrono::duration<double>(shownFor).count() << " s";
        }
        run.KeyUp("Up");
        run.Close();
        const vorn_test::ProgramRun ended = run.Finish();
        EXPECT_EQ(ended.exitCode, 0) << ended.errors;
        for (const Request& request : test.requests) {
            EXPECT_NE(ended.output.find(request.said), std::string::npos) << ended.output;
        }
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "");
    }
}

// The README's command as a player types: zero-length taps of F5 and F8 save and load (F5 in the black
// window of the start and a burst of F5 within a frame or two save or say why not for every press), and in the settings window opened over the
// running title BackSpace and Tab edit a field (Menu size, turned into a field by Ctrl + click) without
// reaching the title as START (the default controls bind both to it), nor does Tab that moves the focus
// into a field; once the field is left and no field has the keys, BackSpace held reaches the title as
// START once. The run's count of START presses holds that one and a press before the load.
TEST_F(PictureFrontendRun, QuickSavestateKeysActAndKeysTypedIntoASettingsFieldNeverReachTheTitle) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path summary = Dir() / "summary.json";
    const fs::path states = Dir() / "states";
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    vorn_test::WriteFile(data / "savestates.json",
                         nlohmann::json{{"Directory", states.string()}, {"LastState", ""}}.dump());
    FrontendRun run(Dir(),
                    command + picture_run::MaxSeconds(150) + " --output " + picture_run::ShellQuoted(summary.string()));
    const auto stateFiles = [&states] {
        std::size_t count = 0;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(states, error)) {
            count += entry.path().extension() == ".tavrosav" && entry.file_size() > 0;
        }
        return count;
    };
    // F5 as soon as the window shows, while it is still black: the title is held for its preparation
    // ("not yet") or has just started (a state).
    Picture picture;
    ASSERT_TRUE(run.WaitForPicture([](const Picture&) { return true; }, picture)) << "no window";
    run.Tap({"F5"});
    // The title runs (its scenes light the picture, where the preparation screen is black).
    ASSERT_TRUE(run.WaitForPicture(TitleShows, picture)) << "the title shows nothing";

    const std::size_t early = stateFiles();
    run.Tap({"F5"});
    ASSERT_TRUE(tavro_test::WaitUntil([&] { return stateFiles() == early + 1; }, std::chrono::seconds(60),
                                      std::chrono::milliseconds(100)))
        << "a zero-length F5 made no state";
    // START in play before the load: the run's count of START presses keeps it over the load.
    run.Press("BackSpace");
    run.Tap({"F8"});
    run.Tap({"F5", "F5", "F5"}, 10);

    run.Press("F1");
    ASSERT_TRUE(run.WaitForPicture(CategoryShown(1.0, kGeneralCategory), picture)) << "no settings window";
    run.ControlClick(picture, 1.0, kMenuSizeSlider);
    run.Tap({"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "1", "Tab"}, 10);
    // Tab takes the keys to the next field; a click on the page leaves every field. Tab again, with no
    // field typed into, moves the focus into a field: the interface's too.
    run.Click(picture, 1.0, kEmptyPage);
    run.Tap({"Tab"});
    run.Click(picture, 1.0, kEmptyPage);
    run.Press("BackSpace");
    run.Press("F1");
    run.Close();

    const vorn_test::ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.errors;
    EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "");
    const auto count = [&ended](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = ended.output.find(text); at != std::string::npos; at = ended.output.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("savestate request succeeded: State loaded: "), 1u) << ended.output;
    const std::size_t saved = count("savestate request succeeded: State saved: ");
    EXPECT_EQ(saved, stateFiles());
    // Each press either saved or said why not ("not yet", "a save is running", "a load is running").
    EXPECT_EQ(saved + count("savestate key: Save state: "), 5u) << ended.output;

    std::ifstream file(summary);
    ASSERT_TRUE(file) << ended.errors;
    const nlohmann::json input = nlohmann::json::parse(file).at("hid_input");
    // The press before the load and BackSpace held at the end.
    EXPECT_EQ(input.at("start_edges_observed").get<std::uint64_t>(), 2u) << input.dump();
    EXPECT_GT(input.at("button_host_frames").get<std::uint64_t>(), 0u) << input.dump();
}

// The README's command with the savestate keys as quick fingers and macro keys send them: F5 and F8
// tapped a millisecond apart, both ways round, act in the order pressed (the save, then the load of that
// state; the load, then a save), and a Shift chord let go at once carries the settings.
TEST_F(PictureFrontendRun, SavestateKeysTappedTogetherActInTheOrderPressedWithTheShiftOfTheirPress) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    vorn_test::WriteFile(data / "savestates.json",
                         nlohmann::json{{"Directory", (Dir() / "states").string()}, {"LastState", ""}}.dump());
    // Standard output goes to a file, read while the run goes on.
    const fs::path output = Dir() / "output.txt";
    FrontendRun run(Dir(), command + picture_run::MaxSeconds(150) + " > " + picture_run::ShellQuoted(output.string()));
    // The outcomes said so far, one a line, without the common start.
    const auto outcomes = [&output] {
        std::vector<std::string> said;
        std::istringstream lines(vorn_test::ReadFile(output));
        const std::string start = "tavro_native_game: savestate request succeeded: ";
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(start)) said.push_back(line.substr(start.size()));
            if (line.starts_with("tavro_native_game: savestate key: ") ||
                line.starts_with("tavro_native_game: savestate request failed: ")) {
                said.push_back(line);
            }
        }
        return said;
    };
    Picture picture;
    ASSERT_TRUE(run.WaitForPicture([](const Picture&) { return true; }, picture)) << "no window";
    // A first state, once the title runs (until then F5 says "not yet").
    const auto saved = [&] {
        const std::vector<std::string> said = outcomes();
        return std::find_if(said.begin(), said.end(), [](const std::string& line) {
                   return line.starts_with("State saved: ");
               }) != said.end();
    };
    ASSERT_TRUE(tavro_test::WaitUntil(
        [&] {
            run.Tap({"F5"});
            return tavro_test::WaitUntil(saved, std::chrono::seconds(2), std::chrono::milliseconds(100));
        },
        std::chrono::seconds(120), std::chrono::milliseconds(100)))
        << vorn_test::ReadFile(output);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(outcomes().back().starts_with("State saved: ")) << vorn_test::ReadFile(output);
    const std::string first = outcomes().back().substr(std::string("State saved: ").size());

    struct Case {
        std::vector<std::string> keys;
        // What each press said, in order; "<new>" is the name the save in it took, "<first>" the first state.
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{"F5", "F8"}, {"State saved: <new>", "State loaded: <new>"}},
        {{"F8", "F5"}, {"State loaded: <last>", "State saved: <new>"}},
        {{"shift+F5"}, {"State and settings saved: <new>"}},
        {{"shift+F8"}, {"State and settings loaded: <last>"}},
    };
    std::string last = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front() + (c.keys.size() > 1 ? " then " + c.keys.back() : std::string()));
        const std::size_t before = outcomes().size();
        run.Tap(c.keys, 1);
        ASSERT_TRUE(tavro_test::WaitUntil([&] { return outcomes().size() >= before + c.said.size(); },
                                          std::chrono::seconds(60), std::chrono::milliseconds(100)))
            << vorn_test::ReadFile(output);
        // Nothing more comes of the presses.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<std::string> all = outcomes();
        std::vector<std::string> said(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::string made;
        for (std::string& line : said) {
            // The first line of an outcome names the state; settings lines follow on their own lines.
            const std::size_t name = line.find(": ");
            if (name == std::string::npos || line.starts_with("tavro_native_game: ")) continue;
            const std::string file = line.substr(name + 2);
            const bool saved = line.find(" saved: ") != std::string::npos;
            if (saved && made.empty()) made = file;
            line = line.substr(0, name + 2) + (file == made ? "<new>" : file == last ? "<last>" : file);
        }
        EXPECT_EQ(said, c.said);
        if (!made.empty()) last = made;
    }
    run.Close();
    const vorn_test::ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.errors;
    EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "");
}

}  // namespace
