/*
 * Runs the GPU profiler in child processes and checks the text it prints for its timeline and gap
 * reports. A parent test chooses the switches and names a scenario through environment variables,
 * and the child test drives a frame loop accordingly. The parent then picks the report lines out
 * of the child's output by prefix and parses them. Every test looks at the scenario variable
 * first: the child skips without it and the parents skip with it, so a child never starts children
 * of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "profiler_frame_loop.h"
#include "tavro_test/test_program_child.h"

namespace Fast {
namespace {

using Tavro::GpuProfileScope;

// Null in an ordinary test run and set only in a process started for a scenario.
const char* ChildScenario() { return std::getenv("TAVRO_TEST_PROFILER_CHILD"); }

std::vector<std::string> PrefixedLines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so a prefix
        // that appears later in a line does not count.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

template <typename... Args>
std::string Printed(const char* format, Args... args) {
    // Longer text is cut to 511 characters and still terminated.
    char text[512];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

// The child: runs the scenario named by TAVRO_TEST_PROFILER_CHILD with the switches the parent set.
TEST(GpuProfilerTraceChild, Run) {
    const char* scenario = ChildScenario();
    if (scenario == nullptr) GTEST_SKIP() << "runs in the children of GpuProfilerTraces";
    diagnostics_test::ProfilerFrameLoop loop;
    loop.Initialize(false);
    const std::string name = scenario;
    if (name == "switches") {
        std::uint64_t records = 0;
        // Counts the frames that returned a record. Results lag by two frames, so an enabled
        // profiler gives 2 records for these 4 frames and a disabled one gives 0.
        for (std::uint64_t frame = 1; frame <= 4; ++frame) records += loop.Frame(frame).has_value() ? 1 : 0;
        std::printf("PROFILER enabled=%d timeline=%d records=%llu\n", loop.profiler.Enabled() ? 1 : 0,
                    loop.profiler.TimelineEnabled() ? 1 : 0, static_cast<unsigned long long>(records));
    } else if (name == "timeline") {
        // 302 frames: the first 300 are read back. Frame 7 fills its mark list.
        for (std::uint64_t frame = 1; frame <= 302; ++frame) {
            loop.Frame(frame, [&](VkCommandBuffer cmd, std::uint32_t slot) {
                loop.profiler.BeginScope(slot, GpuProfileScope::AntiAliasing, cmd);
                loop.profiler.MarkCompleted(slot, "TAA", cmd);
                loop.profiler.EndScope(slot, GpuProfileScope::AntiAliasing, cmd);
                // Only this frame gets the 1100 extra marks, so the report must count exactly one
                // overflow.
                if (frame == 7) {
                    for (int i = 0; i < 1100; ++i) loop.profiler.MarkNamed(slot, std::string("filler"), cmd);
                }
            });
        }
    } else if (name == "gap") {
        // Of these 63 frames the first 61 are read back, which gives the 60 intervals between
        // frames that the report counts.
        for (std::uint64_t frame = 1; frame <= 63; ++frame) {
            loop.Frame(frame, [](VkCommandBuffer, std::uint32_t) {}, true);
        }
    }
    // Empties the buffers before the loop is torn down, so the parent can read the report even if
    // the teardown fails.
    std::fflush(stdout);
    std::fflush(stderr);
    loop.Finish();
}

TEST(GpuProfilerTraces, OnlyExactlyOneTurnsTheTimelineOnAndItEnablesTheProfiler) {
    if (ChildScenario() != nullptr) GTEST_SKIP();
    struct Case {
        std::vector<std::string> env;
        const char* expected;
    };
    // The value must be exactly "1": a trailing space, a second digit or an empty value leaves the
    // profiler off. The gap switch turns the profiler on but not the timeline.
    const Case cases[] = {
        {{}, "PROFILER enabled=0 timeline=0 records=0"},
        {{"CORVANE_GPU_TIMELINE=1 "}, "PROFILER enabled=0 timeline=0 records=0"},
        {{"CORVANE_GPU_TIMELINE=11"}, "PROFILER enabled=0 timeline=0 records=0"},
        {{"CORVANE_GPU_TIMELINE="}, "PROFILER enabled=0 timeline=0 records=0"},
        {{"CORVANE_GPU_TIMELINE=1"}, "PROFILER enabled=1 timeline=1 records=2"},
        {{"CORVANE_GPU_GAP_TRACE=1"}, "PROFILER enabled=1 timeline=0 records=2"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("TAVRO_TEST_PROFILER_CHILD=switches");
        const tavro_test::ChildResult child = tavro_test::RunTestChild("GpuProfilerTraceChild.Run", env, {"CORVANE_GPU_"});
        const std::string shown = c.env.empty() ? "(none)" : c.env.front();
        EXPECT_TRUE(child.passed) << shown << "\n" << child.output;
        // Searches within the output because the child's test framework prints its own lines
        // around the scenario's.
        EXPECT_NE(child.output.find(c.expected), std::string::npos) << shown << "\n" << child.output;
        // The profiler alone prints nothing.
        EXPECT_TRUE(PrefixedLines(child.output, "[gpu-").empty()) << shown << "\n" << child.output;
    }
}

TEST(GpuProfilerTraces, ThreeHundredFramesPrintOneTimelineReport) {
    if (ChildScenario() != nullptr) GTEST_SKIP();
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GpuProfilerTraceChild.Run", {"CORVANE_GPU_TIMELINE=1", "TAVRO_TEST_PROFILER_CHILD=timeline"}, {"CORVANE_GPU_"});
    ASSERT_TRUE(child.passed) << child.output;
    const std::vector<std::string> lines = PrefixedLines(child.output, "[gpu-timeline]");
    ASSERT_FALSE(lines.empty()) << child.output;
    // Each line is read back and printed again in its format: equal texts mean the format matched.
    unsigned frames = 0, overflow = 0;
    double total = 0.0;
    // The result is the number of values converted, so 3 means that all the fields of the heading
    // were found.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "[gpu-timeline] frames=%u total_ms=%lf overflow_frames=%u", &frames,
                          &total, &overflow),
              3)
        << lines[0];
    EXPECT_EQ(lines[0], Printed("[gpu-timeline] frames=%u total_ms=%.3f overflow_frames=%u", frames, total, overflow));
    EXPECT_EQ(frames, 300u);
    EXPECT_EQ(overflow, 1u);
    std::vector<std::string> labels;
    // Larger than any real average, so the first entry passes the order check.
    double previous = 1e300;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        double average = 0.0, perFrame = 0.0;
        int labelStart = 0;
        // The %n stores how many characters were read and is not counted in the result, hence 2.
        // The blank before it skips the padding, so it marks the first character of the label.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "[gpu-timeline] %lf ms  x%lf  %n", &average, &perFrame, &labelStart),
                  2)
            << lines[i];
        // Takes the rest of the line because labels such as "after anti_aliasing" contain a space,
        // where %s would stop.
        const std::string label = lines[i].substr(static_cast<std::size_t>(labelStart));
        EXPECT_EQ(lines[i], Printed("[gpu-timeline] %8.3f ms  x%.1f  %s", average, perFrame, label.c_str()));
        EXPECT_LE(average, previous) << "sorted by average, largest first";
        previous = average;
        labels.push_back(label);
        // The completed mark takes both intervals around it; its scope's begin label takes none.
        if (label == "TAA") {
            // Two intervals in each frame go to this mark: from the scope's begin to the mark and
            // from the mark to the scope's end.
            EXPECT_DOUBLE_EQ(perFrame, 2.0) << lines[i];
        }
        if (label == "frame") {
            EXPECT_DOUBLE_EQ(perFrame, 1.0) << lines[i];
        }
    }
    // The report's order depends on measured times, so the labels are sorted before they are
    // compared. The scope's begin label "anti_aliasing" must be absent from the list.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"TAA", "after anti_aliasing", "filler", "frame"}));
}

TEST(GpuProfilerTraces, SixtyOneFramesPrintOneGapLine) {
    if (ChildScenario() != nullptr) GTEST_SKIP();
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GpuProfilerTraceChild.Run", {"CORVANE_GPU_GAP_TRACE=1", "TAVRO_TEST_PROFILER_CHILD=gap"}, {"CORVANE_GPU_"});
    ASSERT_TRUE(child.passed) << child.output;
    const std::vector<std::string> lines = PrefixedLines(child.output, "[gpu-gap]");
    ASSERT_EQ(lines.size(), 1u) << child.output;
    double busy = 0.0, idle = 0.0, maxBusy = 0.0;
    unsigned over = 0;
    // The 60 is literal text in the format. Another frame count would stop the match there and
    // convert nothing.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "[gpu-gap] frames=60 busy_ms=%lf idle_ms=%lf max_busy_ms=%lf over_16_7=%u",
                          &busy, &idle, &maxBusy, &over),
              4)
        << lines[0];
    EXPECT_EQ(lines[0], Printed("[gpu-gap] frames=60 busy_ms=%.3f idle_ms=%.3f max_busy_ms=%.3f over_16_7=%u", busy,
                                idle, maxBusy, over));
    // This holds when busy_ms is an average over the frames, since no average exceeds its largest
    // value.
    EXPECT_GE(maxBusy, busy);
    // The gap switch alone must not produce a timeline report.
    EXPECT_TRUE(PrefixedLines(child.output, "[gpu-timeline]").empty());
}

}  // namespace
}  // namespace Fast
