/*
 * Fills a projection state with made-up blocks, writes its A32 block trace as JSON lines and
 * checks the file from outside. RecordProjection feeds the recorder, WriteA32BlockTrace saves the
 * state, and the result is read back through python3 or as raw text. The failure tests aim the
 * writer at places where no file can be put and compare the exact messages. The last two tests
 * cover the scoped writer, which holds a path and a pointer to the state and, unless its explicit
 * write has already succeeded, writes when it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroA32Window::NativeWidescreenProjectionState;

// Entry n (1-based) is recognisable in every field it fills.
void RecordProjection(NativeWidescreenProjectionState& state, std::uint32_t entries) {
    for (std::uint32_t n = 1; n <= entries; ++n) {
        tavro::recomp::a32::GuestState guest{};
        for (std::uint32_t i = 0; i < 16; ++i) guest.r[i] = n * 16 + i;
        guest.cpsr = 0x10;
        guest.vfp[31] = 0x3F800000;
        guest.exclusive_token = 0x1122334455667788ull;
        guest.exclusive_valid = 1;
        // Integer division, so entries 1 to 99 carry host frame 0 and entry 70000 carries 700. The
        // zero host frame expected from a single entry further down relies on this.
        state.hostFrame = n / 100;
        TavroA32Window::RecordA32BlockTrace(state, n, guest);
    }
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the trace back with python3's own JSON parser.
std::string PythonSummary(const std::filesystem::path& path) {
    // The script first demands a newline after the last line, then a header with four keys in a
    // fixed order, then compact records of 17 alphabetically sorted keys. Defaults in the last
    // print let an empty trace print None or 0 instead of raising.
    const std::string script =
        "import json,sys\n"
        "lines=open(sys.argv[1],'rb').read().decode().split('\\n')\n"
        "assert lines[-1]==''\n"
        "lines=lines[:-1]\n"
        "h=json.loads(lines[0])\n"
        "recs=[json.loads(l) for l in lines[1:]]\n"
        "assert list(h)==['format','records','records_observed','truncated']\n"
        "assert all(l.startswith('{\"cpsr\":') and ' ' not in l for l in lines[1:])\n"
        "assert all(list(r)==sorted(r) and len(r)==17 for r in recs)\n"
        "f=recs[0] if recs else {}\n"
        "print(h['format'],h['records'],h['records_observed'],h['truncated'],len(recs),"
        "f.get('pc'),f.get('r',[0])[0],f.get('vfp',[0]*32)[31],f.get('exclusive_token'),f.get('exclusive_valid'))\n";
    const std::filesystem::path scriptPath = path.parent_path() / "check_trace.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 opens it.
    std::ofstream(scriptPath) << script;
    // Folding stderr into stdout puts a failed assertion's traceback into the returned text, so
    // the comparison with the expected summary fails and shows the reason.
    const std::string command = std::string(TAVRO_PYTHON3) + " " + scriptPath.string() + " " + path.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    pclose(pipe);
    return output;
}

TEST(A32BlockTrace, KeepsTheNewestEntriesAndSaysHowManyWereSeen) {
    struct Case {
        std::uint32_t entries;
        const char* summary;
    };
    // With 70000 entries and room for 65536, the oldest 4464 are dropped, so the first record is
    // entry 4465 and its r[0] is 4465 * 16 = 71440. The value 1065353216 is 0x3F800000 in decimal,
    // and the long number is the exclusive token. The third case has a header and no records.
    const Case cases[] = {
        {70000, "tavro_a32_block_trace_v2 65536 70000 True 65536 4465 71440 1065353216 1234605616436508552 True\n"},
        {3, "tavro_a32_block_trace_v2 3 3 False 3 1 16 1065353216 1234605616436508552 True\n"},
        {0, "tavro_a32_block_trace_v2 0 0 False 0 None 0 0 None None\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        tavro_test::TempDir dir;
        NativeWidescreenProjectionState state;
        RecordProjection(state, c.entries);
        EXPECT_LE(state.blockTrace.size(), NativeWidescreenProjectionState::kBlockTraceCapacity);
        const std::filesystem::path path = dir.Path() / "trace.jsonl";
        TavroA32Window::WriteA32BlockTrace(path, state);
        EXPECT_EQ(PythonSummary(path), c.summary);
    }
}

TEST(A32BlockTrace, MemoryFieldsAreZeroWithoutMemory) {
    tavro_test::TempDir dir;
    NativeWidescreenProjectionState state;
    // One entry, recorded without any guest memory attached, so the fields that describe memory
    // have nothing to report and must still be present as zeros.
    RecordProjection(state, 1);
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    TavroA32Window::WriteA32BlockTrace(path, state);
    const std::string text = ReadAll(path);
    // Skips the header line; what remains is the single record.
    const std::string line = text.substr(text.find('\n') + 1);
    // A reverse search limited to position 0 is a prefix test. The 16 is the cpsr of 0x10 that
    // RecordProjection sets.
    EXPECT_EQ(line.rfind("{\"cpsr\":16,", 0), 0u) << line;
    for (const char* key : {"\"memory_write_generation\":0,", "\"fast_read_mismatch_count\":0,",
                            "\"last_checked_read_mismatch_value\":0,", "\"host_frame\":0,"}) {
        EXPECT_NE(line.find(key), std::string::npos) << key;
    }
}

TEST(A32BlockTrace, CreatesAMissingFolderAndReplacesAnEarlierTrace) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "a" / "b" / "trace.jsonl";
    NativeWidescreenProjectionState state;
    RecordProjection(state, 2);
    TavroA32Window::WriteA32BlockTrace(path, state);
    // The state is not reset, so this entry joins the two already held and the second file must
    // report three records, not one.
    RecordProjection(state, 1);
    // A folder where older versions put the temporary is passed over and kept.
    const std::filesystem::path leftover = path.string() + ".tmp";
    std::filesystem::create_directories(leftover);
    TavroA32Window::WriteA32BlockTrace(path, state);
    EXPECT_EQ(ReadAll(path).rfind("{\"format\":\"tavro_a32_block_trace_v2\",\"records\":3,\"records_observed\":3,"
                                  "\"truncated\":false}\n",
                                  0),
              0u);
    // The writer's own temporary file is gone.
    EXPECT_EQ(tavro_test::TemporariesBeside(path), std::vector<std::filesystem::path>{leftover});
}

TEST(A32BlockTrace, AFailedWriteThrowsNamingTheFileAndWhyAndLeavesTheTargetAlone) {
    tavro_test::TempDir dir;
    NativeWidescreenProjectionState state;
    RecordProjection(state, 1);
    const std::filesystem::path occupied = dir.Path() / "trace.jsonl";
    // The folder has something inside it, so the final rename cannot replace it, and its content
    // shows afterwards whether the target was touched.
    std::filesystem::create_directories(occupied / "inside");
    const struct {
        const char* name;
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        // Nobody creates files there, not even root.
        {"no temporary", "/proc/self/trace.jsonl",
         "could not write A32 block trace /proc/self/trace.jsonl: No such file or directory"},
        {"a folder in the trace's place", occupied,
         "could not atomically replace A32 block trace " + occupied.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TavroA32Window::WriteA32BlockTrace(c.path, state);
            // This failure is not fatal, so the loop still goes on to the next case.
            ADD_FAILURE() << "the write succeeded";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/self/trace.jsonl"));
    EXPECT_TRUE(std::filesystem::is_directory(occupied / "inside"));
    // The second case fails at the replace step, after a temporary could already have been made,
    // so this shows that the writer removes it on failure too.
    EXPECT_TRUE(tavro_test::TemporariesBeside(occupied).empty());
}

TEST(ScopedA32BlockTraceWriter, WritesOnceAndNeverAfterTheFinishStep) {
    tavro_test::TempDir dir;
    NativeWidescreenProjectionState state;
    RecordProjection(state, 1);
    const std::filesystem::path finished = dir.Path() / "finished.jsonl";
    {
        // The writer keeps a pointer to the state, so the state is declared first and outlives it.
        // The inner scope fixes the moment at which the destructor runs.
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        writer.Configure(finished, &state);
        writer.Write();
        EXPECT_TRUE(writer.Written());
        // With the file deleted, a second write by the destructor would be visible as the file
        // coming back.
        std::filesystem::remove(finished);
    }
    EXPECT_FALSE(std::filesystem::exists(finished)) << "the destructor wrote after the finish step";

    const std::filesystem::path torn = dir.Path() / "torn.jsonl";
    { TavroA32Window::ScopedA32BlockTraceWriter writer; writer.Configure(torn, &state); }
    EXPECT_TRUE(std::filesystem::exists(torn));

    // An empty path writes nothing, here or at tear-down.
    TavroA32Window::ScopedA32BlockTraceWriter quiet;
    quiet.Configure({}, &state);
    quiet.Write();
    EXPECT_FALSE(quiet.Written());
}

TEST(ScopedA32BlockTraceWriter, TearDownAfterAFailedFinishWritesOnceAndNeverThrows) {
    tavro_test::TempDir dir;
    NativeWidescreenProjectionState state;
    RecordProjection(state, 1);
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    // A folder in the trace's place.
    std::filesystem::create_directories(path / "inside");
    {
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        writer.Configure(path, &state);
        // A failed attempt must leave Written() false, because that is what still lets the
        // destructor try again.
        EXPECT_THROW(writer.Write(), std::runtime_error);
        EXPECT_FALSE(writer.Written());
        // The obstacle goes: the destructor's one attempt now succeeds.
        std::filesystem::remove_all(path);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // An exception leaving a destructor would end the process, so the destructor reports its
    // failure on stderr instead. The text is captured to check both the message and that it is
    // printed once.
    testing::internal::CaptureStderr();
    {
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        writer.Configure("/proc/self/again.jsonl", &state);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavro_native_game: failed to preserve A32 fault trace: could not write A32 block trace "
              "/proc/self/again.jsonl: No such file or directory\n");
}

}  // namespace
