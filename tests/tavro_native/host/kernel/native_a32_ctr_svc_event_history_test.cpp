/*
 * Pushes numbered events into the system call history and checks which ones remain and in what
 * order. Without full history, an event stays listed while the recent ring, the filesystem ring,
 * the IPC ring or the slot for its thread's newest event still holds it. Events merges these into
 * one list, oldest first and without duplicates. The tests use the detail field as a serial number
 * and flood the recent ring with 40 GetSystemTick events to see what the other stores keep.
 */
#include "tavro_native/host/kernel/native_a32_ctr_svc_event_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TavroNativeGame {
namespace {

// The name decides which rings take the event, and the detail identifies it in the checks.
NativeA32CtrSvcEvent Event(std::uint32_t thread, std::string name, std::uint32_t svc = 0x28,
                           std::uint32_t detail = 0) {
    NativeA32CtrSvcEvent event;
    event.immediate = svc;
    event.thread_id = thread;
    event.handled = true;
    event.name = std::move(name);
    event.detail = detail;
    return event;
}

std::vector<std::uint32_t> Details(const std::vector<NativeA32CtrSvcEvent>& events) {
    std::vector<std::uint32_t> details;
    for (const NativeA32CtrSvcEvent& event : events) {
        details.push_back(event.detail);
    }
    return details;
}

// Both ends are included, so Range(9, 40) has 32 values. It is empty when first is above last.
std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

TEST(NativeA32CtrSvcEventHistory, RecentRingKeepsTheNewest32InOrder) {
    // The first flag turns on full history, the second the counting of IPC names.
    NativeA32CtrSvcEventHistory history(false, false, 4);
    for (std::uint32_t i = 1; i <= 40; ++i) {
        history.push_back(Event(0, "GetSystemTick", 0x28, i));
    }
    EXPECT_EQ(Details(history.Events()), Range(9, 40));
    // The total also counts events that have dropped out: 40 were pushed and 32 are listed.
    EXPECT_EQ(history.TotalEventCount(), 40u);
    ASSERT_NE(history.Last(), nullptr);
    EXPECT_EQ(history.Last()->detail, 40u);
}

TEST(NativeA32CtrSvcEventHistory, ThreadsNewestEventSurvivesEvictionUntilItCallsAgain) {
    NativeA32CtrSvcEventHistory history(false, false, 4);
    history.push_back(Event(1, "SleepThread", 0x0A, 1000));
    for (std::uint32_t i = 1; i <= 40; ++i) {
        history.push_back(Event(2, "GetSystemTick", 0x28, i));
    }
    // The kept event comes before the ring because it is older, so the list has 33 entries.
    std::vector<std::uint32_t> expected = {1000};
    const std::vector<std::uint32_t> ring = Range(9, 40);
    expected.insert(expected.end(), ring.begin(), ring.end());
    EXPECT_EQ(Details(history.Events()), expected);
    EXPECT_EQ(history.Events().front().thread_id, 1u);

    // A newer event of thread 1 replaces the kept one.
    history.push_back(Event(1, "GetSystemTick", 0x28, 2000));
    const std::vector<std::uint32_t> after = Details(history.Events());
    EXPECT_EQ(std::count(after.begin(), after.end(), 1000u), 0);
    // The new event is at the end and not in the old one's place, since the list follows the order
    // of the pushes.
    EXPECT_EQ(after.back(), 2000u);
}

TEST(NativeA32CtrSvcEventHistory, EventInSeveralRingsIsListedOnceAndIpcNamesAreCounted) {
    NativeA32CtrSvcEventHistory history(false, true, 4);
    history.push_back(Event(0, "SendSyncRequest:fs:USER", 0x32, 7));
    history.push_back(Event(0, "SendSyncRequest:file:romfs:Read", 0x32, 8));
    history.push_back(Event(0, "SendSyncRequest:file:romfs:Read", 0x32, 9));
    // These use thread 0 like the requests above, so the slot for the thread's newest event holds
    // a tick and cannot be what keeps the requests.
    for (std::uint32_t i = 0; i < 40; ++i) {
        history.push_back(Event(0, "GetSystemTick", 0x28, 100 + i));
    }
    const std::vector<std::uint32_t> details = Details(history.Events());
    // Both filesystem events outlive the recent ring (filesystem ring); the FS request appears once.
    EXPECT_EQ(std::count(details.begin(), details.end(), 7u), 1);
    EXPECT_EQ(std::count(details.begin(), details.end(), 8u), 1);
    EXPECT_EQ(details.front(), 7u);
    EXPECT_EQ(history.IpcNameCounts().at("SendSyncRequest:file:romfs:Read"), 2u);
    EXPECT_EQ(history.IpcNameCounts().at("SendSyncRequest:fs:USER"), 1u);
    // Events that are not IPC requests get no entry at all, not an entry of zero.
    EXPECT_EQ(history.IpcNameCounts().count("GetSystemTick"), 0u);
}

TEST(NativeA32CtrSvcEventHistory, ReadsStayOutOfTheIpcRing) {
    NativeA32CtrSvcEventHistory history(false, false, 4);
    // Both are IPC requests pushed before the flood, but FlushDataCache is not kept while the
    // hid:USER request is.
    history.push_back(Event(0, "SendSyncRequest:gsp::Gpu:FlushDataCache", 0x32, 1));
    history.push_back(Event(0, "SendSyncRequest:hid:USER", 0x32, 2));
    for (std::uint32_t i = 0; i < 40; ++i) {
        history.push_back(Event(0, "GetSystemTick", 0x28, 100 + i));
    }
    const std::vector<std::uint32_t> details = Details(history.Events());
    EXPECT_EQ(std::count(details.begin(), details.end(), 1u), 0);
    EXPECT_EQ(details.front(), 2u);
    EXPECT_TRUE(history.IpcNameCounts().empty());  // counting is off
}

TEST(NativeA32CtrSvcEventHistory, FilesystemRingOverwritesItsOldest) {
    // RomFS reads are filesystem events but not IPC summary events, so only the filesystem ring
    // keeps them once the recent ring has moved on.
    NativeA32CtrSvcEventHistory history(false, false, 4);
    // One more than the filesystem ring's 64 places, so event 1 is overwritten and 2 to 65 remain.
    for (std::uint32_t i = 1; i <= 65; ++i) {
        history.push_back(Event(0, "SendSyncRequest:file:romfs:Read", 0x32, i));
    }
    for (std::uint32_t i = 0; i < 40; ++i) {
        history.push_back(Event(0, "GetSystemTick", 0x28, 1000 + i));
    }
    std::vector<std::uint32_t> details = Details(history.Events());
    // Cuts off the newer ticks from the recent ring, which follow the filesystem events in the
    // list.
    details.resize(64);
    EXPECT_EQ(details, Range(2, 65));
}

TEST(NativeA32CtrSvcEventHistory, FullHistoryKeepsEverything) {
    NativeA32CtrSvcEventHistory history(true, false, 4);
    // Last is null until the first push, so callers have to check it.
    EXPECT_EQ(history.Last(), nullptr);
    for (std::uint32_t i = 1; i <= 100; ++i) {
        // Spread over three threads, 100 events exceed every ring and still come back once each.
        history.push_back(Event(i % 3, "SendSyncRequest:fs:USER", 0x32, i));
    }
    EXPECT_EQ(Details(history.Events()), Range(1, 100));
    ASSERT_NE(history.Last(), nullptr);
    EXPECT_EQ(history.Last()->detail, 100u);
    EXPECT_TRUE(history.RetainsFullHistory());
}

}  // namespace
}  // namespace TavroNativeGame
