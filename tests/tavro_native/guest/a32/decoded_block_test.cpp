#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "test_bus.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::TestBus;

constexpr std::uint32_t kDecodedBase = 0x10000;
constexpr std::uint32_t kMemory = 0x8000;
// Call targets offered to the call hook (sorted); the hook takes those without bit 3.
constexpr std::uint32_t kEntries[] = {0x8000u, 0x8010u, 0x10008u, 0x10010u};

// Everything one run leaves behind, so two runs can be compared whole.
struct DecodedOutcome {
    ExecutionResult result;
    GuestState state;
    std::vector<std::uint8_t> memory;
    std::vector<std::uint32_t> log;  // fallback and call hook calls, with what they saw
};

void ExpectSame(const DecodedOutcome& block, const DecodedOutcome& decoded, const std::vector<PackedOp>& ops) {
    std::string words;
    for (const PackedOp& op : ops) {
        words += testing::PrintToString(std::make_pair(op.raw, op.meta)) + " ";
    }
    SCOPED_TRACE(words);
    EXPECT_EQ(decoded.result.kind, block.result.kind);
    EXPECT_EQ(decoded.result.pc, block.result.pc);
    EXPECT_EQ(decoded.result.reason, block.result.reason);
    EXPECT_EQ(decoded.result.detail, block.result.detail);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(decoded.state.r[r], block.state.r[r]) << "r" << r;
    EXPECT_EQ(decoded.state.cpsr, block.state.cpsr);
    EXPECT_EQ(decoded.state.fpscr, block.state.fpscr);
    EXPECT_EQ(std::memcmp(&decoded.state, &block.state, GuestState::kHashedBytes), 0);
    EXPECT_EQ(decoded.memory, block.memory);
    EXPECT_EQ(decoded.log, block.log);
}

ExecutionResult LogFallback(FallbackReason reason, std::uint32_t pc, const PackedOp& op, GuestState& state,
                            MemoryBus&, void* user) {
    auto* log = static_cast<std::vector<std::uint32_t>*>(user);
    log->insert(log->end(), {static_cast<std::uint32_t>(reason), pc, op.raw, op.meta, state.r[15], state.cpsr});
    // Every other refused word is skipped, the rest end the block.
    if ((op.raw & 1u) != 0) {
        return {kExitFellThrough, pc + 4, FallbackReason::kNone, 0};
    }
    return {kExitUnsupported, pc, FallbackReason::kNone, op.raw};
}

bool LogCall(std::uint32_t target, GuestState& state, MemoryBus&, ExecutionResult* result, void* user) {
    auto* log = static_cast<std::vector<std::uint32_t>*>(user);
    log->insert(log->end(), {target, state.r[14], state.r[15], state.cpsr});
    if ((target & 8u) != 0) {
        return false;
    }
    *result = {kExitBranch, target + 4, FallbackReason::kNone, 0};
    return true;
}

struct Shape {
    std::uint32_t fixed;   // bits that are set
    std::uint32_t random;  // bits drawn at random; the rest are clear
    std::vector<std::uint32_t> classes;
};

// Word shapes with the classes worth pairing them with (a class need not suit its word: the
// executor accepts any pairing), and words of every kind with every class.
const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {0x02000000u, 0xF1FFFFFFu, {0, 1, 2, 3, 4, 10, 12}},        // data processing, immediate
        {0x00000000u, 0xF1FFFFEFu, {0, 1, 2, 3, 4, 10, 12}},        // register shifted by an immediate
        {0x00000010u, 0xF1FFFF6Fu, {0, 2, 4, 10, 12}},              // register shifted by a register
        {0x04000000u, 0xF1FFF0FFu, {5, 6, 10, 13}},                 // word and byte, immediate offset
        {0x06000000u, 0xF1FFFFEFu, {5, 6, 10, 13}},                 // word and byte, register offset
        {0x0A000000u, 0xF1FFFFFFu, {7, 8}},                         // branches
        {0x0B000000u, 0xF0000003u, {7}},                            // calls to the listed entries nearby
        {0x012FFF10u, 0xF000002Fu, {8, 10}},                        // BX, BLX register
        {0x08000000u, 0xF1FF00FFu, {10, 13}},                       // load and store multiple
        {0x0C000A00u, 0xF1FFF1FFu, {14, 15}},                       // VFP loads and stores
        {0x0C800A00u, 0xF07FF107u, {14}},                           // VLDMIA, VSTMIA of a few words
        {0x0E000A00u, 0xF0FFF1EFu, {14, 15}},                       // VFP data processing
        {0x00000000u, 0xFFFFFFFFu, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 200}},
    };
    return shapes;
}

class DecodedBlock : public ::testing::Test {
protected:
    std::mt19937 random{20260417u};

    std::uint32_t Draw(std::uint32_t limit) {
        return std::uniform_int_distribution<std::uint32_t>(0, limit - 1)(random);
    }

    PackedOp RandomOp() {
        const Shape& shape = Shapes()[Draw(static_cast<std::uint32_t>(Shapes().size()))];
        std::uint32_t raw = shape.fixed | (static_cast<std::uint32_t>(random()) & shape.random);
        if (Draw(4) != 0) {
            raw = (raw & 0x0FFFFFFFu) | (14u << 28);
        }
        const std::uint32_t opClass = shape.classes[Draw(static_cast<std::uint32_t>(shape.classes.size()))];
        std::uint32_t condition = raw >> 28;
        if (Draw(8) == 0) {
            condition = Draw(16);
        }
        // Now and then the option bits the executor reads from the metadata as well.
        const std::uint32_t options = Draw(4) == 0 ? (static_cast<std::uint32_t>(random()) & 0x3D000u) : 0u;
        return {raw, opClass | (condition << kMetaConditionShift) | options};
    }

    GuestState RandomState() {
        GuestState state;
        for (int r = 0; r < 15; ++r) {
            // Mostly addresses inside the memory (so transfers reach it), some small and any values.
            const std::uint32_t pick = Draw(5);
            state.r[r] = pick < 2    ? kMemory + 0x100 + Draw(0xE00)
                         : pick == 2 ? Draw(40)
                         : pick == 3 ? kEntries[Draw(4)]
                                     : random();
        }
        state.r[15] = kDecodedBase;
        state.cpsr = (static_cast<std::uint32_t>(random()) & 0xF8000000u) | 0x10u;
        state.fpscr = Draw(4) == 0 ? (static_cast<std::uint32_t>(random()) & 0x03F79F9Fu) : 0u;
        for (std::uint32_t& s : state.vfp) s = random();
        return state;
    }

    DecodedOutcome Run(bool decoded, const std::vector<PackedOp>& ops, const GuestState& start,
                const std::vector<std::uint8_t>& memory, bool withFallback) {
        DecodedOutcome out;
        out.state = start;
        TestBus bus{kMemory, static_cast<std::uint32_t>(memory.size())};
        bus.bytes() = memory;
        const std::vector<std::uint32_t> entries(std::begin(kEntries), std::end(kEntries));
        const FallbackCallback fallback = withFallback ? LogFallback : nullptr;
        void* user = &out.log;
        if (decoded) {
            std::vector<DecodedOp> records(ops.size() + 1);
            DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
            const BlockEnvironment env{bus, fallback, user, LogCall, user, entries.data(), entries.size(), nullptr, 0};
            out.result = ExecuteDecodedBlock(records.data(), kDecodedBase, out.state, env);
        } else {
            const Block block{kDecodedBase, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
            out.result = ExecuteBlock(block, out.state, bus, fallback, user, LogCall, user, entries.data(),
                                      entries.size());
        }
        out.memory = bus.bytes();
        return out;
    }
};

TEST_F(DecodedBlock, RunsLikeTheBlockExecutor) {
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<PackedOp> ops(1 + Draw(8));
        for (PackedOp& op : ops) op = RandomOp();
        const GuestState start = RandomState();
        std::vector<std::uint8_t> memory(0x1000);
        for (std::uint8_t& b : memory) b = static_cast<std::uint8_t>(random());
        const bool withFallback = (trial & 1) != 0;
        ExpectSame(Run(false, ops, start, memory, withFallback), Run(true, ops, start, memory, withFallback), ops);
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(DecodedBlock, EntersAtAnyRecordAndEndsLikeEmptyOrMissingBlocks) {
    // mov r0, #1; add r0, r0, #2; cmp r0, #3; moveq r1, #7 entered at the second operation
    const std::vector<PackedOp> ops = {{0xE3A00001u, 0u | (14u << 8)}, {0xE2800002u, 2u | (14u << 8)},
                                       {0xE3500003u, 4u | (14u << 8)}, {0x03A01007u, 0u | (0u << 8)}};
    std::vector<DecodedOp> records(ops.size() + 1);
    DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
    TestBus bus{kMemory, 0x100};
    const BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
    GuestState state;
    state.r[0] = 1;
    ExecutionResult r = ExecuteDecodedBlock(records.data() + 1, kDecodedBase + 4, state, env);
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kDecodedBase + 16);
    EXPECT_EQ(state.r[0], 3u);
    EXPECT_EQ(state.r[1], 7u);
    EXPECT_EQ(state.r[15], kDecodedBase + 16);

    // No operations: only the record that ends the run.
    DecodedOp empty[1];
    DecodePackedOps(ops.data(), 0, empty);
    state.r[15] = 0;
    r = ExecuteDecodedBlock(empty, kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kDecodedBase);
    EXPECT_EQ(state.r[15], kDecodedBase);
    r = ExecuteDecodedBlock(nullptr, kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitUnsupported);
    EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation);
    EXPECT_EQ(r.detail, 0u);
    EXPECT_EQ(state.r[15], kDecodedBase);
}

TEST_F(DecodedBlock, RoutinesAroundAnOperationWithoutRoutineRunEachOperationOnce) {
    // add r0, r0, #1; add r1, r1, r2, lsl r3 (no routine of its own); add r0, r0, #1; conditional
    // moves that select (the first holds, the second not)
    const std::vector<PackedOp> ops = {{0xE2800001u, 2u | (14u << 8)}, {0xE0811312u, 2u | (14u << 8)},
                                       {0xE2800001u, 2u | (14u << 8)}, {0x13A04009u, 0u | (1u << 8)},
                                       {0x03A05009u, 0u | (0u << 8)}};
    std::vector<DecodedOp> records(ops.size() + 1);
    DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
    TestBus bus{kMemory, 0x100};
    const BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
    GuestState state;
    state.r[1] = 1;
    state.r[2] = 1;
    state.r[3] = 2;
    state.r[5] = 0x55u;
    const ExecutionResult r = ExecuteDecodedBlock(records.data(), kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, kDecodedBase + 20);
    EXPECT_EQ(state.r[0], 2u);
    EXPECT_EQ(state.r[1], 5u);
    EXPECT_EQ(state.r[4], 9u);
    EXPECT_EQ(state.r[5], 0x55u);
    EXPECT_EQ(state.r[15], kDecodedBase + 20);
}

TEST_F(DecodedBlock, BlocksEndingInAFixedBranchOrFallingThroughEnterTheLinkedBlock) {
    // first (0x10000): add r0, r0, #1; b second. second (0x10100): moveq r2, #5 (fails); add r1, r1, #1;
    // falls through to third (0x10108): add r3, r3, #1; b first.
    const std::vector<PackedOp> first = {{0xE2800001u, 2u | (14u << 8)}, {0xEA00003Du, 7u | (14u << 8)}};
    const std::vector<PackedOp> second = {{0x03A02005u, 0u | (0u << 8)}, {0xE2811001u, 2u | (14u << 8)}};
    const std::vector<PackedOp> third = {{0xE2833001u, 2u | (14u << 8)}, {0xEAFFFFBBu, 7u | (14u << 8)}};
    std::vector<DecodedOp> firstRecords(first.size() + 1);
    std::vector<DecodedOp> secondRecords(second.size() + 1);
    std::vector<DecodedOp> thirdRecords(third.size() + 1);
    DecodePackedOps(first.data(), static_cast<std::uint32_t>(first.size()), firstRecords.data());
    DecodePackedOps(second.data(), static_cast<std::uint32_t>(second.size()), secondRecords.data());
    DecodePackedOps(third.data(), static_cast<std::uint32_t>(third.size()), thirdRecords.data());
    const std::uint32_t secondAddress = kDecodedBase + 0x100;
    const std::uint32_t thirdAddress = kDecodedBase + 0x108;

    // Only the branches and the ends of runs have fixed targets.
    std::uint32_t target = 0;
    EXPECT_FALSE(DecodedFixedTarget(firstRecords[0], kDecodedBase, &target));
    ASSERT_TRUE(DecodedFixedTarget(firstRecords[1], kDecodedBase + 4, &target));
    EXPECT_EQ(target, secondAddress);
    EXPECT_FALSE(DecodedFixedTarget(secondRecords[1], secondAddress + 4, &target));
    ASSERT_TRUE(DecodedFixedTarget(secondRecords[2], secondAddress + 8, &target));
    EXPECT_EQ(target, thirdAddress);
    ASSERT_TRUE(DecodedFixedTarget(thirdRecords[1], thirdAddress + 4, &target));
    EXPECT_EQ(target, kDecodedBase);
    firstRecords[1].link = secondRecords.data();
    secondRecords[2].link = thirdRecords.data();
    thirdRecords[1].link = firstRecords.data();

    TestBus bus{kMemory, 0x100};
    std::uint32_t credit = 4;
    BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &credit, 1};
    // Four links (second, third, first, second), then the credit is spent where second falls through.
    GuestState state;
    state.r[2] = 7;
    ExecutionResult r = ExecuteDecodedBlock(firstRecords.data(), kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitFellThrough);
    EXPECT_EQ(r.pc, thirdAddress);
    EXPECT_EQ(state.r[15], thirdAddress);
    EXPECT_EQ(state.r[0], 2u);
    EXPECT_EQ(state.r[1], 2u);
    EXPECT_EQ(state.r[2], 7u);
    EXPECT_EQ(state.r[3], 1u);
    EXPECT_EQ(credit, 0u);

    // The stop address is never linked into: the branch there ends the block as without a link.
    credit = 4;
    env.linkStop = kDecodedBase;
    state = GuestState{};
    r = ExecuteDecodedBlock(firstRecords.data(), kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitBranch);
    EXPECT_EQ(r.pc, kDecodedBase);
    EXPECT_EQ(state.r[15], kDecodedBase);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[1], 1u);
    EXPECT_EQ(state.r[3], 1u);
    EXPECT_EQ(credit, 2u);

    // Without a credit counter nothing is linked.
    env.linkCredit = nullptr;
    env.linkStop = 1;
    state = GuestState{};
    r = ExecuteDecodedBlock(firstRecords.data(), kDecodedBase, state, env);
    EXPECT_EQ(r.kind, kExitBranch);
    EXPECT_EQ(r.pc, secondAddress);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[1], 0u);
}

TEST_F(DecodedBlock, TestsAndLoadsJoinedToTheirConditionalBranchRunLikeTheBlockExecutor) {
    // A test, optionally after a load of the register it tests, then a conditional branch, at the
    // end of the run or before one more operation: the forms the decoder runs as one routine, and
    // near misses it must leave apart (the load's register not the one tested, a write-back).
    struct Test {
        std::uint32_t raw;
        std::uint32_t opClass;
    };
    const Test tests[] = {
        {0xE3510007u, 4},  {0xE1510003u, 4},  {0xE1510103u, 4},  {0xE1510123u, 12}, {0xE3110001u, 10},
        {0xE1310003u, 12}, {0xE3710005u, 10}, {0xE1710003u, 12}, {0xE1510001u, 4},  {0xE1530001u, 4},
    };
    const std::uint32_t loads[] = {0,           0xE5121004u /* ldr r1, [r2, #-4] */, 0xE5921008u /* ldr r1, [r2, #8] */,
                                   0xE5B21004u /* ldr r1, [r2, #4]! */, 0xE5923000u /* ldr r3, [r2] */};
    int trial = 0;
    for (const std::uint32_t load : loads) {
        for (const Test& test : tests) {
            for (std::uint32_t condition = 0; condition < 15; ++condition) {
                for (const bool last : {true, false}) {
                    std::vector<PackedOp> ops;
                    if (load != 0) {
                        ops.push_back({load, 5u | (14u << 8)});
                    }
                    ops.push_back({test.raw, test.opClass | (14u << 8)});
                    ops.push_back({(condition << 28) | 0x0A000010u, 7u | (condition << 8)});
                    if (!last) {
                        ops.push_back({0xE2855001u, 2u | (14u << 8)});  // add r5, r5, #1
                    }
                    for (int run = 0; run < 4; ++run, ++trial) {
                        GuestState start = RandomState();
                        start.r[2] = kMemory + 0x100 + 4 * Draw(0x300);
                        start.r[1] = Draw(3) == 0 ? start.r[3] : static_cast<std::uint32_t>(random());
                        std::vector<std::uint8_t> memory(0x1000);
                        for (std::uint8_t& b : memory) b = static_cast<std::uint8_t>(Draw(3) == 0 ? 0 : random());
                        ExpectSame(Run(false, ops, start, memory, false), Run(true, ops, start, memory, false), ops);
                        if (HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(trial, 0);
}

TEST_F(DecodedBlock, ALinkedSearchLoopRunsItsBlocksWithinTheCredit) {
    // loop (0x10000): add r2, r2, #4; ldr r1, [r2]; cmp r1, #0; bne loop; then falls through to
    // 0x10010. The words at 0x8100 onwards are 1, 2, ... with a 0 at word 6.
    const std::vector<PackedOp> loop = {{0xE2822004u, 2u | (14u << 8)},
                                        {0xE5921000u, 5u | (14u << 8)},
                                        {0xE3510000u, 4u | (14u << 8)},
                                        {0x1AFFFFFBu, 7u | (1u << 8)}};
    std::vector<DecodedOp> records(loop.size() + 1);
    DecodePackedOps(loop.data(), static_cast<std::uint32_t>(loop.size()), records.data());
    std::uint32_t target = 0;
    ASSERT_TRUE(DecodedFixedTarget(records[3], kDecodedBase + 12, &target));
    EXPECT_EQ(target, kDecodedBase);
    ASSERT_TRUE(DecodedFixedTarget(records[4], kDecodedBase + 16, &target));
    EXPECT_EQ(target, kDecodedBase + 16);
    records[3].link = records.data();

    TestBus bus{kMemory, 0x1000};
    for (std::uint32_t word = 0; word < 16; ++word) {
        const std::uint32_t value = word == 6 ? 0 : word + 1;
        std::memcpy(&bus.bytes()[0x100 + 4 * word], &value, 4);
    }
    struct Case {
        std::uint32_t credit;
        std::uint8_t kind;
        std::uint32_t pc;
        std::uint32_t r2;
        std::uint32_t creditLeft;
    };
    // The loop runs 7 times: 6 branches back, then the fall through (not linked: no record there).
    const Case cases[] = {
        {100, kExitFellThrough, kDecodedBase + 16, 0x8100 + 24, 94},
        {6, kExitFellThrough, kDecodedBase + 16, 0x8100 + 24, 0},
        {3, kExitBranch, kDecodedBase, 0x8100 + 12, 0},
        {0, kExitBranch, kDecodedBase, 0x8100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credit);
        std::uint32_t credit = c.credit;
        const BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &credit, 1};
        GuestState state;
        state.r[2] = 0x8100 - 4;
        const ExecutionResult r = ExecuteDecodedBlock(records.data(), kDecodedBase, state, env);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.pc, c.pc);
        EXPECT_EQ(state.r[15], c.pc);
        EXPECT_EQ(state.r[2], c.r2);
        EXPECT_EQ(credit, c.creditLeft);
        EXPECT_EQ(state.cpsr >> 30, c.kind == kExitFellThrough ? 1u : 0u);  // Z set only at the 0
    }
}

}  // namespace
