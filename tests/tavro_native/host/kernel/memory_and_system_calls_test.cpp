/*
 * Issues system calls by number through Svc and checks the returned action, the registers, the
 * last recorded event and guest memory. The argument list fills the registers from r0 upward, and
 * results come back in r0 and the registers after it. Calls within a test build on each other
 * through the host they share: its handle table, its allocation index and its resource counters.
 * Start replaces that host, so a test that needs another limit or flag calls it before creating
 * handles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/host/host_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::kHostActionFault;
using TavroNativeGame::kHostActionWait;

// Captures standard error for the whole test and drops the text at the end, so expected refusals
// do not clutter the output. Google Test allows one standard error capture at a time, so a test on
// this fixture must not start its own.
class CallFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        testing::internal::CaptureStderr();  // refusals report on standard error
    }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
};

// The linear heap call passes address 0 and gets the chosen address back in r1. The cursor moves
// by the committed size, so two commits of 0x1000 return the base and base + 0x1000 and leave the
// cursor at base + 0x2000.
TEST_F(CallFixture, LinearHeapCommitsLandAtTheCursor) {
    Outcome first = Svc(0x01, {0x10003, 0, 0, 0x1000, 3});
    ASSERT_EQ(first.result.action, kHostActionContinue);
    EXPECT_EQ(first.state.r[1], kLinearHeapBase);
    Outcome second = Svc(0x01, {0x10003, 0, 0, 0x1000, 1});
    ASSERT_EQ(second.result.action, kHostActionContinue);
    EXPECT_EQ(second.state.r[1], kLinearHeapBase + 0x1000);
    EXPECT_EQ(host->LinearHeapCursor(), kLinearHeapBase + 0x2000);
    EXPECT_EQ(Memory().FindRegion(kLinearHeapBase, 1)->name, "ctr_linear_heap_0");
    EXPECT_EQ(Memory().FindRegion(kLinearHeapBase + 0x1000, 1)->name, "ctr_linear_heap_1");
    EXPECT_TRUE(Memory().IsWritable(kLinearHeapBase, 0x1000));
    EXPECT_FALSE(Memory().IsWritable(kLinearHeapBase + 0x1000, 0x1000));  // permissions 1
    // The counter is in bytes, not calls: 0x1000 + 0x1000.
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceCommit], 0x2000);

    // An ordinary heap commit names its own address and leaves the linear cursor alone. The number
    // in the region name comes from one index shared by both heaps, hence ctr_heap_2 after linear
    // regions 0 and 1.
    Outcome heap = Svc(0x01, {0x3, kHeapBase + 0x3000, 0, 0x2000, 3});
    ASSERT_EQ(heap.result.action, kHostActionContinue);
    EXPECT_EQ(Memory().FindRegion(kHeapBase + 0x3000, 1)->name, "ctr_heap_2");
    EXPECT_EQ(host->LinearHeapCursor(), kLinearHeapBase + 0x2000);
}

TEST_F(CallFixture, ControlMemoryRefusals) {
    struct Case {
        const char* what;
        std::uint32_t r0, r1, r2, r3, r4;
    };
    // Each row changes a valid request in one respect. For example, 0x1800 is not a multiple of
    // 0x1000, and "past the heap" starts at offset 0xFF000 but would end at 0x101000.
    const Case cases[] = {
        {"not commit", 0x10001, 0, 0, 0x1000, 3},
        {"second address", 0x10003, 0, 4, 0x1000, 3},
        {"size 0x1800", 0x10003, 0, 0, 0x1800, 3},
        {"permissions 4", 0x10003, 0, 0, 0x1000, 4},
        {"heap at 0", 0x3, 0, 0, 0x1000, 3},
        {"below the heap", 0x3, kHeapBase - 0x1000, 0, 0x1000, 3},
        {"past the heap", 0x3, kHeapBase + 0xFF000, 0, 0x2000, 3},
        {"unaligned", 0x3, kHeapBase + 0x800, 0, 0x1000, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Svc(0x01, {c.r0, c.r1, c.r2, c.r3, c.r4}).result.action, kHostActionFault) << c.what;
    }
    // The limit applies to the requested size even when nothing is committed yet: 0x2000 does not
    // fit into 0x1000.
    NativeA32CtrHostConfig config = DefaultConfig();
    config.limit_values[TavroNativeGame::kResourceCommit] = 0x1000;
    Start(std::move(config));
    EXPECT_EQ(Svc(0x01, {0x10003, 0, 0, 0x2000, 3}).result.action, kHostActionFault);
    // A new host starts again at allocation index 0 and with the default limit, which the region
    // name and the counter below rely on.
    Start(DefaultConfig());
    // A mapping the memory refuses (overlap) still uses up an allocation index.
    ASSERT_EQ(Svc(0x01, {0x3, kHeapBase, 0, 0x1000, 3}).result.action, kHostActionContinue);
    EXPECT_EQ(Svc(0x01, {0x3, kHeapBase, 0, 0x1000, 3}).result.action, kHostActionFault);
    ASSERT_EQ(Svc(0x01, {0x3, kHeapBase + 0x1000, 0, 0x1000, 3}).result.action, kHostActionContinue);
    EXPECT_EQ(Memory().FindRegion(kHeapBase + 0x1000, 1)->name, "ctr_heap_2");
    // Three calls were made but two succeeded, so 2 * 0x1000 is charged. A refused mapping takes
    // an index but no commit.
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceCommit], 0x2000);
}

TEST_F(CallFixture, QueryMemoryDescribesTheRegion) {
    // The address to look up goes in r2. The 9s in r0 and r1 are filler that the call must
    // overwrite with its result.
    const Outcome outcome = Svc(0x02, {9, 9, kDataBase + 0x10});
    EXPECT_EQ(outcome.result.action, kHostActionContinue);
    const TavroNativeGame::NativeA32MemoryRegionInfo info = Memory().QueryRegion(kDataBase + 0x10);
    EXPECT_EQ(outcome.state.r[0], 0u);
    EXPECT_EQ(outcome.state.r[1], info.base);
    EXPECT_EQ(outcome.state.r[2], info.size);
    EXPECT_EQ(outcome.state.r[3], info.permission);
    EXPECT_EQ(outcome.state.r[4], info.state);
    EXPECT_EQ(outcome.state.r[5], 0u);
    EXPECT_EQ(LastEvent().detail, kDataBase + 0x10);
}

TEST_F(CallFixture, MapMemoryBlockOnce) {
    const std::uint32_t block = host->CreateHandle("shared_memory:hid");
    // The object's file_size serves as the size of the block, so it decides how many bytes
    // MapMemoryBlock maps.
    host->LookupHandle(block)->object->file_size = 0x1000;
    // Three refusals in turn: the last argument 0x20000000, an address that is not on a 0x1000
    // boundary, and permission 8. None of them may mark the block as mapped, or the valid request
    // after them would fail.
    EXPECT_EQ(Svc(0x1F, {block, 0x10800000, 1, 0x20000000}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x1F, {block, 0x10800100, 1, 0x10000000}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x1F, {block, 0x10800000, 8, 0x10000000}).result.action, kHostActionFault);
    ASSERT_EQ(Svc(0x1F, {block, 0x10800000, 1, 0x10000000}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().detail, 0x10800000u);
    EXPECT_EQ(Memory().FindRegion(0x10800000, 0x1000)->name, "shared_memory:hid");
    EXPECT_FALSE(Memory().IsWritable(0x10800000, 4));
    EXPECT_EQ(host->LookupHandle(block)->object->mapped_address, 0x10800000u);
    // The address is free and the arguments are valid, so the refusal comes from the block already
    // being mapped.
    EXPECT_EQ(Svc(0x1F, {block, 0x10900000, 1, 0x10000000}).result.action, kHostActionFault);

    // A mapping the memory refuses names the memory's reason.
    const std::uint32_t other = host->CreateHandle("shared_memory:gsp");
    host->LookupHandle(other)->object->file_size = 0x1000;
    EXPECT_EQ(Svc(0x1F, {other, 0x10800000, 3, 0x10000000}).result.action, kHostActionFault);
    // rfind with position 0 is a prefix test, so the reason after the colon may change without
    // breaking this check.
    EXPECT_EQ(LastEvent().name.rfind("MapMemoryBlock:", 0), 0u);
}

TEST_F(CallFixture, HalvoricFrontendMakesHidMemoryWritable) {
    NativeA32CtrHostConfig config = DefaultConfig();
    config.halvoric_frontend = true;
    Start(std::move(config));
    const std::uint32_t block = host->CreateHandle("shared_memory:hid");
    host->LookupHandle(block)->object->file_size = 0x1000;
    // The guest still asks for permission 1, which gave a read-only mapping in MapMemoryBlockOnce.
    // The config flag alone makes the difference.
    ASSERT_EQ(Svc(0x1F, {block, 0x10800000, 1, 0x10000000}).result.action, kHostActionContinue);
    EXPECT_TRUE(Memory().IsWritable(0x10800000, 4));
}

TEST_F(CallFixture, EventsCountAgainstTheirLimit) {
    NativeA32CtrHostConfig config = DefaultConfig();
    config.limit_values[TavroNativeGame::kResourceEvent] = 1;
    Start(std::move(config));
    // Reset type 3 is refused before it counts as an event. With a limit of 1, the creation that
    // follows would otherwise fail.
    EXPECT_EQ(Svc(0x17, {0, 3}).result.action, kHostActionFault);
    EXPECT_EQ(LastEvent().detail, 0u);  // a refused reset type is not recorded
    const Outcome created = Svc(0x17, {0, 2});
    ASSERT_EQ(created.result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().detail, 2u);
    EXPECT_EQ(host->LookupHandle(created.state.r[1])->object->reset_type, 2u);
    // Reset type 0 is not the problem here: the event created above still exists and fills the
    // limit of 1.
    EXPECT_EQ(Svc(0x17, {0, 0}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x19, {created.state.r[1]}).result.action, kHostActionContinue);
    const std::uint32_t arbiter = Svc(0x21, {}).state.r[1];
    EXPECT_EQ(Svc(0x18, {arbiter}).result.action, kHostActionFault);  // not an event
}

// Arguments are the arbiter, the address, the type and the value. The word is compared as a signed
// number, and a thread blocks while the word is below the value.
TEST_F(CallFixture, ArbitrateAddressWaitsAndSignals) {
    Script(kCodeBase, {Sleep()});
    const std::uint32_t arbiter = Svc(0x21, {}).state.r[1];
    EXPECT_EQ(host->Config().current_values[TavroNativeGame::kResourceAddressArbiter], 1);
    const std::uint32_t word = kDataBase + 0x40;
    WriteWords(word, {4});
    // Types 1 and 2 do not block when the word is at least the value.
    EXPECT_EQ(Svc(0x22, {arbiter, word, 1, 4}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "ArbitrateAddress:address=0x10000040:type=1:value=4");
    // Type 2 with the word at value - 1 writes value - 2 and blocks.
    EXPECT_EQ(Svc(0x22, {arbiter, word, 2, 5}, 1).result.action, kHostActionWait);
    EXPECT_EQ(ReadWord(word), 3u);
    EXPECT_EQ(LastEvent().detail, 2u);
    EXPECT_EQ(Svc(0x22, {arbiter, word, 0, 0xFFFFFFFF}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "ArbitrateAddress:address=0x10000040:type=0:value=-1");
    // Refused in turn: an unknown type, an address where this test maps nothing, and a handle that
    // is not the arbiter's.
    EXPECT_EQ(Svc(0x22, {arbiter, word, 5, 0}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x22, {arbiter, 0x30000000, 1, 0}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x22, {arbiter + 1, word, 1, 0}).result.action, kHostActionFault);
}

TEST_F(CallFixture, ArbiterSignalWakesByCountAndPriority) {
    Script(kCodeBase, {Sleep()});
    const std::uint32_t arbiter = Svc(0x21, {}).state.r[1];
    const std::uint32_t word = kDataBase + 0x40;
    // Loads the registers for a type 1 wait with value 1, which blocks while the word is below 1.
    // It captures locals by reference, so the scripted threads have to run before this test body
    // ends.
    const auto wait = [&](GuestState& s) {
        s.r[0] = arbiter;
        s.r[1] = word;
        s.r[2] = 1;
        s.r[3] = 1;
    };
    const std::uint32_t entries[] = {kCodeBase + 0x100, kCodeBase + 0x200, kCodeBase + 0x300};
    // A lower number is more urgent. Threads 1 and 2 tie at 0x20 and thread 0 comes last, although
    // it was added first.
    const std::uint32_t priorities[] = {0x28, 0x20, 0x20};
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        Script(entries[i], {{0x22, wait}, Sleep()});
        ids.push_back(AddThread(entries[i], priorities[i]));
    }
    RunUntilWait();
    ASSERT_EQ(host->ArbiterWaiters().size(), 3u);
    // A marker value, so that the 0 found in r0 later proves that the wake wrote the result.
    process->ThreadState(ids[1])->r[0] = 0xAAAA;
    Svc(0x22, {arbiter, word, 0, 1});  // one: the most urgent, earliest on ties
    EXPECT_EQ(process->ThreadStatus(ids[1]), kReady);
    EXPECT_EQ(process->ThreadState(ids[1])->r[0], 0u);
    EXPECT_EQ(process->ThreadStatus(ids[2]), kWaiting);
    EXPECT_EQ(process->ThreadStatus(ids[0]), kWaiting);
    Svc(0x22, {arbiter, word + 4, 0, 0xFFFFFFFF});  // another address wakes nobody
    EXPECT_EQ(host->ArbiterWaiters().size(), 2u);
    Svc(0x22, {arbiter, word, 0, 0xFFFFFFFF});
    EXPECT_EQ(process->ThreadStatus(ids[0]), kReady);
    EXPECT_EQ(process->ThreadStatus(ids[2]), kReady);
    EXPECT_TRUE(host->ArbiterWaiters().empty());
}

// Type 4 takes a time-out in r4 and r5. Zero returns the time-out result at once and leaves no
// waiter, yet the decrement from 0 to -1 still happens.
TEST_F(CallFixture, TimedArbitrationWithZeroTimeOutPolls) {
    const std::uint32_t arbiter = Svc(0x21, {}).state.r[1];
    const std::uint32_t word = kDataBase + 0x40;
    WriteWords(word, {0});
    const Outcome outcome = Svc(0x22, {arbiter, word, 4, 1, 0, 0});
    EXPECT_EQ(outcome.result.action, kHostActionContinue);
    EXPECT_EQ(outcome.state.r[0], TavroNativeGame::kCtrWaitTimeoutResult);
    EXPECT_EQ(ReadWord(word), 0xFFFFFFFFu);
    EXPECT_TRUE(host->ArbiterWaiters().empty());
    // The word is now 0xFFFFFFFF. Read as -1 it is below 1, so the thread waits; an unsigned
    // comparison would let it continue.
    EXPECT_EQ(Svc(0x22, {arbiter, word, 3, 1, 1, 0}).result.action, kHostActionWait);
}

// Signed overflow is undefined in C++, so this pins the wrapped result: 0x80000000 is below 0 and
// becomes 0x7FFFFFFF.
TEST_F(CallFixture, DecrementingArbitrationWrapsTheLowestWord) {
    const std::uint32_t arbiter = Svc(0x21, {}).state.r[1];
    const std::uint32_t word = kDataBase + 0x40;
    WriteWords(word, {0x80000000});  // INT32_MIN: the guest's decrement wraps
    EXPECT_EQ(Svc(0x22, {arbiter, word, 4, 0, 0, 0}).result.action, kHostActionContinue);
    EXPECT_EQ(ReadWord(word), 0x7FFFFFFFu);
}

TEST_F(CallFixture, ResourceLimitValues) {
    NativeA32CtrHostConfig config = DefaultConfig();
    config.current_values[TavroNativeGame::kResourceThread] = 3;
    Start(std::move(config));
    // 0xFFFF8000 is refused while 0xFFFF8001, the pseudo-handle of the current process, yields a
    // resource limit handle.
    EXPECT_EQ(Svc(0x38, {0, 0xFFFF8000}).result.action, kHostActionFault);
    const std::uint32_t limit = Svc(0x38, {0, 0xFFFF8001}).state.r[1];
    // The array of types to query. Values are returned in the same order, so type 2 gives the
    // first one.
    WriteWords(kDataBase, {2, 1, 9});
    ASSERT_EQ(Svc(0x39, {kDataBase + 0x100, limit, kDataBase, 3}).result.action, kHostActionContinue);
    // Each value takes 64 bits in guest memory, so three of them fill 24 bytes.
    std::uint64_t values[3] = {};
    ASSERT_TRUE(Memory().ReadBytes(kDataBase + 0x100, std::span(reinterpret_cast<std::uint8_t*>(values), 24)));
    EXPECT_EQ(values[0], 32u);
    EXPECT_EQ(values[1], 0x4000000u);
    EXPECT_EQ(values[2], 0u);
    // 0x39 returned the limits; 0x3A returns the current values, so type 2 now gives the
    // configured 3 instead of 32.
    ASSERT_EQ(Svc(0x3A, {kDataBase + 0x100, limit, kDataBase, 1}).result.action, kHostActionContinue);
    EXPECT_EQ(ReadWord(kDataBase + 0x100), 3u);

    EXPECT_EQ(Svc(0x39, {kDataBase + 0x100, limit, kDataBase, 11}).result.action, kHostActionFault);
    EXPECT_EQ(Svc(0x39, {kDataBase + 0x100, kDataBase, kDataBase, 1}).result.action, kHostActionFault);
    WriteWords(kDataBase, {2, 10});
    // Clears the output left by the earlier calls, so the 32 read back must come from the call
    // that fails at type 10.
    WriteWords(kDataBase + 0x100, {0, 0, 0, 0});
    EXPECT_EQ(Svc(0x39, {kDataBase + 0x100, limit, kDataBase, 2}).result.action, kHostActionFault);
    EXPECT_EQ(ReadWord(kDataBase + 0x100), 32u);  // values before the bad type stay written
    EXPECT_EQ(Svc(0x39, {kCodeBase, limit, kDataBase, 1}).result.action, kHostActionFault);
}

TEST_F(CallFixture, DebugStringIsCappedAndEscaped) {
    std::vector<std::uint8_t> text(3000, 'x');
    text[0] = 'h';
    text[1] = '\n';
    text[2] = 0;
    ASSERT_TRUE(Memory().WriteBytes(kDataBase, text));
    ASSERT_EQ(Svc(0x3D, {kDataBase, 3000}).result.action, kHostActionContinue);
    // The text is cut at 1024 guest bytes before escaping: h, the newline, the zero and 1021 of
    // the x bytes. A zero byte does not end it, and the detail keeps the full length of 3000.
    EXPECT_EQ(LastEvent().name, "OutputDebugString:h\\x0a\\x00" + std::string(1021, 'x'));
    EXPECT_EQ(LastEvent().detail, 3000u);
    // With length 0 the null address is accepted, and the event name has no colon.
    EXPECT_EQ(Svc(0x3D, {0, 0}).result.action, kHostActionContinue);
    EXPECT_EQ(LastEvent().name, "OutputDebugString");
    // Four of the eight bytes lie past the end of the data region.
    EXPECT_EQ(Svc(0x3D, {kDataBase + kDataSize - 4, 8}).result.action, kHostActionFault);
}

}  // namespace
}  // namespace host_test
