/*
 * Crashes child processes on purpose and checks, from the parent, how the child ended and which
 * minidump it left behind. In the chaining tests the child first installs a handler of its own and
 * then the crash diagnostics, because that order makes its handler the previous one that must
 * still run. A distinct exit code from that handler proves the chain, while dump names and
 * contents are read back from a temporary folder. Other tests cover the file name formatter and
 * the dump written on demand, which need no crash.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/guest/crash/whole_aot_crash_diagnostics.h"
#include "tavro_test/child_process.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/minidump_reader.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;
namespace fs = std::filesystem;

// The dump names its time from CLOCK_REALTIME; std::time reads a coarser clock that can lag it by a
// tick across a second boundary, so the bounds are read from the same clock.
std::time_t RealtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Differs from the 41 of a second thread that came too late and the 99 of a failed install, so the
// exit code alone tells which way the child ended.
constexpr int kPreviousHandlerExit = 42;

// A fault at a fixed, non-null address (the null check of the sanitizer would catch a null store).
[[gnu::noinline]] void Fault() {
    // volatile hides the constant from the compiler, which has to emit a real store to 0x10; the
    // first test looks for that address in the dump.
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Runs the thread out of stack (the limit is never reached).
volatile int gRecursionLimit = 1 << 30;
// A level uses at least the 512 bytes of frame, so a stack of 8 MiB, for example, is gone before
// 16384 levels. Reading frame after the inner call keeps this from being a tail call that could
// become a loop, and the volatile limit keeps the compiler from assuming how the recursion ends.
[[gnu::noinline]] int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == gRecursionLimit) return 0;
    return Recurse(depth + 1) + frame[0];
}

// _exit may be called from a signal handler; it skips the exit handlers and destructors that exit
// would run in a crashed process.
void ExitFromPreviousHandler(int, siginfo_t*, void*) { _exit(kPreviousHandlerExit); }

std::atomic<int> gPreviousCalls{0};
// How long the first faulting thread waits for the second, set before the faults (the handler can only
// sleep).
volatile long gSecondArrivalMilliseconds = 0;
// Ends the process only once both faulting threads have arrived here.
void CountingPreviousHandler(int, siginfo_t*, void*) {
    // fetch_add returns the old count, so the first thread sees 1 and waits, and the second sees 2
    // and ends the process during that wait.
    if (gPreviousCalls.fetch_add(1) + 1 == 2) _exit(kPreviousHandlerExit);
    for (long i = 0; i < gSecondArrivalMilliseconds; ++i) usleep(1000);
    _exit(kPreviousHandlerExit - 1);
}

void InstallPrevious(void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    // SA_SIGINFO selects the three-argument handler. SA_ONSTACK is not set, so this handler cannot
    // be entered by itself on an exhausted stack; in the overflow test it depends on the crash
    // handler calling it.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
}

void Install(const fs::path& directory) {
    std::string error;
    // Runs in the child, where the parent sees a failure through the exit code.
    if (!InstallWholeAotCrashDiagnostics(directory, &error)) _exit(99);
}

// The dump files of a crash folder; any other entry fails the test.
std::vector<fs::path> Dumps(const fs::path& directory) {
    std::vector<fs::path> files;
    // A folder that was never created counts as having no dumps.
    if (!fs::exists(directory)) return files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        // An unfinished file such as x.dmp.partial has the extension .partial and is caught here.
        EXPECT_EQ(entry.path().extension(), ".dmp") << entry.path();
        files.push_back(entry.path());
    }
    return files;
}

struct DumpName {
    std::time_t time = 0;
    unsigned long process = 0, thread = 0;
};

bool ParseDumpName(const fs::path& path, DumpName* name) {
    const std::string file = path.filename().string();
    unsigned y, mo, d, h, mi, se;
    int consumed = 0;
    // %n stores the length read so far without adding to the count of 8. It is reached only if
    // .dmp matched; otherwise consumed stays 0 and differs from the file size. The widths are
    // upper limits, so the underscores at 20 and 27 check the zero padding: 12 characters of
    // prefix, 8 of date, then 6 of time. 35 is the length with one-digit process and thread
    // numbers.
    if (std::sscanf(file.c_str(), "tavro_crash_%4u%2u%2u_%2u%2u%2u_%lu_%lu.dmp%n", &y, &mo, &d, &h, &mi, &se,
                    &name->process, &name->thread, &consumed) != 8 ||
        static_cast<std::size_t>(consumed) != file.size() || file.size() < 35 || file[20] != '_' ||
        file[27] != '_') {
        return false;
    }
    std::tm t{};
    t.tm_year = static_cast<int>(y) - 1900;
    t.tm_mon = static_cast<int>(mo) - 1;
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(h);
    t.tm_min = static_cast<int>(mi);
    t.tm_sec = static_cast<int>(se);
    // timegm reads the fields as UTC, so the name has to carry UTC for the time bounds to hold in
    // other time zones.
    name->time = timegm(&t);
    return true;
}

unsigned long ReadPid(const fs::path& file) {
    std::ifstream in(file);
    // Stays 0 if the file is missing, which matches no real process.
    unsigned long pid = 0;
    in >> pid;
    return pid;
}

void WritePid(const fs::path& file) { std::ofstream(file) << getpid(); }

TEST(WholeAotCrashDiagnostics, ACrashLeavesOneNamedDumpAndThePreviousHandlerStillRuns) {
    tavro_test::TempDir dir;
    const fs::path crashes = dir.Path() / "save" / "crashes";
    const std::time_t before = RealtimeSeconds();
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        InstallPrevious(ExitFromPreviousHandler);
        Install(crashes);
        // Written before the fault, as nothing after it runs, and beside the crash folder, since
        // Dumps fails on an entry that is not a .dmp.
        WritePid(dir.Path() / "pid");
        Fault();
        return std::string("survived");
    });
    const std::time_t after = RealtimeSeconds();
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    const std::vector<fs::path> dumps = Dumps(crashes);
    ASSERT_EQ(dumps.size(), 1u);
    DumpName name;
    ASSERT_TRUE(ParseDumpName(dumps[0], &name)) << dumps[0];
    const unsigned long pid = ReadPid(dir.Path() / "pid");
    EXPECT_EQ(name.process, pid);
    EXPECT_EQ(name.thread, pid);  // the main thread of the child
    // The name has whole seconds, and both bounds are cut to seconds too, so equality is allowed
    // at either end.
    EXPECT_GE(name.time, before);
    EXPECT_LE(name.time, after);

    const tavro_test::Minidump dump = tavro_test::ReadMinidump(dumps[0]);
    ASSERT_EQ(dump.error, "");
    EXPECT_TRUE(dump.has_exception);
    EXPECT_EQ(dump.exception_thread, pid);
    EXPECT_EQ(dump.exception_code, static_cast<std::uint32_t>(SIGSEGV));
    // The record names the faulting store's instruction; the data address is its second parameter.
    EXPECT_NE(dump.exception_rip, 0u);
    EXPECT_EQ(dump.exception_address, dump.exception_rip);
    EXPECT_EQ(dump.exception_parameters, (std::vector<std::uint64_t>{1, 0x10}));  // a write to 0x10
    bool faulting_thread_described = false;
    for (const tavro_test::MinidumpThread& thread : dump.threads) {
        if (thread.id == pid) faulting_thread_described = thread.context_size == 0x4D0 && thread.stack_size > 0;
    }
    EXPECT_TRUE(faulting_thread_described);
    EXPECT_FALSE(dump.modules.empty());
}

TEST(WholeAotCrashDiagnostics, WithoutAPreviousHandlerTheDefaultActionEndsTheProcess) {
    struct Case {
        int signal;
        void (*trigger)();
    };
    const Case cases[] = {{SIGSEGV, Fault}, {SIGABRT, [] { std::abort(); }}};
    for (const Case& c : cases) {
        tavro_test::TempDir dir;
        tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
            // The child really dies from the signal here, and a core limit of 0 keeps it from
            // leaving a core file.
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // Handlers inherited from the parent, for instance those of a sanitizer, would
            // otherwise be taken as the previous ones.
            std::signal(SIGSEGV, SIG_DFL);
            std::signal(SIGABRT, SIG_DFL);
            Install(dir.Path());
            c.trigger();
            return std::string("survived");
        });
        EXPECT_FALSE(outcome.exited) << c.signal;
        EXPECT_EQ(outcome.signal, c.signal);
        const std::vector<fs::path> dumps = Dumps(dir.Path());
        ASSERT_EQ(dumps.size(), 1u) << c.signal;
        const tavro_test::Minidump dump = tavro_test::ReadMinidump(dumps[0]);
        EXPECT_EQ(dump.error, "");
        EXPECT_EQ(dump.exception_code, static_cast<std::uint32_t>(c.signal));
    }
}

TEST(WholeAotCrashDiagnostics, AStackOverflowIsStillReportedFromTheAlternateStack) {
    tavro_test::TempDir dir;
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        InstallPrevious(ExitFromPreviousHandler);
        Install(dir.Path());
        // Turning the result into the returned string keeps the recursion from being dropped as
        // unused.
        return std::to_string(Recurse(0));
    });
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    const std::vector<fs::path> dumps = Dumps(dir.Path());
    ASSERT_EQ(dumps.size(), 1u);
    const tavro_test::Minidump dump = tavro_test::ReadMinidump(dumps[0]);
    EXPECT_EQ(dump.error, "");
    EXPECT_EQ(dump.exception_code, static_cast<std::uint32_t>(SIGSEGV));
}

TEST(WholeAotCrashDiagnostics, TwoThreadsFaultingTogetherGiveOneFileAndBothReachThePreviousHandler) {
    tavro_test::TempDir dir;
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        gSecondArrivalMilliseconds = tavro_test::MachineBound(std::chrono::seconds(30)).count();
        InstallPrevious(CountingPreviousHandler);
        Install(dir.Path());
        std::atomic<int> ready{0};
        auto body = [&ready] {
            ready.fetch_add(1);
            // Both threads spin until the other is here, so the two faults come as close together
            // as possible.
            while (ready.load() < 2) {
            }
            Fault();
        };
        std::thread a(body), b(body);
        a.join();
        b.join();
        return std::string("survived");
    });
    EXPECT_TRUE(outcome.exited);
    // Exit code 42 needs two arrivals in the previous handler, while a single dump shows that the
    // second fault did not write its own.
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    const std::vector<fs::path> dumps = Dumps(dir.Path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(tavro_test::ReadMinidump(dumps[0]).error, "");
}

TEST(WholeAotCrashDiagnostics, InstallingTwiceKeepsTheOriginalChainAndUsesTheLatestFolder) {
    tavro_test::TempDir dir;
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        InstallPrevious(ExitFromPreviousHandler);
        Install(dir.Path() / "first");
        Install(dir.Path() / "second");
        Fault();
        return std::string("survived");
    });
    // If the second install had recorded the diagnostics' own handler as the previous one, the
    // chain would not reach the handler that exits with 42.
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    EXPECT_TRUE(Dumps(dir.Path() / "first").empty());
    EXPECT_EQ(Dumps(dir.Path() / "second").size(), 1u);
}

TEST(WholeAotCrashDiagnostics, AFailedDumpLeavesNothingAndStillChains) {
    tavro_test::TempDir dir;
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        // A write beyond RLIMIT_FSIZE raises SIGXFSZ, whose default action would kill the child
        // first. Ignored, it lets the write fail with an error, and 512 bytes are too few for a
        // dump.
        std::signal(SIGXFSZ, SIG_IGN);
        InstallPrevious(ExitFromPreviousHandler);
        Install(dir.Path() / "crashes");
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        Fault();
        return std::string("survived");
    });
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    // is_empty throws for a path that does not exist, so this also shows that the install made the
    // folder.
    EXPECT_TRUE(fs::is_empty(dir.Path() / "crashes"));
}

TEST(WholeAotCrashDiagnostics, AnUncreatableFolderIsReportedAndNothingIsInstalled) {
    tavro_test::TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        InstallPrevious(ExitFromPreviousHandler);
        std::string error;
        // A regular file stands where a parent folder is needed, so creating the directory fails
        // with ENOTDIR.
        const bool ok = InstallWholeAotCrashDiagnostics(dir.Path() / "file" / "crashes", &error);
        struct sigaction current {};
        // A null new action makes sigaction report the current one without changing it.
        sigaction(SIGSEGV, nullptr, &current);
        const bool unchanged = current.sa_sigaction == ExitFromPreviousHandler;
        return std::to_string(ok) + "|" + error + "|" + std::to_string(unchanged);
    });
    EXPECT_EQ(outcome.output, "0|cannot create crash directory: Not a directory|1");
}

TEST(WholeAotCrashDiagnostics, FileNameFollowsThePattern) {
    char name[128];
    const std::size_t length =
        FormatCrashDumpFileName(name, sizeof(name), "/run/crashes", 2026, 3, 5, 7, 8, 9, 1234, 5678);
    EXPECT_EQ(std::string(name), "/run/crashes/tavro_crash_20260305_070809_1234_5678.dmp");
    EXPECT_EQ(length, std::string(name).size());
    // The full path has 54 characters, so 20 bytes cannot hold it. The result is 0, and the name
    // from the first call must be gone, not cut short.
    EXPECT_EQ(FormatCrashDumpFileName(name, 20, "/run/crashes", 2026, 3, 5, 7, 8, 9, 1234, 5678), 0u);
    EXPECT_EQ(std::string(name), "");
}

TEST(WholeAotCrashDiagnostics, OnDemandDumpCreatesItsFolderAndReportsFailures) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "a" / "b" / "now.dmp";
    std::string error;
    ASSERT_TRUE(WriteWholeAotDiagnosticMinidump(path, &error)) << error;
    EXPECT_EQ(tavro_test::ReadMinidump(path).error, "");

    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_FALSE(WriteWholeAotDiagnosticMinidump(dir.Path() / "file" / "x.dmp", &error));
    EXPECT_EQ(error, "cannot create minidump directory: Not a directory");

    // The file size limit and the ignored signal apply to a whole process, so they are set in a
    // child and do not reach later tests.
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string message;
        WriteWholeAotDiagnosticMinidump(dir.Path() / "cut.dmp", &message);
        return message;
    });
    EXPECT_EQ(outcome.output, "MiniDumpWriteDump failed: File too large");
    EXPECT_FALSE(fs::exists(dir.Path() / "cut.dmp"));
    // A failed write must leave neither the final name nor the partial one behind.
    EXPECT_FALSE(fs::exists(dir.Path() / "cut.dmp.partial"));
}

}  // namespace
