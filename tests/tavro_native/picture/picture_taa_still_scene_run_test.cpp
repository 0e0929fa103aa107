// The README's "Modern lighting, sun shadows, GTAO, TAA" block, copied into the data folder's
// configuration file, over the lit box scene held still (D-pad Up) at a 60 Hz host step, as most displays
// show it: every other host frame draws nothing and shows the last picture again. Once a jitter cycle of
// guest frames has gone by, temporal anti-aliasing has settled: every frame that resolves uses its history,
// successive pictures differ by no more than the history's residue, the box's top and right edges stand in
// one place, and the floor's slanted far edges are less stepped than under the same block with AA off
// (whose pictures are all alike) in every picture, and clearly less on average.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "tavro_test/rgb_picture.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using tavro_test::RgbPicture;

constexpr int kStillFirstFrames = 10;
constexpr int kStillFrames = 60;
constexpr const char* kHostFrameSeconds = "0.0166667";
// Eight jitter phases of two host frames each after the first picture of the scene.
constexpr int kFirstJudgedFrame = kStillFirstFrames + 2 + 16;
// What a converged history still moves between pictures: a tenth of an edge's contrast (the blend keeps
// at most 0.9 of the history) and the sharpening on top stay well inside this.
constexpr int kSettledLevels = 32;
// Half a guest pixel of the 1280 x 720 window.
constexpr double kEdgeSpread = 1.5;

class PictureTaaStillSceneRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's block with AA.Mode replaced by `antiAliasing`, run into Dir()/name; the pictures in
    // host frame order. The frame diagnostics go to Diagnostics(name).
    std::vector<RgbPicture> Run(const std::string& name, const char* antiAliasing) {
        nlohmann::json block = ReadmeBlock();
        if (!block.is_object()) return {};
        block["Graphics"]["AA"]["Mode"] = antiAliasing;
        const fs::path folder = picture_run::RunDataFolder(Dir());
        fs::create_directories(folder);
        vorn_test::WriteFile(folder / "tavro_native_game.json", block.dump());

        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const fs::path pictures = Dir() / name;
        const std::string line = command + " --frames " + std::to_string(kStillFrames) + " --fixed-delta-seconds " +
                                 kHostFrameSeconds + " --screenshot " +
                                 picture_run::ShellQuoted((pictures / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120) + " --input-timeline " +
                                 picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_UP);
        const vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kStillFirstFrames),
             "TAVRO_VULKAN_DIAGNOSTICS_PATH=" + Diagnostics(name).string()});
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "") << name;

        std::vector<RgbPicture> read;
        for (int frame = 0; frame < kStillFrames; ++frame) {
            char file[32];
            std::snprintf(file, sizeof file, "run_%06d.bmp", frame);
            read.push_back(tavro_test::ReadBmp(pictures / file));
            EXPECT_EQ(read.back().width, 1280) << name << " " << file;
            EXPECT_EQ(read.back().height, 720) << name << " " << file;
            if (read.back().width != 1280 || read.back().height != 720) return {};
        }
        return read;
    }
    fs::path Diagnostics(const std::string& name) const { return Dir() / (name + ".diagnostics.json"); }

    static nlohmann::json ReadmeBlock() {
        const std::string readme = vorn_test::ReadFile(TAVRO_README);
        const std::size_t lead = readme.find("Modern lighting, sun shadows, GTAO, TAA:");
        const std::size_t open = lead == std::string::npos ? lead : readme.find("```\n", lead);
        const std::size_t close = open == std::string::npos ? open : readme.find("```", open + 4);
        EXPECT_NE(close, std::string::npos) << "the README has no TAA block";
        if (close == std::string::npos) return {};
        nlohmann::json block = nlohmann::json::parse(readme.substr(open + 4, close - open - 4), nullptr, false);
        EXPECT_TRUE(block.is_object() && block["Graphics"]["AA"]["Mode"] == "TAA") << readme.substr(open, close - open);
        return block;
    }
};

int Level(const RgbPicture& picture, int x, int y) {
    const std::uint8_t* p = picture.At(x, y);
    return p[0] + p[1] + p[2];
}

// Where the level first passes halfway between its two ends along the run of pixels from `from` (step
// (dx, dy), `length` pixels), to a fraction of a pixel; nothing when it never does.
std::optional<double> Crossing(const RgbPicture& picture, int x, int y, int dx, int dy, int length) {
    const double first = Level(picture, x, y);
    const double last = Level(picture, x + dx * (length - 1), y + dy * (length - 1));
    const double half = (first + last) / 2.0;
    for (int i = 0; i + 1 < length; ++i) {
        const double a = Level(picture, x + dx * i, y + dy * i) - half;
        const double b = Level(picture, x + dx * (i + 1), y + dy * (i + 1)) - half;
        if (a == 0.0) return i;
        if ((a < 0.0) != (b < 0.0)) return i + a / (a - b);
    }
    return std::nullopt;
}

// How far, in window pixels, the floor's far edge strays from a straight line over the columns
// [left, right): the root mean square of the crossing rows about their fitted line. A staircase of guest
// pixels strays by about a third of a guest pixel; a smoothed edge by less.
std::optional<double> Stepping(const RgbPicture& picture, int left, int right) {
    constexpr int kTop = 440;
    constexpr int kRows = 100;
    std::vector<double> xs;
    std::vector<double> ys;
    for (int x = left; x < right; ++x) {
        const std::optional<double> row = Crossing(picture, x, kTop, 0, 1, kRows);
        if (!row) return std::nullopt;
        xs.push_back(x);
        ys.push_back(*row);
    }
    const double n = static_cast<double>(xs.size());
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i] / n;
        my += ys[i] / n;
    }
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    const double slope = sxy / sxx;
    double squares = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double off = ys[i] - (my + slope * (xs[i] - mx));
        squares += off * off / n;
    }
    return std::sqrt(squares);
}

int LargestChange(const RgbPicture& a, const RgbPicture& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        largest = std::max(largest, std::abs(int{a.rgb[i]} - int{b.rgb[i]}));
    }
    return largest;
}

std::uint64_t Counter(const nlohmann::json& frame, const char* name) {
    return frame.contains(name) && frame[name].is_number_unsigned() ? frame[name].get<std::uint64_t>() : 0;
}

TEST_F(PictureTaaStillSceneRun, TheReadmeBlockHeldStillSettlesToOnePictureSmootherThanWithoutTaa) {
    const std::vector<RgbPicture> off = Run("off", "Off");
    const std::vector<RgbPicture> taa = Run("taa", "TAA");
    ASSERT_EQ(off.size(), static_cast<std::size_t>(kStillFrames));
    ASSERT_EQ(taa.size(), static_cast<std::size_t>(kStillFrames));

    // Every frame that resolves reprojects its history; the others show the last result again.
    std::ifstream in(Diagnostics("taa"));
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(report.is_object() && report.contains("frames")) << Diagnostics("taa");
    const nlohmann::json& frames = report["frames"];
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kStillFrames));
    std::uint64_t resolved = 0;
    for (int frame = kFirstJudgedFrame; frame < kStillFrames; ++frame) {
        const std::uint64_t passes = Counter(frames[frame], "temporal_aa_pass_count");
        resolved += passes;
        EXPECT_EQ(Counter(frames[frame], "temporal_aa_history_valid_count"), passes) << "host frame " << frame;
    }
    EXPECT_GT(resolved, 0u);

    // The box's top edge down the middle column, its right edge along the row through its middle (both
    // against the sky), and the floor's far edge at the left and right.
    struct Edges {
        std::optional<double> top;
        std::optional<double> right;
        std::optional<double> leftStepping;
        std::optional<double> rightStepping;
    };
    const auto edges = [](const RgbPicture& picture) {
        return Edges{Crossing(picture, 640, 250, 0, 1, 90), Crossing(picture, 740, 400, 1, 0, 60),
                     Stepping(picture, 60, 250), Stepping(picture, 1030, 1220)};
    };
    const Edges plain = edges(off[kFirstJudgedFrame]);
    ASSERT_TRUE(plain.top && plain.right && plain.leftStepping && plain.rightStepping);
    for (int frame = kFirstJudgedFrame; frame < kStillFrames; ++frame) {
        EXPECT_TRUE(off[frame].rgb == off[kFirstJudgedFrame].rgb) << "AA off, host frame " << frame;
    }

    double lowestTop = 1e9, highestTop = -1e9, lowestRight = 1e9, highestRight = -1e9;
    double stepping = 0.0;
    for (int frame = kFirstJudgedFrame; frame < kStillFrames; ++frame) {
        SCOPED_TRACE("host frame " + std::to_string(frame));
        EXPECT_LE(LargestChange(taa[frame - 1], taa[frame]), kSettledLevels);
        const Edges smoothed = edges(taa[frame]);
        ASSERT_TRUE(smoothed.top && smoothed.right && smoothed.leftStepping && smoothed.rightStepping);
        lowestTop = std::min(lowestTop, *smoothed.top);
        highestTop = std::max(highestTop, *smoothed.top);
        lowestRight = std::min(lowestRight, *smoothed.right);
        highestRight = std::max(highestRight, *smoothed.right);
        EXPECT_LT(*smoothed.leftStepping, *plain.leftStepping);
        EXPECT_LT(*smoothed.rightStepping, *plain.rightStepping);
        stepping += (*smoothed.leftStepping + *smoothed.rightStepping) / 2.0;
    }
    // A picture drawn with one jitter phase only steps nearly as much as without TAA; the accumulated ones
    // clearly less.
    stepping /= kStillFrames - kFirstJudgedFrame;
    EXPECT_LT(stepping, 0.95 * (*plain.leftStepping + *plain.rightStepping) / 2.0);
    EXPECT_LE(highestTop - lowestTop, kEdgeSpread) << "the box's top edge moves between rows " << 250 + lowestTop
                                                   << " and " << 250 + highestTop;
    EXPECT_LE(highestRight - lowestRight, kEdgeSpread)
        << "the box's right edge moves between columns " << 740 + lowestRight << " and " << 740 + highestRight;
}

}  // namespace
