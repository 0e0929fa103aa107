/*
 * Checks how requests from the guest find their service: a port name gives a session to "srv:",
 * that session hands out sessions to other services, and the type string of a session's handle
 * decides who answers it. Requests and replies share kCommandBuffer, so a reply overwrites the
 * request and the words have to be written again before each new send. New handles come back in r1
 * from the connect call, but in the reply's word at offset 12 from a service. Refusals take two
 * forms, a fault that stops the guest or an error code in r0 with which it continues.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tavro_native/host/host_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionFault;

constexpr std::uint32_t kName = kDataBase + 0x20;

class IpcFixture : public HostFixture {
protected:
    // Leaves "srv:" at kName and returns the session handle from r1. The handle belongs to the
    // current host, so a test that calls Start has to connect again.
    std::uint32_t ConnectSrv() {
        WriteName("srv:");
        const Outcome outcome = Svc(0x2D, {0, kName});
        EXPECT_EQ(outcome.result.action, kHostActionContinue);
        return outcome.state.r[1];
    }

    // The terminating zero is added by hand because the iterator range of a std::string leaves it
    // out. ASSERT_TRUE returns from the enclosing function, which is why this helper is void; a
    // failure here does not end the calling test.
    void WriteName(const std::string& name) {
        std::vector<std::uint8_t> bytes(name.begin(), name.end());
        bytes.push_back(0);
        ASSERT_TRUE(Memory().WriteBytes(kName, bytes));
    }

    // GetServiceHandle with the eight name bytes given and the length word.
    Outcome GetServiceHandle(std::uint32_t srv, const char (&bytes)[9], std::uint32_t length) {
        // The array parameter holds eight name bytes plus the literal's own zero, and only the
        // eight are copied. Going through memcpy keeps them in memory order inside the two words,
        // whatever characters they hold.
        std::uint32_t words[2];
        std::memcpy(words, bytes, 8);
        WriteWords(kCommandBuffer, {0x00050100, words[0], words[1], length});
        return Svc(0x32, {srv});
    }
};

TEST_F(IpcFixture, ConnectToPortServesOnlySrv) {
    const std::uint32_t srv = ConnectSrv();
    EXPECT_TRUE(host->IsHandleType(srv, "client_session:srv:"));
    EXPECT_EQ(LastEvent().name, "ConnectToPort:srv:");
    testing::internal::CaptureStderr();
    // Eleven characters are still read and named in the event, though no such port is served. With
    // twelve the name itself is rejected, so the event carries no name at all.
    WriteName("elevenchars");
    EXPECT_EQ(Svc(0x2D, {0, kName}).result.action, kHostActionFault);
    EXPECT_EQ(LastEvent().name, "ConnectToPort:elevenchars");
    WriteName("twelve-chars");
    EXPECT_EQ(Svc(0x2D, {0, kName}).result.action, kHostActionFault);
    EXPECT_EQ(LastEvent().name, "ConnectToPort");
    EXPECT_EQ(Svc(0x2D, {0, 0x30000000}).result.action, kHostActionFault);
    testing::internal::GetCapturedStderr();
}

TEST_F(IpcFixture, RegisterClientAndNotificationSemaphore) {
    const std::uint32_t srv = ConnectSrv();
    WriteWords(kCommandBuffer, {0x00010002, 0x20});
    Outcome outcome = Svc(0x32, {srv});
    ASSERT_EQ(outcome.result.action, kHostActionContinue);
    // The reply header keeps the command number in its upper half, 0x0001, and changes the lower
    // half; the word after it is the result, 0 for success.
    EXPECT_EQ(ReadWord(kCommandBuffer), 0x00010040u);
    EXPECT_EQ(ReadWord(kCommandBuffer + 4), 0u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:srv:");
    EXPECT_EQ(LastEvent().detail, 0x00010002u);

    NativeA32CtrHostConfig config = DefaultConfig();
    // A limit of one semaphore lets the first request succeed and makes the second one exceed the
    // limit.
    config.limit_values[TavroNativeGame::kResourceSemaphore] = 1;
    Start(std::move(config));
    const std::uint32_t session = ConnectSrv();
    WriteWords(kCommandBuffer, {0x00020000});
    ASSERT_EQ(Svc(0x32, {session}).result.action, kHostActionContinue);
    EXPECT_EQ(ReadWord(kCommandBuffer), 0x00020042u);
    const std::uint32_t semaphore = ReadWord(kCommandBuffer + 12);
    EXPECT_TRUE(host->IsHandleType(semaphore, "semaphore:srv_notification"));
    // The semaphore starts empty, so a thread waiting on it would block until something is
    // released to it.
    EXPECT_EQ(host->LookupHandle(semaphore)->object->available_count, 0);
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceSemaphore], 1);
    testing::internal::CaptureStderr();
    // The header must be written again because the reply has replaced it with 0x00020042. The
    // fault now comes from the limit, as the semaphore count is already 1 of 1.
    WriteWords(kCommandBuffer, {0x00020000});
    EXPECT_EQ(Svc(0x32, {session}).result.action, kHostActionFault);
    // Command 0x0003 is not served on this session and faults as well.
    WriteWords(kCommandBuffer, {0x00030000});
    EXPECT_EQ(Svc(0x32, {session}).result.action, kHostActionFault);
    testing::internal::GetCapturedStderr();
}

TEST_F(IpcFixture, ServiceSessionRequestsRouteByTheirType) {
    const std::uint32_t srv = ConnectSrv();
    // The length decides: a trailing non-zero byte past it is not part of the name.
    const Outcome outcome = GetServiceHandle(srv, "fs:USERX", 7);
    ASSERT_EQ(outcome.result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:srv::GetServiceHandle:fs:USER");
    EXPECT_EQ(ReadWord(kCommandBuffer), 0x00050042u);
    EXPECT_EQ(ReadWord(kCommandBuffer + 4), 0u);
    EXPECT_EQ(ReadWord(kCommandBuffer + 8), 0x10u);
    // The service session's handle is taken from the reply, since the next request has to be sent
    // on it and not on the "srv:" session.
    const std::uint32_t fs = ReadWord(kCommandBuffer + 12);
    EXPECT_TRUE(host->IsHandleType(fs, "client_session:fs:USER"));

    // The FS handler is reached with the session named in the event.
    WriteWords(kCommandBuffer, {0x08010002, 0x20, 0});
    const Outcome request = Svc(0x32, {fs});
    ASSERT_EQ(request.result.action, kHostActionContinue);
    EXPECT_EQ(request.state.r[0], 0u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:fs:USER:Initialize");
    EXPECT_TRUE(LastEvent().handled);
    EXPECT_EQ(LastEvent().detail, 0x08010002u);
}

TEST_F(IpcFixture, GetServiceHandleRefusals) {
    const std::uint32_t srv = ConnectSrv();
    testing::internal::CaptureStderr();
    // A length of 9 is more than the eight name bytes a request can carry.
    EXPECT_EQ(GetServiceHandle(srv, "fs:USERX", 9).result.action, kHostActionFault);
    // This name is well formed but not on offer, so it is refused after being read and still shows
    // up in the event.
    EXPECT_EQ(GetServiceHandle(srv, "fs:ADMIN", 8).result.action, kHostActionFault);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:srv::GetServiceHandle:fs:ADMIN");
    // An unprintable byte must not reach the event name raw: byte 1 is written out as a backslash
    // followed by x01.
    const char raw[9] = {'a', '\x01', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetServiceHandle(srv, raw, 2).result.action, kHostActionFault);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:srv::GetServiceHandle:a\\x01");
    testing::internal::GetCapturedStderr();
    for (const char* name : {"APT:U", "gsp::Gpu", "dsp::DSP", "cfg:u", "hid:USER", "ndm:u", "y2r:u", "ir:rst"}) {
        // The zeroed array has nine places and at most eight are copied, so names of full length
        // such as "gsp::Gpu" stay terminated.
        char bytes[9] = {};
        std::strncpy(bytes, name, 8);
        const Outcome outcome = GetServiceHandle(srv, bytes, static_cast<std::uint32_t>(std::strlen(name)));
        EXPECT_EQ(outcome.result.action, kHostActionContinue) << name;
        EXPECT_TRUE(host->IsHandleType(ReadWord(kCommandBuffer + 12), std::string("client_session:") + name));
    }
}

TEST_F(IpcFixture, RequestsWithoutASessionOrHeaderGetTheFsErrorInR0) {
    const std::uint32_t srv = ConnectSrv();
    const std::uint32_t event = host->CreateHandle("event:guest");
    WriteWords(kCommandBuffer, {0x00010002, 0x20});
    struct Case {
        std::uint32_t handle;
        std::uint32_t thread_pointer;
        std::uint32_t result;
        const char* name;
        const char* report;
    };
    // The order matters, because the running count is part of each expected report. The first
    // handle is of the wrong type, the second does not exist, and the third is a good session
    // whose thread pointer gives no readable header, hence header=0x0. Reports for created handles
    // stop at "handle=0x" so that they don't depend on the handle's value.
    const std::vector<Case> cases = {
        {event, kTlsBase, 0xD8E007F7, "SendSyncRequest:Unserved:invalid-session",
         "CORVANE_FS_REQUEST_UNSERVED count=1 session=event:guest header=0x10002 handle=0x"},
        {0x7777, kTlsBase, 0xD8E007F7, "SendSyncRequest:Unserved:invalid-session",
         "CORVANE_FS_REQUEST_UNSERVED count=2 session=invalid header=0x10002 handle=0x7777"},
        {srv, 0xFFFFFF80, 0xD9001830, "SendSyncRequest:srv::Unserved:unreadable-header",
         "CORVANE_FS_REQUEST_UNSERVED count=3 session=client_session:srv: header=0x0 handle=0x"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const Outcome outcome = Svc(0x32, {c.handle}, 0, c.thread_pointer);
        const std::string log = testing::internal::GetCapturedStderr();
        // The guest continues although the request failed, since the error is its to deal with.
        EXPECT_EQ(outcome.result.action, kHostActionContinue) << c.name;
        EXPECT_EQ(outcome.state.r[0], c.result);
        EXPECT_EQ(LastEvent().name, c.name);
        EXPECT_TRUE(LastEvent().handled);
        EXPECT_EQ(LastEvent().detail, c.result);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(log.rfind(c.report, 0), 0u) << log;
        // Delivered in r0: the command buffer keeps the request.
        EXPECT_EQ(ReadWord(kCommandBuffer), 0x00010002u);
    }
    EXPECT_EQ(host->RuntimeProfile().fs_unserved_requests, 3u);

    // A session of a service nobody serves is still refused.
    const std::uint32_t unknown = host->CreateHandle("client_session:mic:u");
    WriteWords(kCommandBuffer, {0x00010040});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Svc(0x32, {unknown}).result.action, kHostActionFault);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:mic:u");
    EXPECT_EQ(LastEvent().detail, 0x00010040u);
}

}  // namespace
}  // namespace host_test
