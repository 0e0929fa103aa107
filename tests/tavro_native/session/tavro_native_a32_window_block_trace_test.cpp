#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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
    std::ofstream(scriptPath) << script;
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
    RecordProjection(state, 1);
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    TavroA32Window::WriteA32BlockTrace(path, state);
    const std::string text = ReadAll(path);
    const std::string line = text.substr(text.find('\n') + 1);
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
    RecordProjection(state, 1);
    TavroA32Window::WriteA32BlockTrace(path, state);
    EXPECT_EQ(ReadAll(path).rfind("{\"format\":\"tavro_a32_block_trace_v2\",\"records\":3,\"records_observed\":3,"
                                  "\"truncated\":false}\n",
                                  0),
              0u);
    // Only the trace is left: the temporary file is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(A32BlockTrace, AnUnopenablePathThrowsAndLeavesTheTargetAlone) {
    tavro_test::TempDir dir;
    // A folder where the temporary file would go.
    const std::filesystem::path path = dir.Path() / "trace.jsonl";
    std::filesystem::create_directories(dir.Path() / "trace.jsonl.tmp");
    NativeWidescreenProjectionState state;
    try {
        TavroA32Window::WriteA32BlockTrace(path, state);
        FAIL() << "the write succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot open A32 block trace: " + path.string());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScopedA32BlockTraceWriter, WritesOnceAndNeverAfterTheFinishStep) {
    tavro_test::TempDir dir;
    NativeWidescreenProjectionState state;
    RecordProjection(state, 1);
    const std::filesystem::path finished = dir.Path() / "finished.jsonl";
    {
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        writer.Configure(finished, &state);
        writer.Write();
        EXPECT_TRUE(writer.Written());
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
    std::filesystem::create_directories(dir.Path() / "trace.jsonl.tmp");
    {
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        writer.Configure(path, &state);
        EXPECT_THROW(writer.Write(), std::runtime_error);
        EXPECT_FALSE(writer.Written());
        // The obstacle goes: the destructor's one attempt now succeeds.
        std::filesystem::remove(dir.Path() / "trace.jsonl.tmp");
    }
    EXPECT_TRUE(std::filesystem::exists(path));

    testing::internal::CaptureStderr();
    {
        TavroA32Window::ScopedA32BlockTraceWriter writer;
        std::filesystem::create_directories(dir.Path() / "again.jsonl.tmp");
        writer.Configure(dir.Path() / "again.jsonl", &state);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavro_native_game: failed to preserve A32 fault trace: cannot open A32 block trace: " +
                  (dir.Path() / "again.jsonl").string() + "\n");
}

}  // namespace
