/*
 * Checks the parts of the summary that describe the guest: the lists of supervisor calls, the
 * framebuffer entry and the thread list. The call tests make up events, give them distinct pc
 * values and use those to see which events each list kept and in what order. The thread tests need
 * a real process with mapped memory, which the SummaryThreads fixture supplies. They set registers
 * and memory by hand and then check how far the word lists read before memory ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"
#include "tavro_native/summary/native_summary_guest_snapshot.h"

namespace {

using nlohmann::json;
using TavroNativeGame::NativeA32CtrSvcEvent;
using TavroA32Window::BuildSummarySvcEventLists;
using TavroA32Window::BuildSummaryThreadList;

// Makes a handled event. The detail is the pc with its lowest bit flipped, so it always differs
// from the pc and a mix-up of the two fields shows: pc 99 gives detail 98.
NativeA32CtrSvcEvent Event(std::uint32_t immediate, std::uint32_t thread, std::string name, std::uint32_t pc = 0) {
    return NativeA32CtrSvcEvent{immediate, pc, thread, true, std::move(name), pc ^ 1u};
}

// Reduces a list to its pc values. As the tests number their events by pc, this shows both which
// events were kept and their order.
std::vector<std::uint32_t> Pcs(const json& list) {
    std::vector<std::uint32_t> pcs;
    for (const json& event : list) pcs.push_back(event.at("pc").get<std::uint32_t>());
    return pcs;
}

// The end is not included: Range(68, 100) gives the 32 values 68 to 99.
std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = first; v < end; ++v) values.push_back(v);
    return values;
}

TEST(SummarySvcEvents, RecentHoldsTheLast32OldestFirst) {
    struct Case {
        std::uint32_t count;
        std::vector<std::uint32_t> pcs;
    };
    // The three cases are no events, fewer than the limit and more than the limit. With 100 events
    // the first 68 drop out, since 100 - 32 = 68.
    const Case cases[] = {{0, {}}, {10, Range(0, 10)}, {100, Range(68, 100)}};
    for (const Case& c : cases) {
        std::vector<NativeA32CtrSvcEvent> events;
        for (std::uint32_t i = 0; i < c.count; ++i) events.push_back(Event(0x0A, 1, "SleepThread", i));
        const auto lists = BuildSummarySvcEventLists(events);
        EXPECT_EQ(Pcs(lists.at("recent_svc_events")), c.pcs) << c.count;
        // The four lists must be present as arrays even when there are no events, so a reader need
        // not handle a missing key or null.
        ASSERT_TRUE(lists.at("filesystem_svc_events").is_array() && lists.at("ipc_svc_events").is_array() && lists.at("last_svc_by_thread").is_array());
        if (c.count == 0) {
            EXPECT_TRUE(lists.at("filesystem_svc_events").empty() && lists.at("ipc_svc_events").empty() && lists.at("last_svc_by_thread").empty());
        } else {
            // The newest event comes last. For 10 events it has pc 9 and detail 8, and the whole
            // object is compared to fix its six fields.
            EXPECT_EQ(lists.at("recent_svc_events").back(), (json{{"immediate", 0x0A}, {"pc", c.count - 1}, {"thread_id", 1},
                                                 {"handled", true}, {"name", "SleepThread"},
                                                 {"detail", (c.count - 1) ^ 1u}}));
        }
    }
}

// The events are numbered 1 to 7, so the expected lists can be read against the notes beside them.
TEST(SummarySvcEvents, FileSystemAndIpcListsFilterByNameAndCallNumber) {
    std::vector<NativeA32CtrSvcEvent> events = {
        Event(50, 1, "SendSyncRequest:fs:USER:OpenFile", 1),       // file system and IPC
        Event(50, 1, "SendSyncRequest:file:romfs:Read", 2),        // file system only
        Event(50, 1, "SendSyncRequest:gsp::Gpu:FlushDataCache", 3),// neither
        Event(51, 1, "ReplyAndReceive:APT:U", 4),                  // not the IPC request call
        Event(50, 1, "SendSyncRequest:file:savedata:Write", 5),    // both
        Event(50, 1, "SendSyncRequest:APT:U:GetLockHandle", 6),    // IPC only
        Event(0x2D, 1, "ConnectToPort:xfs:USERx", 7),              // "fs:USER" inside a longer name
    };
    const auto lists = BuildSummarySvcEventLists(events);
    // This list goes by name alone: event 7 has another call number and still belongs, because its
    // name contains "fs:USER".
    EXPECT_EQ(Pcs(lists.at("filesystem_svc_events")), (std::vector<std::uint32_t>{1, 2, 5, 7}));
    // Here both the call number and the name count. Event 4 fails on its number, while 2 and 3
    // have the right number but are left out because of their names.
    EXPECT_EQ(Pcs(lists.at("ipc_svc_events")), (std::vector<std::uint32_t>{1, 5, 6}));
    // IPC entries omit the call number, which leaves five fields against six in the file system
    // list.
    EXPECT_FALSE(lists.at("ipc_svc_events").front().contains("immediate"));
    EXPECT_EQ(lists.at("ipc_svc_events").front().size(), 5u);
    EXPECT_EQ(lists.at("filesystem_svc_events").front().size(), 6u);
}

TEST(SummarySvcEvents, FileSystemAndIpcListsKeepTheirLastEntries) {
    std::vector<NativeA32CtrSvcEvent> events;
    for (std::uint32_t i = 0; i < 300; ++i) {
        // Even events name the file system and odd ones do not, yet both kinds qualify for the IPC
        // list.
        events.push_back(Event(50, 1, i % 2 == 0 ? "SendSyncRequest:fs:USER:Read" : "SendSyncRequest:APT:U", i));
    }
    const auto lists = BuildSummarySvcEventLists(events);
    std::vector<std::uint32_t> evens;
    // The cut is at 300 - 128 = 172. The file system list must hold the 64 even values 172 to 298,
    // and the IPC list all 128 values from 172 to 299.
    for (std::uint32_t i = 300 - 128; i < 300; i += 2) evens.push_back(i);
    EXPECT_EQ(Pcs(lists.at("filesystem_svc_events")), evens);
    EXPECT_EQ(Pcs(lists.at("ipc_svc_events")), Range(300 - 128, 300));
}

TEST(SummarySvcEvents, LastCallPerThreadIsListedByAscendingThread) {
    // Calls of threads 2 and 5 alternate, so the last one of each has to be tracked separately:
    // "e" for thread 2 and "f" for thread 5.
    const auto lists = BuildSummarySvcEventLists(
        {Event(1, 2, "a", 10), Event(1, 5, "b", 11), Event(1, 2, "c", 12), Event(1, 5, "d", 13), Event(1, 2, "e", 14),
         Event(1, 5, "f", 15)});
    ASSERT_EQ(lists.at("last_svc_by_thread").size(), 2u);
    EXPECT_EQ(lists.at("last_svc_by_thread")[0].at("thread_id"), 2);
    EXPECT_EQ(lists.at("last_svc_by_thread")[0].at("name"), "e");
    EXPECT_EQ(lists.at("last_svc_by_thread")[1].at("thread_id"), 5);
    EXPECT_EQ(lists.at("last_svc_by_thread")[1].at("name"), "f");
    EXPECT_TRUE(lists.at("last_svc_by_thread")[1].contains("immediate"));
}

// The buffer and its index arrive as one optional pair and are written as one flat object; an
// empty optional becomes null, not an object of zeros.
TEST(SummaryFramebuffers, AbsentIsNullAndPresentCarriesTheBufferIndex) {
    EXPECT_TRUE(TavroA32Window::SummaryFramebufferJson(std::nullopt).is_null());
    const TavroNativeGame::NativeA32CtrFramebuffer buffer{0x18000000, 0x18046500, 0x2D0, 0x341};
    EXPECT_EQ(TavroA32Window::SummaryFramebufferJson(std::pair(buffer, 1u)),
              (json{{"address_left", 0x18000000}, {"address_right", 0x18046500}, {"stride", 0x2D0},
                    {"format", 0x341}, {"buffer_index", 1}}));
}

// The process needs a host services object to be constructed. This one answers a call with a
// default result, which is enough because the tests prepare thread state by hand.
class NoServices : public TavroNativeGame::NativeA32HostServices {
public:
    TavroNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, tavro::recomp::a32::GuestState&,
                                                   TavroNativeGame::NativeA32Memory&,
                                                   TavroNativeGame::NativeA32HostContext&) override {
        return {};
    }
};

constexpr std::uint32_t kCode = 0x00100000;
constexpr std::uint32_t kStack = 0x08000000;
constexpr std::uint32_t kStackSize = 0x1000;
constexpr std::uint32_t kTls = 0x1FF82000;
constexpr std::uint32_t kData = 0x00200000;

// Holds a process with a code and a data region but no thread. The registry and services are
// declared before the process because it is built from them and must be destroyed first.
class SummaryThreads : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(process.MapRegion({"code", kCode, 0x1000, false, true, {}}, &error)) << error;
        ASSERT_TRUE(process.MapRegion({"data", kData, 0x1000, true, false, {}}, &error)) << error;
    }
    // Kept out of SetUp so that a test can also look at a process that has no main thread. The
    // stack and TLS areas are described here, not among the regions mapped in SetUp.
    void CreatePrimary() {
        TavroNativeGame::NativeA32PrimaryThreadConfig config;
        config.entrypoint = kCode;
        config.stack_base_address = kStack;
        config.stack_size = kStackSize;
        config.tls_base_address = kTls;
        config.tls_size = 0x1000;
        config.priority = 0x30;
        std::string error;
        ASSERT_TRUE(process.CreatePrimaryThread(config, &error)) << error;
    }
    tavro::recomp::a32::Registry registry{};
    NoServices services;
    TavroNativeGame::NativeA32Process process{registry, services};
};

TEST_F(SummaryThreads, WithoutAMainThreadTheListIsEmpty) {
    const json threads = BuildSummaryThreadList(process);
    ASSERT_TRUE(threads.is_array());
    EXPECT_TRUE(threads.empty());
}

// Three threads put their pointers near the end of a region, at address 0 or near the top of the
// address space, so that their lists end early for different reasons.
TEST_F(SummaryThreads, WordListsStopAtTheEndOfReadableMemory) {
    CreatePrimary();
    TavroNativeGame::NativeA32Memory& memory = process.Memory();
    ASSERT_TRUE(memory.Write32(kData, 0xAABBCCDD));
    ASSERT_TRUE(memory.Write32(kData + 4, 0x11223344));
    TavroNativeGame::NativeA32ThreadConfig second;
    second.entrypoint = kCode + 0x40;
    second.argument = kData + 0x1000 - 12;  // three words before the end of the data region
    // This leaves 0x800 bytes of stack above the pointer, far more than the list needs, so the
    // second thread's stack list reaches its full length.
    second.stack_top = kStack + 0x800;
    second.priority = 0x20;
    std::string error;
    ASSERT_TRUE(process.CreateThread(second, &error)) << error;
    // Same set-up as the second thread, except for an argument of 0, which points at no mapped
    // memory.
    TavroNativeGame::NativeA32ThreadConfig third = second;
    third.argument = 0;
    ASSERT_TRUE(process.CreateThread(third, &error)) << error;

    tavro::recomp::a32::GuestState& primary = *process.ThreadState(0);
    // Eight bytes before the end of the stack leave room for just two words. The first is set to
    // 0x55 below and the second stays 0, so the stack list must be exactly those two.
    primary.r[13] = kStack + kStackSize - 8;
    primary.r[15] = kCode + 0x10;
    primary.r[0] = 7;
    ASSERT_TRUE(memory.Write32(kStack + kStackSize - 8, 0x55));
    // The command buffer lies past the top of the address space.
    process.ThreadState(1)->thread_pointer = 0xFFFFFF90;

    // The list is a snapshot, so it is built only after the registers and memory have been set.
    const json threads = BuildSummaryThreadList(process);
    ASSERT_EQ(threads.size(), 3u);
    const json& main = threads[0];
    EXPECT_EQ(main.at("id"), 0);
    EXPECT_EQ(main.at("entry_address"), kCode);
    EXPECT_EQ(main.at("priority"), 0x30);
    EXPECT_EQ(main.at("pc"), kCode + 0x10);
    // All sixteen registers are listed, r0 to r15, so index 0 must show the 7 written to r[0].
    EXPECT_EQ(main.at("registers").size(), 16u);
    EXPECT_EQ(main.at("registers")[0], 7);
    EXPECT_EQ(main.at("stack"), (json{0x55, 0}));
    EXPECT_EQ(main.at("command_buffer").size(), 12u);  // the TLS page is readable
    EXPECT_EQ(main.size(), 10u);

    EXPECT_EQ(threads[1].at("id"), 1);
    EXPECT_EQ(threads[1].at("argument"), kData + 0x1000 - 12);
    // The argument is 0x00200FF4, so the words at 0x00200FF4, 0x00200FF8 and 0x00200FFC can be
    // read and the next one, at 0x00201000, lies outside the region.
    EXPECT_EQ(threads[1].at("argument_words").size(), 3u);
    // Only 0x70 bytes lie between the thread pointer 0xFFFFFF90 and the end of the 32-bit range.
    // The list must come back empty and not wrap round to low addresses.
    EXPECT_TRUE(threads[1].at("command_buffer").empty());
    // With enough readable stack the list stops at 16 words, its own limit, and not at the end of
    // memory.
    EXPECT_EQ(threads[1].at("stack").size(), 16u);

    EXPECT_EQ(threads[2].at("argument"), 0);
    // The argument itself is still reported as 0; only the words it would point at are missing.
    EXPECT_TRUE(threads[2].at("argument_words").empty());
    // Compared with what the process reports, so the test does not depend on which status a new
    // thread starts in.
    EXPECT_EQ(threads[2].at("status"), process.ThreadStatus(2));
}

}  // namespace
