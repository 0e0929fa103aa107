/*
 * Checks a schedule that changes graphics settings at given frames. Parse turns a JSON document
 * into ordered steps or throws, and LoadFile does the same from a path. TakeDue then hands out the
 * steps that have come due and moves NextStep past them, so the outcome of a call depends on the
 * calls before it. The patch in each step is a JSON object, and MergeScheduledGraphics is tested
 * separately for the rules by which a patch changes existing settings.
 */
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;

// Wraps the steps in a valid schema, so that a rejected document can only be rejected for its
// steps.
json Schedule(json steps) { return {{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", std::move(steps)}}; }

// The frame is taken as json and not as an integer so that the tests can pass 5.0, -1 or "5" and
// keep the wrong type in the document.
json Step(json frame) { return {{"frame", std::move(frame)}, {"graphics", {{"Shadows", {{"Enabled", true}}}}}}; }

// Returns "parsed" when nothing was thrown. Exceptions of the JSON library do not derive from
// runtime_error, so one that escapes Parse also escapes this function and fails the test.
std::string ParseError(const json& document) {
    try {
        GraphicsSettingsSchedule::Parse(document);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "parsed";
}

TEST(GraphicsSettingsSchedule, MergesAsRfc7396AppendixA) {
    // Each row is the target, the patch and the expected result. A null in the patch removes a
    // key, while a null already in the target stays if the patch does not name it. Arrays are
    // replaced whole, never merged by element. A target that is not an object counts as empty when
    // the patch is one: [1,2] with {"a":"b","c":null} gives {"a":"b"}.
    const char* cases[][3] = {
        {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
        {R"({"a":"b"})", R"({"a":null})", R"({})"},
        {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
        {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
        {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
        {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
        {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
        {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
        {R"({"a":"foo"})", R"(null)", R"(null)"},
        {R"({"a":"foo"})", R"("bar")", R"("bar")"},
        {R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
        {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
        {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
        {R"({"b":{"d":2}})", R"({"b":{"c":1}})", R"({"b":{"c":1,"d":2}})"},
    };
    for (const auto& c : cases) {
        // Both sides are parsed values, so key order and spacing in the literals do not matter.
        EXPECT_EQ(MergeScheduledGraphics(json::parse(c[0]), json::parse(c[1])), json::parse(c[2]))
            << c[0] << " + " << c[1];
    }
}

TEST(GraphicsSettingsSchedule, RejectsMalformedDocumentsAndSteps) {
    const std::string unsigned_step = "graphics settings schedule steps need an unsigned frame and a graphics object";
    const std::string increase = "graphics settings schedule frames must increase";
    // Schema, steps and frame order each have their own message, and every malformed step shares
    // one. Frame 2^32 gets the ordering message even as the only step: it passes as an unsigned
    // number but is one more than the 32-bit maximum of 4294967295. Cut to 32 bits it would become
    // frame 0.
    const struct {
        const char* what;
        json document;
        std::string message;
    } cases[] = {
        {"no schema", {{"steps", json::array()}},
         "graphics settings schedule schema must be tavro.graphics_settings_schedule.v1"},
        {"other schema", {{"schema", "tavro.graphics_settings_schedule.v2"}, {"steps", json::array()}},
         "graphics settings schedule schema must be tavro.graphics_settings_schedule.v1"},
        {"schema a number", {{"schema", 1}, {"steps", json::array()}},
         "graphics settings schedule schema must be tavro.graphics_settings_schedule.v1"},
        {"root an array", json::array({1}), "graphics settings schedule schema must be tavro.graphics_settings_schedule.v1"},
        {"no steps", {{"schema", "tavro.graphics_settings_schedule.v1"}},
         "graphics settings schedule requires a steps array"},
        {"steps an object", Schedule(json::object()), "graphics settings schedule requires a steps array"},
        {"frame 5.0", Schedule({Step(5.0)}), unsigned_step},
        {"frame -1", Schedule({Step(-1)}), unsigned_step},
        {"frame text", Schedule({Step("5")}), unsigned_step},
        {"no frame", Schedule({{{"graphics", json::object()}}}), unsigned_step},
        {"no graphics", Schedule({{{"frame", 5}}}), unsigned_step},
        {"graphics an array", Schedule({{{"frame", 5}, {"graphics", json::array()}}}), unsigned_step},
        {"step a number", Schedule({7}), unsigned_step},
        {"frame 2^32", Schedule({Step(4294967296ull)}), increase},
        {"frames 10, 10", Schedule({Step(10), Step(10)}), increase},
        {"frames 10, 9", Schedule({Step(10), Step(9)}), increase},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseError(c.document), c.message) << c.what;
}

TEST(GraphicsSettingsSchedule, KeepsStepsInOrderWithTheirPatches) {
    // Frames 10 and 11 show that an increase of one is enough, and 4294967295 is the last frame
    // accepted. The literals 10 and 11 are signed integers in the JSON value, unlike numbers
    // parsed from text, and must be accepted as well.
    const GraphicsSettingsSchedule schedule =
        GraphicsSettingsSchedule::Parse(Schedule({Step(10), Step(11), Step(4294967295ull)}));
    ASSERT_EQ(schedule.Steps().size(), 3u);
    EXPECT_EQ(schedule.Steps()[0].frame, 10u);
    EXPECT_EQ(schedule.Steps()[1].frame, 11u);
    EXPECT_EQ(schedule.Steps()[2].frame, 4294967295u);
    EXPECT_EQ(*schedule.Steps()[1].graphics, json::parse(R"({"Shadows":{"Enabled":true}})"));
    // An empty steps array is a valid schedule, while a missing one is an error.
    EXPECT_TRUE(GraphicsSettingsSchedule::Parse(Schedule(json::array())).Steps().empty());
}

TEST(GraphicsSettingsSchedule, TakesEachDueStepOnce) {
    GraphicsSettingsSchedule schedule = GraphicsSettingsSchedule::Parse(Schedule({Step(10), Step(20)}));
    EXPECT_TRUE(schedule.TakeDue(9).empty());
    // The frame count may jump past several steps. Going from 9 to 25 makes the steps for 10 and
    // 20 due together, and they come in schedule order so that the later patch can be applied
    // last.
    const auto due = schedule.TakeDue(25);
    ASSERT_EQ(due.size(), 2u);
    // The results point into the schedule's own steps and are not copies, so they must not be used
    // after the schedule is gone.
    EXPECT_EQ(due[0], &schedule.Steps()[0]);
    EXPECT_EQ(due[1], &schedule.Steps()[1]);
    EXPECT_TRUE(schedule.TakeDue(30).empty());
    // NextStep is an index. 2 equals the number of steps, which means none are left.
    EXPECT_EQ(schedule.NextStep(), 2u);

    // A step is due on its own frame, including frame 0, and a second call for the same frame must
    // not return it again.
    GraphicsSettingsSchedule first_at_zero = GraphicsSettingsSchedule::Parse(Schedule({Step(0), Step(1)}));
    ASSERT_EQ(first_at_zero.TakeDue(0).size(), 1u);
    ASSERT_EQ(first_at_zero.TakeDue(0).size(), 0u);
    EXPECT_EQ(first_at_zero.TakeDue(1).size(), 1u);
}

TEST(GraphicsSettingsSchedule, LoadsFilesAndReportsWhatCannotBeRead) {
    tavro_test::TempDir dir;
    // An empty path means no schedule was asked for and gives an empty one, unlike a path that
    // names a missing file.
    EXPECT_TRUE(GraphicsSettingsSchedule::LoadFile({}).Steps().empty());

    const auto path = dir.Path() / "schedule.json";
    std::ofstream(path) << Schedule({Step(3)}).dump();
    EXPECT_EQ(GraphicsSettingsSchedule::LoadFile(path).Steps().at(0).frame, 3u);

    const auto missing = dir.Path() / "absent.json";
    try {
        GraphicsSettingsSchedule::LoadFile(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open graphics settings schedule " + missing.string());
    }
    // Broken JSON comes through as the library's own parse_error, not as a runtime_error like the
    // other failures.
    std::ofstream(path, std::ios::trunc) << "{\"schema\": [";
    EXPECT_THROW(GraphicsSettingsSchedule::LoadFile(path), json::parse_error);
}

}  // namespace
}  // namespace TavroNativeGame
