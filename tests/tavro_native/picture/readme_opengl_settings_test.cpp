// What the README and the OpenGL renderer's own lines say applies under OpenGL: the frame rate and the
// camera, from the variables that set them or a settings schedule; every other setting needs Vulkan.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fast/window/opengl_settings_notices.h"
#include "vorn_test_support.h"

namespace {

constexpr const char* kWhatApplies = "only the frame rate and the camera";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A paragraph's text with its line breaks and indents as single spaces.
std::string Flat(const std::string& text) {
    std::string flat;
    for (const char c : text) {
        const bool space = c == '\n' || c == ' ';
        if (!space || flat.empty() || flat.back() != ' ') flat += space ? ' ' : c;
    }
    return flat;
}

// The paragraph (or list item) of the README that starts with `start`, flat; empty when there is none.
std::string Paragraph(const std::string& readme, const std::string& start) {
    const std::size_t at = readme.find(start);
    if (at == std::string::npos) return {};
    return Flat(readme.substr(at, readme.find("\n\n", at) - at));
}

// The cells of a table row "| a | b | c |".
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar = row.find(" | ", start); bar != std::string::npos; bar = row.find(" | ", start)) {
        cells.push_back(row.substr(start + 1, bar - start - 1));
        start = bar + 2;
    }
    if (row.size() > start + 2) cells.push_back(row.substr(start + 1, row.size() - start - 3));
    return cells;
}

// Each row of the settings table names what its settings need: Vulkan, but for the frame rate and the
// camera, which apply under OpenGL too.
TEST(ReadmeOpenGlSettings, TheSettingsTableSaysWhatEachRowNeeds) {
    const std::vector<std::string> readme = Lines(vorn_test::ReadFile(TAVRO_README));
    std::size_t rows = 0;
    bool inTable = false;
    bool frameRateAndCamera = false;
    for (const std::string& line : readme) {
        if (line.starts_with("| setting (\"Graphics.\" keys) | what it does | what it needs |")) {
            inTable = true;
            continue;
        }
        if (!inTable || line.starts_with("|---")) continue;
        if (!line.starts_with("| ")) break;
        const std::vector<std::string> cells = Cells(line);
        ASSERT_EQ(cells.size(), 3u) << line;
        ++rows;
        const bool runsOnOpenGl = cells[0] == "`FrameRate.Mode`, `Camera`";
        frameRateAndCamera = frameRateAndCamera || runsOnOpenGl;
        if (runsOnOpenGl) {
            EXPECT_NE(cells[2].find("OpenGL too"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(cells[2].starts_with("Vulkan")) << line;
            EXPECT_EQ(cells[0].find("FrameRate"), std::string::npos) << line;
            EXPECT_EQ(cells[0].find("Camera"), std::string::npos) << line;
        }
    }
    EXPECT_GE(rows, 10u);
    EXPECT_TRUE(frameRateAndCamera);
}

// The start-up line for an unread "Graphics" block and F1's line name what applies, and their
// troubleshooting rows (the line quoted up to " ...") do too, and send the user to Vulkan for the rest.
TEST(ReadmeOpenGlSettings, TheOpenGlLinesAndTheirRowsNameWhatApplies) {
    const std::vector<std::string> readme = Lines(vorn_test::ReadFile(TAVRO_README));
    for (const std::string line : {Fast::kOpenGlUnreadGraphicsBlockNotice, Fast::kOpenGlSettingsWindowNotice}) {
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(kWhatApplies), std::string::npos);
        EXPECT_NE(line.find("TAVRO_GRAPHICS_FRAME_RATE, TAVRO_GRAPHICS_FOV_MULTIPLIER or --graphics-settings-schedule"),
                  std::string::npos);
        EXPECT_EQ(line.find("TAVRO_GRAPHICS_*"), std::string::npos);
        std::string advice;
        for (const std::string& row : readme) {
            const std::size_t close = row.find(" ...\" | ");
            if (row.starts_with("| \"") && close != std::string::npos && line.starts_with(row.substr(3, close - 3))) {
                advice = row.substr(close + 7);
            }
        }
        ASSERT_FALSE(advice.empty()) << "no troubleshooting row";
        EXPECT_NE(advice.find(kWhatApplies), std::string::npos) << advice;
        EXPECT_NE(advice.find("without `--renderer opengl`"), std::string::npos) << advice;
        EXPECT_EQ(advice.find("`TAVRO_GRAPHICS_*`"), std::string::npos) << advice;
    }
}

// The OpenGL item of what the system does not do names what applies there, the window keys say the
// settings window is Vulkan's and quote F1's line under OpenGL, and the override paragraph says what
// happens to a mode the device cannot run: switched off, or the mode it falls back to.
TEST(ReadmeOpenGlSettings, TheLimitsAndTheOverridesSayWhatHappens) {
    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    const std::string keys = Paragraph(readme, "Window keys: ");
    EXPECT_NE(keys.find("F1 or Ctrl + comma opens the settings window on Vulkan"), std::string::npos) << keys;
    const std::string notice = Fast::kOpenGlSettingsWindowNotice;
    const std::string quoted = notice.substr(0, notice.find(':'));
    EXPECT_NE(keys.find("\"" + quoted + " ...\""), std::string::npos) << keys;
    const std::string limits = Paragraph(readme, "- With `--renderer opengl`: ");
    EXPECT_NE(limits.find("only the frame rate and the camera (field of view, draw distance) apply"),
              std::string::npos)
        << limits;
    EXPECT_NE(limits.find("every other setting needs Vulkan"), std::string::npos) << limits;
    EXPECT_EQ(limits.find("`TAVRO_GRAPHICS_*`"), std::string::npos) << limits;
    const std::string paragraph = Paragraph(readme, "Environment variables such as `TAVRO_GRAPHICS_TAA=1`");
    EXPECT_NE(paragraph.find("`TAVRO_GRAPHICS_SSSR=1` without FidelityFX gives Hi-Z reflections, which stay on"),
              std::string::npos)
        << paragraph;
    EXPECT_NE(paragraph.find("Under OpenGL only `TAVRO_GRAPHICS_FRAME_RATE` and `TAVRO_GRAPHICS_FOV_MULTIPLIER` act"),
              std::string::npos)
        << paragraph;
}

}  // namespace
