/*
 * Drives PicaScreenSpaceGiStage with a scripted provider and checks which provider call a frame
 * leads to, when history is reset and which text lines come back. Inputs builds the stage input,
 * the stage passes its frame on, and the provider records that frame and answers as the test has
 * set. Ready inputs reach Execute, while unready ones go to ClearOutput. The stage remembers what
 * earlier runs looked like, so the order of Run calls matters and each test builds its own stage.
 * The fallback counter is shared by the whole process, so it is compared with a value read at the
 * start of a test.
 */
#include "fast/backends/vulkan_pica/pica_screen_space_gi_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"

namespace {

using namespace Fast::Renderer3ds;
using Fast::Tavro::DisplayEffectExecutionOutcome;
using Fast::Tavro::ScreenSpaceGiFrame;
using Fast::Tavro::ScreenSpaceGiProviderStats;

// A provider whose results, text and statistics the test sets.
struct ScriptedProvider final : PicaScreenSpaceGiPort {
    // The answer Execute gives; false sends ready inputs down the path of a failed execution.
    bool executes = true;
    bool clears = true;
    // Comes back from LastError whole. The stage quotes it in the reason of a failed execution and
    // at the end of the exception for a failed clear.
    std::string error = "kernels are not ready";
    ScreenSpaceGiProviderStats stats;
    int executions = 0;
    int clearCalls = 0;
    int resets = 0;
    // Written by both Execute and ClearOutput, so it shows the frame of whichever ran last. The
    // tests read it to see whether the camera, temporal view and jitter survived the stage.
    ScreenSpaceGiFrame lastFrame;

    bool Prepare() override { return true; }
    bool KernelsReady() const override { return true; }
    bool Execute(const ScreenSpaceGiFrame& frame) override {
        ++executions;
        lastFrame = frame;
        return executes;
    }
    bool ClearOutput(const ScreenSpaceGiFrame& frame) override {
        ++clearCalls;
        lastFrame = frame;
        return clears;
    }
    void ResetHistory() override { ++resets; }
    std::string LastError() const override { return error; }
    ScreenSpaceGiProviderStats Stats() const override { return stats; }
};

// Owns the camera and temporal view that the frames point at, so it has to outlive the runs that
// use them. The tests declare it first, which destroys it last.
struct Inputs {
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    Fast::Tavro::TemporalViewState temporal;

    // Frame number and sources are the same on each call, so repeated runs look like the same
    // frame again and a history reset must come from something the test changed on purpose.
    PicaScreenSpaceGiStageInput Make(bool ready, std::uint64_t identity = 7) {
        PicaScreenSpaceGiStageInput input;
        input.inputsReady = ready;
        input.sceneIdentity = identity;
        input.sources = {1.0f, 1.0f, 0.5f, 0.0f};
        input.frame.frame = 42;
        input.frame.surfaceWidth = 800;
        input.frame.surfaceHeight = 480;
        input.frame.camera = &camera;
        input.frame.temporal = &temporal;
        // Not zero, so that a fallback which clears the jitter can be told from one that leaves it
        // alone.
        input.frame.jitterUv = {0.25f, -0.25f};
        return input;
    }
};

// The scene identities run 7, 7, 8, 8 and the reset count 1, 1, 2, 3: the second run changes
// nothing, the third changes only the scene, the fourth only the sources.
TEST(PicaScreenSpaceGiStage, ReadyInputsExecuteAndRestartHistoryOnANewSceneOrSourceMix) {
    Inputs inputs;
    ScriptedProvider provider;
    PicaScreenSpaceGiStage stage;
    const std::uint64_t fallbacks = PicaScreenSpaceGiStage::FallbackCount();

    PicaScreenSpaceGiStageResult result = stage.Run(inputs.Make(true), provider);
    EXPECT_TRUE(result.executed);
    EXPECT_EQ(result.outcome, DisplayEffectExecutionOutcome::Executed);
    // Comparing addresses shows that a ready frame keeps the caller's own objects, in contrast to
    // an unready one, which arrives with null pointers.
    EXPECT_EQ(provider.lastFrame.camera, &inputs.camera);
    EXPECT_EQ(provider.lastFrame.temporal, &inputs.temporal);
    EXPECT_EQ(provider.resets, 1);  // nothing was seen before the first run
    EXPECT_EQ(PicaScreenSpaceGiStage::FallbackCount(), fallbacks);

    stage.Run(inputs.Make(true), provider);
    EXPECT_EQ(provider.resets, 1);
    stage.Run(inputs.Make(true, 8), provider);  // another scene
    EXPECT_EQ(provider.resets, 2);
    // Keeps identity 8, so the source set to zero is the only difference from the run before.
    PicaScreenSpaceGiStageInput switchedOff = inputs.Make(true, 8);
    switchedOff.sources[2] = 0.0f;  // a source switched off
    stage.Run(switchedOff, provider);
    EXPECT_EQ(provider.resets, 3);
    EXPECT_EQ(provider.clearCalls, 0);
}

// The temporal view reprojects from the previous frame only: a history that skipped frames, because
// the mode was switched off and on again or the pass did not run, starts over.
TEST(PicaScreenSpaceGiStage, HistoryRestartsAfterFramesWithoutAnExecution) {
    struct Step {
        std::uint64_t frame;
        bool ready = true;
        bool executes = true;
        // A running total for the case, so a step that restarts nothing repeats the number before
        // it.
        int resets;  // after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In "off and on twice" the frames 1, 4, 5, 7, 8 give 1, 2, 2, 3, 3: the jumps from 1 to 4 and
    // from 5 to 7 restart history, direct neighbours do not. A frame that is unready or fails adds
    // no reset itself; the next one that executes does. Repeating frame 5 counts as continuous,
    // going back from 8 to 3 does not.
    const Case cases[] = {
        {"every frame in turn", {{1, true, true, 1}, {2, true, true, 1}, {3, true, true, 1}}},
        {"the same frame again", {{5, true, true, 1}, {5, true, true, 1}, {6, true, true, 1}}},
        {"switched off and on", {{1, true, true, 1}, {2, true, true, 1}, {9, true, true, 2}, {10, true, true, 2}}},
        {"off and on twice",
         {{1, true, true, 1}, {4, true, true, 2}, {5, true, true, 2}, {7, true, true, 3}, {8, true, true, 3}}},
        {"inputs not ready for a frame", {{1, true, true, 1}, {2, false, true, 1}, {3, true, true, 2}}},
        {"a failed execution", {{1, true, true, 1}, {2, true, false, 1}, {3, true, true, 2}, {4, true, true, 2}}},
        {"a frame from before", {{8, true, true, 1}, {3, true, true, 2}, {4, true, true, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        ScriptedProvider provider;
        // A new stage for each case has seen nothing yet, which is why the first step of each case
        // expects one reset.
        PicaScreenSpaceGiStage stage;
        for (const Step& step : c.steps) {
            provider.executes = step.executes;
            PicaScreenSpaceGiStageInput input = inputs.Make(step.ready);
            input.frame.frame = step.frame;
            stage.Run(input, provider);
            EXPECT_EQ(provider.resets, step.resets) << "frame " << step.frame;
        }
    }
}

TEST(PicaScreenSpaceGiStage, FallbacksClearAndReportTheFirstAndEveryThreeHundredth) {
    Inputs inputs;
    ScriptedProvider provider;
    PicaScreenSpaceGiStage stage;
    const std::uint64_t start = PicaScreenSpaceGiStage::FallbackCount();
    std::vector<std::string> lines;
    // Not ready: the frame loses its camera, temporal view and jitter, and the provider is not asked.
    for (int i = 0; i < 700; ++i) {
        const PicaScreenSpaceGiStageResult result = stage.Run(inputs.Make(false), provider);
        EXPECT_EQ(result.outcome, DisplayEffectExecutionOutcome::Skipped);
        // Gathered over all 700 runs, so that the number and order of the lines are compared and
        // not just their presence.
        lines.insert(lines.end(), result.lines.begin(), result.lines.end());
    }
    EXPECT_EQ(provider.executions, 0);
    EXPECT_EQ(provider.clearCalls, 700);
    EXPECT_EQ(provider.lastFrame.camera, nullptr);
    EXPECT_EQ(provider.lastFrame.temporal, nullptr);
    EXPECT_EQ(provider.lastFrame.jitterUv[0], 0.0f);
    EXPECT_EQ(PicaScreenSpaceGiStage::FallbackCount(), start + 700);
    // The counter is process-wide: the printed counts follow its start value.
    std::vector<std::string> expected;
    // From a start of 0 the lines fall on 1, 301 and 601; from a start of 1 only on 301 and 601.
    // Working them out from the start value keeps the test independent of the tests that ran
    // before it.
    for (std::uint64_t n = start + 1; n <= start + 700; ++n) {
        if ((n - 1) % 300 == 0) {
            expected.push_back("CORVANE_SCREEN_SPACE_GI fallback=" + std::to_string(n) +
                               " reason=\"motion vectors or temporal view unavailable\"\n");
        }
    }
    EXPECT_EQ(lines, expected);

    // A failed execution reports the provider's own text.
    provider.executes = false;
    std::string reported;
    // Only some failures produce a line, and which one does depends on where the process-wide
    // counter stands, so the loop runs until a line appears instead of a fixed number of times.
    while (reported.empty()) {
        const PicaScreenSpaceGiStageResult result = stage.Run(inputs.Make(true), provider);
        EXPECT_FALSE(result.executed);
        if (!result.lines.empty()) reported = result.lines.front();
    }
    EXPECT_NE(reported.find("reason=\"kernels are not ready\""), std::string::npos) << reported;

    // With unready inputs the stage goes straight to the clear, and a refused clear leaves Run by
    // exception, not by a Skipped result.
    provider.clears = false;
    provider.error = "no instance";
    try {
        stage.Run(inputs.Make(false), provider);
        FAIL() << "a failed clear must end the frame";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "screen-space global illumination output could not be cleared: no instance");
    }
}

TEST(PicaScreenSpaceGiStage, StatisticsLineFollowsAChangedCount) {
    Inputs inputs;
    ScriptedProvider provider;
    PicaScreenSpaceGiStage stage;
    // Counters still at their defaults count as unchanged, so even the first run of a new stage
    // prints nothing.
    EXPECT_TRUE(stage.Run(inputs.Make(true), provider).lines.empty());  // nothing changed yet

    provider.stats.configurationGeneration = 1;
    provider.stats.instanceCount = 1;
    provider.stats.bufferBytes = 4096;
    provider.stats.executions = 2;
    // 1.25 is exact in binary and lies halfway between two tenths, so printing one decimal rounds
    // to the even digit and gives 1.2.
    provider.stats.allocationMs = 1.25;
    provider.stats.lastReset = 0x3;
    inputs.camera = {};
    PicaScreenSpaceGiStageInput input = inputs.Make(true);
    // Printed as factor=2 in the line below.
    input.workScale = Fast::Tavro::GlobalIlluminationResolution::Half;
    PicaScreenSpaceGiStageResult result = stage.Run(input, provider);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0],
              "CORVANE_SCREEN_SPACE_GI frame=42 surface=800x480 factor=2 instances=1 buffer_bytes=4096 "
              "executions=2 republications=0 clears=0 reconfigurations=0 history_resets=0 reset_frames=0 "
              "last_reset=0x3 allocation_ms=1.2\n");
    // Other counters moving do not repeat it; a reconfiguration or a history reset does.
    provider.stats.executions = 3;
    EXPECT_TRUE(stage.Run(inputs.Make(true), provider).lines.empty());
    provider.stats.reconfigurations = 1;
    EXPECT_EQ(stage.Run(inputs.Make(true), provider).lines.size(), 1u);
    // A jump from 0 to 4 still gives a single line: the stage reacts to the count being different,
    // not to each reset.
    provider.stats.historyResets = 4;
    EXPECT_EQ(stage.Run(inputs.Make(true), provider).lines.size(), 1u);
}

}  // namespace
