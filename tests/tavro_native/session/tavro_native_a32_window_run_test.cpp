// The session's run and finish over the recording renderer: the outputs Finish writes before the
// strict scenario check, the frame loop's end, and a frame that fails while the presentation worker
// still holds a command.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "elf_title/elf_title_session.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/window/fast3d_window.h"
#include "recording_session_fixture.h"
#include "session_title_launch.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_native/session/tavro_native_a32_window_run.h"
#include "tavro_test/recording_session_framework.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"
#include "tavro_test/opengl_libraries.h"

// The session's window opens and closes the OpenGL libraries; see PinOpenGlLibraries.
[[maybe_unused]] static const bool kOpenGlLibrariesPinned = tavro_test::PinOpenGlLibraries();

namespace {

namespace fs = std::filesystem;
using TavroA32Window::NativeA32WindowSession;

// Every test edits launch first and constructs its session from it afterwards, so each session
// starts with the options the test chose.
class SessionRunTest : public session_test::RecordingSessionTest {
protected:
    void SetUp() override {
        RecordingSessionTest::SetUp();
        launch = session_test::SessionTitleLaunch(Dir(), true);
        launch.args.maxSeconds = 60.0;
    }

    TavroNativeGameLaunch launch;
};

TEST_F(SessionRunTest, FinishWritesEveryOutputBeforeTheStrictScenarioCheckFails) {
    // The last argument makes setenv replace an inherited value, so the outcome doesn't depend on
    // the shell that starts the test. The variable is set before the session is constructed.
    setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
    launch.audioPcmDump = Dir() / "dump.wav";
    launch.traceA32Blocks = Dir() / "blocks.jsonl";
    launch.extendedDiagnostics = true;
    // The parser refuses a strict scenario without a catalog; the record is made directly.
    launch.scenarioStrict = true;
    NativeA32WindowSession session(launch);
    session.Setup();
    // No frame runs between Setup and Finish, so the samples are planted by hand. Four 16-bit
    // samples take 8 bytes, which with the 44-byte header gives the 52 bytes expected of the dump.
    session.pcmDumpSamples = {1, -1, 2, -2};
    // The raw-copy line needs this flag together with extendedDiagnostics; the next test sets the
    // flag alone and expects no line. Nothing else is set up for the watch here, and the expected
    // text reads active=0 ranges=0.
    session.guestRangeWatchInstalled = true;
    testing::internal::CaptureStderr();
    try {
        session.Finish();
        // ADD_FAILURE lets the test go on to GetCapturedStderr. FAIL would return from the test
        // here and leave the stderr capture open.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "structural scenario did not complete capture: structural scenario bootstrap is unavailable");
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    // The search text stops at "typed_reads=", so the number of reads that follows may vary.
    EXPECT_NE(errors.find("CORVANE_RAW_COPY_HOST_ACCESS active=0 ranges=0 typed_reads="), std::string::npos) << errors;
    // These checks run after the exception was caught, so a file found here was written before the
    // throw. The assertion also guards the next line, because file_size throws for a missing file.
    ASSERT_TRUE(fs::exists(launch.audioPcmDump));
    EXPECT_EQ(fs::file_size(launch.audioPcmDump), 44u + 8u);  // a canonical header and two stereo frames
    ASSERT_TRUE(fs::exists(launch.traceA32Blocks));
    EXPECT_TRUE(session.blockTraceWriter.Written());
    // rfind with start position 0 can only match at the very beginning. The result is 0 when the
    // trace starts with an object, and npos for an empty file.
    EXPECT_EQ(vorn_test::ReadFile(launch.traceA32Blocks).rfind("{", 0), 0u);
}

// The counterpart of the test above: the watch flag is the same, but extendedDiagnostics and
// scenarioStrict are left alone, so Finish must neither print the line nor throw.
TEST_F(SessionRunTest, WithoutExtendedDiagnosticsFinishPrintsNoRawCopyLine) {
    setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
    NativeA32WindowSession session(launch);
    session.Setup();
    session.guestRangeWatchInstalled = true;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(session.Finish());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("CORVANE_RAW_COPY_HOST_ACCESS"), std::string::npos);
}

// The mini-title runs its checks in its first frame, then its thread exits.
TEST_F(SessionRunTest, ARunWhoseGuestThreadsAllExitEndsAfterThatFrameAndWritesEveryOutput) {
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "inline");
        setenv("CORVANE_PARALLEL_PRESENTATION", worker ? "1" : "0", 1);
        // Both passes share launch and Dir(), so each gets its own file names. Otherwise the files
        // of the inline pass would satisfy the existence checks of the worker pass.
        launch.audioPcmDump = Dir() / (worker ? "worker.wav" : "inline.wav");
        launch.traceA32Blocks = Dir() / (worker ? "worker.jsonl" : "inline.jsonl");
        NativeA32WindowSession session(launch);
        // Run is called without Setup or Finish around it: the window exists afterwards and the
        // outputs are written, so it covers the whole sequence itself.
        session.Run();
        EXPECT_EQ(session.lastRunResult.status, TavroNativeGame::kRunExited);
        EXPECT_EQ(session.hostFrameNumber, 1u);
        ASSERT_NE(session.window, nullptr);
        EXPECT_TRUE(session.window->IsRunning()) << "the loop ended for the guest, not the window";
        EXPECT_TRUE(fs::exists(launch.audioPcmDump));
        EXPECT_TRUE(fs::exists(launch.traceA32Blocks));
        // Finish left the stream inline with the worker's timing folded into the main record.
        EXPECT_EQ(session.currentPhaseTimes, &session.phaseTimes);
    }
}

// The strict check is reached here through the free function the launch goes to, after a limit of
// one frame, which shows that the exception from the end of the run gets out to the caller.
TEST_F(SessionRunTest, AStrictRunWithoutCatalogFailsAtTheEnd) {
    setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
    launch.args.frames = 1;
    launch.scenarioStrict = true;
    try {
        RunTavroNativeA32Window(launch);
        FAIL() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "structural scenario did not complete capture: structural scenario bootstrap is unavailable");
    }
}

TEST_F(SessionRunTest, ConversionRunsNoFrameAndFailsWithTheSavesReason) {
    setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
    launch.convertState = Dir() / "converted.tavrosav";
    launch.audioPcmDump = Dir() / "dump.wav";
    // The recording renderer cannot capture its colour targets: the save fails and nothing is written.
    NativeA32WindowSession session(launch);
    try {
        session.Run();
        FAIL() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "savestate conversion failed: native PICA color capture failed: rendering "
                                     "backend does not capture native PICA color targets");
    }
    // The frame count stays 0 because a launch with convertState goes to the save without entering
    // the frame loop. The audio dump still appears, since Finish runs before the conversion
    // failure is thrown.
    EXPECT_EQ(session.hostFrameNumber, 0u);
    EXPECT_TRUE(fs::exists(launch.audioPcmDump)) << "Finish ran before the failure";
    EXPECT_FALSE(fs::exists(launch.convertState));
    EXPECT_EQ(session.savestateStats.save_failure_count, 1u);
}

TEST_F(SessionRunTest, ACheckpointThatWasNotWrittenFailsTheRunWithItsReason) {
    setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
    // With three frames in the run, a checkpoint at frame 0 is reached and fails once, so failures
    // is 1. A checkpoint at frame 10 is never reached, so failures is 0 and the message names the
    // frame instead.
    struct Case {
        std::uint32_t frame;
        const char* message;
        std::uint64_t failures;
    };
    // The recording renderer cannot capture its colour targets, so a checkpoint it reaches is not
    // written; one past the last frame is never tried. What the program prints (the save's own line, then
    // the failure's) names a failed save once.
    const Case cases[] = {
        {0, "savestate checkpoint failed: native PICA color capture failed: rendering backend does not capture "
            "native PICA color targets",
         1},
        {10, "savestate checkpoint failed: the run ended before frame 10", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        launch.args.frames = 3;
        launch.saveState = Dir() / "checkpoint.tavrosav";
        launch.saveStateFrame = c.frame;
        // The choice of a frame has its own flag, because frame 0 is itself a valid checkpoint and
        // is one of the cases here.
        launch.saveStateFrameSet = true;
        NativeA32WindowSession session(launch);
        ::testing::internal::CaptureStderr();
        std::string printed;
        try {
            session.Run();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), c.message);
            printed = std::string("tavro_native_game: ") + failure.what() + "\n";
        }
        // The session printed its line before the exception arrived here, so the captured text
        // goes in front of the failure line.
        printed = ::testing::internal::GetCapturedStderr() + printed;
        std::size_t saveLines = 0;
        // The search resumes one character past the last match and so counts each occurrence once.
        // The exception's own text says "checkpoint failed" and adds nothing to this count.
        for (std::size_t at = printed.find("savestate save failed"); at != std::string::npos;
             at = printed.find("savestate save failed", at + 1)) {
            ++saveLines;
        }
        EXPECT_EQ(saveLines, c.failures) << printed;
        EXPECT_FALSE(fs::exists(launch.saveState));
        EXPECT_EQ(session.savestateStats.save_failure_count, c.failures) << "the checkpoint is not tried again";
    }
}

TEST_F(SessionRunTest, AFailingFrameJoinsTheWorkerAndDetachesTheRendererBeforeTheGuestGoes) {
    setenv("CORVANE_PARALLEL_PRESENTATION", "1", 1);
    auto* api = tavro_test::RecordingSessionFrameworkPair().api;
    // The flag is declared outside the block because the queued command holds a reference to it
    // and may still be running while the session is being destroyed.
    std::atomic<bool> commandFinished{false};
    {
        // The closing brace of this block destroys the session, so the checks after it see what
        // the destruction left behind.
        NativeA32WindowSession session(launch);
        session.Setup();
        ASSERT_TRUE(session.workerPresentation);
        api = tavro_test::RecordingSessionFrameworkPair().api;
        ASSERT_NE(api, nullptr);
        // The callback must be set at this point; otherwise finding it empty at the end would
        // prove nothing.
        ASSERT_TRUE(static_cast<bool>(api->ReadPhysicalMemory()));
        // A command still at work on the guest's memory when the frame fails.
        TavroNativeGame::NativeA32Memory* memory = &session.process->Memory();
        // The command reads through a raw pointer into the session's process. If the session freed
        // the process before joining the worker, Read8 would touch freed memory. The 50 ms sleep
        // keeps the command busy while frames start, and the flag is set before the throw so that
        // it records completion even though the command fails.
        session.renderCommands.Submit(
            [memory, &commandFinished] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::uint8_t byte = 0;
                (void)memory->Read8(session_test::kVramAddress, &byte);
                commandFinished = true;
                throw std::runtime_error("worker command failed");
            },
            false);
        bool threw = false;
        // Which frame reports the worker's exception depends on thread timing, so up to 50 frames
        // are tried and the loop stops at the first one that throws.
        for (int frame = 0; frame < 50 && !threw; ++frame) {
            try {
                // The test clock moves on by one sixtieth of a second per frame: 1,000,000,000 /
                // 60 is about 16,666,667 ns.
                nowNanoseconds += 16'666'667;
                session.RunFrame();
            } catch (const std::runtime_error& failure) {
                threw = true;
                EXPECT_NE(std::string(failure.what()).find("worker command failed"), std::string::npos)
                    << failure.what();
            }
        }
        EXPECT_TRUE(threw);
    }
    EXPECT_TRUE(commandFinished);
    EXPECT_FALSE(static_cast<bool>(api->ReadPhysicalMemory()));
    EXPECT_FALSE(static_cast<bool>(api->WritePhysicalMemory()));
}

}  // namespace
