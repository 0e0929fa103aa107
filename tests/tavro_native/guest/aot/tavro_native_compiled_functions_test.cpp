/*
 * Checks how guest code is dispatched into a loaded title module, how block hooks and their filter
 * select blocks, and how calls out of the module are continued and profiled. Dispatch cases go
 * through one helper that turns a run's exit into a line of text, so whole outcomes are compared
 * as strings. Cases that need the module run in a child process: the child binds the fixture
 * module, runs the body and sends its text back for the parent to compare. Guest state carries
 * over between runs on the same guest, while profiling counters are shared by the whole process
 * and are reset by their fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_test/child_process.h"

#include "aot_test_support.h"

namespace {

using namespace TavroNativeGame;
using namespace aot_test;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

// Blocks of the valid fixture module (see title_aot_fixture_module.cpp).
constexpr std::uint32_t kChainFirst = 0x100000;
constexpr std::uint32_t kChainExit = 0x200000;
// Guest memory with one writable page of RAM.
struct Guest {
    // Members are constructed before this body runs, so the memory exists when the page is mapped.
    // A mapping failure throws and stops the test at once.
    Guest() { MapRamPage(memory); }
    NativeA32Memory memory;
    GuestState state;
};

// Default arguments for a dispatch, so a case sets just what it tests. A callback with a null hook
// list and a zero count is called for all blocks, and a stop of 0 sets no stop address.
struct Call {
    std::uint32_t budget = 1000000;
    NativeA32BlockEntryCallback callback = nullptr;
    void* user = nullptr;
    const std::uint32_t* hooks = nullptr;
    std::uint64_t hook_count = 0;
    bool skip_first = false;
    bool hand_compiled = true;
    bool compiled_code = true;
    std::uint32_t stop = 0;
};

// Returns "none" when the dispatcher declines the pc, which is different from a run that ended in
// an error kind. The guest is changed in place, so a second run on it starts from the registers
// and memory the first one left. In the text, pc, detail and r15 are hexadecimal while kind,
// reason and blocks are decimal.
std::string RunAt(Guest& guest, std::uint32_t pc, const Call& call = {}) {
    ExecutionResult result;
    std::uint32_t blocks = 0;
    const bool ran = ExecuteTavroCompiledFunction(pc, guest.state, guest.memory, &result, call.budget, &blocks,
                                                  call.callback, call.user, call.hooks, call.hook_count,
                                                  call.skip_first, call.hand_compiled, call.compiled_code, call.stop);
    return ran ? DescribeExit(result, guest.state, blocks) : "none";
}

// Runs body in a child that has bound the valid fixture module.
std::string WithValidModule(const std::function<std::string()>& body) {
    // The module path has to be set before availability is asked, because that question is what
    // binds the module. Results leave the child as the returned string, so bodies build text and
    // the parent does the comparing.
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
        ConfigureTitlePlugin(std::filesystem::path(TAVRO_AOT_FIXTURE_DIR) / "title_aot_fixture_whole_valid.so");
        if (!TavroWholeAotPluginV2Available()) return std::string("module not bound");
        return body();
    });
    // The child's output is attached here, so a child that dies is reported apart from one that
    // returns the wrong text.
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

// Reached through the callback's user pointer, so it must outlive the run. The active flag is
// overwritten on each callback and ends up holding the last value; the exit address is read by
// ExitAt alone.
struct Seen {
    std::vector<std::uint32_t> pcs;
    std::uint32_t exit_at = 0;
    bool active_inside = false;
};

// Notes the pc and lets the block run on.
void Record(std::uint32_t pc, GuestState&, MemoryBus&, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->pcs.push_back(pc);
    seen->active_inside = TavroWholeAotPluginExecutionActive();
}

// Leaves compiled code at the chosen block, from inside the callback, through the module boundary.
void ExitAt(std::uint32_t pc, GuestState& state, MemoryBus&, void* user) {
    // The pc is stored before the exit is taken, so the list still ends with the block at which
    // the run was left.
    auto* seen = static_cast<Seen*>(user);
    seen->pcs.push_back(pc);
    seen->active_inside = TavroWholeAotPluginExecutionActive();
    if (pc == seen->exit_at) TavroWholeAotPluginObservableExit(pc, state);
}

// Puts a comma after each address, including the last, which is why the expected strings end in
// one. An empty list gives an empty string.
std::string Pcs(const std::vector<std::uint32_t>& pcs) {
    std::string text;
    for (std::uint32_t pc : pcs) text += Hex(pc) + ",";
    return text;
}

TEST(CompiledFunctionDispatch, ModuleResultsForEachKindOfExit) {
    const std::string report = WithValidModule([] {
        std::string text;
        {
            // The chain is sixteen blocks spaced 0x10 apart, 0x100000 to 0x1000F0, and each adds
            // one to r0. A full run therefore leaves blocks=16 and r0=16 and stops at 0x200000,
            // where the module has no block.
            Guest guest;
            text += RunAt(guest, kChainFirst);
            text += " r0=" + std::to_string(guest.state.r[0]) + "\n";
        }
        {
            // A budget of 1 lets the first block finish and then ends the run as kind 5, with r15
            // on the next block, 0x100010, so the guest can be resumed there.
            Guest guest;
            Call call;
            call.budget = 1;
            text += RunAt(guest, kChainFirst, call) + "\n";
        }
        {
            // The block at the stop address is not run: 0x100000 to 0x100040 make five blocks, and
            // r15 is left at 0x100050.
            Guest guest;
            Call call;
            call.stop = 0x100050;
            text += RunAt(guest, kChainFirst, call) + "\n";
        }
        {
            // These runs share one guest on purpose, since the registers set between them steer
            // the block at 0x100200: r2 is the address it stores to and r3 is where it goes next.
            // With r2 at 0x1000, outside the one mapped page, the exit is kind 4 with that address
            // as its detail and r15 still on the block.
            Guest guest;
            text += RunAt(guest, 0x100100) + "\n";  // supervisor call
            text += RunAt(guest, 0x100300) + "\n";  // operation the module cannot perform
            guest.state.r[2] = 0x1000;            // unmapped
            text += RunAt(guest, 0x100200) + "\n";
            guest.state.r[2] = kRamBase + 8;
            guest.state.r[3] = 0x4FFFFC;          // external call nobody handles: continue in guest code
            text += RunAt(guest, 0x100200);
            // Starts at zero so that a read which fills in nothing cannot pass for the expected 4.
            std::uint32_t stored = 0;
            guest.memory.Read32(kRamBase + 8, &stored);
            text += " stored=" + std::to_string(stored) + "\n";
            // No block starts here, so the dispatcher declines and the text is "none".
            text += RunAt(guest, 0x123456) + "\n";
        }
        // Three chain runs and four single-block entries make seven; the declined address is not
        // counted. The count is exact because the child starts with fresh counters.
        text += "calls=" + std::to_string(GetTavroCompiledFunctionStats().whole_aot.calls);
        return text;
    });
    EXPECT_EQ(report,
              "kind=1 pc=200000 reason=0 detail=0 r15=200000 blocks=16 r0=16\n"
              "kind=5 pc=100010 reason=0 detail=1 r15=100010 blocks=1\n"
              "kind=1 pc=100050 reason=0 detail=0 r15=100050 blocks=5\n"
              "kind=2 pc=100100 reason=0 detail=32 r15=100100 blocks=1\n"
              "kind=8 pc=100300 reason=3 detail=e7f000f0 r15=100300 blocks=1\n"
              "kind=4 pc=100200 reason=0 detail=1000 r15=100200 blocks=1\n"
              "kind=1 pc=4ffffc reason=0 detail=0 r15=4ffffc blocks=2 stored=4\n"
              "none\n"
              "calls=7");
}

// The block count is 4 although r0 is 3: a block is counted on entry, before its callback, so the
// one that was left is included without having run. The active flag must also be cleared when a
// run ends this way, not just on a normal return.
TEST(CompiledFunctionDispatch, ObservableExitInsideTheCallbackEndsTheStepAtThatPc) {
    const std::string report = WithValidModule([] {
        Guest guest;
        Seen seen;
        seen.exit_at = 0x100030;
        Call call;
        call.callback = ExitAt;
        call.user = &seen;
        // The run is finished in its own statement, so the recorded pcs, the flag and r0 are read
        // after it and not while the string is being built.
        const std::string result = RunAt(guest, kChainFirst, call);
        return result + " seen=" + Pcs(seen.pcs) + " active_inside=" + std::to_string(seen.active_inside) +
               " active_after=" + std::to_string(TavroWholeAotPluginExecutionActive()) +
               " r0=" + std::to_string(guest.state.r[0]);
    });
    // The hooked block itself does not run: three blocks ran before the exit.
    EXPECT_EQ(report,
              "kind=1 pc=100030 reason=0 detail=0 r15=100030 blocks=4 seen=100000,100010,100020,100030, "
              "active_inside=1 active_after=0 r0=3");
}

// The stop address 0x100040 is never reported to the callback, so four pcs are seen. Skipping the
// first drops 0x100000 alone, which lets a caller resume at a hooked block without its hook firing
// again.
TEST(CompiledFunctionDispatch, EmptyHookListSeesEveryBlockAndSkipFirstLeavesOutTheFirst) {
    const std::string report = WithValidModule([] {
        std::string text;
        for (bool skip : {false, true}) {
            Guest guest;
            Seen seen;
            Call call;
            call.callback = Record;
            call.user = &seen;
            call.skip_first = skip;
            call.stop = 0x100040;
            RunAt(guest, kChainFirst, call);
            text += Pcs(seen.pcs) + "|";
        }
        return text;
    });
    EXPECT_EQ(report, "100000,100010,100020,100030,|100010,100020,100030,|");
}

// Each seed hooks about a third of the sixteen chain blocks and mixes in noise, then requires the
// callback to see exactly those blocks, once each and in the order they run.
TEST(CompiledFunctionDispatch, SeededRandomHookListsFireExactlyAtHookedBlocks) {
    const std::string report = WithValidModule([] {
        std::string failures;
        Guest guest;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(seed);
            std::vector<std::uint32_t> hooks;
            std::set<std::uint32_t> hooked_blocks;
            for (std::uint32_t i = 0; i < 16; ++i) {
                if (random() % 3 == 0) {
                    hooks.push_back(kChainFirst + 0x10 * i);
                    hooked_blocks.insert(kChainFirst + 0x10 * i);
                }
            }
            // Unrelated addresses (some sharing filter bits with blocks), duplicates, any order.
            for (int i = 0; i < static_cast<int>(random() % 200); ++i) {
                // Forces the address into 0x01000000 to 0x01FFFFFC, word aligned and clear of the
                // chain, so noise can never add an expected hit.
                const std::uint32_t address = (random() & 0x00FFFFFC) | 0x01000000;
                hooks.push_back(address);
            }
            // Repeats one hook; it must still fire once for its block.
            if (!hooks.empty()) hooks.push_back(hooks.front());
            std::shuffle(hooks.begin(), hooks.end(), random);
            // The guest is reused across seeds, so its registers are cleared before each run.
            guest.state = {};
            Seen seen;
            Call call;
            call.callback = Record;
            call.user = &seen;
            call.hooks = hooks.data();
            call.hook_count = hooks.size();
            RunAt(guest, kChainFirst, call);
            // The set iterates in ascending order, which is also the order in which the chain
            // runs, so no sorting is needed before comparing.
            const std::vector<std::uint32_t> expected(hooked_blocks.begin(), hooked_blocks.end());
            if (seen.pcs != expected) failures += "seed " + std::to_string(seed) + ": " + Pcs(seen.pcs) + "\n";
        }
        return failures;
    });
    EXPECT_EQ(report, "");
}

// Pins a rule for callers: a hook list is recognised by its address and length, not its contents.
// Editing a list in place has no effect, so the second pass still fires at 0x100010 even though
// the entry now says 0x100020. To change hooks, pass a different list.
TEST(CompiledFunctionDispatch, HookListCacheIsKeyedByListIdentity) {
    const std::string report = WithValidModule([] {
        std::vector<std::uint32_t> hooks = {0x100010};
        std::string text;
        for (int pass = 0; pass < 2; ++pass) {
            Guest guest;
            Seen seen;
            Call call;
            call.callback = Record;
            call.user = &seen;
            call.hooks = hooks.data();
            call.hook_count = hooks.size();
            RunAt(guest, kChainFirst, call);
            text += Pcs(seen.pcs) + "|";
            hooks[0] = 0x100020;  // same address and length: the earlier copy stays in use
        }
        // Allocated while the first list is still alive, so its address must differ as well as its
        // length, and its own contents are used.
        std::vector<std::uint32_t> other = {0x100020, 0x100030};
        Guest guest;
        Seen seen;
        Call call;
        call.callback = Record;
        call.user = &seen;
        call.hooks = other.data();
        call.hook_count = other.size();
        RunAt(guest, kChainFirst, call);
        return text + Pcs(seen.pcs);
    });
    EXPECT_EQ(report, "100010,|100010,|100020,100030,");
}

// The first flag selects the module's entries and the second the hand-written routines; with both
// set, the result is one ascending list. The chain contributes just its first block, since the
// list holds entry points and not all blocks.
TEST(CompiledFunctionDispatch, EntryListsMergeTheModuleAndTheRoutines) {
    const std::string report = WithValidModule([] {
        // Begin and end come from two separate calls, so both calls must hand out the same stored
        // list for the range to be valid.
        return Pcs({TavroCompiledFunctionEntryPoints(true, false).begin(),
                    TavroCompiledFunctionEntryPoints(true, false).end()}) +
               "|" +
               Pcs({TavroCompiledFunctionEntryPoints(true, true).begin(),
                    TavroCompiledFunctionEntryPoints(true, true).end()});
    });
    EXPECT_EQ(report,
              "100000,100100,100200,100300,|100000,100100,100200,100300,307bd8,307c94,313d6c,36c174,371738,372224,"
              "466e2c,4a022c,4a0338,");
}

TEST(CompiledFunctionDispatch, NativeFunctionFormRunsOnlyOnGuestMemory) {
    const std::string report = WithValidModule([] {
        Guest guest;
        ExecutionResult result;
        const bool on_guest_memory = ExecuteTavroCompiledFunction(kChainFirst, guest.state, guest.memory, &result,
                                                                  nullptr);
        // A bus that is not the guest memory type. The dispatcher must return false for it, and
        // r15 stays at 0x200000 from the run before, so the refused call has not moved the guest.
        struct OtherBus final : MemoryBus {
            bool Read32(std::uint32_t, std::uint32_t*) override { return false; }
            bool Write32(std::uint32_t, std::uint32_t) override { return false; }
        } other;
        const bool on_other = ExecuteTavroCompiledFunction(kChainFirst, guest.state, other, &result, nullptr);
        return std::to_string(on_guest_memory) + std::to_string(on_other) + " pc=" + Hex(guest.state.r[15]);
    });
    EXPECT_EQ(report, "10 pc=200000");
}

// The remaining behaviour needs no module and runs in this process.

TEST(CompiledFunctionDispatch, LentMemoryIsItsBusInterfaceAtTheSameAddress) {
    // The lent bus must be the memory object's own base interface and not a wrapper, hence the
    // comparison of addresses.
    Guest guest;
    EXPECT_EQ(&LentMemoryBus(guest.memory), static_cast<MemoryBus*>(&guest.memory));
}

// Switching compiled code off still counts as handled: the result carries the requested pc with
// kind 8, and r15 stays 0 because the guest is not touched.
TEST(CompiledFunctionDispatch, SwitchedOffCompiledCodeGivesTheDisabledResult) {
    Guest guest;
    Call call;
    call.compiled_code = false;
    EXPECT_EQ(RunAt(guest, 0x100000, call), "kind=8 pc=100000 reason=3 detail=57414f54 r15=0 blocks=1");
    ExecutionResult result;
    // The same switch with null result and block-count pointers: the call returns false, as there
    // is nowhere to write the disabled result.
    EXPECT_FALSE(ExecuteTavroCompiledFunction(0x100000, guest.state, guest.memory, nullptr, 1, nullptr, nullptr,
                                              nullptr, nullptr, 0, false, true, false, 0));
    (void)result;
}

TEST(CompiledFunctionDispatch, RoutineEntryListsWithoutTheModule) {
    // The lists query the title plugin, which may happen once per process: ask in a child so that the
    // binding tests after this one still find the plugin unqueried.
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        // With the module left out, the list must equal the routine table element for element,
        // order included; with both sources off it must be empty.
        const auto manual = TavroCompiledFunctionEntryPoints(false, true);
        const bool same = std::vector<std::uint32_t>(manual.begin(), manual.end()) ==
                          std::vector<std::uint32_t>(kCompiledFunctionEntryPoints.begin(),
                                                     kCompiledFunctionEntryPoints.end());
        return std::string(same ? "routines" : "other") +
               (std::is_sorted(manual.begin(), manual.end()) ? " sorted" : " unsorted") +
               (TavroCompiledFunctionEntryPoints(false, false).empty() ? " none" : " some");
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    EXPECT_EQ(outcome.output, "routines sorted none");
}

TEST(BlockEntryFilter, NeverHidesAHookedAddressAndRejectsOthersExactly) {
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        std::mt19937 random(seed);
        // At least one hook is drawn, because an empty list means that all blocks are hooked and
        // the membership check below would not hold.
        std::vector<std::uint32_t> hooks(1 + random() % 3000);
        for (std::uint32_t& hook : hooks) hook = random() & ~3u;
        // Sorted and without duplicates, as the binary search used for the reference answer needs
        // sorted input.
        std::sort(hooks.begin(), hooks.end());
        hooks.erase(std::unique(hooks.begin(), hooks.end()), hooks.end());
        TavroAotBlockEntryFilter filter;
        for (std::uint32_t hook : hooks) BlockEntryFilterAdd(filter, hook);
        for (std::uint32_t hook : hooks) {
            ASSERT_TRUE(BlockEntryFilterMayContain(filter, hook)) << seed;
            ASSERT_TRUE(BlockEntryHooked(hook, hooks.data(), hooks.size(), &filter)) << seed;
        }
        // The filter alone may answer yes for an address that is not hooked: 3000 hooks over 4096
        // bits set about half of them. The combined check must then settle it from the list, so
        // its answer has to equal true membership.
        for (int i = 0; i < 2000; ++i) {
            const std::uint32_t address = random() & ~3u;
            const bool member = std::binary_search(hooks.begin(), hooks.end(), address);
            ASSERT_EQ(BlockEntryHooked(address, hooks.data(), hooks.size(), &filter), member) << seed;
        }
    }
    EXPECT_TRUE(BlockEntryHooked(0x1234, nullptr, 0, nullptr));  // empty list: every block
}

// Worked through for 0x100000: divided by 4 it is 0x40000, and the 32-bit product wraps to
// 0xE6C40000. The top six bits choose word 57 and the next six choose bit 44. The other 63 words
// must be zero, so a new filter has to start empty.
TEST(BlockEntryFilter, BitPositionFollowsTheMultiplicativeHash) {
    TavroAotBlockEntryFilter filter;
    BlockEntryFilterAdd(filter, 0x100000);
    const std::uint32_t h = (0x100000u / 4) * 0x9E3779B1u;
    for (std::uint32_t word = 0; word < 64; ++word) {
        EXPECT_EQ(filter.words[word], word == (h >> 26) ? (std::uint64_t{1} << ((h >> 20) & 63)) : 0u) << word;
    }
}

// Profiling and its counters belong to the process, not to a guest, so each test starts from
// cleared counts and switches profiling off again for the tests that follow.
struct ProfileFixture : ::testing::Test {
    ProfileFixture() {
        SetTavroCompiledFunctionProfilingEnabled(true);
        ResetTavroCompiledFunctionStats();
    }
    ~ProfileFixture() override { SetTavroCompiledFunctionProfilingEnabled(false); }

    // The frame points at the fixture's guest state, so the call's effect on r15 can be read there
    // afterwards. Inside these tests the name Call means this method and not the struct above.
    TavroWholeAotFlow Call(std::uint32_t target) {
        TavroWholeAotFrame frame{&guest.state};
        return ExecuteWholeAotExternalCall(target, frame, guest.memory);
    }
    Guest guest;
};

// All four targets continue in guest code, but just two are counted: 0x500000 lies past the end of
// the range, 0x4FFFFC is its last word, and 0x100002 is not word aligned. Both rows have one call,
// so the lower address comes first although it was called last.
TEST_F(ProfileFixture, CountsWordAlignedTargetsInsideTheProfiledRange) {
    for (std::uint32_t target : {0x4FFFFCu, 0x500000u, 0x100002u, 0x100000u}) {
        const TavroWholeAotFlow flow = Call(target);
        EXPECT_EQ(flow.kind, kFlowContinue);
        EXPECT_EQ(flow.pc, target);
        EXPECT_EQ(guest.state.r[15], target);
    }
    const auto rows = GetTavroWholeAotExternalTargets(64);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entry, 0x100000u);
    EXPECT_EQ(rows[1].entry, 0x4FFFFCu);
    EXPECT_EQ(rows[1].calls, 1u);
    EXPECT_EQ(rows[1].manual_compiled_calls, 0u);
}

// The tie at five calls goes to the lower address, so a limit of 2 keeps 0x100010 and drops
// 0x200000, which was called earlier.
TEST_F(ProfileFixture, RowsAreOrderedByCallsThenAddressAndCutAtTheLimit) {
    for (int i = 0; i < 5; ++i) Call(0x200000);
    for (int i = 0; i < 5; ++i) Call(0x100010);
    for (int i = 0; i < 9; ++i) Call(0x300000);
    auto rows = GetTavroWholeAotExternalTargets(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entry, 0x300000u);
    EXPECT_EQ(rows[1].entry, 0x100010u);
    rows = GetTavroWholeAotExternalTargets(10);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].entry, 0x200000u);
    EXPECT_TRUE(GetTavroWholeAotExternalTargets(0).empty());

    // Two separate checks: a reset empties the table while profiling is on, and a call made with
    // profiling off adds no row.
    ResetTavroCompiledFunctionStats();
    EXPECT_TRUE(GetTavroWholeAotExternalTargets(10).empty());
    SetTavroCompiledFunctionProfilingEnabled(false);
    Call(0x300000);
    EXPECT_TRUE(GetTavroWholeAotExternalTargets(10).empty());
}

// Sampling limits the timing and not the counting: all 128 calls are counted, while 128 / 64
// allows at most two timed samples.
TEST_F(ProfileFixture, OneCallInSixtyFourIsTimed) {
    for (int i = 0; i < 128; ++i) Call(0x300000);
    const auto rows = GetTavroWholeAotExternalTargets(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].calls, 128u);
    EXPECT_LE(rows[0].timing_samples, 2u);  // a sample with a zero duration is not counted
}

// 0x307BD8 is the entry of a hand-written routine, yet this form does not run it: it just reports
// that the guest continues there, with a detail of 0.
TEST(CompiledFunctionDispatch, ExternalCallInGuestAlwaysContinuesAtTheTarget) {
    Guest guest;
    TavroWholeAotFrame frame{&guest.state};
    const TavroWholeAotFlow flow = ContinueWholeAotExternalCallInGuest(0x307BD8, frame, guest.memory);
    EXPECT_EQ(flow.kind, kFlowContinue);
    EXPECT_EQ(flow.pc, 0x307BD8u);
    EXPECT_EQ(flow.detail, 0u);
}

}  // namespace
