// The README's run command with a screenshot sequence and "CORVANE_SLOW_STEP_MS" 0: every traced scope
// the run passes through reports each of its steps, and the display graph's pass steps measure the
// time since the graph's previous mark.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// Also the floor for the frame count check below: three host_frame_start steps a frame make at
// least 90 lines for 30 frames.
constexpr int kSlowStepFrames = 30;

// The time stays as the printed text, so the test can compare it with "0.0" without parsing a
// number.
struct StepLine {
    std::string step;
    std::string ms;
};

// The "CORVANE_SLOW_STEP scope=<scope> step=<step> ms=<ms>" lines by scope.
std::map<std::string, std::vector<StepLine>> StepLines(const std::string& errors) {
    std::map<std::string, std::vector<StepLine>> scopes;
    std::istringstream in(errors);
    const std::string tag = "CORVANE_SLOW_STEP scope=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tag, 0) != 0) continue;
        const std::size_t step = line.find(" step=", tag.size());
        // Searching from the step's position keeps " ms=" behind " step=", so the length taken
        // from the two offsets below cannot go negative.
        const std::size_t ms = line.find(" ms=", step == std::string::npos ? tag.size() : step);
        EXPECT_TRUE(step != std::string::npos && ms != std::string::npos) << line;
        // The EXPECT above records a malformed line but does not stop the helper, so the line has
        // to be skipped here before its missing offsets reach substr.
        if (step == std::string::npos || ms == std::string::npos) continue;
        // The 6 and 4 are the lengths of " step=" and " ms=". For "CORVANE_SLOW_STEP scope=present
        // step=gui_end_draw ms=0.1" the tag is 24 long, step is 31 and ms is 49, which gives
        // "present", 12 characters from 37 for "gui_end_draw", and "0.1".
        scopes[line.substr(tag.size(), step - tag.size())].push_back(
            {line.substr(step + 6, ms - step - 6), line.substr(ms + 4)});
    }
    return scopes;
}

// Repeats collapse here, so a comparison of these sets says nothing of how often a step was
// printed; the counts are taken from the line lists.
std::set<std::string> Steps(const std::vector<StepLine>& lines) {
    std::set<std::string> steps;
    for (const StepLine& line : lines) steps.insert(line.step);
    return steps;
}

class PictureSlowStepRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureSlowStepRun, EveryScopeOfTheRunReportsItsStepsAtThresholdZero) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    // With no command, the shell line would begin at the options.
    ASSERT_FALSE(command.empty());
    const std::string line = command + " --frames " + std::to_string(kSlowStepFrames) +
                             " --fixed-delta-seconds 0.0333334 --screenshot " +
                             picture_run::ShellQuoted((Dir() / "slow" / "run.bmp").string()) +
                             " --screenshot-sequence" + picture_run::MaxSeconds(120);
    const vorn_test::ProgramRun run = picture_run::RunShellLine(
        TAVRO_BUILD_DIR, line, Dir(),
        {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=10", "CORVANE_SLOW_STEP_MS=0"});
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());

    const std::map<std::string, std::vector<StepLine>> scopes = StepLines(run.errors);
    const std::map<std::string, std::set<std::string>> expected{
        {"host_frame_start", {"mouse", "gui_start_draw", "render_start_frame"}},
        {"present", {"gui_end_draw", "render_end_frame"}},
        {"start_frame", {"total"}},
        {"end_frame", {"total"}},
        {"finish_render", {"total"}},
        {"pica_draw", {"total"}},
        {"display_transfer", {"total"}},
    };
    for (const auto& [scope, steps] : expected) {
        const auto found = scopes.find(scope);
        ASSERT_NE(found, scopes.end()) << scope << " printed nothing";
        // The sets must be equal, so a step added to one of these scopes fails the test just as a
        // lost one does.
        EXPECT_EQ(Steps(found->second), steps) << scope;
    }
    // A host frame reports each of its steps once.
    EXPECT_GE(scopes.at("host_frame_start").size(), 3u * kSlowStepFrames);
    // A present has two steps, so half its lines is the number of frames: 60 present lines mean 30
    // frames and 90 host_frame_start lines.
    EXPECT_EQ(scopes.at("host_frame_start").size(), 3 * (scopes.at("present").size() / 2));

    const auto graph = scopes.find("display_graph");
    ASSERT_NE(graph, scopes.end());
    const std::set<std::string> passNames{"Guides", "AmbientOcclusion", "HiZ", "Reflections", "Outline",
                                          "Composite", "Motion", "TAA", "TemporalUpscaler", "NIS", "SMAA",
                                          "Scanout", "WorkingColor", "SceneComposition", "GlobalIllumination"};
    const std::set<std::string> stages{"scene_effects", "composite_taa", "upscaler"};
    std::size_t passLines = 0;
    std::size_t measured = 0;
    for (const StepLine& step : graph->second) {
        // An unknown name fails, but a listed pass may be absent.
        EXPECT_TRUE(passNames.contains(step.step) || stages.contains(step.step)) << step.step;
        if (!passNames.contains(step.step)) continue;
        ++passLines;
        if (step.ms != "0.0") ++measured;
    }
    EXPECT_GT(passLines, 0u);
    // Each pass's interval runs from the graph's previous mark, so some of them took measurable time.
    std::string graphLines;
    // Gathered only for the failure messages below.
    for (const StepLine& step : graph->second) graphLines += step.step + "=" + step.ms + " ";
    EXPECT_GT(measured, 0u) << graphLines;
    EXPECT_TRUE(Steps(graph->second).contains("Scanout"));

    // Every graph run marks its three stage groups, in the order they end, whether or not their passes ran.
    std::vector<std::string> stageMarks;
    for (const StepLine& step : graph->second) {
        if (stages.contains(step.step)) stageMarks.push_back(step.step);
    }
    // An empty list would pass the multiple-of-three check, since 0 % 3 is 0.
    ASSERT_FALSE(stageMarks.empty());
    ASSERT_EQ(stageMarks.size() % 3, 0u) << graphLines;
    const std::string order[] = {"scene_effects", "composite_taa", "upscaler"};
    // The marks must repeat as whole groups: mark 4 is compared with order[1], "composite_taa". A
    // mark lost in the middle shifts those after it and shows up as mismatches from there on.
    for (std::size_t i = 0; i < stageMarks.size(); ++i) EXPECT_EQ(stageMarks[i], order[i % 3]) << "mark " << i;
}

}  // namespace
