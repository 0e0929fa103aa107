/*
 * Runs TraceOutlineDraw in child processes and compares what it writes to stderr with the expected
 * text. One test sweeps the two environment variables that bound the traced frames and reduces the
 * output to a list of frame numbers; the other checks a whole line field by field.
 */
#include "fast/pica/pica_outline_draw_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tavro_test/child_process.h"

namespace {

// An empty optional leaves the variable unset, which is a different case from a text that reads as
// 0.
struct Bounds {
    std::optional<std::string> first;
    std::optional<std::string> last;
};

// The bounds are read once per process, so every case traces frames 8 to 12 in a child of its own.
std::string TraceFrames(const Bounds& bounds) {
    const auto outcome = tavro_test::RunInChild([&] {
        // Cleared first, so that values inherited from the test run's environment cannot stand in
        // for a bound the case leaves unset.
        unsetenv("CORVANE_OUTLINE_TRACE_FIRST");
        unsetenv("CORVANE_OUTLINE_TRACE_LAST");
        if (bounds.first) setenv("CORVANE_OUTLINE_TRACE_FIRST", bounds.first->c_str(), 1);
        if (bounds.last) setenv("CORVANE_OUTLINE_TRACE_LAST", bounds.last->c_str(), 1);
        Fast::Renderer3ds::PicaDrawView view;
        testing::internal::CaptureStderr();
        for (std::uint64_t frame = 8; frame <= 12; ++frame) {
            view.submission_id = frame * 100;
            Fast::Tavro::TraceOutlineDraw(frame, view, false, false);
        }
        // Read once: later changes are not seen.
        setenv("CORVANE_OUTLINE_TRACE_FIRST", "0", 1);
        setenv("CORVANE_OUTLINE_TRACE_LAST", "100", 1);
        // Frame 50 lies within 0 to 100 but in no expected list, so a second read of the variables
        // would show up as an extra "50,".
        Fast::Tavro::TraceOutlineDraw(50, view, false, false);
        return testing::internal::GetCapturedStderr();
    });
    // Without these checks a child that died before printing could pass the cases that expect no
    // frames.
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0);
    std::string frames;
    // Skips the six characters of "frame=" and takes the text up to the next space: "frame=10
    // id=1000" adds "10,".
    for (auto at = outcome.output.find("frame="); at != std::string::npos; at = outcome.output.find("frame=", at + 1)) {
        frames += outcome.output.substr(at + 6, outcome.output.find(' ', at) - at - 6) + ",";
    }
    return frames;
}

// Both ends are inclusive. The bounds "ten" and "9" act as 0 to 9, which meets the traced frames 8
// to 12 in 8 and 9.
TEST(TraceOutlineDraw, TracesExactlyTheFramesWithinItsBounds) {
    const struct {
        const char* name;
        Bounds bounds;
        std::string frames;
    } cases[] = {
        {"neither bound set", {}, ""},
        {"only the last bound", {std::nullopt, "100"}, ""},
        {"only the first bound", {"0", std::nullopt}, ""},
        {"first 10 and last 10", {"10", "10"}, "10,"},
        {"first 9 and last 11", {"9", "11"}, "9,10,11,"},
        {"a first bound that is not a number reads as 0", {"ten", "9"}, "8,9,"},
        {"a last bound with trailing text reads as 0", {"0", "12x"}, ""},
        {"first after last", {"11", "9"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TraceFrames(c.bounds), c.frames) << c.name;
}

TEST(TraceOutlineDraw, WritesTheDrawsStateInOneLine) {
    const auto outcome = tavro_test::RunInChild([] {
        setenv("CORVANE_OUTLINE_TRACE_FIRST", "7", 1);
        setenv("CORVANE_OUTLINE_TRACE_LAST", "7", 1);
        Fast::Renderer3ds::PicaDrawView view;
        view.submission_id = 42;
        view.color_physical_address = 0x18000000;
        // A short address shows the padding: 0x1A0 is expected as the eight digits 000001a0.
        view.depth_physical_address = 0x1A0;
        view.composition_domain = 1;
        view.composition_layer = 2;
        view.depth_test_enabled = true;
        view.depth_write_enabled = false;
        view.depth_compare = 4;
        view.blend_enabled = true;
        view.blend_color_equation = 1;
        view.blend_alpha_equation = 3;
        view.alpha_test_enabled = true;
        view.alpha_test_function = 5;
        view.alpha_test_reference = 128;
        view.color_write_mask = 7;
        view.vertex_count = 36;
        view.viewport_corner = {0.0f, 0.5f};
        // The expected line ends its viewport after 240.0 and 400.0; the last two extents do not
        // appear in it.
        view.viewport_extent = {240.0f, 400.0f, 1.0f, 0.0f};
        view.scissor_x1 = 1;
        view.scissor_y1 = 2;
        view.scissor_x2 = 239;
        view.scissor_y2 = 399;
        view.fragment_shader_key = 0xABCDEF0123ull;
        testing::internal::CaptureStderr();
        Fast::Tavro::TraceOutlineDraw(7, view, true, false);
        return testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(outcome.output,
              "OUTLINE_DRAW frame=7 id=42 target=18000000/000001a0 domain=1 layer=2 depth=1/0/4 blend=1/1/3 "
              "alpha=1/5/128 rgb=7 perspective=1 guide=0 vertices=36 viewport=0.0,0.5,240.0,400.0 "
              "scissor=1,2,239,399 shader=abcdef0123\n");
}

}  // namespace
