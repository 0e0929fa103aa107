/*
 * Feeds raw draw recordings, one JSON object a line, to the loader and checks the session it fills
 * or the fault it reports. Small builders make the session, resource and draw lines, and the tests
 * join them into texts whose line numbers the expected messages rely on. Resources must come
 * before the draws that name them, and a draw takes its resource as it stood when the draw was
 * read. Loads in the table tests start from a session that already has content, so a success must
 * replace it and a failure must leave it untouched. The last tests load real files, one of them
 * written by a Python script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "raw_draw_test_support.h"
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

using namespace TavroNativeGame;
using nlohmann::json;

// The stream has no path, so this name is what fault messages start with, as in "rec.jsonl:4:
// invalid JSON".
const std::string kName = "rec.jsonl";

std::string Session(bool parametric = true, bool uber = false, const std::string& format = "tavro_pica_raw_draws_v1") {
    // The line feed matters: an unparsable last line is dropped without one and refused with one.
    return json{{"format", format}, {"parametric_tev", parametric}, {"record", "session"}, {"uber_fragments", uber}}.dump() +
           "\n";
}

std::string Resource(const std::string& id, const std::string& data) {
    return json{{"data", data}, {"id", id}, {"record", "resource"}}.dump() + "\n";
}

// A draw line of `registers[1] = value`, its programs under "p" and its tables under `luts`.
std::string Draw(std::uint32_t value, const std::string& luts = "l") {
    TavroPicaRawDraw draw;
    // The value also becomes the identity, which lets a test read the order of the loaded draws
    // from Identities.
    draw.pipeline_identity = value;
    draw.packet.registers[1] = value;
    int call = 0;
    // The encoder asks for four shader memories first and the tables last, so the fifth call gets
    // the table id. Another call order in the encoder would break this builder.
    const json record = EncodeTavroPicaRawDraw(draw, [&](std::string_view, std::string) { return ++call == 5 ? luts : "p"; });
    return record.dump() + "\n";
}

const std::string kResources = Resource("p", "") + Resource("l", "-");

// The session a failed load must leave alone.
TavroPicaRawDrawSession Earlier() {
    TavroPicaRawDrawSession session;
    session.parametric_tev = true;
    session.uber_fragments = true;
    session.draws.resize(2);
    // The marked draw is the second one, so a load that shortens, clears or overwrites the list is
    // noticed.
    session.draws[1].pipeline_identity = 0xEE;
    return session;
}

void ExpectEarlier(const TavroPicaRawDrawSession& session) {
    EXPECT_TRUE(session.parametric_tev);
    EXPECT_TRUE(session.uber_fragments);
    // Fatal, because the next check indexes the second draw.
    ASSERT_EQ(session.draws.size(), 2u);
    EXPECT_EQ(session.draws[1].pipeline_identity, 0xEEu);
}

bool Load(const std::string& text, TavroPicaRawDrawSession& session, std::string* error) {
    std::istringstream in(text);
    return LoadTavroPicaRawDraws(in, kName, session, error);
}

std::vector<std::uint64_t> Identities(const TavroPicaRawDrawSession& session) {
    std::vector<std::uint64_t> ids;
    for (const TavroPicaRawDraw& draw : session.draws) ids.push_back(draw.pipeline_identity);
    return ids;
}

TEST(RawDrawReader, GoodRecordingsLoad) {
    // The first 200 characters end inside the JSON object and carry no line feed, as in a
    // recording whose last write stopped halfway.
    const std::string cutDraw = Draw(3).substr(0, 200);
    const std::string bothSet = Session(true, true);
    struct Case {
        const char* name;
        std::string text;
        bool parametric;
        bool uber;
        std::vector<std::uint64_t> draws;
    };
    // An unfinished last line is dropped if it does not parse but kept if it does: the cut third
    // draw vanishes, while draw 4 without its line feed loads. The nesting row has one object
    // around seven arrays, which makes the eight levels still accepted.
    const Case cases[] = {
        {"a session line only", Session(false, true), false, true, {}},
        {"a session line without its line feed", bothSet.substr(0, bothSet.size() - 1), true, true, {}},
        {"draws in file order", Session() + kResources + Draw(1) + Draw(2), true, false, {1, 2}},
        {"a cut last draw line", Session() + kResources + Draw(1) + cutDraw, true, false, {1}},
        {"a last draw line that lacks only its line feed", Session() + kResources + Draw(4).substr(0, Draw(4).size() - 1),
         true, false, {4}},
        {"an unknown kind and a kindless line skipped",
         Session() + kResources + R"({"record":"comment","text":1})" "\n" R"({"x":[]})" "\n" + Draw(1), true, false, {1}},
        {"a second session line replaces the flags", Session(true, false) + kResources + Draw(1) + Session(false, true),
         false, true, {1}},
        {"a carriage return is white space", Session().substr(0, Session().size() - 1) + "\r\n" + kResources + Draw(5),
         true, false, {5}},
        {"a nesting of eight levels", Session() + R"({"record":"other","a":[[[[[[[]]]]]]]})" "\n", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from two old draws, so the rows that expect an empty list also prove that the
        // load replaces the draws rather than appending to them.
        TavroPicaRawDrawSession session = Earlier();
        std::string error;
        ASSERT_TRUE(Load(c.text, session, &error)) << error;
        EXPECT_EQ(session.parametric_tev, c.parametric);
        EXPECT_EQ(session.uber_fragments, c.uber);
        EXPECT_EQ(Identities(session), c.draws);
    }
}

TEST(RawDrawReader, ALaterResourceOfTheSameIdReplacesTheEarlierForLaterDraws) {
    std::string text = Session() + kResources + Draw(1);
    // The new text sets word 0 to 7. The first draw is already decoded by then and keeps its 0.
    text += Resource("p", "00000007") + Draw(2);
    TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(Load(text, session, &error)) << error;
    ASSERT_EQ(session.draws.size(), 2u);
    EXPECT_EQ(session.draws[0].packet.vertex_shader.program[0], 0u);
    EXPECT_EQ(session.draws[1].packet.vertex_shader.program[0], 7u);
    // Draw names "p" for all four memories, so the geometry swizzles change along with the vertex
    // program.
    EXPECT_EQ(session.draws[1].packet.geometry_shader.swizzles[0], 7u);
    EXPECT_EQ(session.draws[1].packet.registers[1], 2u);
}

TEST(RawDrawReader, ABadRecordingNamesItsFaultAndLeavesTheSessionAlone) {
    const std::string cutDraw = Draw(3).substr(0, 200);
    // One object around eight arrays makes nine levels, one more than the loader takes.
    const std::string deep = R"({"record":"other","a":[[[[[[[[]]]]]]]]})";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"an empty file", "", "rec.jsonl: empty raw draw recording"},
        {"a lone cut line", Session().substr(0, 20), "rec.jsonl: empty raw draw recording"},
        {"a cut line followed by another", Session() + kResources + cutDraw + "\n" + Draw(4),
         "rec.jsonl:4: invalid JSON"},
        {"an unparsable last line with its line feed", Session() + kResources + cutDraw + "\n",
         "rec.jsonl:4: invalid JSON"},
        {"an empty line in the middle", Session() + "\n" + kResources, "rec.jsonl:2: invalid JSON"},
        {"an empty last line with its line feed", Session() + "\n", "rec.jsonl:2: invalid JSON"},
        {"a comment", Session() + "// note\n", "rec.jsonl:2: invalid JSON"},
        {"a resource before the session", kResources + Session(), "rec.jsonl: raw draws lack a session header"},
        {"an unknown kind before the session", R"({"record":"x"})" "\n" + Session(),
         "rec.jsonl: raw draws lack a session header"},
        {"LUTs only on a later line", Session() + Resource("p", "") + Draw(1, "l") + Resource("l", "-"),
         "rec.jsonl:3: invalid raw draw record: raw draw references missing LUTs"},
        {"another format", Session() + Session(true, true, "tavro_pica_raw_draws_v2"),
         "rec.jsonl: unsupported raw draw format"},
        {"a session without a format", R"({"parametric_tev":true,"record":"session","uber_fragments":true})" "\n",
         "rec.jsonl: unsupported raw draw format"},
        {"a non-object line", Session() + "[1,2]\n", "rec.jsonl:2: raw draw line is not an object"},
        {"a number line", Session() + kResources + "5\n", "rec.jsonl:4: raw draw line is not an object"},
        {"a kind that is not a string", Session() + R"({"record":7})" "\n",
         "rec.jsonl:2: raw draw record kind is not a string"},
        {"a format that is not a string", R"({"format":1,"record":"session"})" "\n",
         "rec.jsonl:1: raw draw session format is not a string"},
        {"a session without its flags", R"({"format":"tavro_pica_raw_draws_v1","record":"session"})" "\n",
         "rec.jsonl:1: raw draw session lacks its boolean flags"},
        {"a session with a numeric flag",
         R"({"format":"tavro_pica_raw_draws_v1","parametric_tev":1,"record":"session","uber_fragments":true})" "\n",
         "rec.jsonl:1: raw draw session lacks its boolean flags"},
        {"a resource without data", Session() + R"({"id":"p","record":"resource"})" "\n",
         "rec.jsonl:2: raw draw resource lacks its string id or data"},
        {"a resource with a numeric id", Session() + R"({"data":"","id":3,"record":"resource"})" "\n",
         "rec.jsonl:2: raw draw resource lacks its string id or data"},
        {"a line nested nine levels", Session() + deep + "\n", "rec.jsonl:2: raw draw line is nested too deeply"},
        {"a bad draw after good ones", Session() + kResources + Draw(1) + Draw(2, "nothing"),
         "rec.jsonl:5: invalid raw draw record: raw draw references missing LUTs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavroPicaRawDrawSession session = Earlier();
        std::string error;
        EXPECT_FALSE(Load(c.text, session, &error));
        EXPECT_EQ(error, c.message);
        // Checked in the last row too, where a good draw was read before the bad one, so draws
        // must not reach the caller's session until the whole text has passed.
        ExpectEarlier(session);
        // The message pointer is optional, and a null one must not change the result.
        EXPECT_FALSE(Load(c.text, session, nullptr));
    }
}

TEST(RawDrawReader, TheFileFormNamesThePath) {
    tavro_test::TempDir dir;
    const std::filesystem::path missing = dir.Path() / "none.jsonl";
    TavroPicaRawDrawSession session = Earlier();
    std::string error;
    EXPECT_FALSE(LoadTavroPicaRawDraws(missing, session, &error));
    EXPECT_EQ(error, "cannot read " + missing.string());
    // A directory exists but cannot be read as a recording, and it gets the same message as a
    // missing file.
    EXPECT_FALSE(LoadTavroPicaRawDraws(dir.Path(), session, &error));
    EXPECT_EQ(error, "cannot read " + dir.Path().string());
    ExpectEarlier(session);

    const std::filesystem::path file = dir.Path() / "r.jsonl";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. Binary mode keeps the line feeds as written.
    std::ofstream(file, std::ios::binary) << Session() + "{\n";
    EXPECT_FALSE(LoadTavroPicaRawDraws(file, session, &error));
    EXPECT_EQ(error, file.string() + ":2: invalid JSON");
    // Opening the file again truncates it, so the broken line is gone.
    std::ofstream(file, std::ios::binary) << Session() + kResources + Draw(9);
    ASSERT_TRUE(LoadTavroPicaRawDraws(file, session, &error)) << error;
    EXPECT_EQ(Identities(session), std::vector<std::uint64_t>{9});
}

TEST(RawDrawReader, ARecordingPythonWritesOnItsOwnLoads) {
    tavro_test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "python.jsonl";
    // The interpreter and the script come in as macros, which the build has to define.
    const vorn_test::ProgramRun write =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_RAW_DRAWS_SCRIPT, "write", file.string()}, {}, 60);
    // Fatal, with the script's output attached, since a load without a written file would only
    // hide the real cause.
    ASSERT_EQ(write.exitCode, 0) << write.output << write.errors;
    TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(LoadTavroPicaRawDraws(file, session, &error)) << error;
    EXPECT_TRUE(session.parametric_tev);
    EXPECT_FALSE(session.uber_fragments);
    ASSERT_EQ(session.draws.size(), 1u);
    const TavroPicaRawDraw& draw = session.draws[0];
    EXPECT_EQ(draw.pipeline_identity, 0xABu);
    // A value with the top bit set shows that the Python side writes register words as unsigned 32
    // bit digits.
    EXPECT_EQ(draw.packet.registers[2], 0xDEADBEEFu);
    EXPECT_EQ(draw.packet.command_list_address, 4096u);
    EXPECT_EQ(draw.packet.command_list_offset_words, 12u);
    EXPECT_EQ(draw.packet.composition_domain, TavroPicaCompositionDomain::Scene);
    EXPECT_EQ(draw.packet.composition_source_pc, 0x100000u);
    EXPECT_TRUE(draw.packet.isolated_lighting);
    EXPECT_TRUE(draw.packet.indexed);
    // Exact equality is right here, since a float travels as its bit pattern and no decimal
    // rounding takes place.
    EXPECT_EQ(draw.packet.vertex_shader.float_uniforms[0][0], 1.0f);
    EXPECT_TRUE(draw.packet.geometry_shader.boolean_uniforms[0]);
    EXPECT_FALSE(draw.packet.geometry_shader.boolean_uniforms[1]);
    EXPECT_TRUE(draw.packet.geometry_shader.boolean_uniforms[2]);
    EXPECT_EQ(draw.packet.lighting_luts, nullptr);
    // Eight different numbers, so two swapped fields cannot cancel out: keys 8 and 4, vertex
    // values 5, 6, 7 and fragment values 1, 2, 3.
    EXPECT_EQ(draw.witness, (TavroPicaRawDrawWitness{8, 4, 5, 6, 7, 1, 2, 3}));
}

}  // namespace
