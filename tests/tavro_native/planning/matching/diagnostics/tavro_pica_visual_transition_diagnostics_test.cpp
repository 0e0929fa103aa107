/*
 * Checks the lines that the transition analysis writes to standard error about camera cuts, and
 * the environment variable that switches them on. Each expectation runs its analyses in a child
 * process through StandardErrorOf, since the variable is read once per process and a shared
 * process would carry the first choice into later tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tavro_native/planning/matching/matching_test_plans.h"
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"
#include "tavro_test/child_process.h"

namespace {

using namespace matching_test;

// Three camera draws of which `cuts` jump by a translation of 40.
void AnalyzeStepWithCuts(int cuts) {
    std::vector<TavroPicaVulkanDrawPlan> previous(3, CameraPlan(1));
    std::vector<TavroPicaVulkanDrawPlan> current = previous;
    // Element 3 of register 4 is the translation in the first view row. The count must not exceed
    // the three draws in the vector.
    for (int i = 0; i < cuts; ++i) current[i].vertex_shader.uniforms.float_uniforms[4][3] = 40;
    AnalyzeVisualTransitionWithMatching(Frame(previous, 41), Frame(current, 42), PairInOrder(3), nullptr);
}

// What the body writes to standard error, run in a child with the variable set or not.
std::string StandardErrorOf(const char* variable, const std::function<void()>& body) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        if (variable) {
            setenv("TAVRO_VISUAL_TRANSITION_DIAGNOSTICS", variable, 1);
        } else {
            unsetenv("TAVRO_VISUAL_TRANSITION_DIAGNOSTICS");
        }
        std::FILE* capture = std::tmpfile();
        // The failure text matches no expectation, so a broken capture cannot pass as silence.
        if (!capture || dup2(fileno(capture), STDERR_FILENO) < 0) return std::string("no capture");
        body();
        std::fflush(stderr);
        std::string text;
        // The duplicated descriptor shares its file offset with capture, which stands at the end
        // after the writes.
        std::rewind(capture);
        for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) text.push_back(static_cast<char>(c));
        return text;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0);
    return outcome.output;
}

TEST(VisualTransitionDiagnostics, ReportsCutStepsWhenTheVariableIsPresentEvenEmpty) {
    // No cut gives no line. One cut in three draws is reported but not rejected, while two in
    // three are rejected.
    EXPECT_EQ(StandardErrorOf("", [] {
                  AnalyzeStepWithCuts(0);
                  AnalyzeStepWithCuts(1);
                  AnalyzeStepWithCuts(2);
              }),
              "[visual-camera-cut] previous=41 current=42 camera_draws=3 cut_draws=1 coverage=1.0000 rejected=0\n"
              "[visual-camera-cut] previous=41 current=42 camera_draws=3 cut_draws=2 coverage=1.0000 rejected=1\n");
}

TEST(VisualTransitionDiagnostics, WritesNothingWithoutTheVariable) {
    EXPECT_EQ(StandardErrorOf(nullptr, [] { AnalyzeStepWithCuts(2); }), "");
}

TEST(VisualTransitionDiagnostics, ReadsTheVariableOncePerProcess) {
    EXPECT_EQ(StandardErrorOf(nullptr,
                              [] {
                                  AnalyzeStepWithCuts(2);
                                  // The first analysis has already fixed the choice, so setting
                                  // the variable now must not bring out a line for the second.
                                  setenv("TAVRO_VISUAL_TRANSITION_DIAGNOSTICS", "1", 1);
                                  AnalyzeStepWithCuts(2);
                              }),
              "");
}

}  // namespace
