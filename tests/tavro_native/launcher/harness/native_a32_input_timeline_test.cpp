/*
 * Documents are built in memory, written to a temporary file and loaded back from it, so the
 * loader sees numbers with the types the JSON parser gives them: a non-negative integer arrives as
 * unsigned whatever C++ type it began as. Accepted documents are checked through their segments or
 * through frames sampled from them, refused ones through the exact exception text. Frame ranges
 * are half-open, and a frame that no segment covers samples as a neutral frame.
 */
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;
using Quarrow::Input::Button;

// The unsigned 64-bit bounds can carry 2^32 for the range check but not a negative start, so the
// cases with -1 or 2.0 spell their object out by hand. update() overwrites keys that already
// exist, so extra could also replace a bound.
json Segment(std::uint64_t start, std::uint64_t end, json extra = json::object()) {
    json segment = {{"start_frame", start}, {"end_frame_exclusive", end}};
    segment.update(extra);
    return segment;
}

// Segments passed in braces become a JSON array. No frame_origin is written, so these documents
// load with the guest origin.
json Timeline(json segments) {
    return {{"schema", "tavro.native_game.input_timeline.v1"}, {"segments", std::move(segments)}};
}

class InputTimeline : public ::testing::Test {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the loader opens the path. Truncation lets one test write many documents to the same file
    // without leftovers from a longer one.
    std::filesystem::path Write(const std::string& text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        return path_;
    }
    NativeA32InputTimeline Load(const json& document) { return NativeA32InputTimeline::LoadFile(Write(document.dump())); }
    NativeA32InputTimeline LoadOne(const json& extra) { return Load(Timeline({Segment(0, 10, extra)})); }
    // Returns the text "loaded" when nothing is thrown, so a document accepted by mistake fails
    // the message comparison and shows why.
    std::string LoadError(const json& document) {
        try {
            Load(document);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "loaded";
    }

    // path_ is initialised from dir_, and members are initialised in declaration order, so dir_
    // has to stay first.
    tavro_test::TempDir dir_;
    std::filesystem::path path_ = dir_.Path() / "timeline.json";
};

TEST_F(InputTimeline, ReadsEveryInputOfASegment) {
    const NativeA32InputTimeline timeline = LoadOne({
        {"buttons", {"a", "b", "select", "start", "right", "left", "up", "down", "r", "l", "x", "y", "debug", "gpio14",
                     "zl", "zr"}},
        {"circle_x", 1},
        {"circle_y", -0.5},
        {"right_x", -1},
        {"right_y", 0.25},
        {"touch", {{"pressed", true}, {"x", 319}, {"y", 239}}},
        {"accelerometer_g", {0.5, 1, -2}},
        {"gyroscope_dps", {10, -20.5, 30}},
    });
    EXPECT_TRUE(timeline.Enabled());
    EXPECT_EQ(timeline.SourcePath(), path_.string());
    // The document names no frame_origin; guest is the default.
    EXPECT_EQ(timeline.FrameOrigin(), NativeA32InputTimelineFrameOrigin::Guest);
    // Has to be fatal, because the next line indexes the first segment.
    ASSERT_EQ(timeline.SegmentCount(), 1u);
    const Quarrow::Input::InputFrame& input = timeline.Segments()[0].input;
    // Sixteen names are listed and the low sixteen bits are all set, so a name that lost its bit
    // or shared one with another would show up here.
    EXPECT_EQ(input.buttons, 0xFFFFu);
    // Full deflection is 154, so -0.5 gives -77 and 0.25 gives 38.5 before rounding.
    EXPECT_EQ(input.circle_pad_x, 154);
    EXPECT_EQ(input.circle_pad_y, -77);
    EXPECT_EQ(input.c_stick_x, -154);
    EXPECT_EQ(input.c_stick_y, 39);  // 38.5 rounds away from zero
    EXPECT_TRUE(input.touch_down);
    EXPECT_EQ(input.touch_x, 319);
    EXPECT_EQ(input.touch_y, 239);
    EXPECT_EQ(input.accelerometer, (std::array<float, 3>{0.5f, 1.0f, -2.0f}));
    EXPECT_EQ(input.gyroscope, (std::array<float, 3>{10.0f, -20.5f, 30.0f}));
    EXPECT_TRUE(input.accelerometer_valid);
    EXPECT_TRUE(input.gyroscope_valid);
    // right_x and right_y are stick positions, not movements, so the relative flag stays off.
    EXPECT_FALSE(input.c_stick_relative);
}

TEST_F(InputTimeline, ScalesCircleAxesAndRefusesValuesOutsideTheRange) {
    // JSON integers and floating-point numbers are both accepted: 1 and 1.0 each give 154.
    const struct {
        json value;
        std::int16_t expected;
    } accepted[] = {{1, 154}, {-1, -154}, {0.5, 77}, {-0.5, -77}, {0, 0}, {1.0, 154}};
    for (const auto& c : accepted) {
        EXPECT_EQ(LoadOne({{"circle_x", c.value}}).Segments()[0].input.circle_pad_x, c.expected) << c.value;
    }
    // A value just past the end is refused, not clamped to 154.
    EXPECT_EQ(LoadError(Timeline({Segment(0, 10, {{"circle_x", 1.01}})})),
              "native input timeline circle_x must be in [-1, 1]");
    EXPECT_EQ(LoadError(Timeline({Segment(0, 10, {{"circle_y", -2}})})),
              "native input timeline circle_y must be in [-1, 1]");
    // Type is checked apart from range: the text "0.5" is not converted, and true does not count
    // as 1.
    EXPECT_EQ(LoadError(Timeline({Segment(0, 10, {{"circle_x", "0.5"}})})),
              "native input timeline circle_x must be numeric");
    EXPECT_EQ(LoadError(Timeline({Segment(0, 10, {{"right_y", true}})})),
              "native input timeline right_y must be numeric");
}

TEST_F(InputTimeline, TopScreenTriggersOnlyAddToTheButtons) {
    // The trigger keys are combined with the buttons list by OR. True sets 0x4000 or 0x8000, and
    // setting a bit the list already holds changes nothing. False does not clear: with "zr" listed
    // the result is still 0x8000.
    const struct {
        json extra;
        std::uint32_t buttons;
    } cases[] = {
        {{{"topscreen_zr", true}}, 0x8000},
        {{{"topscreen_zl", true}}, 0x4000},
        {{{"topscreen_zr", true}, {"buttons", {"zr"}}}, 0x8000},
        {{{"topscreen_zr", false}, {"buttons", {"zr"}}}, 0x8000},
        {{{"topscreen_zl", false}, {"topscreen_zr", false}, {"buttons", {"a"}}}, 0x1},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadOne(c.extra).Segments()[0].input.buttons, c.buttons) << c.extra;
    // The number 1 is not taken as true.
    EXPECT_EQ(LoadError(Timeline({Segment(0, 10, {{"topscreen_zr", 1}})})),
              "native input timeline topscreen_zr must be boolean");
}

TEST_F(InputTimeline, RefusesMalformedSegments) {
    // Each document breaks one rule, mostly right at its edge. [0,10) and [9,20) share frame 9;
    // 320 and 240 are one past the last touch pixel, 319 and 239. The value 1e39 is finite as a
    // double but too large for a float, so the finite check has to hold for the stored type.
    const struct {
        const char* what;
        json document;
        // Compared in full, so rewording a loader message means changing it here too.
        std::string message;
    } cases[] = {
        {"button A", Timeline({Segment(0, 10, {{"buttons", {"A"}}})}), "native input timeline has unknown button: A"},
        {"buttons text", Timeline({Segment(0, 10, {{"buttons", "a"}})}), "native input timeline buttons must be an array"},
        {"button number", Timeline({Segment(0, 10, {{"buttons", {1}}})}),
         "native input timeline button names must be strings"},
        {"[0,10) [9,20)", Timeline({Segment(0, 10), Segment(9, 20)}),
         "native input timeline segments must be sorted and non-overlapping"},
        {"[10,20) [0,5)", Timeline({Segment(10, 20), Segment(0, 5)}),
         "native input timeline segments must be sorted and non-overlapping"},
        {"[5,5)", Timeline({Segment(5, 5)}), "native input timeline segment has an empty or reversed frame range"},
        {"[6,5)", Timeline({Segment(6, 5)}), "native input timeline segment has an empty or reversed frame range"},
        {"end 2^32", Timeline({Segment(0, 4294967296ull)}), "native input timeline end_frame_exclusive exceeds u32 range"},
        {"start -1", Timeline({{{"start_frame", -1}, {"end_frame_exclusive", 5}}}),
         "native input timeline segment requires unsigned start_frame"},
        {"end 2.0", Timeline({{{"start_frame", 0}, {"end_frame_exclusive", 2.0}}}),
         "native input timeline segment requires unsigned end_frame_exclusive"},
        {"segment a number", Timeline({3}), "native input timeline segment must be an object"},
        {"touch x 320", Timeline({Segment(0, 10, {{"touch", {{"pressed", true}, {"x", 320}, {"y", 0}}}})}),
         "native input timeline touch is outside the 320x240 lower screen"},
        {"touch y 240", Timeline({Segment(0, 10, {{"touch", {{"pressed", true}, {"x", 0}, {"y", 240}}}})}),
         "native input timeline touch is outside the 320x240 lower screen"},
        {"touch without y", Timeline({Segment(0, 10, {{"touch", {{"pressed", true}, {"x", 3}}}})}),
         "native input timeline pressed touch requires unsigned x/y"},
        {"touch x -1", Timeline({Segment(0, 10, {{"touch", {{"pressed", true}, {"x", -1}, {"y", 0}}}})}),
         "native input timeline pressed touch requires unsigned x/y"},
        {"touch pressed 1", Timeline({Segment(0, 10, {{"touch", {{"pressed", 1}}}})}),
         "native input timeline touch requires boolean pressed"},
        {"gyroscope of two", Timeline({Segment(0, 10, {{"gyroscope_dps", {1, 2}}})}),
         "native input timeline requires a 3-axis gyroscope_dps"},
        {"accelerometer 1e39", Timeline({Segment(0, 10, {{"accelerometer_g", {0, 1e39, 0}}})}),
         "native input timeline requires finite accelerometer_g"},
        {"accelerometer text", Timeline({Segment(0, 10, {{"accelerometer_g", {0, "1", 0}}})}),
         "native input timeline requires numeric accelerometer_g"},
    };
    // The label names the failing row, since several rows expect the same message.
    for (const auto& c : cases) EXPECT_EQ(LoadError(c.document), c.message) << c.what;
}

TEST_F(InputTimeline, RefusesDocumentsOfAnotherKind) {
    // Errors about the document as a whole end with the file path, while segment and frame_origin
    // errors do not.
    const std::string path = path_.string();
    // A root or schema of the wrong JSON type has to end in the ordinary schema error and not in a
    // type exception from the JSON library, which LoadError would not catch. A bad frame_origin is
    // quoted in the message even when it is a number.
    const struct {
        const char* what;
        json document;
        std::string message;
    } cases[] = {
        {"no schema", {{"segments", {Segment(0, 1)}}}, "unsupported native input timeline schema: " + path},
        {"schema v2", {{"schema", "tavro.native_game.input_timeline.v2"}, {"segments", {Segment(0, 1)}}},
         "unsupported native input timeline schema: " + path},
        {"schema a number", {{"schema", 1}, {"segments", {Segment(0, 1)}}},
         "unsupported native input timeline schema: " + path},
        {"root an array", json::array({1}), "unsupported native input timeline schema: " + path},
        {"no segments", {{"schema", "tavro.native_game.input_timeline.v1"}},
         "native input timeline requires at least one segment: " + path},
        {"empty segments", Timeline(json::array()), "native input timeline requires at least one segment: " + path},
        {"origin replay", {{"schema", "tavro.native_game.input_timeline.v1"}, {"frame_origin", "replay"}, {"segments", {Segment(0, 1)}}},
         "native input timeline frame_origin must be guest or run: replay"},
        {"origin a number", {{"schema", "tavro.native_game.input_timeline.v1"}, {"frame_origin", 1}, {"segments", {Segment(0, 1)}}},
         "native input timeline frame_origin must be guest or run: 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadError(c.document), c.message) << c.what;

    const auto missing = dir_.Path() / "absent.json";
    try {
        NativeA32InputTimeline::LoadFile(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "failed to open native input timeline: " + missing.string());
    }
    // Broken JSON surfaces as the library's own parse_error, which does not derive from
    // std::runtime_error, so LoadError cannot be used for it.
    EXPECT_THROW(NativeA32InputTimeline::LoadFile(Write("{\"segments\": [")), json::parse_error);
}

TEST_F(InputTimeline, SamplesTheCoveringSegmentElseTheNeutralFrame) {
    // The first two segments touch at frame 10 and a gap runs from 20 to 24, which gives the
    // samples below both kinds of boundary.
    const NativeA32InputTimeline timeline = Load(Timeline({
        Segment(3, 10, {{"buttons", {"a"}}}),
        Segment(10, 20, {{"buttons", {"b"}}, {"touch", {{"pressed", false}}}}),
        Segment(25, 26, {{"circle_x", 1}, {"gyroscope_dps", {1, 2, 3}}}),
    }));
    // Frame 10 belongs to the second segment because the first one's end is exclusive. Index -1
    // means no segment covers the frame. Frame 25 is covered but holds no buttons, so index 2
    // comes with 0.
    const struct {
        std::uint32_t frame;
        std::int32_t segment;
        std::uint32_t buttons;
    } cases[] = {{0, -1, 0},   {2, -1, 0},  {3, 0, 0x1}, {9, 0, 0x1},   {10, 1, 0x2},
                 {19, 1, 0x2}, {20, -1, 0}, {25, 2, 0},  {26, -1, 0}, {4294967295u, -1, 0}};
    for (const auto& c : cases) {
        const NativeA32InputFrame frame = timeline.Sample(c.frame, 0);
        EXPECT_EQ(frame.timeline_segment, c.segment) << c.frame;
        EXPECT_EQ(frame.buttons, c.buttons) << c.frame;
        // Holds in the gaps too: a loaded timeline supplies the input for every frame, neutral or
        // not.
        EXPECT_TRUE(frame.scripted) << c.frame;
        EXPECT_FALSE(frame.close_requested) << c.frame;
    }
    const NativeA32InputFrame neutral = timeline.Sample(0, 0);
    EXPECT_EQ(neutral.circle_pad_x, 0);
    EXPECT_FALSE(neutral.touch_down);
    // The neutral accelerometer reads -1 on its second axis, yet its valid flag is off, so readers
    // need the flag to tell this default from scripted data.
    EXPECT_EQ(neutral.accelerometer, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(neutral.gyroscope, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(neutral.accelerometer_valid);
    EXPECT_FALSE(neutral.gyroscope_valid);

    const NativeA32InputFrame moving = timeline.Sample(25, 0);
    EXPECT_EQ(moving.circle_pad_x, 154);
    EXPECT_TRUE(moving.gyroscope_valid);
    // Each sensor has its own flag: giving only the gyroscope leaves the accelerometer at its
    // default and marked invalid.
    EXPECT_FALSE(moving.accelerometer_valid);
    EXPECT_EQ(moving.accelerometer, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    // Segment 1 has an unpressed touch without x or y, which are required only when pressed is
    // true.
    EXPECT_FALSE(timeline.Sample(12, 0).touch_down);
}

TEST_F(InputTimeline, RunOriginCountsRunFrames) {
    const NativeA32InputTimeline timeline = Load({{"schema", "tavro.native_game.input_timeline.v1"},
                                                  {"frame_origin", "run"},
                                                  {"segments", {Segment(5, 6, {{"buttons", {"start"}}})}}});
    EXPECT_EQ(timeline.FrameOrigin(), NativeA32InputTimelineFrameOrigin::Run);
    EXPECT_STREQ(NativeA32InputTimelineFrameOriginName(timeline.FrameOrigin()), "run");
    // Sample takes the guest frame first and the run frame second. With the run origin only the
    // second selects: run frame 5 lies in [5,6) although the guest frame is 100.
    EXPECT_EQ(timeline.Sample(100, 5).timeline_segment, 0);
    // The same numbers swapped would hit under the guest origin, so this catches exchanged
    // arguments.
    EXPECT_EQ(timeline.Sample(5, 100).timeline_segment, -1);
    // A value outside the enumeration falls back to the default origin's name.
    EXPECT_STREQ(NativeA32InputTimelineFrameOriginName(static_cast<NativeA32InputTimelineFrameOrigin>(7)), "guest");
}

TEST_F(InputTimeline, EmptyPathDisablesIt) {
    // An empty path means no timeline was asked for and loads quietly, unlike a path to a missing
    // file, which throws.
    const NativeA32InputTimeline timeline = NativeA32InputTimeline::LoadFile({});
    EXPECT_FALSE(timeline.Enabled());
    EXPECT_EQ(timeline.SegmentCount(), 0u);
    const NativeA32InputFrame frame = timeline.Sample(0, 0);
    // This is what separates a disabled timeline from a gap in a loaded one, since both report
    // segment -1.
    EXPECT_FALSE(frame.scripted);
    EXPECT_EQ(frame.timeline_segment, -1);
}

}  // namespace
}  // namespace TavroNativeGame
