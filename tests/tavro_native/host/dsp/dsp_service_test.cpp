/*
 * Drives the dsp::DSP service through SendSyncRequest and checks replies, logged events and host
 * state. The fixture opens one session and creates one event; its helpers put arguments into guest
 * memory and send a command whose header holds the command id in the upper half and the counts of
 * plain and translated words below. A command written to pipe 2 starts or stops the frame clock
 * and may queue a fixed 32-byte response. The tests then advance the tick count, take the frames
 * that fell due, signal the registered event and read the queue back. That state lives in the host
 * and carries over between requests within a test.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tavro_native/host/service_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;

// Length of one audio frame in system ticks. It has to equal the host's own period, because the
// pacing test checks the tick just before the frame is due and the due tick itself.
constexpr std::uint64_t kFramePeriod = 0x140000;
// The three guest buffers are spaced so that pipe input, received data and the component never
// overlap at the sizes used here.
constexpr std::uint32_t kPipeData = kDataBase + 0x400;
constexpr std::uint32_t kReceive = kDataBase + 0x800;
constexpr std::uint32_t kComponent = kDataBase + 0x1000;

// The response the service is expected to queue: 16 halfwords, so 32 bytes once ResponseBytes has
// split them.
const std::array<std::uint16_t, 16> kResponse = {15,     0xBFFF, 0x9E92, 0x8680, 0xA792, 0x9430, 0x8400, 0x8540,
                                                 0x9492, 0x8710, 0x8410, 0xA912, 0xAA12, 0xAAD2, 0xAC52, 0xAC5C};

// Gives each test a fresh host with an open DSP session and an event that is not registered yet,
// so a test can also check what happens before registration.
class DspFixture : public ServiceFixture {
protected:
    // The base SetUp has to run first, since opening a session and issuing an svc both need the
    // started host.
    void SetUp() override {
        ServiceFixture::SetUp();
        session = OpenSession("dsp::DSP");
        // The svc returns the new handle in r1.
        frame_event = Svc(0x17, {0, 0}).state.r[1];  // one-shot guest event
    }

    // Header 0x00150082 announces two plain words, type and channel, and two translated words, a
    // zero and the handle. The service refuses another value in place of that zero.
    Outcome RegisterEvent(std::uint32_t type, std::uint32_t channel, std::uint32_t handle) {
        return Request(session, {0x00150082, type, channel, 0, handle});
    }

    // Copies the bytes to kPipeData and sends them with the size given twice, as a plain word and
    // inside the descriptor. For four bytes the descriptor is (4 << 14) | 2 = 0x10002.
    Outcome WritePipe(std::uint32_t channel, std::vector<std::uint8_t> bytes) {
        EXPECT_TRUE(Memory().WriteBytes(kPipeData, bytes));
        const auto size = static_cast<std::uint32_t>(bytes.size());
        return Request(session, {0x000D0082, channel, size, (size << 14) | 2, kPipeData});
    }

    // ReadPipeIfPossible into the thread's first static buffer of `capacity` bytes.
    Outcome ReadPipe(std::uint32_t channel, std::uint32_t requested, std::uint32_t capacity) {
        // The service takes the destination from this descriptor in thread-local storage and not
        // from the command words, so it must be written before the request. A capacity of 32 gives
        // 0x80002.
        WriteWords(kTlsBase + 0x180, {(capacity << 14) | 2, kReceive});
        return Request(session, {0x001000C0, channel, 0, requested});
    }

    // Uses EXPECT because the fatal ASSERT macros only compile in functions that return void.
    std::vector<std::uint8_t> Received(std::uint32_t count) {
        std::vector<std::uint8_t> bytes(count);
        EXPECT_TRUE(Memory().ReadBytes(kReceive, bytes));
        return bytes;
    }

    // Splits each halfword low byte first, the order in which guest memory holds it: 0xBFFF
    // becomes FF BF.
    static std::vector<std::uint8_t> ResponseBytes() {
        std::vector<std::uint8_t> bytes;
        for (const std::uint16_t value : kResponse) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        return bytes;
    }

    std::uint32_t session = 0;
    std::uint32_t frame_event = 0;
};

// All cases share one host, so each starts from the state the previous one left. The expected
// running flag alternates, which makes every command change the clock: 0 starts it, 3 stops it
// with a response, 2 starts it again and 1 stops it without one.
TEST_F(DspFixture, PipeSequencePacesFramesOnePeriodAfterTheCurrentTick) {
    ASSERT_EQ(RegisterEvent(2, 2, frame_event).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:RegisterInterruptEvents:type=2:channel=2");
    // The detail packs the type into the upper half and the channel into the lower: type 2 and
    // channel 2 give 0x00020002.
    EXPECT_EQ(LastEvent().detail, 0x00020002u);
    EXPECT_FALSE(host->SignalDspAudioFrame());  // the pipe is not awake yet

    struct Case {
        std::uint8_t command;
        bool running;
        bool queues;  // response queued and pipe interrupt raised
    };
    const std::vector<Case> cases = {{0, true, true}, {3, false, true}, {2, true, true}, {1, false, false}};
    // Moves the clock off its starting tick, so a due time counted from the start would not match
    // one counted from the command.
    host->AdvanceSystemTicks(1000);
    for (const Case& c : cases) {
        // A running case ends with the event signalled; clearing it here leaves only this
        // command's signal to be counted.
        Object(frame_event)->available_count = 0;
        ReadPipe(2, 32, 32);  // empties the queue when it holds the response
        host->AdvanceSystemTicks(77);
        // Read just before the command, because the next frame must fall due exactly one period
        // after this tick.
        const std::uint64_t now = host->SystemTicks();
        // The command is in the first byte. Bytes 2 and 3 are 0xFF here and zero in other tests,
        // and both forms are accepted.
        ASSERT_EQ(WritePipe(2, {c.command, 0, 0xFF, 0xFF}).result.action, kHostActionContinue);
        // Widened because a std::uint8_t would be streamed into the failure message as a
        // character.
        const std::uint32_t command = c.command;
        EXPECT_EQ(Reply(0), 0x000D0040u) << command;
        EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:WriteProcessPipe:channel=2:size=4");
        EXPECT_EQ(Object(frame_event)->available_count, c.queues ? 1 : 0) << command;
        const auto clock = host->DspAudioFrames();
        EXPECT_EQ(clock.running, c.running) << command;
        // A stopped clock reports 0 as its next tick, not the last tick it had planned.
        EXPECT_EQ(clock.next_frame_tick, c.running ? now + kFramePeriod : 0u) << command;
        EXPECT_EQ(clock.pending_frames, 0u);
        ASSERT_EQ(ReadPipe(2, 32, 32).result.action, kHostActionContinue);
        EXPECT_EQ(Reply(2), c.queues ? 32u : 0u) << command;
        if (c.queues) {
            EXPECT_EQ(Received(32), ResponseBytes());
        }
        // one period after the command, exactly one frame falls due while running
        host->AdvanceSystemTicks(kFramePeriod - 1);
        // Only 0x13FFFF ticks have passed since the command, one short of the period, so nothing
        // is due.
        EXPECT_EQ(host->TakePendingDspAudioFrames(), 0u);
        host->AdvanceSystemTicks(1);
        EXPECT_EQ(host->TakePendingDspAudioFrames(), c.running ? 1u : 0u) << command;
        // Cleared again so that the count checked below comes from SignalDspAudioFrame alone.
        Object(frame_event)->available_count = 0;
        EXPECT_EQ(host->SignalDspAudioFrame(), c.running) << command;
        EXPECT_EQ(Object(frame_event)->available_count, c.running ? 1 : 0);
    }
}

// SignalDspAudioFrame needs both a running clock and an event registered for type 2, channel 2.
// The start command comes first here, so the first failure can only be due to the absent
// registration.
TEST_F(DspFixture, FrameSignalWakesWaitersAndNeedsARegisteredEvent) {
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).result.action, kHostActionContinue);
    EXPECT_FALSE(host->SignalDspAudioFrame());  // running, nothing registered at (2, 2)
    ASSERT_EQ(RegisterEvent(2, 2, frame_event).result.action, kHostActionContinue);
    const std::uint32_t thread = BlockThreadOn(frame_event);
    EXPECT_TRUE(host->SignalDspAudioFrame());
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
    EXPECT_EQ(process->ThreadStatus(thread), kReady);
    EXPECT_EQ(Object(frame_event)->available_count, 0);  // one-shot: taken by the woken thread

    // Type 3 and channel 8 are values that registration refuses as well, while the pair 1, 1
    // merely has no event. All three give false.
    EXPECT_FALSE(host->SignalDspInterrupt(3, 0));
    EXPECT_FALSE(host->SignalDspInterrupt(0, 8));
    EXPECT_FALSE(host->SignalDspInterrupt(1, 1));
    // handle 0 clears a registration
    ASSERT_EQ(RegisterEvent(2, 2, 0).result.action, kHostActionContinue);
    EXPECT_FALSE(host->SignalDspAudioFrame());
}

// Frames that pile up during a long jump are capped twice: the pending count saturates at 32 bits,
// and one take returns no more than kDspMaxFramesPerTake.
TEST_F(DspFixture, LargeClockJumpTakesAtMostOneSecondOfFrames) {
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).result.action, kHostActionContinue);
    // Three and a half periods yield three whole frames; the half period is not rounded up.
    host->AdvanceSystemTicks(kFramePeriod * 3 + kFramePeriod / 2);
    EXPECT_EQ(host->TakePendingDspAudioFrames(), 3u);
    host->AdvanceSystemTicks(std::uint64_t{1} << 60);
    // 2^60 ticks divided by 0x140000 is about 8.8 * 10^11 frames, far above what 32 bits hold, so
    // the count stops at its maximum instead of wrapping.
    EXPECT_EQ(host->DspAudioFrames().pending_frames, 0xFFFFFFFFu);
    EXPECT_EQ(host->TakePendingDspAudioFrames(), TavroNativeGame::kDspMaxFramesPerTake);
    // The take above drops the backlog beyond the cap, so nothing is left for a second call.
    EXPECT_EQ(host->TakePendingDspAudioFrames(), 0u);
}

// A read returns the full requested size or nothing, and a read that returns nothing leaves the
// queue as it was. The two halves read near the end prove this, because they still add up to the
// whole response.
TEST_F(DspFixture, ReadPipeIfPossibleReturnsAllOrNothing) {
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).result.action, kHostActionContinue);
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).result.action, kHostActionContinue);  // replaces, not appends

    ASSERT_EQ(ReadPipe(2, 33, 64).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00100082u);
    EXPECT_EQ(Reply(2), 0u);
    // The descriptor of an empty result is (0 << 14) | 2, which is 2.
    EXPECT_EQ(Reply(3), 2u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:ReadPipeIfPossible:channel=2:peer=0:requested=33:returned=0");
    WriteWords(kTlsBase + 0x180, {(16u << 14) | 2, kReceive});
    Refused(session, {0x001000C0, 2, 0, 32});  // room for 16 while 32 are queued
    ASSERT_EQ(ReadPipe(2, 40, 1).result.action, kHostActionContinue);  // fewer queued: 0 whatever the room
    EXPECT_EQ(Reply(2), 0u);

    const std::vector<std::uint8_t> all = ResponseBytes();
    ASSERT_EQ(ReadPipe(2, 0x10010, 16).result.action, kHostActionContinue);  // low 16 bits of the size
    EXPECT_EQ(Reply(2), 16u);
    EXPECT_EQ(Reply(3), (16u << 14) | 2);
    EXPECT_EQ(Reply(4), kReceive);
    EXPECT_EQ(Received(16), std::vector<std::uint8_t>(all.begin(), all.begin() + 16));
    // The second read continues at byte 16, so a successful read removes exactly what it returned.
    ASSERT_EQ(ReadPipe(2, 16, 16).result.action, kHostActionContinue);
    EXPECT_EQ(Received(16), std::vector<std::uint8_t>(all.begin() + 16, all.end()));
    ASSERT_EQ(ReadPipe(2, 1, 16).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(2), 0u);

    WriteWords(kTlsBase + 0x180, {(16u << 14) | 0x400 | 2, kReceive});  // descriptor bits outside the kind
    // The descriptor is checked even when zero bytes are requested.
    Refused(session, {0x001000C0, 2, 0, 0});
    Refused(session, {0x001000C0, 8, 0, 0});
}

// Only channel 2 interprets its bytes as a command. Channel 5 takes five arbitrary bytes without
// starting the clock, while an unknown command on channel 2 is refused.
TEST_F(DspFixture, WriteProcessPipeChecks) {
    Refused(session, {0x000D0082, 2, 3, (3u << 14) | 2, kPipeData});  // fewer than 4 bytes
    WritePipe(5, {9, 9, 9, 9, 9});
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:WriteProcessPipe:channel=5:size=5");
    EXPECT_FALSE(host->DspAudioFrames().running);
    // Loads command 4 once for the requests below, which are built by hand so that size,
    // descriptor and address can disagree.
    ASSERT_EQ(Memory().WriteBytes(kPipeData, std::vector<std::uint8_t>{4, 0, 0, 0}), true);
    Refused(session, {0x000D0082, 2, 4, (4u << 14) | 2, kPipeData});   // command 4
    Refused(session, {0x000D0082, 8, 4, (4u << 14) | 2, kPipeData});   // channel 8
    Refused(session, {0x000D0082, 5, 4, (3u << 14) | 2, kPipeData});   // descriptor too small
    Refused(session, {0x000D0082, 5, 4, (4u << 14) | 3, kPipeData});   // wrong kind
    Refused(session, {0x000D0082, 5, 4, (4u << 14) | 2, 0x30000000});  // unmapped
    // None of the refused writes may have queued a response.
    ASSERT_EQ(ReadPipe(2, 32, 32).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(2), 0u);
}

// Each refused request breaks one rule: the handle must name an event, type and channel must be in
// range, the word before the handle must be zero and the handle must exist.
TEST_F(DspFixture, RegisterInterruptEventsChecks) {
    const std::uint32_t mutex = host->CreateHandle("mutex:test");
    Refused(session, {0x00150082, 2, 2, 0, mutex});
    Refused(session, {0x00150082, 3, 0, 0, frame_event});
    Refused(session, {0x00150082, 0, 8, 0, frame_event});
    Refused(session, {0x00150082, 0, 0, 1, frame_event});
    Refused(session, {0x00150082, 0, 0, 0, 0x7777});
    // Channel 7 is the highest one accepted, next to the refused 8.
    ASSERT_EQ(RegisterEvent(1, 7, frame_event).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().detail, 0x00010007u);
    EXPECT_TRUE(host->SignalDspInterrupt(1, 7));
}

TEST_F(DspFixture, LoadComponentAndSmallRequests) {
    const std::vector<std::uint8_t> component = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(Memory().WriteBytes(kComponent, component));
    // The size appears as a plain word and in the descriptor, (10 << 4) | 0xA = 0xAA, and the two
    // must agree. Masks keep their low 16 bits, so 0x12345 is stored as 0x2345.
    ASSERT_EQ(Request(session, {0x001100C2, 10, 0x1FF, 0x12345, (10u << 4) | 0xA, kComponent}).result.action,
              kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00110082u);
    EXPECT_EQ(Reply(2), 1u);
    EXPECT_EQ(Reply(3), (10u << 4) | 0xA);
    EXPECT_EQ(Reply(4), kComponent);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:LoadComponent:size=0xa:program_mask=0x1ff:data_mask=0x2345");
    EXPECT_EQ(host->DspComponent(), component);
    EXPECT_EQ(host->DspProgramMask(), 0x1FF);
    EXPECT_EQ(host->DspDataMask(), 0x2345);
    Refused(session, {0x001100C2, 4, 0, 0, (4u << 4) | 0x8, kComponent});  // lacks bit 1
    Refused(session, {0x001100C2, 4, 0, 0, (4u << 4) | 0x2, kComponent});  // lacks bit 3
    Refused(session, {0x001100C2, 4, 0, 0, (5u << 4) | 0xA, kComponent});  // size differs
    Refused(session, {0x001100C2, 4, 0, 0, (4u << 4) | 0xA, 0x30000000});
    Refused(session, {0x001100C2, 0, 0, 0, 0xA, kComponent});
    // Refused loads must leave the earlier component in place.
    EXPECT_EQ(host->DspComponent(), component);

    ASSERT_EQ(Request(session, {0x00160000}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00160042u);
    const std::uint32_t semaphore = Reply(3);
    EXPECT_TRUE(host->IsHandleType(semaphore, "event:dsp_semaphore"));
    EXPECT_EQ(Object(semaphore)->reset_type, 1u);
    ASSERT_EQ(Request(session, {0x00160000}).result.action, kHostActionContinue);
    // Compares the objects and not the handle numbers: a second request must lead to the same
    // semaphore event.
    EXPECT_EQ(Object(Reply(3)), Object(semaphore));

    // Only the low 16 bits count, so 0xABCDEF becomes 0xCDEF.
    ASSERT_EQ(Request(session, {0x00170040, 0xABCDEF}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:SetSemaphoreMask:mask=0xcdef");
    EXPECT_EQ(host->DspSemaphoreMask(), 0xCDEF);
    ASSERT_EQ(Request(session, {0x00070040, 0x10}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00070040u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:SetSemaphore:value=0x10");
    EXPECT_EQ(host->DspSemaphoreValue(), 0x10);

    ASSERT_EQ(Request(session, {0x001F0000}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x001F0080u);
    EXPECT_EQ(Reply(2), 0u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:GetHeadphoneStatus:disconnected");
    Refused(session, {0x00990000});
}

// DSP addresses count halfwords, so the result is 0x1FF40000 plus twice the input: 0x1FFFF gives
// 0x1FF7FFFE.
TEST_F(DspFixture, ConvertProcessAddressFromDspDram) {
    std::string error;
    ASSERT_TRUE(Memory().MapRegion(Region("dsp", 0x1FF00000, 0x80000, true, false), &error)) << error;
    ASSERT_EQ(Request(session, {0x000C0040, 0x1FFFF}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x000C0080u);
    EXPECT_EQ(Reply(2), 0x1FF7FFFEu);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:dsp::DSP:ConvertProcessAddressFromDspDram:dsp=0x1ffff:arm=0x1ff7fffe");
    EXPECT_EQ(LastEvent().detail, 0x1FF7FFFEu);
    // Twice 0x20000 leads to 0x1FF80000, the first address behind the mapped region, so the
    // request is refused.
    Refused(session, {0x000C0040, 0x20000});
}

}  // namespace
}  // namespace host_test
