/*
 * Runs single system calls against the host services and checks what the caller gets back: the
 * action, the error text, the recorded event and the line on standard error. An unserved request
 * faults its thread and is reported once, while a handled wait passes through. Further tests cover
 * the optional callbacks, the A32 fallback record and the completion of a sleep without a
 * scheduler.
 */
#include "tavro_native/host/native_a32_ctr_host_services.h"

#include <gtest/gtest.h>

#include "tavro_native/host/host_test_support.h"

namespace host_test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST_F(HostFixture, UnimplementedCallFaultsWithOneReportLine) {
    CaptureStderr();
    const Outcome outcome = Svc(0x7F, {}, 3);
    const std::string err = GetCapturedStderr();
    const std::string line =
        "CORVANE_HOST_REQUEST_UNSERVED svc=0x7f pc=0x100200 thread=3 request=\"unimplemented\" detail=0x0";
    // The same text goes to both places, but only the printed line ends in a newline.
    EXPECT_EQ(err, line + "\n");
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_EQ(outcome.result.error, line);
    // A fault offers no address at which the guest could go on.
    EXPECT_FALSE(outcome.result.resume_pc.has_value());
    EXPECT_FALSE(LastEvent().handled);
    EXPECT_EQ(LastEvent().immediate, 0x7Fu);
}

TEST_F(HostFixture, HandledWaitPassesThroughAndALaterUnservedWaitStillFaults) {
    CaptureStderr();
    const Outcome sleep = Svc(0x0A, {0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(sleep.result.action, TavroNativeGame::kHostActionWait);
    EXPECT_EQ(LastEvent().name, "SleepThread:infinite");
    // A refused wait right after a handled one must not hide behind it.
    const Outcome wait = Svc(0x25, {0, kDataBase, 65, 0});
    EXPECT_EQ(wait.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_EQ(GetCapturedStderr(),
              "CORVANE_HOST_REQUEST_UNSERVED svc=0x25 pc=0x100200 thread=0 request=\"WaitSynchronizationN\" "
              "detail=0x0\n");
}

TEST_F(HostFixture, ReportEscapesGuestBytesOfTheRequestName) {
    // ConnectToPort names the port in its event; a quote, a backslash and a newline in the name.
    const std::uint8_t name[] = {'a', '"', '\\', '\n', 0};
    ASSERT_TRUE(Memory().WriteBytes(kDataBase, name));
    CaptureStderr();
    // The name is escaped twice. The event turns the backslash into \x5c and leaves the quote; the
    // report then puts a backslash before the quote and before each backslash, which gives \\x5c.
    Svc(0x2D, {0, kDataBase});
    EXPECT_EQ(GetCapturedStderr(),
              "CORVANE_HOST_REQUEST_UNSERVED svc=0x2d pc=0x100200 thread=0 "
              "request=\"ConnectToPort:a\\\"\\\\x5c\\\\x0a\" detail=0x0\n");
    EXPECT_EQ(LastEvent().name, "ConnectToPort:a\"\\x5c\\x0a");
}

TEST_F(HostFixture, HostCallbacks) {
    int pause_hints = 0;
    int settings = 0;
    NativeA32CtrHostConfig config = DefaultConfig();
    config.show_pause_tab_hints = [&] { ++pause_hints; };
    config.open_frontend_settings = [&] { ++settings; };
    Start(std::move(config));
    // r0 goes in as 5, so the 0 afterwards shows that the call wrote its result.
    Outcome outcome = Svc(0x7D, {5});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    outcome = Svc(0x7E, {5});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    EXPECT_EQ(pause_hints, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(LastEvent().name, "OpenFrontendSettings");
}

TEST_F(HostFixture, HostCallbacksMissing) {
    // A missing hint callback still counts as handled, since the guest loses nothing it waits for.
    Outcome outcome = Svc(0x7D, {5});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    EXPECT_TRUE(LastEvent().handled);
    EXPECT_EQ(LastEvent().name, "ShowPauseTabHints");
    // Taken before 0x7E because that call faults without an event or an error text, so the count
    // is what shows that nothing was recorded.
    const std::uint64_t events = host->SvcEventCount();
    outcome = Svc(0x7E, {5});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_TRUE(outcome.result.error.empty());
    EXPECT_EQ(host->SvcEventCount(), events);  // no event recorded
}

TEST_F(HostFixture, FallbackIsRecordedAndFaults) {
    tavro::recomp::a32::PackedOp op{0xE7F000F0, 0};
    GuestState state;
    const NativeA32HostResult result =
        host->HandleFallback(tavro::recomp::a32::FallbackReason::kVfpUnsupported, 0x1234, op, state, Memory());
    EXPECT_EQ(result.action, TavroNativeGame::kHostActionFault);
    // The reason is printed as the number of the enum value, so reordering the enum changes this
    // text.
    EXPECT_EQ(result.error, "boot reached an unimplemented A32 fallback at pc=0x1234, raw=0xe7f000f0, reason=2");
    EXPECT_EQ(host->FallbackPc(), 0x1234u);
    EXPECT_EQ(host->FallbackReason(), 2u);
    EXPECT_EQ(host->FallbackRawOperation(), 0xE7F000F0u);
}

TEST_F(HostFixture, PicaBackendNeedsOneOfTwoPointers) {
    EXPECT_FALSE(host->HasPicaBackend());
    NativeA32CtrHostConfig config = DefaultConfig();
    // An invented address that is only tested for null. Nothing on the path through Start may
    // dereference it.
    config.pica_backend = reinterpret_cast<TavroNativeGame::NativeA32CtrPicaBackend*>(0x10);
    Start(std::move(config));
    EXPECT_TRUE(host->HasPicaBackend());
}

TEST_F(HostFixture, SynchronousSleepAdvancesTheClockToItsEnd) {
    NativeA32HostContext context{process.get(), 0};
    GuestState state;
    state.r[0] = 1000000000;  // one second
    // Starts the sleep and leaves a pending timer, which CompleteSynchronousWait then looks up, so
    // this call has to come first.
    NativeA32HostResult pending = host->HandleSvc(0x0A, state, Memory(), context);
    ASSERT_EQ(pending.action, TavroNativeGame::kHostActionWait);
    std::string error;
    EXPECT_TRUE(host->CompleteSynchronousWait(0x0A, pending, state, Memory(), context, &error)) << error;
    // One second is 268111856 ticks, so the clock lands exactly on the end of the sleep.
    EXPECT_EQ(host->SystemTicks(), 268111856u);
    EXPECT_EQ(host->PendingSleepCount(), 0u);

    // The first completion used up the timer, so repeating it finds none.
    EXPECT_FALSE(host->CompleteSynchronousWait(0x0A, pending, state, Memory(), context, &error));
    EXPECT_EQ(error, "synchronous SleepThread has no matching CTR timer");
    state.r[0] = 0;
    EXPECT_FALSE(host->CompleteSynchronousWait(0x0A, pending, state, Memory(), context, &error));
    EXPECT_EQ(error, "synchronous SleepThread requires a finite positive duration");
    error = "untouched";
    // For a call other than SleepThread it returns false and leaves the error text alone, so an
    // empty or old error does not mean success.
    EXPECT_FALSE(host->CompleteSynchronousWait(0x25, pending, state, Memory(), context, &error));
    EXPECT_EQ(error, "untouched");
}

}  // namespace
}  // namespace host_test
