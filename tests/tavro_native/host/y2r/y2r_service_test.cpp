/*
 * Drives the y2r:u service through whole SendSyncRequest calls. A request is written to the
 * command buffer, the supervisor call is made, and the answer is judged by its reply words, the
 * host's Y2R state or the completion event. Command sends without judging, Served adds the checks
 * for a handled request and collects the reply, and Result keeps just the result code. Settings
 * last from one request to the next within a test, so the order of the calls is part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/host/service_test_support.h"
#include "tavro_native/host/y2r/y2r_service.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionFault;
using TavroNativeGame::CtrServices::kY2rInvalidResult;
using TavroNativeGame::CtrServices::Y2rState;

// The planes lie 0x100 bytes apart, enough for the 64 bytes of Y and the 32 bytes each of U and V
// written by the conversion test, with the output well behind them.
constexpr std::uint32_t kY = kDataBase + 0x1000;
constexpr std::uint32_t kU = kDataBase + 0x1100;
constexpr std::uint32_t kV = kDataBase + 0x1200;
constexpr std::uint32_t kOut = kDataBase + 0x2000;

// Header of a request with `count` normal parameter words.
constexpr std::uint32_t Header(std::uint32_t command, std::uint32_t count) {
    // The command sits in the upper half and the count in bits 6 to 11, so Header(41, 3) is
    // 0x002900C0. The count must stay below 64, and the low six bits, which count translate words,
    // stay zero.
    return (command << 16) | (count << 6);
}

// Opens one session per test, so one handle exists before the first request; the last test counts
// on that number.
class Y2rFixture : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        session = OpenSession("y2r:u");
    }

    // The header counts the words actually passed. A list that is too short therefore makes a
    // consistent request with too few parameters, which is how the tests below leave one out. The
    // outcome is returned unchecked because some requests are meant to fault.
    Outcome Command(std::uint32_t command, std::vector<std::uint32_t> parameters) {
        std::vector<std::uint32_t> words{Header(command, static_cast<std::uint32_t>(parameters.size()))};
        words.insert(words.end(), parameters.begin(), parameters.end());
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_TRUE(Memory().Write32(kCommandBuffer + 4 * static_cast<std::uint32_t>(i), words[i]));
        }
        return Svc(kSvcSendSyncRequest, {session});
    }

    // The reply words of a served request, header first.
    std::vector<std::uint32_t> Served(std::uint32_t command, std::vector<std::uint32_t> parameters) {
        const Outcome outcome = Command(command, std::move(parameters));
        EXPECT_EQ(outcome.result.action, kHostActionContinue);
        EXPECT_TRUE(LastEvent().handled);
        EXPECT_EQ(LastEvent().name, "SendSyncRequest:y2r:u");
        // The reply header tells how many words follow: normal words in bits 6 to 11 plus
        // translate words in bits 0 to 5. For 0x000F0042 that is 1 + 2, so four words come back
        // with the header.
        const std::uint32_t header = Reply(0);
        const std::uint32_t count = ((header >> 6) & 0x3F) + (header & 0x3F);
        std::vector<std::uint32_t> words{header};
        for (std::uint32_t i = 1; i <= count; ++i) {
            words.push_back(Reply(i));
        }
        return words;
    }

    // Word 1 is the result code. A reply made of a header alone makes at() throw, which fails the
    // test instead of reading a stale word.
    std::uint32_t Result(std::uint32_t command, std::vector<std::uint32_t> parameters) {
        return Served(command, std::move(parameters)).at(1);
    }

    // The handle must name a live object, since the pointer is dereferenced unchecked. Returning a
    // reference lets a test compare object identity through two handles.
    const TavroNativeGame::NativeA32CtrKernelObject& Completion(std::uint32_t handle) { return *Object(handle); }

    std::uint32_t session = 0;
};

TEST_F(Y2rFixture, SettingsRoundTripAndInvalidValuesChangeNothing) {
    EXPECT_EQ(Served(2, {}), (std::vector<std::uint32_t>{0x00020080, 0, 0}));
    EXPECT_EQ(Served(27, {}), (std::vector<std::uint32_t>{0x001B0080, 0, 1024}));
    // Each row holds the command that sets, the command that reads, an accepted value and a
    // refused one. Most refused values are one past the top; 1004 is within the width's range but
    // is not a multiple of 8.
    const struct {
        std::uint32_t set, get, valid, invalid;
    } settings[] = {
        {1, 2, 4, 5},   {3, 4, 3, 4},   {5, 6, 3, 4},         {7, 8, 1, 2},       {9, 10, 1, 2},
        {11, 12, 1, 2}, {13, 14, 1, 2}, {26, 27, 1024, 1004}, {28, 29, 16, 1025}, {34, 35, 0xFFFF, 0x10000},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.set);
        EXPECT_EQ(Served(s.set, {s.valid}), (std::vector<std::uint32_t>{Header(s.set, 1), 0}));
        EXPECT_EQ(Served(s.set, {s.invalid}), (std::vector<std::uint32_t>{Header(s.set, 1), kY2rInvalidResult}));
        EXPECT_EQ(Served(s.set, {}), (std::vector<std::uint32_t>{Header(s.set, 1), kY2rInvalidResult}));
        // Read after both refusals, the value must still be the accepted one, so neither a bad
        // value nor a missing parameter has changed it.
        EXPECT_EQ(Served(s.get, {}), (std::vector<std::uint32_t>{Header(s.get, 2), 0, s.valid}));
    }
    EXPECT_EQ(Result(26, {8}), 0u);
    EXPECT_EQ(Result(26, {0}), kY2rInvalidResult);
    EXPECT_EQ(Served(27, {}).at(2), 8u);

    // Lines of 1024 are accepted and keep the height, also across initialize.
    EXPECT_EQ(Result(28, {1024}), 0u);
    // The height is still the 16 set by the table, although 1024 was answered with success.
    EXPECT_EQ(Served(29, {}).at(2), 16u);
    EXPECT_EQ(Result(43, {}), 0u);
    EXPECT_EQ(Served(29, {}).at(2), 16u);
    // Initialize puts the width back from 8 to 1024 and the value of command 2 from 4 to 0, while
    // the checks around these show what it leaves alone.
    EXPECT_EQ(Served(27, {}).at(2), 1024u);
    EXPECT_EQ(Served(2, {}).at(2), 0u);
    EXPECT_EQ(Served(10, {}).at(2), 1u);  // dithering and interrupt keep their values
    EXPECT_EQ(Served(14, {}).at(2), 1u);

    for (const std::uint32_t id : {20u, 21u, 22u, 23u, 25u}) {
        EXPECT_EQ(Served(id, {}), (std::vector<std::uint32_t>{Header(id, 2), 0, 1}));
    }
    // Commands 40 and 42 answer with a result and a zero, 39 and 44 with a result alone:
    // 0x00270040 counts one normal word.
    EXPECT_EQ(Served(40, {}), (std::vector<std::uint32_t>{0x00280080, 0, 0}));
    EXPECT_EQ(Served(42, {}), (std::vector<std::uint32_t>{0x002A0080, 0, 0}));
    EXPECT_EQ(Served(39, {}), (std::vector<std::uint32_t>{0x00270040, 0}));
    EXPECT_EQ(Served(44, {}), (std::vector<std::uint32_t>{0x002C0040, 0}));
}

TEST_F(Y2rFixture, CoefficientsAndDitheringWeights) {
    // c0..c7 packed two to a word, low half first; negative values as their 16-bit patterns.
    const std::vector<std::uint32_t> words = {0x00660100, 0xFFFF0010, 0x7FFF8000, 0x0001FFFE};
    // 0x00660100 unpacks to 256 and 102, and 0xFFFF0010 to 16 and -1. The two extremes -32768 and
    // 32767 show that the sign survives.
    EXPECT_EQ(Result(30, words), 0u);
    EXPECT_EQ(host->Y2rState().coefficients, (std::array<std::int16_t, 8>{256, 102, 16, -1, -32768, 32767, -2, 1}));
    std::vector<std::uint32_t> expected{0x001F0140, 0};
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(Served(31, {}), expected);
    EXPECT_EQ(Result(30, {1, 2, 3}), kY2rInvalidResult);

    // Row 2: 298 408 208 100 516 -7134 4338 -8859.
    EXPECT_EQ(Served(33, {2}), (std::vector<std::uint32_t>{0x00210140, 0, 408u << 16 | 298, 100u << 16 | 208,
                                                           0xE4220000u | 516, 0xDD6510F2u}));
    // Rows run from 0 to 3. In the reply above, -7134 appears as 0xE422 and -8859 as 0xDD65, each
    // in an upper half.
    EXPECT_EQ(Result(33, {4}), kY2rInvalidResult);
    // Command 33 answers with a row, whereas 32 makes the row the current coefficients, as the
    // state shows.
    EXPECT_EQ(Result(32, {3}), 0u);
    EXPECT_EQ(host->Y2rState().coefficients, TavroNativeGame::CtrServices::Y2rCoefficients[3]);
    EXPECT_EQ(Result(32, {4}), kY2rInvalidResult);

    // Sixteen different halves, so a swapped or lost weight cannot go unnoticed.
    const std::vector<std::uint32_t> weights = {0x00020001, 0x00040003, 0x00060005, 0x00080007,
                                                0x000A0009, 0x000C000B, 0x000E000D, 0xFFFF000F};
    EXPECT_EQ(Result(36, weights), 0u);
    EXPECT_EQ(Result(36, {1, 2, 3, 4, 5, 6, 7}), kY2rInvalidResult);
    std::vector<std::uint32_t> weight_reply{0x00250240, 0};
    weight_reply.insert(weight_reply.end(), weights.begin(), weights.end());
    EXPECT_EQ(Served(37, {}), weight_reply);
    // The first word, 0x00020001, gives the halves 1 and 2. Converting back must restore the
    // stored form exactly.
    const auto halves = TavroNativeGame::CtrServices::Y2rWeightsToHalves(host->Y2rState().weights);
    EXPECT_EQ(halves, (std::array<std::uint16_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFFFF}));
    EXPECT_EQ(TavroNativeGame::CtrServices::Y2rWeightsFromHalves(halves), host->Y2rState().weights);
}

TEST_F(Y2rFixture, PackageParametersAreCheckedAsAWhole) {
    Y2rState before = host->Y2rState();
    // input 4:2:0, output RGB565, rotation 1, tiled; 16 x 32; standard row 1; alpha 0x80.
    const std::uint32_t formats = 1 | 3 << 8 | 1 << 16 | 1 << 24;
    // Each row breaks one thing: input format 5, a tiled byte of 3 (1 | 2), width 12, height 1025,
    // height 0, coefficient row 4, and a missing third word.
    const std::vector<std::vector<std::uint32_t>> invalid = {
        {5 | 3 << 8, 16 | 32 << 16, 1 | 0x80 << 16},
        {formats | 2 << 24, 16 | 32 << 16, 1},
        {formats, 12 | 32 << 16, 1},
        {formats, 16 | 1025u << 16, 1},
        {formats, 16, 1},
        {formats, 16 | 32 << 16, 4},
        {formats, 16 | 32 << 16},
    };
    for (const auto& p : invalid) {
        EXPECT_EQ(Result(41, p), kY2rInvalidResult);
        // The whole state is compared, so a request whose first fields are good must not store
        // them before a later field is refused.
        EXPECT_EQ(host->Y2rState(), before);
    }
    EXPECT_EQ(Result(41, {formats, 16 | 32 << 16, 1 | 0x80 << 16}), 0u);
    const Y2rState& after = host->Y2rState();
    EXPECT_EQ(after.input, 1u);
    EXPECT_EQ(after.output, 3u);
    EXPECT_EQ(after.rotation, 1u);
    EXPECT_EQ(after.tiled, 1u);
    EXPECT_EQ(after.width, 16u);
    EXPECT_EQ(after.height, 32u);
    EXPECT_EQ(after.alpha, 0x80u);
    EXPECT_EQ(after.coefficients, TavroNativeGame::CtrServices::Y2rCoefficients[1]);
    // Height 1024 succeeds but keeps the earlier 32, the same rule as for the single command,
    // while the width in the same word is taken over.
    EXPECT_EQ(Result(41, {formats, 24 | 1024u << 16, 0}), 0u);
    EXPECT_EQ(host->Y2rState().height, 32u);
    EXPECT_EQ(host->Y2rState().width, 24u);
}

// Follows one completion event from its handle through a refused start, a start with a waiter, a
// start without one, and initialize.
TEST_F(Y2rFixture, StartConvertsSignalsTheEventAndWakesItsWaiter) {
    const std::vector<std::uint32_t> event_reply = Served(15, {});
    ASSERT_EQ(event_reply.size(), 4u);
    EXPECT_EQ(event_reply[0], 0x000F0042u);
    EXPECT_EQ(event_reply[1], 0u);
    EXPECT_EQ(event_reply[2], 0u);
    const std::uint32_t event = event_reply[3];
    EXPECT_TRUE(host->IsHandleType(event, "event:y2r_completion"));
    EXPECT_EQ(Completion(event).available_count, 0);
    EXPECT_EQ(Completion(event).reset_type, 0u);

    // The thread must be waiting before the start, otherwise the signal would stay on the event
    // and nothing would be woken.
    const std::uint32_t waiter = BlockThreadOn(event);

    EXPECT_EQ(Result(43, {}), 0u);
    EXPECT_EQ(Result(41, {0, 8 | 8 << 16, 0 | 0x55 << 16}), 0u);  // 4:2:2, RGBA, 8 x 8, row 0
    // 8 x 8 pixels in 4:2:2 need 64 bytes of Y and 4 x 8 = 32 bytes each of U and V.
    ASSERT_TRUE(Memory().WriteBytes(kY, std::vector<std::uint8_t>(64, 128)));
    ASSERT_TRUE(Memory().WriteBytes(kU, std::vector<std::uint8_t>(32, 128)));
    ASSERT_TRUE(Memory().WriteBytes(kV, std::vector<std::uint8_t>(32, 128)));
    EXPECT_EQ(Result(16, {kY, 64, 64, 0}), 0u);
    // U and V have the same size but different transfer units, 16 and 8, so the units need not
    // match between planes.
    EXPECT_EQ(Result(17, {kU, 32, 16, 0}), 0u);
    EXPECT_EQ(Result(18, {kV, 32, 8, 0}), 0u);
    EXPECT_EQ(Result(24, {kOut, 256, 0, 0}), 0u);

    // Transfer unit 0 on the output: the start is answered with the error and nothing is signalled.
    EXPECT_EQ(Served(38, {}), (std::vector<std::uint32_t>{0x00260040, kY2rInvalidResult}));
    EXPECT_EQ(Completion(event).available_count, 0);
    EXPECT_EQ(process->ThreadStatus(waiter), kWaiting);

    EXPECT_EQ(Result(24, {kOut, 256, 256, 0}), 0u);
    EXPECT_EQ(Served(38, {}), (std::vector<std::uint32_t>{0x00260040, 0}));
    EXPECT_EQ(ReadWord(kOut), 0x80818055u);  // alpha, B 128, G 129, R 128
    // The output is 8 x 8 x 4 = 256 bytes, so offset 252 is the last pixel.
    EXPECT_EQ(ReadWord(kOut + 252), 0x80818055u);
    // The one-shot event went to the waiter, which is ready again.
    EXPECT_EQ(process->ThreadStatus(waiter), kReady);
    EXPECT_EQ(Completion(event).available_count, 0);
    EXPECT_TRUE(host->SynchronizationWaiters().empty());

    // With nobody waiting the signal stays on the event, and the count remains 1 until something
    // clears it.
    EXPECT_EQ(Served(38, {}).at(1), 0u);
    EXPECT_EQ(Completion(event).available_count, 1);
    EXPECT_EQ(Result(43, {}), 0u);  // initialize clears it
    EXPECT_EQ(Completion(event).available_count, 0);
    const std::uint32_t second = Served(15, {}).at(3);
    EXPECT_NE(second, event);
    // Asking again gives a new handle to the same object, hence the comparison of addresses.
    EXPECT_EQ(&Completion(second), &Completion(event));
}

TEST_F(Y2rFixture, UnknownCommandsAndUnreadableParametersAreUnserved) {
    // Keeps whatever the faults print out of the test log. The capture has to be ended below, as
    // gtest allows one at a time.
    testing::internal::CaptureStderr();
    // The numbers just outside 1 to 44, the span of commands used in these tests.
    for (const std::uint32_t id : {0u, 45u}) {
        EXPECT_EQ(Command(id, {}).result.action, kHostActionFault);
        EXPECT_FALSE(LastEvent().handled);
        EXPECT_EQ(LastEvent().detail, Header(id, 0));
    }
    // 63 parameter words from a command buffer near the end of the thread-local region.
    const std::uint32_t thread_pointer = kTlsBase + kTlsSize - 0x80 - 0x40;
    // The command buffer begins 0x40 bytes before the end of the region, room for the header and
    // 15 words, while the header announces 63.
    ASSERT_TRUE(Memory().Write32(thread_pointer + 0x80, Header(2, 63)));
    EXPECT_EQ(Svc(kSvcSendSyncRequest, {session}, 0, thread_pointer).result.action, kHostActionFault);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host->Handles().size(), 1u);  // no completion event handle was handed out
}

}  // namespace
}  // namespace host_test
