/*
 * Tests crash reporting from outside and from inside. A real fault ends its process, so the fault
 * tests start a separate probe, let it crash, and examine its signal, its standard error and the
 * critical records parsed from its log. The report tests build a CrashHandler in this process,
 * append text to it and call PrintCommon, while callbacks copy what they are given into globals. A
 * table test between the two checks how a signal and its code become an exception number.
 */
#include "vorn/debug/CrashHandler.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using Vorn::CrashHandler;

constexpr const char* kCrashMessage =
    "Crash Title has crashed. Diagnostic details were written to the local logs directory.";

// ---- A crashing probe ---------------------------------------------------------------------------

struct CrashRun {
    // Expected to be false after a fault, with the signal that ended the probe in the next field.
    bool exited = false;
    int signal = 0;
    std::uint64_t base = 0;  // the probe's load address
    int crashLine = 0;       // the faulting line of its CrashHere
    std::string log;         // logs/crashy.log
    std::string errors;      // its standard error
};

// Runs the probe's scenario in the working directory (a fresh process: its context names itself
// "Crash Title" with the short name "crashy").
CrashRun RunProbe(const fs::path& dir, std::vector<std::string> args) {
    // The program goes in front, so {"segv"} becomes the probe's path followed by "segv".
    args.insert(args.begin(), VORN_CRASH_PROBE);
    const vorn_test::ProgramRun program = vorn_test::RunProgram(args, {"CORVANE_NO_MESSAGE_BOX=1"}, 120);
    CrashRun run;
    run.exited = program.exited;
    run.signal = program.signal;
    std::istringstream header(program.output);
    std::string word;
    // The probe's output starts with a word, its base in hexadecimal, another word and a decimal
    // line number. Hex mode sticks to the stream, so std::dec must come before the line number: 42
    // would otherwise be read as 0x42, which is 66.
    header >> word >> std::hex >> run.base >> std::dec >> word >> run.crashLine;
    run.log = vorn_test::ReadFile(dir / "logs" / "crashy.log");
    run.errors = program.errors;
    return run;
}

// "[YYYY-MM-DD hh:mm:ss.mmm] [<source>] [<level>] ": gives the level and where the message starts.
bool RecordStart(const std::string& line, std::string* level, std::size_t* message) {
    // Each # stands for one digit; the other characters must match exactly.
    const std::string stamp = "[####-##-## ##:##:##.###] [";
    if (line.size() < stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        if (stamp[i] == '#' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != stamp[i]) return false;
    }
    // For a line ending in "[core] [critical] Boom", source is the bracket after "core", level
    // becomes "critical" and message is the index of the B. Both outputs are written only when the
    // whole prefix matches.
    const std::size_t source = line.find("] [", stamp.size());
    // Passes npos on unchanged, since npos + 3 would wrap round to 2 and start a search there.
    const std::size_t end = source == std::string::npos ? source : line.find("] ", source + 3);
    if (end == std::string::npos) return false;
    *level = line.substr(source + 3, end - source - 3);
    *message = end + 2;
    return true;
}

// The critical records of a log file; a record runs to the next record's time stamp.
std::vector<std::string> CriticalRecords(const std::string& log) {
    std::vector<std::string> records;
    // Continuation lines carry no time stamp, so this remembers whether the latest record was
    // critical. Lines after a record of another level, or before the first record, are dropped.
    bool inCritical = false;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::string level;
        std::size_t message = 0;
        if (RecordStart(line, &level, &message)) {
            inCritical = level == "critical";
            if (inCritical) records.push_back(line.substr(message));
        } else if (inCritical) {
            // Joined with a line break so that Lines can split the record into the same rows
            // again.
            records.back() += "\n" + line;
        }
    }
    return records;
}

// prefix, "0x" and exactly digits upper-case hexadecimal digits.
bool IsRegisterLine(const std::string& line, const std::string& prefix, std::size_t digits) {
    // The exact length is tested first, which also keeps the later indexing in range. "    RAX: "
    // with 16 digits must be 9 + 2 + 16 = 27 characters long.
    if (line.size() != prefix.size() + 2 + digits || line.compare(0, prefix.size() + 2, prefix + "0x") != 0) {
        return false;
    }
    for (std::size_t i = prefix.size() + 2; i < line.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i])) && (line[i] < 'A' || line[i] > 'F')) return false;
    }
    return true;
}

struct FrameLine {
    std::string symbol, file;
    int line = 0;
};

// "    <symbol> in <file> Line: <n>"
bool ParseFrameLine(const std::string& text, FrameLine* frame) {
    // The first " in " ends the symbol and the last " Line: " starts the number. "    main in
    // /a/b.cpp Line: 12" gives "main", "/a/b.cpp" and 12.
    const std::size_t in = text.find(" in ");
    const std::size_t line = text.rfind(" Line: ");
    // rfind with position 0 can match only at the start, so this tests for the four-space indent.
    if (text.rfind("    ", 0) != 0 || in == std::string::npos || line == std::string::npos || line < in) return false;
    frame->symbol = text.substr(4, in - 4);
    frame->file = text.substr(in + 4, line - in - 4);
    frame->line = std::atoi(text.c_str() + line + 7);
    return true;
}

// A final line break adds no empty entry, and empty text gives an empty list, so check that there
// is a record before taking its first line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Demangle(const std::string& name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    // A name that cannot be demangled, such as that of a C function, is returned as it came.
    std::string result = status == 0 && plain ? plain : name;
    // __cxa_demangle allocates its result with malloc; freeing null after a failure does nothing.
    std::free(plain);
    return result;
}

// addr2line's function and "file:line" for an offset into the probe.
std::vector<std::string> AddressToLine(std::uint64_t offset) {
    char command[4096];
    // With -f the function name is printed on one line and the file and line on the next, so a
    // resolved address gives two entries.
    std::snprintf(command, sizeof(command), "addr2line -f -e '%s' 0x%llx", VORN_CRASH_PROBE,
                  static_cast<unsigned long long>(offset));
    std::string output;
    // If the pipe cannot be opened the result is empty, which the caller's size check reports.
    if (FILE* pipe = popen(command, "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
        pclose(pipe);
    }
    return Lines(output);
}

class CrashHandlerCrashTest : public vorn_test::AppDirectoryTest {};

TEST_F(CrashHandlerCrashTest, AFaultLeavesOneRecordWithRegistersAndASymbolisedTraceback) {
    const CrashRun run = RunProbe(Dir(), {"segv"});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_NE(run.errors.find(kCrashMessage), std::string::npos) << run.errors;

    const std::vector<std::string> records = CriticalRecords(run.log);
    ASSERT_EQ(records.size(), 1u) << run.log;
    const std::vector<std::string> lines = Lines(records[0]);
    // The exception line, the heading, 17 registers, the flags and the traceback heading fill
    // indices 0 to 20, so at least 22 lines leave room for one frame at index 21.
    ASSERT_GE(lines.size(), 22u) << records[0];
    EXPECT_EQ(lines[0], "Exception: 0xc0000005");
    EXPECT_EQ(lines[1], "Registers:");
    // Each name is padded to five characters, so "R8:  " has two spaces to keep the values in one
    // column.
    const char* names[] = {"RAX: ", "RCX: ", "RDX: ", "RBX: ", "RSP: ", "RBP: ", "RSI: ", "RDI: ", "R8:  ",
                           "R9:  ", "R10: ", "R11: ", "R12: ", "R13: ", "R14: ", "R15: ", "RIP: "};
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_TRUE(IsRegisterLine(lines[2 + i], std::string("    ") + names[i], 16)) << lines[2 + i];
    }
    // The flags are printed with 8 digits, not 16.
    EXPECT_TRUE(IsRegisterLine(lines[19], "    EFLAGS: ", 8)) << lines[19];
    EXPECT_EQ(lines[20], "Traceback:");

    // The first frame names the function with its file and line, as the debug information says.
    FrameLine frame;
    ASSERT_TRUE(ParseFrameLine(lines[21], &frame)) << lines[21];
    EXPECT_NE(frame.symbol.find("CrashHere"), std::string::npos);
    EXPECT_EQ(fs::path(frame.file).filename(), "crash_probe.cpp");
    // The expected line comes from the probe itself, so edits that move its faulting line need no
    // change here.
    EXPECT_EQ(frame.line, run.crashLine);

    // RIP is the last of the 17 registers, at index 2 + 16 = 18. Subtracting the load address
    // turns it into an offset in the program: 0x555500001234 with base 0x555500000000 gives
    // 0x1234.
    const std::uint64_t rip = std::stoull(lines[18].substr(std::strlen("    RIP: 0x")), nullptr, 16);
    const std::vector<std::string> confirmed = AddressToLine(rip - run.base);
    ASSERT_EQ(confirmed.size(), 2u);
    // addr2line prints the mangled name without -C, so it is demangled before the comparison.
    EXPECT_EQ(Demangle(confirmed[0]), frame.symbol);
    // addr2line may add a note such as "(discriminator 2)" after the line number, so the text is
    // cut at the first space.
    const std::string where = confirmed[1].substr(0, confirmed[1].find(' '));
    // Searched from the end because the path may contain a colon too.
    const std::size_t colon = where.rfind(':');
    EXPECT_EQ(fs::path(where.substr(0, colon)).lexically_normal(), fs::path(frame.file));
    EXPECT_EQ(where.substr(colon + 1), std::to_string(frame.line));
}

TEST_F(CrashHandlerCrashTest, EachFaultNamesItsExceptionCode) {
    const struct {
        const char* scenario;
        int signal;
        const char* line;
    } cases[] = {
        {"ill", SIGILL, "Exception: 0xc000001d"},
        {"fpe", SIGFPE, "Exception: 0xc0000094"},
        {"trap", SIGTRAP, "Exception: 0x80000003"},
        {"abort", SIGABRT, "Exception: 0x6"},
    };
    for (const auto& c : cases) {
        const CrashRun run = RunProbe(Dir(), {c.scenario});
        EXPECT_EQ(run.signal, c.signal) << c.line;
        const std::vector<std::string> records = CriticalRecords(run.log);
        // The runs share one directory, so this also requires that an earlier run's record is no
        // longer in the log.
        ASSERT_EQ(records.size(), 1u) << c.line;
        EXPECT_EQ(Lines(records[0])[0], c.line);
    }
}

TEST(CrashExceptionCode, FollowsTheSignalAndItsOrigin) {
    // Both SIGSEGV codes share one number, while SIGFPE depends on its code. Where there is no
    // translation, as for SIGFPE with code 0 or SIGABRT, the signal number itself is expected.
    const struct {
        int signal, code;
        std::uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xc0000005}, {SIGSEGV, SEGV_ACCERR, 0xc0000005}, {SIGBUS, BUS_ADRERR, 0xc0000005},
        {SIGILL, ILL_ILLOPN, 0xc000001d},   {SIGFPE, FPE_INTDIV, 0xc0000094},   {SIGFPE, FPE_INTOVF, 0xc0000095},
        {SIGFPE, FPE_FLTDIV, 0xc000008e},   {SIGFPE, FPE_FLTINV, 0xc0000090},   {SIGFPE, 0, SIGFPE},
        {SIGTRAP, TRAP_BRKPT, 0x80000003},  {SIGABRT, 0, SIGABRT},              {SIGSYS, 1, SIGSYS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::CrashExceptionCode(c.signal, c.code), c.expected) << c.signal << " " << c.code;
    }
}

// ---- The guest's diagnostics in front -----------------------------------------------------------

TEST_F(CrashHandlerCrashTest, WithTheGuestDiagnosticsInFrontOneFaultGivesOneDumpAndTheReport) {
    const fs::path crashes = Dir() / "save" / "crashes";
    const CrashRun run = RunProbe(Dir(), {"guest", crashes.string()});
    EXPECT_EQ(run.signal, SIGSEGV);
    std::size_t dumps = 0;
    // The comparison adds 1 for each .dmp file and 0 for other entries.
    for (const auto& entry : fs::directory_iterator(crashes)) dumps += entry.path().extension() == ".dmp";
    EXPECT_EQ(dumps, 1u);
    const std::vector<std::string> records = CriticalRecords(run.log);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::string> lines = Lines(records[0]);
    EXPECT_EQ(lines.front(), "Exception: 0xc0000005");
    EXPECT_EQ(lines.back(), "minidumps before the record: 1");  // the callback's text ends the record
}

// ---- Limits and concurrency ---------------------------------------------------------------------

TEST_F(CrashHandlerCrashTest, AStackOverflowIsReportedFromTheAlternateStackAndCutAtTheLimit) {
    const CrashRun run = RunProbe(Dir(), {"overflow"});
    EXPECT_EQ(run.signal, SIGSEGV);
    const std::vector<std::string> records = CriticalRecords(run.log);
    ASSERT_EQ(records.size(), 1u);
    // The endless recursion's traceback is longer than the report, so the record ends exactly at
    // the capacity less one character.
    EXPECT_EQ(records[0].size(), CrashHandler::kReportCapacity - 1);
    EXPECT_EQ(Lines(records[0])[0], "Exception: 0xc0000005");
    // The cut removes the end of the traceback, so the recursing function must still be named.
    EXPECT_NE(records[0].find("Recurse"), std::string::npos);
}

TEST_F(CrashHandlerCrashTest, TwoThreadsFaultingTogetherGiveOneReport) {
    const CrashRun run = RunProbe(Dir(), {"threads"});
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(CriticalRecords(run.log).size(), 1u) << run.log;
}

TEST_F(CrashHandlerCrashTest, AfterTheContextIsGoneAFaultEndsTheProcessWithoutAReport) {
    const CrashRun run = RunProbe(Dir(), {"gone"});
    EXPECT_FALSE(run.exited);
    // The fault must still end the process with its own signal although no report is written.
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(CriticalRecords(run.log).empty()) << run.log;
    EXPECT_EQ(run.errors.find("has crashed"), std::string::npos);
}

// ---- The append rule ----------------------------------------------------------------------------

std::string gSeenText;
// Callbacks are plain functions without a context argument, so what they see is left in globals.
unsigned long long gSeenLength = 0;
// Zero means that Capture leaves the length as it was given.
unsigned long long gCallbackSetsLength = 0;

void Capture(char* text, unsigned long long* length) {
    // The override comes first, so gSeenLength records the changed value. The text is copied up to
    // its terminator, so its size can differ from that length.
    if (gCallbackSetsLength != 0) *length = gCallbackSetsLength;
    gSeenText = text;
    gSeenLength = *length;
}

void AppendAndAdvance(char* text, unsigned long long* length) {
    // Writes over the old terminator, so the report stays in front, then moves the length on by
    // the same number of characters.
    std::strcpy(text + *length, "from the callback");
    *length += std::strlen("from the callback");
}

class CrashHandlerReportTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        vorn_test::AppDirectoryTest::SetUp();
        // The globals outlive each test, so a leftover override would alter the next one.
        gSeenText.clear();
        gSeenLength = 0;
        gCallbackSetsLength = 0;
    }
};

TEST_F(CrashHandlerReportTest, AppendsStopAtTheLastCharacterAndDropLaterLineBreaks) {
    vorn_test::LogCapture log;
    const std::size_t limit = CrashHandler::kReportCapacity - 1;
    CrashHandler handler(Capture);
    const std::string head(limit - 8, 'a');
    EXPECT_TRUE(handler.CheckStrLen(head.c_str()));
    // The line break takes one character, so limit - 7 are used and seven remain: "1234567" just
    // fits and "12345678" does not.
    handler.AppendLine(head.c_str());  // limit - 7 with its line break
    EXPECT_TRUE(handler.CheckStrLen("1234567"));
    EXPECT_FALSE(handler.CheckStrLen("12345678"));
    // Only "0123456" fits, which fills the report; its line break and the next line are lost.
    handler.AppendLine("0123456789");
    handler.AppendLine("dropped");
    handler.PrintCommon();
    EXPECT_EQ(gSeenLength, limit);
    // A failure prints just the text after head instead of the whole report.
    EXPECT_TRUE(gSeenText == head + "\n" + "0123456") << gSeenText.substr(head.size());
    EXPECT_EQ(log.Count("critical aaaa"), 1u);

    CrashHandler exact(Capture);
    exact.AppendStr(std::string(limit - 1, 'b').c_str());
    exact.AppendLine("c");  // fills the report: no room for the line break
    exact.PrintCommon();
    EXPECT_EQ(gSeenLength, limit);
    EXPECT_EQ(gSeenText.back(), 'c');
}

TEST_F(CrashHandlerReportTest, TheCallbackSeesTheReportAndWhatItAppendsIsLogged) {
    vorn_test::LogCapture log;
    CrashHandler handler;
    handler.AppendLine("Exception: 0xc0000005");
    handler.RegisterCallback(AppendAndAdvance);
    // The callback runs before the report is logged, so the text it appends is in the record.
    handler.PrintCommon();
    EXPECT_EQ(log.Count("critical Exception: 0xc0000005"), 1u);
    EXPECT_EQ(log.Count("from the callback"), 1u);

    // A callback that claims more than the report holds cannot make the record read past it.
    CrashHandler overrun(Capture);
    // Claims 1048576 characters for a report that holds only "short".
    gCallbackSetsLength = 1u << 20;
    overrun.AppendStr("short");
    overrun.PrintCommon();
    EXPECT_EQ(log.Count("critical short"), 1u);
    // Capture now leaves the length alone, so the value checked at the end is the one the handler
    // kept after clamping.
    gCallbackSetsLength = 0;
    overrun.RegisterCallback(nullptr);
    overrun.AppendStr("more");  // appends after the clamped length: nothing fits
    overrun.RegisterCallback(Capture);
    overrun.PrintCommon();
    EXPECT_EQ(gSeenLength, CrashHandler::kReportCapacity - 1);
}

}  // namespace
