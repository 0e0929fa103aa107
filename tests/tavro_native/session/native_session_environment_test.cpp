/*
 * Checks how raw text values and launch flags become session choices: worker presentation, the
 * pacing trace with its record, and the guest range watch. The first two are plain decisions on a
 * string and a flag. The watch also prints report lines and installs a range, so its stream, the
 * caller's list and the memory object are checked together. A null pointer stands for an unset
 * variable, and the tables run under a scoped trace that identifies the failing row.
 */
#include "tavro_native/session/native_session_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tavro_native/session/host_frame_timing.h"

namespace {

using TavroA32Window::InstallGuestRangeWatch;
using TavroA32Window::PacingTraceEnabled;
using TavroA32Window::ResolveWorkerPresentation;
using WatchRange = TavroNativeGame::NativeA32Memory::WatchRange;

// An exact "0" or "1" overrides the launch option: "0" with the option on gives false. Anything
// else, such as "2" or a null pointer, leaves the option in charge, which is why "2" appears with
// both results.
TEST(SessionEnvironment, ParallelPresentationDecidesOnlyWithZeroOrOne) {
    struct Case {
        const char* value;
        bool launchOption;
        bool worker;
    };
    const Case cases[] = {
        {"1", false, true},   {"0", true, false},  {"true", false, false}, {"true", true, true},
        {"2", false, false},  {"2", true, true},   {"", false, false},     {"", true, true},
        {nullptr, true, true}, {nullptr, false, false}, {"1 ", false, false},
    };
    for (const Case& c : cases) {
        // A null value has to be replaced first, since building a std::string from a null pointer
        // is undefined.
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.launchOption ? " parallel" : " serial"));
        EXPECT_EQ(ResolveWorkerPresentation(c.value, c.launchOption), c.worker);
    }
}

TEST(SessionEnvironment, PacingTraceIsOnOnlyForExactlyOneAndItsRecordAlsoForABenchmark) {
    struct Case {
        const char* value;
        bool benchmark;
        bool trace;
        bool record;
    };
    const Case cases[] = {
        {"1", false, true, true},  {"1 ", false, false, false}, {"yes", false, false, false},
        {"1 ", true, false, true}, {"yes", true, false, true},  {nullptr, false, false, false},
        {nullptr, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.benchmark ? " benchmark" : ""));
        EXPECT_EQ(PacingTraceEnabled(c.value), c.trace);
        // Gets the same raw value as the trace decision, and its pacing record exists when the
        // trace is on or a benchmark runs: "1 " gives none alone but one with a benchmark. The
        // object itself is expected in either case, as it is dereferenced for each row.
        const auto benchmark = TavroNativeGame::CreateHostFrameBenchmark({}, c.value, c.benchmark);
        EXPECT_EQ(benchmark->pacing != nullptr, c.record);
    }
}

TEST(SessionEnvironment, GuestRangeWatchReportsAndInstallsOnlyAWholeForwardRange) {
    struct Case {
        const char* raw;
        std::string lines;
        bool installed;
        WatchRange range;
    };
    // Both numbers are hex and the second is a size: 10000:200 becomes 0x10000 to 0x10200. For
    // FFFFFF00:200 the end is 0x100000100, which truncates to 0x100, below the start, and is
    // refused. An incomplete parse or a zero size gets the report line alone.
    const Case cases[] = {
        {"10000:200",
         "CORVANE_WATCH_GUEST_RANGE raw='10000:200' parsed=2 start=0x10000 size=0x200\n"
         "CORVANE_WATCH_GUEST_RANGE active=1 ranges=1\n",
         true, {0x10000, 0x10200}},
        {"10000", "CORVANE_WATCH_GUEST_RANGE raw='10000' parsed=1 start=0x10000 size=0x0\n", false, {}},
        {"10000:0", "CORVANE_WATCH_GUEST_RANGE raw='10000:0' parsed=2 start=0x10000 size=0x0\n", false, {}},
        {"zz", "CORVANE_WATCH_GUEST_RANGE raw='zz' parsed=0 start=0x0 size=0x0\n", false, {}},
        {"", "CORVANE_WATCH_GUEST_RANGE raw='' parsed=0 start=0x0 size=0x0\n", false, {}},
        {"FFFFFF00:200",
         "CORVANE_WATCH_GUEST_RANGE raw='FFFFFF00:200' parsed=2 start=0xFFFFFF00 size=0x200\n"
         "CORVANE_WATCH_GUEST_RANGE refused: the range wraps past the end of the 32-bit address space\n",
         false, {}},
        // Truncated to 32 bits the range still runs forward.
        {"100010000:200",
         "CORVANE_WATCH_GUEST_RANGE raw='100010000:200' parsed=2 start=0x100010000 size=0x200\n"
         "CORVANE_WATCH_GUEST_RANGE active=1 ranges=1\n",
         true, {0x10000, 0x10200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        TavroNativeGame::NativeA32Memory memory;
        std::vector<WatchRange> list;
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(InstallGuestRangeWatch(c.raw, memory, list, err), c.installed);
        // C requires a repositioning call between writing and reading one stream; it also takes
        // the reading back to the first line.
        std::rewind(err);
        std::string written;
        for (int ch = std::fgetc(err); ch != EOF; ch = std::fgetc(err)) written.push_back(static_cast<char>(ch));
        std::fclose(err);
        EXPECT_EQ(written, c.lines);
        EXPECT_EQ(memory.range_watch_active, c.installed);
        if (c.installed) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0], c.range);
            EXPECT_EQ(memory.RangeWatchRangeCount(), 1u);
        } else {
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(SessionEnvironment, AnUnsetWatchVariableWritesNothing) {
    TavroNativeGame::NativeA32Memory memory;
    std::vector<WatchRange> list;
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_FALSE(InstallGuestRangeWatch(nullptr, memory, list, err));
    // The position is still at the start, so not even the report line was written.
    EXPECT_EQ(std::ftell(err), 0);
    std::fclose(err);
}

}  // namespace
