/*
 * Drives the raw draw recorder against a real file in a fresh temp directory and judges it by the
 * JSON lines it leaves there. The fixture supplies the path and a checked Configure, Observe or
 * Resource produces records, and Lines and RecordKinds turn the file back into values and a
 * readable order. Several tests also load the file with LoadTavroPicaRawDraws, so writer and
 * reader are held to the same format. The order of records matters throughout: the session line
 * comes first, and a payload must stand before the draw that names its id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "raw_draw_test_support.h"
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_test/temp_dir.h"
#include "trace_test_support.h"
#include "vorn_test_support.h"

namespace {

using namespace TavroNativeGame;
using nlohmann::json;

// Reads a recording and checks its form on the way. Comparing each line with its own dump pins key
// order and spacing: the library's default object sorts keys and dump() adds no blanks, so a
// recorder that wrote "record" before "format" would fail here even though the JSON is valid. The
// last line must also end in a newline.
std::vector<json> Lines(const std::filesystem::path& path) {
    const std::string text = tavro_trace_test::ReadBytes(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find('\r'), std::string::npos);
        lines.push_back(json::parse(line));
        EXPECT_EQ(lines.back().dump(), line);
    }
    return lines;
}

// Reduces each line to a short label so that a whole file can be compared as a list. For resources
// the part of the id before the colon is added: "program:0000000000000005" becomes "resource
// program". Draw and session lines keep their bare kind.
std::vector<std::string> RecordKinds(const std::vector<json>& lines) {
    std::vector<std::string> kinds;
    for (const json& line : lines) {
        std::string kind = line.at("record").get<std::string>();
        if (kind == "resource") kind += " " + line.at("id").get<std::string>().substr(0, line.at("id").get<std::string>().find(':'));
        kinds.push_back(kind);
    }
    return kinds;
}

class RawDrawRecorder : public testing::Test {
protected:
    std::filesystem::path File() const { return dir.Path() / "raw.jsonl"; }
    // The ASSERT leaves this helper alone, not the test that called it, so a test carries on after
    // a failed Configure and reports further failures.
    void Configure(TavroPicaRawDrawRecorder& recorder, bool parametric = false, bool uber = true) {
        std::string error;
        ASSERT_TRUE(recorder.Configure(File(), parametric, uber, &error)) << error;
    }
    // googletest builds a new fixture object for each test, so recordings do not mix. The
    // directory also outlives a recorder declared in the test body.
    tavro_test::TempDir dir;
};

TEST_F(RawDrawRecorder, ADrawWithFiveDistinctPayloadsWritesThemInOrderBeforeItsLineAndFlushesIt) {
    TavroPicaRawDrawRecorder recorder;
    // Both flags are the opposite of the helper's defaults and differ from each other, so swapped
    // or ignored arguments show in the session line and in the loaded session.
    Configure(recorder, true, false);
    EXPECT_TRUE(recorder.Enabled());
    const TavroPicaDrawPacket packet = tavro_raw_draw_test::RichPacket();
    EXPECT_FALSE(recorder.Recorded(0x99));
    recorder.Observe(0x99, packet, tavro_raw_draw_test::RichWitness());
    EXPECT_TRUE(recorder.Recorded(0x99));

    // Read while the recorder is still open: the draw is complete on disk.
    const std::vector<json> lines = Lines(File());
    ASSERT_EQ(RecordKinds(lines), (std::vector<std::string>{"session", "resource program", "resource program", "resource program",
                                                      "resource program", "resource luts", "draw"}));
    EXPECT_EQ(lines[0].dump(),
              R"({"format":"tavro_pica_raw_draws_v1","parametric_tev":true,"record":"session","uber_fragments":false})");
    const json& draw = lines[6];
    EXPECT_EQ(draw.at("vertex").at("program"), lines[1].at("id"));
    EXPECT_EQ(draw.at("vertex").at("swizzles"), lines[2].at("id"));
    EXPECT_EQ(draw.at("geometry").at("program"), lines[3].at("id"));
    EXPECT_EQ(draw.at("geometry").at("swizzles"), lines[4].at("id"));
    EXPECT_EQ(draw.at("luts"), lines[5].at("id"));
    for (std::size_t i = 1; i <= 5; ++i) {
        const std::string data = lines[i].at("data").get<std::string>();
        // The hex digits after the colon are the hash of the data text after JSON decoding, not of
        // the escaped line in the file.
        EXPECT_EQ(lines[i].at("id").get<std::string>().substr(lines[i].at("id").get<std::string>().find(':') + 1),
                  FormatTavroPicaRawDrawIdentity(HashTavroPicaRawDrawResource(data)));
    }

    // And it loads back as the packet observed.
    TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(LoadTavroPicaRawDraws(File(), session, &error)) << error;
    EXPECT_TRUE(session.parametric_tev);
    EXPECT_FALSE(session.uber_fragments);
    ASSERT_EQ(session.draws.size(), 1u);
    EXPECT_EQ(session.draws[0].pipeline_identity, 0x99u);
    EXPECT_EQ(session.draws[0].witness, tavro_raw_draw_test::RichWitness());
    tavro_raw_draw_test::ExpectSamePacket(session.draws[0].packet, packet);
}

TEST_F(RawDrawRecorder, EachIdentityAndEachPayloadIsWrittenOnce) {
    TavroPicaRawDrawRecorder recorder;
    Configure(recorder);
    // Both units empty: the four memories are one payload.
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    // The same identity with another packet: nothing.
    recorder.Observe(1, tavro_raw_draw_test::RichPacket(), {});
    EXPECT_EQ(RecordKinds(Lines(File())), (std::vector<std::string>{"session", "resource program", "resource luts", "draw"}));

    // Two new identities sharing their programs, the second with other tables only.
    TavroPicaDrawPacket first = tavro_raw_draw_test::RichPacket();
    TavroPicaDrawPacket second = first;
    // The fog entry changes the tables payload, while the register belongs to the draw line and
    // must not cause another resource.
    second.fog_lut[0] ^= 1;
    second.registers[1] = 5;
    recorder.Observe(2, first, {});
    recorder.Observe(3, second, {});
    const std::vector<json> lines = Lines(File());
    // Index 9 is the draw of identity 2 and index 11 that of identity 3. Between them stands just
    // the new luts payload, since the four programs are already in the file.
    EXPECT_EQ(RecordKinds(lines), (std::vector<std::string>{"session", "resource program", "resource luts", "draw",
                                                      "resource program", "resource program", "resource program",
                                                      "resource program", "resource luts", "draw", "resource luts",
                                                      "draw"}));
    for (const char* unit : {"vertex", "geometry"}) {
        EXPECT_EQ(lines[11].at(unit).at("program"), lines[9].at(unit).at("program"));
        EXPECT_EQ(lines[11].at(unit).at("swizzles"), lines[9].at(unit).at("swizzles"));
    }
    EXPECT_NE(lines[11].at("luts"), lines[9].at("luts"));
}

TEST_F(RawDrawRecorder, CollidingPayloadsGetNumberedIds) {
    // A constant hash makes different payloads of one kind collide, which real hashes would hardly
    // ever do.
    TavroPicaRawDrawRecorder recorder([](std::string_view) { return std::uint64_t{0x5}; });
    Configure(recorder);
    EXPECT_EQ(recorder.Resource("program", "a"), "program:0000000000000005");
    // The suffix counts the earlier payloads of that kind with the same hash: "a" has none, "b"
    // gets -1, "c" gets -2. Asking for "b" again must find the id it already has, so the
    // comparison is on the text and not on the hash. The luts kind numbers its payloads
    // separately.
    EXPECT_EQ(recorder.Resource("program", "b"), "program:0000000000000005-1");
    EXPECT_EQ(recorder.Resource("program", "c"), "program:0000000000000005-2");
    EXPECT_EQ(recorder.Resource("program", "b"), "program:0000000000000005-1");
    EXPECT_EQ(recorder.Resource("luts", "b"), "luts:0000000000000005");
    recorder.Observe(7, TavroPicaDrawPacket{}, {});
    const std::vector<json> lines = Lines(File());
    // Session, programs a, b and c, luts b, then the empty program, the "-" tables and the draw
    // make eight. The repeated "b" adds no line.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].at("data"), "a");
    EXPECT_EQ(lines[3].at("id"), "program:0000000000000005-2");
    EXPECT_EQ(lines[3].at("data"), "c");
    // The empty program payload and the "-" tables collide with everything written before.
    EXPECT_EQ(lines[5].at("id"), "program:0000000000000005-3");
    EXPECT_EQ(lines[6].at("id"), "luts:0000000000000005-1");
    EXPECT_EQ(lines[7].at("luts"), "luts:0000000000000005-1");

    TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(LoadTavroPicaRawDraws(File(), session, &error)) << error;
    ASSERT_EQ(session.draws.size(), 1u);
    // A packet without lighting tables must come back with a null pointer, not with a table of
    // zeros.
    EXPECT_EQ(session.draws[0].packet.lighting_luts, nullptr);
}

TEST_F(RawDrawRecorder, ResourceLinesAreTheLibrarysCompactFormForAnyText) {
    // Covers plain text, quotes and backslashes, control characters, UTF-8 and punctuation. A raw
    // newline in a payload would split its record in two, and the library leaves the UTF-8 bytes
    // unescaped by default, so the recorder has to do the same.
    const std::string texts[] = {"0123abcd", "a\"b\\c", "line\nfeed\x01", "caf\xc3\xa9", "~ !#"};
    {
        TavroPicaRawDrawRecorder recorder;
        Configure(recorder);
        for (const std::string& text : texts) recorder.Resource("program", text);
        recorder.Resource("odd\"kind", "x");
    }  // resource lines reach the file with the next draw line or when the recorder closes
    // Lines() holds each line to the library's own dump of it.
    const std::vector<json> lines = Lines(File());
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(lines[i + 1].at("data"), texts[i]);
    // rfind with position 0 is a prefix test. The kind goes through escaping too, since its quote
    // would otherwise end the id string early.
    EXPECT_EQ(lines[6].at("id").get<std::string>().rfind("odd\"kind:", 0), 0u);
}

TEST_F(RawDrawRecorder, ConfiguringAgainStartsTheFileOverAndForgetsWhatWasRecorded) {
    TavroPicaRawDrawRecorder recorder;
    Configure(recorder);
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    Configure(recorder, true, true);
    EXPECT_FALSE(recorder.Recorded(1));
    // The session line is on disk as soon as Configure returns, before any draw.
    EXPECT_EQ(RecordKinds(Lines(File())), (std::vector<std::string>{"session"}));
    EXPECT_EQ(Lines(File())[0].at("parametric_tev"), true);
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    // The payloads are written a second time. If the recorder still remembered them from the first
    // recording, this draw would name ids that the restarted file does not hold.
    EXPECT_EQ(RecordKinds(Lines(File())), (std::vector<std::string>{"session", "resource program", "resource luts", "draw"}));
}

TEST_F(RawDrawRecorder, AFileThatCannotBeOpenedOrWrittenLeavesItClosed) {
    TavroPicaRawDrawRecorder recorder;
    // Before any Configure nothing is written anywhere.
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    EXPECT_FALSE(recorder.Enabled());

    // The parent directory does not exist, and Configure reports that instead of creating it.
    const std::filesystem::path missing = dir.Path() / "no" / "raw.jsonl";
    std::string error;
    EXPECT_FALSE(recorder.Configure(missing, false, false, &error));
    EXPECT_EQ(error, "cannot write raw draw records to " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(recorder.Enabled());
    EXPECT_FALSE(recorder.Configure(dir.Path(), false, false, &error));
    EXPECT_EQ(error, "cannot write raw draw records to " + dir.Path().string() + ": Is a directory");
    // The error pointer is optional, so a null one must not be written through.
    EXPECT_FALSE(recorder.Configure(missing, false, false, nullptr));
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A device that opens but takes nothing.
    if (std::filesystem::exists("/dev/full")) {
        // Opening /dev/full succeeds and the error comes with the first write that reaches the
        // device, so Configure can report it only by pushing the session line out before it
        // returns.
        EXPECT_FALSE(recorder.Configure("/dev/full", false, false, &error));
        EXPECT_EQ(error, "cannot write raw draw records to /dev/full: No space left on device");
        EXPECT_FALSE(recorder.Enabled());
    }

    // A failed Configure after a good one closes the earlier recording.
    Configure(recorder);
    EXPECT_FALSE(recorder.Configure(missing, false, false, &error));
    EXPECT_FALSE(recorder.Enabled());
    recorder.Observe(1, TavroPicaDrawPacket{}, {});
    // The earlier file keeps its session line: the failed Configure neither truncates it nor lets
    // the later Observe add to it.
    EXPECT_EQ(RecordKinds(Lines(File())), (std::vector<std::string>{"session"}));
}

TEST_F(RawDrawRecorder, AFailedWriteStopsTheRecordingWithOneLineAndTheRunGoesOn) {
    const std::filesystem::path file = File();
    // The file may grow past its session line but not take a whole draw.
    const auto recordPastTheLimit = [&file] {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with "File too large" instead, and the recorder has
        // to handle that.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // The limit holds for the whole process and an unprivileged one cannot raise its hard
        // limit again, so this lambda must run in the death test's child.
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        TavroPicaRawDrawRecorder recorder;
        // Each exit code names the step that failed: 2 for Configure, 3 for a recorder still
        // enabled after the failed write, 4 for a draw recorded after the stop. Zero means that
        // all three held.
        if (!recorder.Configure(file, false, false, nullptr)) std::_Exit(2);
        recorder.Observe(1, tavro_raw_draw_test::RichPacket(), {});
        if (recorder.Enabled()) std::_Exit(3);
        recorder.Observe(2, tavro_raw_draw_test::RichPacket(2), {});
        std::_Exit(recorder.Recorded(2) ? 4 : 0);
    };
    EXPECT_EXIT(recordPastTheLimit(), testing::ExitedWithCode(0),
                testing::HasSubstr("raw draw recording stopped: cannot write " + file.string() + ": File too large\n"));
    // What reached the file is a prefix the reader takes, its cut last line left out.
    TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(LoadTavroPicaRawDraws(file, session, &error)) << error;
    EXPECT_TRUE(session.draws.empty());
}

TEST_F(RawDrawRecorder, PythonRecomputesEveryResourceIdOfARecordingFromItsData) {
    TavroPicaRawDrawRecorder recorder;
    Configure(recorder);
    recorder.Observe(1, tavro_raw_draw_test::RichPacket(1), tavro_raw_draw_test::RichWitness());
    recorder.Observe(2, tavro_raw_draw_test::RichPacket(2), {});
    recorder.Observe(3, TavroPicaDrawPacket{}, {});
    // The recorder is still open while the script reads the file, so this relies on each Observe
    // having flushed its draw line.
    const vorn_test::ProgramRun check =
        vorn_test::RunProgram({TAVRO_PYTHON3, TAVRO_RAW_DRAWS_SCRIPT, "check", File().string()}, {}, 60);
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

}  // namespace
