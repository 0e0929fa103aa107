#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "test_bus.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::TestBus;

constexpr std::uint32_t kExecutorBase = 0x10000;
constexpr std::uint32_t kAl = 14;

PackedOp Op(std::uint32_t raw, std::uint32_t opClass, std::uint32_t condition = kAl, std::uint32_t extra = 0) {
    return {raw, opClass | (condition << kMetaConditionShift) | extra};
}

class BlockExecutor : public ::testing::Test {
protected:
    TestBus bus{0x8000, 0x100};
    GuestState state;
    std::vector<PackedOp> ops;

    ExecutionResult Run(FallbackCallback fallback = nullptr, void* user = nullptr, CallHook hook = nullptr,
                        void* hookUser = nullptr, const std::vector<std::uint32_t>& entries = {}) {
        const Block block{kExecutorBase, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
        return ExecuteBlock(block, state, bus, fallback, user, hook, hookUser, entries.data(), entries.size());
    }
};

struct FallbackLog {
    std::vector<FallbackReason> reasons;
    std::vector<std::uint32_t> pcs;
    ExecutionResult answer{};
};

ExecutionResult RecordFallback(FallbackReason reason, std::uint32_t pc, const PackedOp&, GuestState&, MemoryBus&,
                               void* user) {
    auto* log = static_cast<FallbackLog*>(user);
    log->reasons.push_back(reason);
    log->pcs.push_back(pc);
    ExecutionResult answer = log->answer;
    if (answer.kind == kExitFellThrough && answer.pc == 0) {
        answer.pc = pc + 4;
    }
    return answer;
}

TEST_F(BlockExecutor, EmptyAndMissingOperations) {
    ExecutionResult r = Run();
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kExecutorBase);
    EXPECT_EQ(state.r[15], kExecutorBase);
    const Block missing{kExecutorBase, nullptr, 3, 0};
    r = ExecuteBlock(missing, state, bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(r.kind, kExitUnsupported);
    EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation);
    EXPECT_EQ(r.detail, 0u);
}

TEST_F(BlockExecutor, ConditionsSeeTheFlagsOfThePreviousOperation) {
    state.r[1] = 5;
    ops = {Op(0xE3510005, kOpCompare),          // CMP r1, #5
           Op(0x03A02001, kOpMove, 0),          // MOVEQ r2, #1
           Op(0x13A03001, kOpMove, 1),          // MOVNE r3, #1
           Op(0xE3B04000, kOpMove, 15),         // condition 15: never, not even its flags
           Op(0xE3B04000, kOpMove, kAl) , Op(0xE3A05007, 17), Op(0xE3A05007, 255)};
    ops[4].meta = 0x2A;  // class 42 with condition 0: skipped when it passes, too
    ops[4].meta |= 0u << kMetaConditionShift;
    const ExecutionResult r = Run();
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kExecutorBase + 4 * 7);
    EXPECT_EQ(state.r[15], kExecutorBase + 4 * 7);
    EXPECT_EQ(state.r[2], 1u);
    EXPECT_EQ(state.r[3], 0u);
    EXPECT_EQ(state.r[5], 0u);
    EXPECT_EQ(state.cpsr, 0x60000000u);  // Z and C from the compare only
    for (unsigned c = 0; c < 16; ++c) {
        const bool expect[16] = {false, true, true, false, false, true, false, true,
                                 true, false, true, false, true, false, true, false};
        EXPECT_EQ(ConditionPassed(c, 0x20000000u), expect[c]) << c;  // only C set
    }
    EXPECT_FALSE(ConditionPassed(16, 0));
}

TEST_F(BlockExecutor, InlineArithmeticAndItsRefusals) {
    state.r[1] = 0xFFFFFFFF;
    ops = {Op(0xE2812001, kOpAdd, kAl, kMetaSetFlags),  // ADD r2, r1, #1 with the meta flag bit
           Op(0xE1B03061, kOpMove)};                    // MOVS r3, r1, RRX
    ExecutionResult r = Run();
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(state.r[2], 0u);
    EXPECT_EQ(state.r[3], 0xFFFFFFFFu);  // RRX of all ones with C set
    EXPECT_EQ(state.cpsr, 0xA0000000u);  // N from the move, C from its carry-out, Z replaced
    const std::uint32_t refused[] = {0xE1B0F001, 0xE091F002, 0xE251F001};  // MOVS/ADDS/SUBS pc
    const std::uint32_t classes[] = {kOpMove, kOpAdd, kOpSubtract};
    for (int i = 0; i < 3; ++i) {
        ops = {Op(0xE3A00001, kOpMove), Op(refused[i], classes[i])};
        state.r[15] = 0;
        r = Run();
        EXPECT_EQ(r.kind, kExitUnsupported);
        EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation);
        EXPECT_EQ(r.pc, kExecutorBase + 4);
        EXPECT_EQ(r.detail, refused[i]);
        EXPECT_EQ(state.r[15], kExecutorBase + 4);
    }
    ops = {Op(0xE15F0001 | (15u << 12), kOpCompare), Op(0xE241F004, kOpSubtract)};  // CMP with Rd 15; SUB pc
    state.r[1] = 0x9004;
    r = Run();
    EXPECT_EQ(r.kind, kExitBranch);
    EXPECT_EQ(r.pc, 0x9000u);
    EXPECT_EQ(state.r[15], 0x9000u);
}

TEST_F(BlockExecutor, WordLoadsAndStores) {
    state.r[1] = 0x8010;
    state.r[2] = 0x11223344;
    bus.bytes()[0x14] = 0x5A;
    ops = {Op(0xE5B11004, kOpLoadWord),                 // LDR r1, [r1, #4]!: the loaded value wins
           Op(0xE5832000 | (3u << 16), kOpStoreWord)};  // STR r2, [r3]
    state.r[3] = 0x8020;
    ExecutionResult r = Run();
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(state.r[1], 0x5Au);
    EXPECT_EQ(bus.Peek(0x8020, 4), 0x11223344u);
    // meta post-index and subtract bits override P and U
    state.r[4] = 0x8030;
    ops = {Op(0xE5B45008, kOpLoadWord, kAl, kMetaPostIndex | kMetaSubtract)};  // as LDR r5, [r4], #-8
    r = Run();
    EXPECT_EQ(state.r[4], 0x8028u);
    // a refused access leaves every register but r15
    state.r[4] = 0x9000;
    state.r[5] = 7;
    ops = {Op(0xE5B45008, kOpLoadWord)};
    r = Run();
    EXPECT_EQ(r.kind, kExitMemoryFault);
    EXPECT_EQ(r.detail, 0x9008u);
    EXPECT_EQ(r.pc, kExecutorBase);
    EXPECT_EQ(state.r[4], 0x9000u);
    EXPECT_EQ(state.r[5], 7u);
    EXPECT_EQ(state.r[15], kExecutorBase);
    // base r15 with write-back (pre or post), and register-shifted offsets, are refused
    for (std::uint32_t raw : {0xE5BF0004u, 0xE49F0004u, 0xE7910312u}) {
        ops = {Op(raw, kOpLoadWord)};
        r = Run();
        EXPECT_EQ(r.kind, kExitUnsupported) << std::hex << raw;
        EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation);
    }
    bus.bytes()[0x40] = 0x21;
    state.r[6] = 0x8040;
    ops = {Op(0xE596F000, kOpLoadWord)};  // LDR pc, [r6]
    r = Run();
    EXPECT_EQ(r.kind, kExitBranch);
    EXPECT_EQ(r.pc, 0x21u);
}

struct HookLog {
    std::vector<std::uint32_t> targets;
    bool take = false;
};

bool RecordCall(std::uint32_t target, GuestState&, MemoryBus&, ExecutionResult* result, void* user) {
    auto* log = static_cast<HookLog*>(user);
    log->targets.push_back(target);
    if (log->take) {
        *result = {kExitBranch, 0x4444, FallbackReason::kNone, 0};
    }
    return log->take;
}

TEST_F(BlockExecutor, BranchesCallsAndTheCallHook) {
    HookLog log;
    const std::vector<std::uint32_t> entries = {0x10008 + 8, 0x20001};
    ops = {Op(0xEA000000 | 1u, kOpBranchImmediate)};  // B to kExecutorBase + 8 + 4: listed, but not a call
    ExecutionResult r = Run(nullptr, nullptr, RecordCall, &log, entries);
    EXPECT_EQ(r.kind, kExitBranch);
    EXPECT_EQ(r.pc, kExecutorBase + 12);
    EXPECT_TRUE(log.targets.empty());
    ops = {Op(0xE1A00000, kOpMove), Op(0xEB000000 | 0xFFFFFEu, kOpBranchImmediate)};  // BL to kExecutorBase + 4 + 0
    log.take = false;
    const std::vector<std::uint32_t> listed = {kExecutorBase + 4};
    r = Run(nullptr, nullptr, RecordCall, &log, listed);
    EXPECT_EQ(r.kind, kExitBranch);  // hook declined: an ordinary branch
    EXPECT_EQ(r.pc, kExecutorBase + 4);
    EXPECT_EQ(state.r[14], kExecutorBase + 8);
    EXPECT_EQ(log.targets, std::vector<std::uint32_t>{kExecutorBase + 4});
    log.take = true;
    state.r[15] = 0x77;
    r = Run(nullptr, nullptr, RecordCall, &log, listed);
    EXPECT_EQ(r.pc, 0x4444u);
    EXPECT_EQ(state.r[15], 0x77u);  // as the hook left it
    // BLX to a register keeps bit 0 of the target
    state.r[14] = 0x20001;
    log.take = false;
    ops = {Op(0xE12FFF3E, kOpBranchRegister)};  // BLX lr
    r = Run(nullptr, nullptr, RecordCall, &log, entries);
    EXPECT_EQ(r.pc, 0x20001u);
    EXPECT_EQ(state.r[14], kExecutorBase + 4);
    EXPECT_EQ(log.targets.back(), 0x20001u);
    ops = {Op(0xEF00ABCD, kOpSupervisorCall)};
    ops.insert(ops.begin(), Op(0xE1A00000, kOpMove));
    r = Run();
    EXPECT_EQ(r.kind, kExitSupervisorCall);
    EXPECT_EQ(r.pc, kExecutorBase + 4);
    EXPECT_EQ(r.detail, 0xABCDu);
    EXPECT_EQ(state.r[15], kExecutorBase + 4);
}

TEST_F(BlockExecutor, ClassOperationsAndFallbacks) {
    state.r[1] = 0x80;
    ops = {Op(0xE16F2F11, kOpCoreAlu),    // CLZ r2, r1
           Op(0xEE003A10, kOpVfpTransport),  // VMOV s0, r3
           Op(0xE7F000F0, kOpCore)};      // refused by the core
    ExecutionResult r = Run();
    EXPECT_EQ(state.r[2], 24u);
    EXPECT_EQ(r.kind, kExitCoreError);
    EXPECT_EQ(r.reason, FallbackReason::kCoreIntegerUnsupported);
    EXPECT_EQ(r.pc, kExecutorBase + 8);
    EXPECT_EQ(r.detail, 0xE7F000F0u);
    EXPECT_EQ(state.r[15], kExecutorBase + 8);
    ops = {Op(0xEEB50A40, kOpVfpScalar)};  // VCMP with zero: refused by the VFP operations
    r = Run();
    EXPECT_EQ(r.kind, kExitCoreError);
    EXPECT_EQ(r.reason, FallbackReason::kVfpUnsupported);
    // A fallback answering kind 8 without a reason gets the reason passed to it.
    FallbackLog log;
    log.answer = {kExitUnsupported, 0x5555, FallbackReason::kNone, 9};
    r = Run(RecordFallback, &log);
    EXPECT_EQ(r.kind, kExitUnsupported);
    EXPECT_EQ(r.reason, FallbackReason::kVfpUnsupported);
    EXPECT_EQ(r.pc, 0x5555u);
    EXPECT_EQ(state.r[15], 0x5555u);
    // Class 16: without a fallback kind 8 reason 3; with one that continues, the block goes on.
    ops = {Op(0x12345678, kOpFallback), Op(0xE3A07009, kOpMove)};
    r = Run();
    EXPECT_EQ(r.kind, kExitUnsupported);
    EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation);
    EXPECT_EQ(r.detail, 0x12345678u);
    log = {};
    r = Run(RecordFallback, &log);
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kExecutorBase + 8);
    EXPECT_EQ(state.r[7], 9u);
    EXPECT_EQ(log.reasons, std::vector<FallbackReason>{FallbackReason::kNoNativeImplementation});
    EXPECT_EQ(log.pcs, std::vector<std::uint32_t>{kExecutorBase});
}

// ---------------------------------------------------------------- registry and dispatch

struct TestRegistry {
    std::vector<PackedOp> body = {Op(0xE2800001, kOpAdd)};  // ADD r0, r0, #1, falls through
    std::vector<Block> blocks;
    std::vector<RegistryRegion> regions;
    Registry registry;

    TestRegistry() {
        // three consecutive one-operation blocks at 0x1000, 0x1004, 0x1008, and one at 0x2000
        for (std::uint32_t a : {0x1000u, 0x1004u, 0x1008u, 0x2000u}) {
            blocks.push_back({a, body.data(), 1, 0});
        }
        regions = {{0x1000, 0x1FFF, blocks.data(), 3}, {0x2000, 0x2FFF, blocks.data() + 3, 1}};
        registry.regions = regions.data();
        registry.regionCount = 2;
    }
};

TEST(RegistryDispatch, FindBlockAndItsCache) {
    TestRegistry t;
    EXPECT_EQ(FindBlock(t.registry, 0x1004), &t.blocks[1]);
    EXPECT_EQ(FindBlock(t.registry, 0x1004), &t.blocks[1]);  // cached
    EXPECT_EQ(FindBlock(t.registry, 0x1010), nullptr);       // inside a region, between blocks
    EXPECT_EQ(FindBlock(t.registry, 0x0FFC), nullptr);
    EXPECT_EQ(FindBlock(t.registry, 0x3000), nullptr);
    // Another registry with its own region array never gets the first one's blocks.
    TestRegistry other;
    EXPECT_EQ(FindBlock(other.registry, 0x1004), &other.blocks[1]);
    // A registry rebuilt over the same region array (same address, new contents) is a new identity.
    t.blocks[1].address = 0x1006;
    t.registry = Registry{t.regions.data(), 2, nullptr, 0};
    EXPECT_EQ(FindBlock(t.registry, 0x1004), nullptr);
    EXPECT_EQ(FindBlock(t.registry, 0x1006), &t.blocks[1]);
    Registry empty;
    EXPECT_EQ(FindBlock(empty, 0x1004), nullptr);
}

TEST(RegistryDispatch, FindFunctionPrefersTheLastStartingRange) {
    const RegistryFunction functions[] = {{0x100, 0x200}, {0x120, 0x140}, {0x150, 0x160}};
    const Registry registry{nullptr, 0, functions, 3};
    EXPECT_EQ(FindFunction(registry, 0x130), &functions[1]);
    EXPECT_EQ(FindFunction(registry, 0x144), &functions[0]);
    EXPECT_EQ(FindFunction(registry, 0x200), nullptr);
    EXPECT_EQ(FindFunction(registry, 0x0FF), nullptr);
}

struct NativeLog {
    std::uint32_t consumed = 1;
    std::uint32_t remainingSeen = 0;
    int calls = 0;
};

bool CountingNative(std::uint32_t pc, GuestState&, MemoryBus&, ExecutionResult* result, std::uint32_t remaining,
                    std::uint32_t* consumed, void* user) {
    auto* log = static_cast<NativeLog*>(user);
    ++log->calls;
    log->remainingSeen = remaining;
    EXPECT_EQ(*consumed, 1u);
    *consumed = log->consumed;
    *result = {kExitBranch, pc == 0x5000 ? 0x1000u : pc, FallbackReason::kNone, 0};
    return true;
}

void CountTrace(std::uint32_t, GuestState&, MemoryBus&, void* user) {
    ++*static_cast<int*>(user);
}

TEST(RegistryDispatch, BudgetNoBlockAndHooks) {
    TestRegistry t;
    TestBus bus(0, 4);
    GuestState state;
    ExecutionResult r = Dispatch(t.registry, 0x1000, state, bus, nullptr, nullptr, 2, nullptr, nullptr, nullptr, 0,
                                 nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(r.kind, kExitBudgetExhausted);
    EXPECT_EQ(r.pc, 0x1008u);
    EXPECT_EQ(r.detail, 2u);
    EXPECT_EQ(state.r[0], 2u);
    r = Dispatch(t.registry, 0x1000, state, bus, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                 nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(r.kind, kExitBudgetExhausted);
    EXPECT_EQ(r.detail, 0u);
    // Runs off the third block into a gap: no compiled code there.
    int traced = 0;
    r = Dispatch(t.registry, 0x1000, state, bus, nullptr, nullptr, 10, CountTrace, &traced, nullptr, 0, nullptr,
                 nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(r.kind, kExitNoCompiledCode);
    EXPECT_EQ(r.pc, 0x100Cu);
    EXPECT_EQ(traced, 4);
    // With a fallback: reason 4 and, for a kind 8 answer without a reason, reason 4 filled in.
    FallbackLog log;
    log.answer = {kExitUnsupported, 0x100C, FallbackReason::kNone, 0};
    r = Dispatch(t.registry, 0x100C, state, bus, RecordFallback, &log, 10, nullptr, nullptr, nullptr, 0, nullptr,
                 nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(r.reason, FallbackReason::kNoBlock);
    EXPECT_EQ(log.reasons, std::vector<FallbackReason>{FallbackReason::kNoBlock});
    // The native hook runs where there is no block; its consumed count is clamped to the remaining.
    NativeLog native;
    native.consumed = 50;
    r = Dispatch(t.registry, 0x5000, state, bus, nullptr, nullptr, 5, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                 nullptr, 0, CountingNative, &native);
    EXPECT_EQ(r.kind, kExitBudgetExhausted);
    EXPECT_EQ(r.pc, 0x1000u);
    EXPECT_EQ(native.calls, 1);
    EXPECT_EQ(native.remainingSeen, 5u);
    // A zero consumed count still counts one block.
    native = {};
    native.consumed = 0;
    r = Dispatch(t.registry, 0x5000, state, bus, nullptr, nullptr, 2, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                 nullptr, 0, CountingNative, &native);
    EXPECT_EQ(r.kind, kExitBudgetExhausted);
    EXPECT_EQ(r.pc, 0x1004u);  // one native step, then one block
    // The call hook at a listed block PC counts as one block when it handles it.
    HookLog calls;
    calls.take = true;
    const std::uint32_t entries[] = {0x2000};
    r = Dispatch(t.registry, 0x2000, state, bus, nullptr, nullptr, 3, nullptr, nullptr, nullptr, 0, RecordCall,
                 &calls, entries, 1, nullptr, nullptr);
    EXPECT_EQ(calls.targets, std::vector<std::uint32_t>{0x2000});
    EXPECT_EQ(r.kind, kExitNoCompiledCode);  // the hook went to 0x4444, where nothing is compiled
    EXPECT_EQ(r.pc, 0x4444u);
}

}  // namespace
