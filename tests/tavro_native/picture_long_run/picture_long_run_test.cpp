// The README's run command for 6,000 host frames of 3 ms each (18 seconds: 540 guest refreshes at 30 Hz,
// so the title, which ends after 600, is still drawing at the last one), with the renderer printing its resident
// counts at frame 600 and at shutdown. The title draws the same set every frame: after the first few
// hundred frames nothing may keep growing, so both lines hold the same counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "picture_run.h"
#include "vorn_test_support.h"

namespace {

constexpr std::uint64_t kHostFrames = 6000;
constexpr std::uint64_t kCompareFrame = 600;
// What the caches hold; the eviction totals on the same line may differ.
constexpr const char* kResident[] = {"textures",        "lighting_luts",    "materials",      "pipelines",
                                     "owned_pipelines", "legacy_pipelines", "samplers",       "interned_programs",
                                     "shader_catalog",  "vertex_layout_catalog"};

// The first "CORVANE_RESIDENT_COUNTS at=<when>" line, empty when there is none.
std::string CountsLine(const std::string& errors, const std::string& when) {
    const std::size_t at = errors.find("CORVANE_RESIDENT_COUNTS at=" + when + " ");
    if (at == std::string::npos) return {};
    const std::size_t end = errors.find('\n', at);
    return errors.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The line's key=value fields.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::istringstream fields(line);
    std::map<std::string, std::string> values;
    std::string field;
    fields >> field;  // the tag
    while (fields >> field) {
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos) values[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return values;
}

class PictureLongRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureLongRun, SixThousandHostFramesEndWithTheResidentCountsOfFrameSixHundred) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    // A small window: the counts do not depend on its size, and drawing a full-size one on the software
    // device every host frame was most of the run's cost.
    const std::string line = "CORVANE_RESIDENT_COUNTS=" + std::to_string(kCompareFrame) + " " + command +
                             " --frames " + std::to_string(kHostFrames) +
                             " --fixed-delta-seconds 0.003 --width 320 --height 180";
    const vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir());
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());

    const std::string earlyLine = CountsLine(run.errors, "frame");
    const std::string lateLine = CountsLine(run.errors, "shutdown");
    // Printed for the record.
    std::printf("%s\n%s\n", earlyLine.c_str(), lateLine.c_str());
    const std::map<std::string, std::string> early = Fields(earlyLine);
    const std::map<std::string, std::string> late = Fields(lateLine);
    ASSERT_FALSE(early.empty()) << run.errors;
    ASSERT_FALSE(late.empty()) << run.errors;
    EXPECT_EQ(early.at("frame"), std::to_string(kCompareFrame));
    EXPECT_GE(std::stoull(late.at("frame")), kHostFrames - 10) << "the renderer opened about one frame per host frame";
    for (const char* key : kResident) {
        ASSERT_TRUE(early.count(key) != 0 && late.count(key) != 0) << key;
        EXPECT_EQ(late.at(key), early.at(key)) << key;
    }
}

}  // namespace
