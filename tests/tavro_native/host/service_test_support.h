#pragma once

// Console-service requests made as the title makes them: SendSyncRequest on a session handle with the
// request words in the calling thread's command buffer; shared-memory blocks mapped with MapMemoryBlock.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <initializer_list>
#include <string>

#include "tavro_native/host/host_test_support.h"

namespace host_test {

inline constexpr std::uint32_t kSvcMapMemoryBlock = 0x1F;
inline constexpr std::uint32_t kSvcSendSyncRequest = 0x32;
inline constexpr std::uint32_t kSvcWaitSynchronizationN = 0x25;

class ServiceFixture : public HostFixture {
protected:
    // A session of the service, as GetServiceHandle would hand it out.
    std::uint32_t OpenSession(const std::string& service) { return host->CreateHandle("client_session:" + service); }

    Outcome Request(std::uint32_t session, std::initializer_list<std::uint32_t> words) {
        WriteWords(kCommandBuffer, words);
        return Svc(kSvcSendSyncRequest, {session});
    }

    // A request expected to be unserved: the thread faults with a report on standard error.
    Outcome Refused(std::uint32_t session, std::initializer_list<std::uint32_t> words) {
        testing::internal::CaptureStderr();
        Outcome outcome = Request(session, words);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault);
        EXPECT_NE(report.find("CORVANE_HOST_REQUEST_UNSERVED"), std::string::npos);
        return outcome;
    }

    std::uint32_t Reply(std::uint32_t index) { return ReadWord(kCommandBuffer + 4 * index); }

    // Maps a block read-only for the guest, as the title maps the services' blocks.
    void MapBlock(std::uint32_t handle, std::uint32_t address) {
        ASSERT_EQ(Svc(kSvcMapMemoryBlock, {handle, address, 1, 0x10000000}).result.action,
                  TavroNativeGame::kHostActionContinue);
    }

    template <typename T>
    T ReadValue(std::uint32_t address) {
        T value{};
        std::uint8_t bytes[sizeof(T)];
        EXPECT_TRUE(Memory().ReadBytes(address, bytes));
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A secondary thread blocked in WaitSynchronizationN on one handle, while the primary thread sleeps.
    std::uint32_t BlockThreadOn(std::uint32_t handle) {
        constexpr std::uint32_t kEntry = kCodeBase + 0x400;
        constexpr std::uint32_t kArray = kDataBase + 0xF00;
        WriteWords(kArray, {handle});
        Script(kCodeBase, {Sleep()});
        Script(kEntry, {{kSvcWaitSynchronizationN,
                         [](GuestState& s) {
                             s.r[0] = 0xFFFFFFFF;
                             s.r[1] = kArray;
                             s.r[2] = 1;
                             s.r[3] = 0;
                             s.r[4] = 0xFFFFFFFF;
                         }},
                        Sleep()});
        const std::uint32_t thread = AddThread(kEntry, 0x20);
        RunUntilWait();
        EXPECT_EQ(process->ThreadStatus(thread), kWaiting);
        EXPECT_EQ(host->SynchronizationWaiters().size(), 1u);
        return thread;
    }

    std::shared_ptr<TavroNativeGame::NativeA32CtrKernelObject> Object(std::uint32_t handle) {
        const TavroNativeGame::NativeA32CtrHandleRecord* record = host->LookupHandle(handle);
        EXPECT_NE(record, nullptr);
        return record == nullptr ? nullptr : record->object;
    }
};

}  // namespace host_test
