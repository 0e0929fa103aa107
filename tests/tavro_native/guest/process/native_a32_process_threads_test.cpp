/*
 * Checks how a process creates its threads, hands out their thread-local storage and picks the
 * next one to run. Tests on BareProcess start with a code region and no thread, because they
 * exercise the creation of the primary thread or need an unusual layout. Tests on Threads start
 * with the primary thread in place and add secondary ones. Refusals are compared by their exact
 * message, and where it matters the region or thread count shows that the failed call left nothing
 * behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process_test_support.h"

namespace process_test {
namespace {

using TavroNativeGame::NativeA32PrimaryThreadConfig;
using TavroNativeGame::NativeA32ThreadStatus;

// The code region has to be mapped here, before a test creates the primary thread, both because
// the entry point must be executable and because mapping through the process is closed afterwards.
class BareProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(process.MapRegion(Config("code", kCodeBase, kCodeSize, false, true), &error)) << error;
    }
    tavro::recomp::a32::Registry registry{};
    ScriptedHost host;
    NativeA32Process process{registry, host};
};

TEST_F(BareProcess, NothingExistsBeforeThePrimaryThread) {
    EXPECT_EQ(process.ThreadCount(), 0u);
    EXPECT_EQ(process.ThreadState(0), nullptr);
    EXPECT_FALSE(process.ThreadPriority(0).has_value());
    EXPECT_FALSE(process.ThreadEntryAddress(0).has_value());
    // The other lookups can return null or an empty optional for an unknown thread. The status is
    // a plain number, so 0 takes that role.
    EXPECT_EQ(process.ThreadStatus(99), 0);
    std::string error;
    EXPECT_FALSE(process.CreateThread(ThreadConfig(kCodeBase, 1), &error));
    EXPECT_EQ(error, "native A32 primary thread does not exist");
    EXPECT_FALSE(process.ResumeThread(0, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread does not exist");
}

// One change to an otherwise valid configuration. Since the rest stays valid, the message that
// comes back belongs to the changed field.
struct PrimaryCase {
    const char* name;
    void (*mutate)(NativeA32PrimaryThreadConfig&);
    const char* error;  // null: accepted
};

class PrimaryThreadCreation : public BareProcess, public ::testing::WithParamInterface<PrimaryCase> {};

// Accepted and refused configurations share this body, and a null error selects the accepted
// branch.
TEST_P(PrimaryThreadCreation, ChecksInOrderAndChangesNothingOnFailure) {
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    GetParam().mutate(config);
    const std::uint64_t regions = process.Memory().RegionCount();
    std::string error;
    const bool created = process.CreatePrimaryThread(config, &error);
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(created) << error;
        // The two new regions are the stack and the thread-local storage.
        EXPECT_EQ(process.Memory().RegionCount(), regions + 2);
        return;
    }
    EXPECT_FALSE(created);
    EXPECT_EQ(error, GetParam().error);
    // An equal count means that a stack mapped before the failure was taken away again.
    EXPECT_EQ(process.Memory().RegionCount(), regions);
    EXPECT_EQ(process.PrimaryThreadStatus(), 0);
}

// Entry 0 and kStackBase both lie outside the code region, the one region mapped before the call.
// In the overlap case the storage begins 0x1000 bytes into the 0x10000-byte stack. The last case
// passes the range checks of the process, and its message comes from the guest memory when the
// storage meets the code region.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryThreadCreation,
    ::testing::Values(
        PrimaryCase{"valid", [](NativeA32PrimaryThreadConfig&) {}, nullptr},
        PrimaryCase{"zero_entry", [](NativeA32PrimaryThreadConfig& c) { c.entrypoint = 0; },
                    "native A32 entrypoint is not executable"},
        PrimaryCase{"entry_in_data", [](NativeA32PrimaryThreadConfig& c) { c.entrypoint = kStackBase; },
                    "native A32 entrypoint is not executable"},
        PrimaryCase{"zero_stack", [](NativeA32PrimaryThreadConfig& c) { c.stack_size = 0; },
                    "native A32 stack or TLS range is invalid"},
        PrimaryCase{"zero_tls", [](NativeA32PrimaryThreadConfig& c) { c.tls_size = 0; },
                    "native A32 stack or TLS range is invalid"},
        PrimaryCase{"tls_past_end",
                    [](NativeA32PrimaryThreadConfig& c) {
                        // The end would be 0x100001000, which is beyond the 32-bit address space.
                        c.tls_base_address = 0xFFFFF000;
                        c.tls_size = 0x2000;
                    },
                    "native A32 stack or TLS range is invalid"},
        PrimaryCase{"overlap", [](NativeA32PrimaryThreadConfig& c) { c.tls_base_address = kStackBase + 0x1000; },
                    "native A32 stack and TLS ranges overlap"},
        PrimaryCase{"stack_to_end",
                    [](NativeA32PrimaryThreadConfig& c) {
                        // The range itself fits, but its end is 0x100000000. The stack pointer
                        // starts at the end of the stack, and a 32-bit register cannot hold that
                        // value.
                        c.stack_base_address = 0xFFFF0000;
                        c.stack_size = 0x10000;
                    },
                    "native A32 stack top is not representable"},
        PrimaryCase{"tls_to_end",
                    [](NativeA32PrimaryThreadConfig& c) {
                        // This range also ends at 0x100000000, yet it is accepted: the thread
                        // pointer takes the base of the storage, so no register has to hold the
                        // end.
                        c.tls_base_address = 0xFFFFF000;
                        c.tls_size = 0x1000;
                    },
                    nullptr},
        // The stack maps, the TLS collides with the code: neither region may stay.
        PrimaryCase{"tls_mapping_fails", [](NativeA32PrimaryThreadConfig& c) { c.tls_base_address = kCodeBase; },
                    "guest memory regions overlap"}),
    [](const ::testing::TestParamInfo<PrimaryCase>& info) { return info.param.name; });

TEST_F(BareProcess, PrimaryRegistersAndTlsPointer) {
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    config.stack_size = kStackSize - 4;  // stack end not 8-aligned
    std::string error;
    ASSERT_TRUE(process.CreatePrimaryThread(config, &error)) << error;
    const GuestState& state = process.PrimaryThreadState();
    EXPECT_EQ(state.r[0], config.argument0);
    // The stack ends at 0x0800FFFC, and rounding down to a multiple of 8 gives 0x0800FFF8.
    // Rounding up would put the stack pointer outside the region.
    EXPECT_EQ(state.r[13], (kStackBase + kStackSize - 4) & ~7u);
    EXPECT_EQ(state.r[15], kCodeBase);
    EXPECT_EQ(state.cpsr, config.initial_cpsr);
    EXPECT_EQ(state.fpscr, config.initial_fpscr);
    // The configuration leaves the thread pointer unset, so it falls back to the base of the
    // storage.
    EXPECT_EQ(state.thread_pointer, kTlsBase);
    EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::kReady));
    EXPECT_EQ(process.ThreadCount(), 1u);
    EXPECT_EQ(process.ThreadPriority(0), kPrimaryPriority);
    EXPECT_EQ(process.ThreadArgument(0), config.argument0);

    EXPECT_FALSE(process.CreatePrimaryThread(config, &error));
    EXPECT_EQ(error, "native A32 primary thread already exists");
    // The range at 0x40000000 is free, so the refusal comes from the existing thread and not from
    // an overlap.
    EXPECT_FALSE(process.MapRegion(Config("late", 0x40000000, 0x1000, true, false), &error));
    EXPECT_EQ(error, "guest regions cannot change after thread creation");
}

TEST_F(BareProcess, ConfiguredThreadPointerWins) {
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    // An offset into the storage distinguishes the configured value from the default, which is the
    // base.
    config.thread_pointer = kTlsBase + 0x40;
    ASSERT_TRUE(process.CreatePrimaryThread(config, nullptr));
    EXPECT_EQ(process.PrimaryThreadState().thread_pointer, kTlsBase + 0x40);
}

using Threads = ProcessFixture;

TEST_F(Threads, SecondaryThreadsTakeSlotsAndThenANewPage) {
    // Dirty the area so the zero fill of each slot is visible.
    std::vector<std::uint8_t> junk(kTlsSize, 0xEE);
    ASSERT_TRUE(process.Memory().WriteBytes(kTlsBase, junk));
    // A slot takes 0x200 bytes, so the 0x1000-byte area holds eight. The primary has slot 0 and
    // thread i gets slot i; thread 7 starts at 0xE00 and fills the area to its end.
    for (std::uint32_t i = 1; i <= 7; ++i) {
        ASSERT_EQ(AddThread(kCodeBase + 4 * i, 0x20), i);
        EXPECT_EQ(process.ThreadState(i)->thread_pointer, kTlsBase + 0x200 * i);
    }
    const std::uint64_t regions = process.Memory().RegionCount();
    ASSERT_EQ(AddThread(kCodeBase, 0x20), 8u);  // the ninth thread
    // The new page directly follows the first area, so the formula base + 0x200 * id still holds:
    // 8 * 0x200 is 0x1000.
    EXPECT_EQ(process.ThreadState(8)->thread_pointer, kTlsBase + 0x1000);
    EXPECT_EQ(process.Memory().RegionCount(), regions + 1);
    const auto* page = process.Memory().FindRegion(kTlsBase + 0x1000, 0x1000);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->name, "thread_tls");
    EXPECT_TRUE(page->writable);
    EXPECT_FALSE(page->executable);

    std::vector<std::uint8_t> slot(0x200);
    // Slot 3 was filled with 0xEE above and must read as zero now, so a new thread does not see
    // what the memory held before.
    ASSERT_TRUE(process.Memory().ReadBytes(kTlsBase + 0x200 * 3, slot));
    EXPECT_EQ(slot, std::vector<std::uint8_t>(0x200, 0));
    EXPECT_EQ(process.ThreadCount(), 9u);
}

TEST_F(Threads, SecondaryRegistersAndLookups) {
    auto config = ThreadConfig(kCodeBase + 8, 0x18);
    // The odd top is rounded down to a multiple of 8, so 0x8005 becomes 0x8000.
    config.stack_top = kStackBase + 0x8005;
    config.initial_fpscr = 0x00C00000;
    std::string error;
    ASSERT_EQ(process.CreateThread(config, &error), 1u) << error;
    const GuestState& state = *process.ThreadState(1);
    EXPECT_EQ(state.r[0], config.argument);
    EXPECT_EQ(state.r[13], kStackBase + 0x8000);
    EXPECT_EQ(state.r[15], kCodeBase + 8);
    EXPECT_EQ(state.fpscr, 0x00C00000u);
    EXPECT_EQ(process.ThreadStatus(1), Status(NativeA32ThreadStatus::kReady));
    EXPECT_EQ(process.ThreadPriority(1), 0x18u);
    EXPECT_EQ(process.ThreadEntryAddress(1), kCodeBase + 8);
    EXPECT_EQ(process.ThreadArgument(1), config.argument);
    EXPECT_FALSE(process.ThreadPriority(2).has_value());
    EXPECT_EQ(process.ThreadState(2), nullptr);

    // A new thread is ready, not waiting, and resuming is reserved for waiting ones. An unknown ID
    // gets a different message.
    EXPECT_FALSE(process.ResumeThread(1, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");
    EXPECT_FALSE(process.ResumeThread(2, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread does not exist");
}

TEST_F(Threads, CreateThreadRefusals) {
    struct Case {
        std::uint32_t entry;
        std::uint32_t stack_top;
        const char* error;
    };
    // The first two entries fail because they are not in executable memory. A stack top of 4 is in
    // unmapped memory, and the code region is mapped but not writable. The last top lies inside
    // the stack region but has just 4 bytes of it below, and rounded down to 8 it is the region's
    // first address, with no room to push anything.
    const Case cases[] = {
        {0, kStackBase + 0x100, "native A32 thread entrypoint is not executable"},
        {kStackBase, kStackBase + 0x100, "native A32 thread entrypoint is not executable"},
        {kCodeBase, 4, "native A32 thread stack top is not writable"},
        {kCodeBase, kCodeBase + 0x100, "native A32 thread stack top is not writable"},
        {kCodeBase, kStackBase + 4, "native A32 thread stack top is not writable"},
    };
    for (const Case& c : cases) {
        auto config = ThreadConfig(c.entry, 1);
        config.stack_top = c.stack_top;
        std::string error;
        EXPECT_FALSE(process.CreateThread(config, &error));
        EXPECT_EQ(error, c.error) << std::hex << c.entry << " " << c.stack_top;
    }
    // The primary thread is still the only one, so the refused calls did not leave a half-created
    // thread.
    EXPECT_EQ(process.ThreadCount(), 1u);
}

TEST_F(BareProcess, TlsAreaThatIsNotWholePagesCannotGrow) {
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    // 0x600 is three slots of 0x200. The area then ends in the middle of a page, so a further page
    // cannot be attached to it and the third secondary thread is refused.
    config.tls_size = 0x600;  // primary + two slots
    ASSERT_TRUE(process.CreatePrimaryThread(config, nullptr));
    ASSERT_TRUE(process.CreateThread(ThreadConfig(kCodeBase, 1), nullptr));
    ASSERT_TRUE(process.CreateThread(ThreadConfig(kCodeBase, 1), nullptr));
    std::string error;
    EXPECT_FALSE(process.CreateThread(ThreadConfig(kCodeBase, 1), &error));
    EXPECT_EQ(error, "native A32 process cannot allocate another TLS page");
    EXPECT_EQ(process.ThreadCount(), 3u);
}

TEST_F(BareProcess, TlsPageBlockedByAnotherRegion) {
    ASSERT_TRUE(process.CreatePrimaryThread(PrimaryConfig(), nullptr));
    // Regions cannot be added through the process any more; the OS services map directly.
    ASSERT_TRUE(process.Memory().MapRegion(Config("neighbour", kTlsBase + kTlsSize, 0x1000, true, false), nullptr));
    // Seven threads use up slots 1 to 7. The next one would need the page at kTlsBase + 0x1000,
    // which the neighbour occupies.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(process.CreateThread(ThreadConfig(kCodeBase, 1), nullptr));
    }
    std::string error;
    EXPECT_FALSE(process.CreateThread(ThreadConfig(kCodeBase, 1), &error));
    EXPECT_EQ(error, "native A32 process cannot allocate another TLS page");
}

TEST_F(Threads, SelectionOrder) {
    // Two threads share the primary's priority of 0x30, and one has 0x31, which is less urgent.
    // Equal priorities are served by ascending ID, so the primary comes first.
    const std::uint32_t tie_first = AddThread(kCodeBase, kPrimaryPriority);
    const std::uint32_t tie_second = AddThread(kCodeBase, kPrimaryPriority);
    const std::uint32_t lower = AddThread(kCodeBase, kPrimaryPriority + 1);
    // Each pick marks the thread running, so the next pick shows who is next in line.
    std::vector<std::uint32_t> order;
    // The loop ends because a picked thread is running and no longer ready, and nothing here makes
    // it ready again.
    while (process.SelectReadyThread()) {
        order.push_back(process.CurrentThreadId());
        EXPECT_EQ(process.CurrentThreadStatus(), Status(NativeA32ThreadStatus::kRunning));
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, tie_first, tie_second, lower}));
    EXPECT_FALSE(process.HasReadyThread());
}

TEST_F(Threads, MoreUrgentSecondaryBeatsPrimaryAndLaterThreadNeedsStrictlySmaller) {
    AddThread(kCodeBase, 0x10);
    // 0x08 beats both 0x10 and the primary's 0x30. The thread added after it has the same 0x08 and
    // does not displace it, so the lower ID wins.
    const std::uint32_t urgent = AddThread(kCodeBase, 0x08);
    AddThread(kCodeBase, 0x08);
    ASSERT_TRUE(process.SelectReadyThread());
    EXPECT_EQ(process.CurrentThreadId(), urgent);
}

}  // namespace
}  // namespace process_test
