/*
 * Writes minidumps of the live process and parses them back with the test reader, then forces two
 * kinds of write failure and checks the reported errno and that a cut-off dump leaves no file
 * behind. A last test checks the conversion from Unix seconds to UTC fields that the process
 * identity code offers.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/executable_path.h"
#include "platform/minidump_writer.h"
#include "platform/process_identity.h"
#include "tavro_test/child_process.h"
#include "tavro_test/minidump_reader.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace tavro_platform;
namespace fs = std::filesystem;

TEST(MinidumpWriter, DumpOfTheRunningProcessCarriesSystemThreadsAndModules) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "now.dmp";
    // Starts at a value other than 0, so the check below proves that success writes the code.
    int code = -1;
    ASSERT_TRUE(WriteMinidumpFile(path.c_str(), nullptr, &code));
    EXPECT_EQ(code, 0);
    const tavro_test::Minidump dump = tavro_test::ReadMinidump(path);
    ASSERT_EQ(dump.error, "");
    EXPECT_FALSE(dump.has_exception);
    EXPECT_EQ(dump.architecture, 9);
    EXPECT_EQ(dump.system_text.rfind("Linux ", 0), 0u) << dump.system_text;
    bool found_self = false;
    for (const tavro_test::MinidumpThread& thread : dump.threads) {
        if (thread.id != CurrentThreadId()) continue;
        found_self = true;
        EXPECT_EQ(thread.context_size, 0x4D0u);
        EXPECT_NE(thread.rip, 0u);
        EXPECT_GT(thread.stack_size, 0u);
        // The stack grows downwards, so the saved memory must begin at or below the stack pointer
        // to include the live frames.
        EXPECT_LE(thread.stack_start, thread.rsp);
    }
    EXPECT_TRUE(found_self);
    const std::string self = ExecutablePath()->string();
    EXPECT_NE(std::find(dump.modules.begin(), dump.modules.end(), self), dump.modules.end()) << self;
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

TEST(MinidumpWriter, AFailedWriteLeavesNoFileAndReportsTheError) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "cut.dmp";
    // The size limit and the ignored signal apply to a whole process, so they are set in a child
    // and leave the test runner alone.
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        // Exceeding the file size limit raises SIGXFSZ, which kills by default; once it is
        // ignored, the write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};  // far smaller than any dump
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        const bool ok = WriteMinidumpFile(path.c_str(), nullptr, &code);
        return std::to_string(ok) + " " + std::to_string(code);
    });
    EXPECT_EQ(outcome.output, "0 " + std::to_string(EFBIG));
    // An empty folder rules out both the dump and any temporary file beside it.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(MinidumpWriter, AnUncreatableFileIsReported) {
    tavro_test::TempDir dir;
    int code = 0;
    EXPECT_FALSE(WriteMinidumpFile((dir.Path() / "missing" / "x.dmp").c_str(), nullptr, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(WriteMinidumpFile("", nullptr, &code));
}

TEST(ProcessIdentity, UtcConversionMatchesKnownInstants) {
    struct Case {
        std::int64_t seconds;
        UtcTime expected;
    };
    // The last two cases cover the century rule: 2000 is a leap year and has a 29 February, while
    // 2100 is not, so its 28 February at 23:59:59 is the last second of that month.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {1772694489, {2026, 3, 5, 7, 8, 9}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {4107542399, {2100, 2, 28, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        const UtcTime t = UtcTimeFromUnixSeconds(c.seconds);
        EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second),
                  std::tie(c.expected.year, c.expected.month, c.expected.day, c.expected.hour, c.expected.minute,
                           c.expected.second))
            << c.seconds;
    }
}

}  // namespace
