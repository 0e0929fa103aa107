/*
 * Drives the APT:U service through raw command words and checks replies, events, kernel objects
 * and the log entry of each request. A title's start runs in order: GetLockHandle, Initialize,
 * Enable, then ReceiveParameter, which hands over the one wakeup that Initialize armed. Data goes
 * back through the static buffer whose descriptor the fixture writes in thread-local storage, so
 * its size and kind decide whether a request is served. The refusal tables alter one input of a
 * request that would otherwise succeed and check that state survives.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/host/service_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionFault;

// Static buffer slot 0 in thread-local storage: the descriptor word, with the buffer's address in
// the word after it.
constexpr std::uint32_t kStaticDescriptor = kTlsBase + 0x180;
constexpr std::uint32_t kStaticAddress = kTlsBase + 0x184;
constexpr std::uint32_t kParameterBuffer = kDataBase + 0x1000;
constexpr std::uint32_t kUtilityInput = kDataBase + 0x3000;
constexpr std::uint32_t kApplicationId = 0x00000300;

// Starts with an open APT:U session and a usable 0x1000-byte parameter buffer, but without
// Initialize, which tests call themselves.
class AptFixture : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        session = OpenSession("APT:U");
        SetStaticBuffer(0x1000);
    }

    void SetStaticBuffer(std::uint32_t size, std::uint32_t low_bits = 2) {
        // The size sits above bit 14 and the low bits give the kind: 0x1000 with kind 2 gives
        // 0x04000002. Both words are written together, so the address always matches the
        // descriptor.
        WriteWords(kStaticDescriptor, {(size << 14) | low_bits, kParameterBuffer});
    }

    Outcome Apt(std::initializer_list<std::uint32_t> words) { return Request(session, words); }

    // Refused covers the failed request itself; the log entry must also say that no handler took
    // it.
    void ExpectUnserved(std::initializer_list<std::uint32_t> words) {
        Refused(session, words);
        EXPECT_FALSE(LastEvent().handled);
    }

    // Copies the reply out of the command buffer, since the next request overwrites it there.
    std::vector<std::uint32_t> ReplyWords(std::uint32_t count) {
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < count; ++i) {
            words.push_back(Reply(i));
        }
        return words;
    }

    void Initialize(std::uint32_t application_id) {
        // Header 0x00020080 is command 2 with two plain words, the application id and 0x1, and no
        // translated ones.
        ASSERT_EQ(Apt({0x00020080, application_id, 0x1}).result.action, kHostActionContinue);
    }

    std::uint32_t session = 0;
};

TEST_F(AptFixture, StartSequenceDeliversTheWakeupOnce) {
    Outcome outcome = Apt({0x00010040, 0x7});
    ASSERT_EQ(outcome.result.action, kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], 0u);
    const std::vector<std::uint32_t> lock_reply = ReplyWords(6);
    // The reply header 0x000100C2 announces three plain and two translated words, six with the
    // header. Word 2 echoes the request's 0x7. The handle is compared with itself because its
    // value is not fixed; its type is checked next.
    EXPECT_EQ(lock_reply, (std::vector<std::uint32_t>{0x000100C2, 0, 0x7, 0, 0, lock_reply[5]}));
    EXPECT_TRUE(host->IsHandleType(lock_reply[5], "mutex:apt_lock"));
    EXPECT_EQ(Object(lock_reply[5])->available_count, 1);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:GetLockHandle");
    EXPECT_EQ(LastEvent().detail, 0x00010040u);

    ASSERT_EQ(Apt({0x00010040, 0}).result.action, kHostActionContinue);
    // Byte 20 is word 5, where the first reply had its handle too. Repeated requests give a new
    // handle to one shared mutex.
    const std::uint32_t second_lock = ReadWord(kCommandBuffer + 20);
    EXPECT_NE(second_lock, lock_reply[5]);
    EXPECT_EQ(Object(second_lock), Object(lock_reply[5]));

    Initialize(kApplicationId);
    const std::vector<std::uint32_t> init_reply = ReplyWords(5);
    EXPECT_EQ(init_reply[0], 0x00020043u);
    EXPECT_EQ(init_reply[1], 0u);
    // Describes the two handles that follow: the count less one goes in the top bits, and 1 << 26
    // is 0x04000000.
    EXPECT_EQ(init_reply[2], 0x04000000u);
    EXPECT_TRUE(host->IsHandleType(init_reply[3], "event:apt_notification"));
    EXPECT_TRUE(host->IsHandleType(init_reply[4], "event:apt_parameter"));
    EXPECT_EQ(Object(init_reply[3])->available_count, 0);
    // The parameter event starts signalled because the wakeup is already waiting; the notification
    // event does not.
    EXPECT_EQ(Object(init_reply[4])->available_count, 1);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:Initialize");
    EXPECT_EQ(LastEvent().detail, kApplicationId);
    EXPECT_TRUE(host->AptState().apt_wakeup_pending);
    // The title's wait on the parameter event returns at once, and the lock is free to take.
    WriteWords(kDataBase + 0x100, {init_reply[4], lock_reply[5]});
    // Waits for both handles with no time limit, so Continue shows that neither would have blocked
    // the title. The wait also uses up the event's signal, from 1 to 0.
    EXPECT_EQ(Svc(0x25, {0xFFFFFFFF, kDataBase + 0x100, 2, 1, 0xFFFFFFFF}).result.action, kHostActionContinue);
    EXPECT_EQ(Object(init_reply[4])->available_count, 0);
    EXPECT_EQ(Object(lock_reply[5])->owner_thread_id, 0u);

    ASSERT_EQ(Apt({0x00030040, 0x1}).result.action, kHostActionContinue);
    EXPECT_EQ(ReplyWords(2), (std::vector<std::uint32_t>{0x00030040, 0}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:Enable");

    // The parameter buffer is zeroed for exactly the requested size.
    const std::vector<std::uint8_t> marks(0x104, 0xAA);
    ASSERT_TRUE(Memory().WriteBytes(kParameterBuffer, marks));
    ASSERT_EQ(Apt({0x000D0080, kApplicationId, 0x100}).result.action, kHostActionContinue);
    // The reply repeats the static descriptor with the size delivered, not the buffer's full
    // 0x1000.
    EXPECT_EQ(ReplyWords(9),
              (std::vector<std::uint32_t>{0x000D0104, 0, 0, 1, 0, 0x10, 0, (0x100u << 14) | 2, kParameterBuffer}));
    std::vector<std::uint8_t> after(0x104);
    ASSERT_TRUE(Memory().ReadBytes(kParameterBuffer, after));
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 0x100), std::vector<std::uint8_t>(0x100, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 0x100, after.end()), std::vector<std::uint8_t>(4, 0xAA));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:ReceiveParameter:Wakeup");
    EXPECT_EQ(LastEvent().detail, 0x000D0080u);
    EXPECT_FALSE(host->AptState().apt_wakeup_pending);

    // The wakeup is gone after one delivery, so the same request now finds nothing to receive.
    ExpectUnserved({0x000D0080, kApplicationId, 0x100});
    EXPECT_EQ(LastEvent().detail, 0x000D0080u);

    ASSERT_EQ(Apt({0x00430040, 0}).result.action, kHostActionContinue);
    EXPECT_EQ(ReplyWords(2), (std::vector<std::uint32_t>{0x00430040, 0}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:NotifyToWait");
}

TEST_F(AptFixture, ReceiveParameterChecks) {
    const struct {
        const char* label;
        bool initialize;
        std::uint32_t application_id;
        std::uint32_t size;
        std::uint32_t descriptor_size;
        std::uint32_t descriptor_low_bits;
    } cases[] = {
        {"before Initialize", false, kApplicationId, 0x100, 0x1000, 2},
        {"other application", true, kApplicationId + 1, 0x100, 0x1000, 2},
        {"size above 0x1000", true, kApplicationId, 0x1001, 0x2000, 2},
        {"descriptor smaller than the size", true, kApplicationId, 0x100, 0xFF, 2},
        {"descriptor of another kind", true, kApplicationId, 0x100, 0x1000, 0xA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new host per case, so that no wakeup or session is left from the one before; the
        // session must be opened again on it.
        Start(DefaultConfig());
        session = OpenSession("APT:U");
        SetStaticBuffer(c.descriptor_size, c.descriptor_low_bits);
        if (c.initialize) {
            Initialize(kApplicationId);
        }
        ExpectUnserved({0x000D0080, c.application_id, c.size});
        EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U");
        EXPECT_EQ(LastEvent().detail, 0x000D0080u);
        // A refused receive must leave the wakeup pending, or the title could not fetch it with a
        // correct request later.
        EXPECT_EQ(host->AptState().apt_wakeup_pending, c.initialize);
    }
    // The largest size is served.
    Start(DefaultConfig());
    session = OpenSession("APT:U");
    SetStaticBuffer(0x1000);
    Initialize(kApplicationId);
    // 0x1000 is accepted, which with the 0x1001 case above fixes the limit exactly.
    EXPECT_EQ(Apt({0x000D0080, kApplicationId, 0x1000}).result.action, kHostActionContinue);
}

TEST_F(AptFixture, SecondInitializeGivesNewHandlesToTheSameEventsAndArmsTheWakeupAgain) {
    Initialize(kApplicationId);
    const std::vector<std::uint32_t> first = ReplyWords(5);
    // Uses up the first wakeup, so that the flag seen after the second Initialize can only come
    // from that call. A size of 0 is valid here.
    ASSERT_EQ(Apt({0x000D0080, kApplicationId, 0}).result.action, kHostActionContinue);
    EXPECT_FALSE(host->AptState().apt_wakeup_pending);

    Initialize(0x401);
    const std::vector<std::uint32_t> second = ReplyWords(5);
    EXPECT_NE(second[3], first[3]);
    EXPECT_NE(second[4], first[4]);
    // New handles, same events: a title waiting on an old handle still sees signals sent through
    // the new one.
    EXPECT_EQ(Object(second[3]), Object(first[3]));
    EXPECT_EQ(Object(second[4]), Object(first[4]));
    EXPECT_EQ(host->AptState().apt_application_id, 0x401u);
    EXPECT_TRUE(host->AptState().apt_wakeup_pending);
    // The second Initialize replaced the application id, so the old one is refused, and the wakeup
    // is left for 0x401 to take.
    ExpectUnserved({0x000D0080, kApplicationId, 0});
    EXPECT_EQ(Apt({0x000D0080, 0x401, 0}).result.action, kHostActionContinue);
}

TEST_F(AptFixture, AppletUtilityServesUnlockTransitionAndSleepIfShellClosed) {
    // 0x402 marks a static buffer with id 1; with the size above bit 14, four bytes give 0x10402.
    constexpr std::uint32_t kInputDescriptor4 = (4u << 14) | 0x402;
    constexpr std::uint32_t kInputDescriptor1 = (1u << 14) | 0x402;
    WriteWords(kUtilityInput, {5});
    // Marked first, so that the 0 read afterwards must have been written by the request.
    ASSERT_TRUE(Memory().Write8(kParameterBuffer, 0xAA));
    ASSERT_EQ(Apt({0x004B00C2, 7, 4, 1, kInputDescriptor4, kUtilityInput}).result.action, kHostActionContinue);
    EXPECT_EQ(ReplyWords(5), (std::vector<std::uint32_t>{0x004B0082, 0, 0, (1u << 14) | 2, kParameterBuffer}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=1:UnlockTransition:5");
    EXPECT_EQ(LastEvent().detail, 5u);
    std::uint8_t output = 0xFF;
    ASSERT_TRUE(Memory().Read8(kParameterBuffer, &output));
    EXPECT_EQ(output, 0);

    // Changes only the low byte of the earlier 5, which is enough for a request with one input
    // byte.
    ASSERT_TRUE(Memory().Write8(kUtilityInput, 1));
    ASSERT_EQ(Apt({0x004B00C2, 4, 1, 1, kInputDescriptor1, kUtilityInput}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name,
              "SendSyncRequest:APT:U:AppletUtility:command=4:input=1:output=1:SleepIfShellClosed:open");
    EXPECT_EQ(LastEvent().detail, 1u);

    const struct {
        const char* label;
        // The table keeps these lists usable: initialising the array extends the life of their
        // backing storage to its own.
        std::initializer_list<std::uint32_t> words;
        const char* name;
    } refused[] = {
        {"output size 2",
         {0x004B00C2, 7, 4, 2, kInputDescriptor4, kUtilityInput},
         "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=2"},
        {"unknown command",
         {0x004B00C2, 3, 4, 1, kInputDescriptor4, kUtilityInput},
         "SendSyncRequest:APT:U:AppletUtility:command=3:input=4:output=1"},
        {"input descriptor of another buffer",
         {0x004B00C2, 7, 4, 1, (4u << 14) | 0x802, kUtilityInput},
         "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=1"},
        {"input descriptor too small",
         {0x004B00C2, 7, 4, 1, kInputDescriptor1, kUtilityInput},
         "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=1"},
        {"unreadable input",
         {0x004B00C2, 7, 4, 1, kInputDescriptor4, 0x30000000},
         "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        ExpectUnserved(c.words);
        // The log still names command and sizes for a refused request, but adds no action after
        // them, and the detail is the header, not the input.
        EXPECT_EQ(LastEvent().name, c.name);
        EXPECT_EQ(LastEvent().detail, 0x004B00C2u);
    }
    // The first request of this test again, now refused because its one output byte no longer
    // fits.
    SetStaticBuffer(0);
    ExpectUnserved({0x004B00C2, 7, 4, 1, kInputDescriptor4, kUtilityInput});
}

TEST_F(AptFixture, UnknownHeaderIsUnserved) {
    // A well-formed header with one plain word, so it is the command number 4 that has no handler.
    ExpectUnserved({0x00040040, 0});
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:APT:U");
    EXPECT_EQ(LastEvent().detail, 0x00040040u);
}

}  // namespace
}  // namespace host_test
