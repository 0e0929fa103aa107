// The grass stage profile. Its switch is read once per process, so every case with the profile on
// runs in a freshly started process of this program.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fast/tavro/grass/grass_stage_profile.h"

namespace {

using namespace Fast::Tavro;

// Exercises a per-thread profile that times named stages: opening a frame makes it the current
// record, timers and counters add to that record, and a later report prints an older one as a
// single line. Records sit in a small ring, so a frame can be found only until its entry is
// reused. The switch is an environment variable read once, so the cases that set it do so in a
// child process, before the first profile call. Stage numbers used as array indexes follow the
// order of the name table, for example 6 for geometry and 18 for upload.
TEST(GrassStageProfile, StagesKeepTheReportNames) {
    const char* const names[] = {"source",          "overlay",      "memo",         "eligibility",     "texture_hash",
                                 "tev",             "geometry",     "world",        "publish",         "requests",
                                 "placement",       "selection",    "compaction",   "lighting",        "shadows",
                                 "draw",            "prepare",      "interaction",  "upload",          "select_traverse",
                                 "select_order",    "select_evaluate", "select_assemble", "diagnostics", "select_refine"};
    for (unsigned stage = 0; stage < 256; ++stage) {
        // The table names stages 0 to 24, and the values from 25 to 255 must fall back to the same
        // placeholder text.
        const std::string expected = stage < std::size(names) ? names[stage] : "unknown";
        EXPECT_EQ(GrassStageName(static_cast<GrassStage>(stage)), expected) << stage;
    }
}

// Each case reads the switch, flips the variable to the opposite setting and reads again. Exit
// code 1 means the first answer was wrong, and 2 means the later change was noticed. For "1" the
// variable becomes "0", yet the second answer must still be on.
TEST(GrassStageProfileProcess, TheSwitchIsExactlyOneReadOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        // Null means that the variable is unset, which is a separate case from an empty value.
        const char* value;
        bool on;
    } const cases[] = {{"1", true}, {"11", false}, {"true", false}, {"0", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.value != nullptr) {
                    setenv("CORVANE_GRASS_PROFILE", c.value, 1);
                } else {
                    // The child inherits the environment of the test run, so a value set outside
                    // has to be removed.
                    unsetenv("CORVANE_GRASS_PROFILE");
                }
                const bool first = GrassStageProfileEnabled();
                setenv("CORVANE_GRASS_PROFILE", c.on ? "0" : "1", 1);  // too late to matter
                const bool second = GrassStageProfileEnabled();
                std::exit(first != c.on ? 1 : second != first ? 2 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

// Exit codes name the first check that failed.
int BookingChecks() {
    OpenGrassStageProfileFrame(16);
    {
        GrassStageTimer timer(GrassStage::Geometry);
        timer.Stop();
        // The second stop must add no call, just like the destructor that follows it.
        timer.Stop();
    }  // stopped timers book nothing more when destroyed
    { GrassStageTimer timer(GrassStage::Geometry); }
    const GrassStageFrame* frame = FindGrassStageFrame(16);
    if (frame == nullptr || frame->frame != 16) return 1;
    // One call comes from the timer stopped by hand and one from the timer ended by its scope, so
    // geometry counts exactly 2.
    if (frame->calls[6] != 2 || frame->milliseconds[6] < 0.0) return 2;
    for (std::size_t stage = 0; stage < kGrassStageCount; ++stage) {
        if (stage != 6 && frame->calls[stage] != 0) return 3;
    }
    // This counter serves as a marker: it must still be 3 after frame 17 opens and be gone once
    // frame 24 has taken over the entry.
    CurrentGrassStageFrame().disk_hit += 3;

    // Another thread books into its own ring.
    std::thread worker([] {
        // The worker uses the same serial on purpose. If the ring were shared, its booking under
        // stage 21 would show up in the main thread's frame 16.
        OpenGrassStageProfileFrame(16);
        GrassStageTimer timer(GrassStage::SelectEvaluate);
    });
    // The timer books when the lambda ends, so the check has to wait for the thread to finish.
    worker.join();
    if (FindGrassStageFrame(16)->calls[21] != 0) return 4;

    OpenGrassStageProfileFrame(17);
    // Opening the next serial must leave the older record readable, since reports look back at
    // earlier frames.
    if (FindGrassStageFrame(16) == nullptr || FindGrassStageFrame(16)->disk_hit != 3) return 5;
    OpenGrassStageProfileFrame(24);  // frame 16's ring entry
    if (FindGrassStageFrame(16) != nullptr) return 6;
    // Serials 16 and 24 are eight apart and share an entry, so the old timings and counters must
    // be cleared when it is reopened.
    const GrassStageFrame* reopened = FindGrassStageFrame(24);
    if (reopened == nullptr || reopened->calls[6] != 0 || reopened->disk_hit != 0) return 7;
    { GrassStageTimer timer(GrassStage::Upload); }
    // Frame 17 is still in the ring, but bookings go to the frame opened last.
    if (FindGrassStageFrame(24)->calls[18] != 1 || FindGrassStageFrame(17)->calls[18] != 0) return 8;
    return 0;
}

TEST(GrassStageProfileProcess, TimersBookOncePerTimerIntoTheCurrentFrameOfTheirThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            std::exit(BookingChecks());
        },
        ::testing::ExitedWithCode(0), "");
}

// The lookup finding nothing does not prove that the timer left the records alone, so the ring's
// entry 0 is also read directly, at stage 15 for draw.
TEST(GrassStageProfileProcess, WithTheProfileOffNothingIsOpenedOrBooked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("CORVANE_GRASS_PROFILE");
            OpenGrassStageProfileFrame(16);
            { GrassStageTimer timer(GrassStage::Draw); }
            std::exit(FindGrassStageFrame(16) != nullptr || GrassStageFrames[0].calls[15] != 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The report line of frame 1, written at the frame start of serial 3, checked by a python3 parser
// that knows the line's field order.
int ReportChecks(const std::string& path) {
    // Frame 1 is filled while it is current and reported only after frame 3 has been opened, so
    // its record must survive two more openings.
    for (std::uint64_t serial = 1; serial <= 3; ++serial) {
        OpenGrassStageProfileFrame(serial);
        if (serial == 1) {
            { GrassStageTimer timer(GrassStage::Memo); }
            { GrassStageTimer timer(GrassStage::Memo); }
            { GrassStageTimer timer(GrassStage::SelectRefine); }
            GrassStageFrame& record = CurrentGrassStageFrame();
            record.memo_hit = 7;
            record.world_invalidations = 2;
            record.refine_max_job_ms = 1.25;
            // Mixed digits and letters show that the hash is printed as 16 lowercase hexadecimal
            // digits without a prefix.
            record.select_hash = 0xabcdef0123456789ull;
        }
        // The five times reach the line as GPU total, compaction, blades, shadows and lighting.
        // The negative one must be printed as it is, not clamped to zero.
        if (serial >= 3) ReportGrassStageFrame(serial - 2, 4.5, -1.0, 0.25, 0.0, 2.0);
    }
    ReportGrassStageFrame(2, 0, 0, 0, 0, 0);  // the ring holds frame 2, so this prints too
    ReportGrassStageFrame(9, 0, 0, 0, 0, 0);  // never opened: nothing
    // The parser opens the file while this process still holds it, so buffered lines must be
    // written out first.
    std::fflush(stderr);
    // The parser expects exactly two lines, which also proves that frame 9 printed nothing. Each
    // line must hold 1 + 25 * 2 + 44 = 95 pairs in fixed order, separated by single spaces, and
    // each millisecond value must have six decimals.
    const std::string script = R"PY(
import sys
lines = open(sys.argv[1]).read().split('\n')
assert lines[-1] == '', 'no final newline'
lines = lines[:-1]
assert len(lines) == 2, lines
stages = ["source","overlay","memo","eligibility","texture_hash","tev","geometry","world","publish","requests",
  "placement","selection","compaction","lighting","shadows","draw","prepare","interaction","upload",
  "select_traverse","select_order","select_evaluate","select_assemble","diagnostics","select_refine"]
tail = ("memo_hit memo_miss neither_hit selection_hit selection_miss placement_hit placement_miss disk_hit "
  "disk_miss disk_reject disk_write selection_upload_reuse compaction_reuse gpu_total_ms gpu_compaction_ms "
  "gpu_blades_ms gpu_shadows_ms gpu_lighting_ms worker_ms signature_repeat clip_same clip_changed "
  "world_invalidations select_clusters select_candidates select_evaluated select_visible raster_depth_batches "
  "raster_depth_instances explicit_depth_batches explicit_depth_instances traverse_jobs traverse_job_ms "
  "traverse_max_job_ms evaluate_jobs evaluate_job_ms evaluate_max_job_ms refine_jobs refine_job_ms "
  "refine_max_job_ms candidate_hit candidate_miss candidate_violation select_hash").split()
keys = ["frame"] + [k for s in stages for k in (s + "_ms", s + "_n")] + tail
for line, frame in zip(lines, ("1", "2")):
    words = line.split(' ')
    assert words[0] == 'CORVANE_GRASS_PROFILE', words[0]
    pairs = [w.split('=') for w in words[1:]]
    assert [p[0] for p in pairs] == keys, [p[0] for p in pairs]
    v = dict(pairs)
    assert v["frame"] == frame
    for k in keys:
        if k.endswith("_ms"):
            assert len(v[k].split('.')[1]) == 6, (k, v[k])
first = dict(w.split('=') for w in lines[0].split(' ')[1:])
assert first["memo_n"] == "2" and float(first["memo_ms"]) >= 0.0
assert first["select_refine_n"] == "1" and first["source_n"] == "0"
assert first["memo_hit"] == "7" and first["world_invalidations"] == "2"
assert first["gpu_total_ms"] == "4.500000" and first["gpu_compaction_ms"] == "-1.000000"
assert first["gpu_blades_ms"] == "0.250000" and first["gpu_lighting_ms"] == "2.000000"
assert first["refine_max_job_ms"] == "1.250000"
assert first["select_hash"] == "abcdef0123456789"
)PY";
    const std::string scriptPath = path + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python3 starts.
    std::ofstream(scriptPath) << script;
    const std::string command = "python3 " + scriptPath + " " + path + " >&2";
    // A failed assertion gives a nonzero status, and so does a missing python3, so the test needs
    // that program installed.
    const int status = std::system(command.c_str());
    std::remove(scriptPath.c_str());
    return status == 0 ? 0 : 1;
}

// The child sends its stderr to a file so that the parser can read the report. Exit code 3 means
// that this redirection failed, while 1 means that the parser rejected the text.
TEST(GrassStageProfileProcess, TheReportPrintsTheFrameTwoSerialsBackInItsFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "grass_stage_report.txt";
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            if (std::freopen(path.c_str(), "w", stderr) == nullptr) std::exit(3);
            const int result = ReportChecks(path);
            std::exit(result);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent removes the report once the child has ended, whatever the result.
    std::remove(path.c_str());
}

// The value begins with 1 but is not equal to it, so the profile must stay off. The anchored
// pattern allows nothing on stderr but the final word, which also shows that the child got through
// the loop.
TEST(GrassStageProfileProcess, ALongerValueThanOnePrintsNoReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "10", 1);
            for (std::uint64_t serial = 1; serial <= 3; ++serial) {
                OpenGrassStageProfileFrame(serial);
                if (serial >= 3) ReportGrassStageFrame(serial - 2, 1, 1, 1, 1, 1);
            }
            std::fprintf(stderr, "done\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^done\n$");
}

}  // namespace
