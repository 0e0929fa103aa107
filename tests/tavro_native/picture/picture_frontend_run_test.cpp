// The README's run command in the frontend's interface profile, as a player meets it: the title is held
// at the start screen, whose "Start game" button is drawn where its layout places it (read back from
// the window on the private X server), and a click on it starts the title, which then runs to its own
// end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_run.h"
#include "tavro_test/machine_wait.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A binary PPM as ImageMagick writes it; empty when the file is not one.
Picture ReadPpm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255) return {};
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()))) {
        return {};
    }
    return picture;
}

struct Box {
    int left, top, right, bottom;
};

// Pixels of the box as light as the interface's text (every channel at least 200).
int LightPixels(const Picture& picture, const Box& box) {
    int light = 0;
    for (int y = std::max(0, box.top); y < std::min(picture.height, box.bottom); ++y) {
        for (int x = std::max(0, box.left); x < std::min(picture.width, box.right); ++x) {
            const std::uint8_t* pixel = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            if (pixel[0] >= 200 && pixel[1] >= 200 && pixel[2] >= 200) ++light;
        }
    }
    return light;
}

// Where the start screen's first button sits in a window of this size with menu size 1: the bottom of
// the three-row column, right-aligned, 44 units high at scale c; the font is 20 units.
Box StartButton(int width, int height) {
    const double c = std::clamp(height / 720.0, 0.75, 1.5);
    const double font = 20.0 * c;
    const double gap = 6.0 * c, bottom = height - 56.0 * c, top = 0.32 * height;
    const double rowHeight = std::min(std::max(0.0, (bottom - top - 2.0 * gap) / 3.0), std::max(44.0 * c, 2.2 * font));
    const double rowWidth = std::min(24.0 * font, 0.44 * width);
    const double left = width - 40.0 * c - rowWidth;
    const double first = std::max(bottom - (3.0 * rowHeight + 2.0 * gap), top);
    return {static_cast<int>(left), static_cast<int>(first), static_cast<int>(left + rowWidth),
            static_cast<int>(first + rowHeight)};
}

std::string Tool(const std::vector<std::string>& arguments) {
    const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, {}, 30);
    return run.exitCode == 0 ? run.output : std::string();
}

class PictureFrontendRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureFrontendRun, TheStartScreenHoldsTheTitleUntilItsButtonIsPressed) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path summary = Dir() / "summary.json";
    const std::string line = command + " --ui-profile halvoric --output " + picture_run::ShellQuoted(summary.string());
    std::future<vorn_test::ProgramRun> running = std::async(std::launch::async, [&] {
        return picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir());
    });

    // The window, then the start screen in it: the run is held there however long the test looks.
    const fs::path shot = Dir() / "start_screen.ppm";
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(tavro_test::MachineBoundSeconds(picture_run::kRunSeconds / 2));
    std::string window;
    Picture picture;
    Box button{};
    bool drawn = false;
    while (!drawn && std::chrono::steady_clock::now() < deadline &&
           running.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) {
        std::istringstream found(Tool({"/usr/bin/xdotool", "search", "--name", "^Velluna Sondrel"}));
        if (!(found >> window)) continue;
        Tool({"/usr/bin/import", "-silent", "-window", window, "-depth", "8", "ppm:" + shot.string()});
        picture = ReadPpm(shot);
        if (picture.width == 0) continue;
        button = StartButton(picture.width, picture.height);
        drawn = LightPixels(picture, button) > 40;
    }
    ASSERT_TRUE(drawn) << "no start screen in " << shot << " (" << picture.width << "x" << picture.height << ")";
    ASSERT_NE(running.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the run did not wait";
    // The text is the button's: the same band one row height above it holds none.
    const int rowHeight = button.bottom - button.top;
    EXPECT_EQ(LightPixels(picture, {button.left, button.top - 2 * rowHeight, button.right, button.top - rowHeight}), 0);

    const std::string x = std::to_string((button.left + button.right) / 2);
    const std::string y = std::to_string((button.top + button.bottom) / 2);
    Tool({"/usr/bin/xdotool", "mousemove", "--window", window, x, y, "click", "1"});

    const vorn_test::ProgramRun run = running.get();
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
    std::ifstream file(summary);
    ASSERT_TRUE(file) << run.errors;
    const nlohmann::json document = nlohmann::json::parse(file);
    EXPECT_GT(document.at("guest_refresh_frames").get<std::uint64_t>(), 0u) << run.errors;
}

}  // namespace
