/*
 * Executes the recorded functions in two ways and requires both to finish with the registers,
 * flags and memory of the reference run. The suite loads the fixture and builds its block program
 * once; each case then gets its own memory and state. One path goes through Dispatch, the other
 * through a small loop that decodes blocks on first use and runs the decoded form. A separate test
 * checks how single instruction words are classified.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "compiled_fixture.h"
#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "tavro_test/a32_classifier.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace tavro::recomp::a32;

class CompiledFixtureExecutorTest : public testing::Test {
protected:
    // The fixture must be loaded first, because the program is built from its text and function
    // addresses. The suite owns both as raw pointers until TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        fixture_ = new tavro_test::CompiledFixture(
            tavro_test::LoadCompiledFixture((tavro_test::FixturesDir() / "compiled" / "golden.json").string()));
        // Every function address is passed as an entry point, so each recorded case has a known
        // place to start.
        std::vector<std::uint32_t> entries;
        for (const auto& [name, address] : fixture_->functions) entries.push_back(address);
        program_ = tavro_test::BuildA32Program(fixture_->text_base, fixture_->text, entries).release();
    }
    static void TearDownTestSuite() {
        delete program_;
        delete fixture_;
    }
    static tavro_test::CompiledFixture* fixture_;
    static tavro_test::A32Program* program_;
};

tavro_test::CompiledFixture* CompiledFixtureExecutorTest::fixture_ = nullptr;
tavro_test::A32Program* CompiledFixtureExecutorTest::program_ = nullptr;

// The blocks of the fixture's program run through the dispatcher, or decoded once and run as
// decoded blocks; both must end as qemu-arm did.
ExecutionResult RunDecoded(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    // Keyed by block pointer, so a loop in guest code decodes each of its blocks only once.
    std::map<const Block*, std::vector<DecodedOp>> decoded;
    const BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
    // The limit turns a guest loop that never ends into a failed result instead of a hanging test.
    for (int blocks = 0; blocks < 1000000; ++blocks) {
        const Block* block = FindBlock(registry, pc);
        if (block == nullptr) {
            return {kExitNoCompiledCode, pc, FallbackReason::kNone, 0};
        }
        std::vector<DecodedOp>& records = decoded[block];
        if (records.empty()) {
            // The buffer has one record more than the block has operations. It is thus never empty
            // after decoding, and the check above works even for a block without operations.
            records.resize(block->opCount + 1);
            DecodePackedOps(block->ops, block->opCount, records.data());
        }
        const ExecutionResult result = ExecuteDecodedBlock(records.data(), block->address, state, env);
        // The exit kinds are ordered: those below kExitSupervisorCall mean that execution simply
        // goes on at result.pc.
        if (result.kind >= kExitSupervisorCall) {
            return result;
        }
        pc = result.pc;
        // The guest's own program counter must follow the local one before the next block runs.
        state.r[15] = pc;
    }
    return {kExitBudgetExhausted, pc, FallbackReason::kNone, 0};
}

void ExpectEndsLikeQemu(const tavro_test::CompiledFixture& fixture, const tavro_test::A32Program& program,
                        bool decoded) {
    // Without this check an empty case list would pass without comparing anything.
    ASSERT_FALSE(fixture.cases.empty());
    for (const tavro_test::CompiledCase& c : fixture.cases) {
        SCOPED_TRACE(c.function + " r0=" + std::to_string(c.initial.r[0]) + " r2=" + std::to_string(c.initial.r[2]));
        // Memory and state are created anew for each case, so stores from one run cannot affect
        // the next.
        TavroNativeGame::NativeA32Memory memory = fixture.MakeMemory();
        GuestState state = c.initial;
        const ExecutionResult result =
            decoded ? RunDecoded(program.registry, c.entry, state, memory)
                    : Dispatch(program.registry, c.entry, state, memory, nullptr, nullptr, 1000000, nullptr, nullptr,
                               nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        // The return address lies outside the decoded code: the run ends there with no block.
        ASSERT_EQ(result.kind, kExitNoCompiledCode) << "pc " << std::hex << result.pc << " detail " << result.detail;
        ASSERT_EQ(result.pc, c.return_address);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(state.r[r], c.out_registers[r]) << "r" << r;
        // The mask keeps bits 31 to 27, which are N, Z, C, V and Q. The user mode bits added while
        // loading are not part of the expected value.
        EXPECT_EQ(state.cpsr & 0xF8000000u, c.out_cpsr);
        EXPECT_EQ(state.fpscr, c.out_fpscr);
        for (int s = 0; s < 32; ++s) EXPECT_EQ(state.vfp[s], c.out_s[s]) << "s" << s;
        // The buffers take their sizes from the expected images, so each read covers exactly the
        // range that was recorded.
        std::vector<std::uint8_t> scratch(c.out_scratch.size());
        std::vector<std::uint8_t> stack(c.out_stack.size());
        ASSERT_TRUE(memory.ReadBytes(fixture.scratch_base, scratch));
        ASSERT_TRUE(memory.ReadBytes(fixture.stack_base, stack));
        EXPECT_EQ(scratch, c.out_scratch);
        EXPECT_EQ(stack, c.out_stack);
    }
}

TEST_F(CompiledFixtureExecutorTest, EndsLikeQemu) {
    ExpectEndsLikeQemu(*fixture_, *program_, false);
}

TEST_F(CompiledFixtureExecutorTest, DecodedBlocksEndLikeQemu) {
    ExpectEndsLikeQemu(*fixture_, *program_, true);
}

// Word loads and stores have classes of their own, while ldrb falls under general core memory and
// movw and pop under general core. The float register move counts as transport, not as scalar
// arithmetic.
TEST_F(CompiledFixtureExecutorTest, ClassifierUsesTheInlineClasses) {
    // add, sub, cmp, mov, ldr, str, b, bl, bx lr, svc, ldrb, vadd.f32, vldr, movw, pop {r4, pc}, bne,
    // vmov.f32 s0, s15
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> words = {
        {0xE2811001, kOpAdd},        {0xE0421003, kOpSubtract},    {0xE3520000, kOpCompare},
        {0xE1A00001, kOpMove},       {0xE5910004, kOpLoadWord},    {0xE5810004, kOpStoreWord},
        {0xEAFFFFFE, kOpBranchImmediate}, {0xEBFFFFFE, kOpBranchImmediate}, {0xE12FFF1E, kOpBranchRegister},
        {0xEF000000, kOpSupervisorCall},  {0xE5D10000, kOpCoreMemory}, {0xEE300A20, kOpVfpScalar},
        {0xED910A00, kOpVfpTransport},    {0xE3001234, kOpCore},   {0xE8BD8010, kOpCore},
        {0x1A000002, kOpBranchImmediate}, {0xEEB00A67, kOpVfpTransport},
    };
    for (const auto& [raw, expected] : words) {
        const PackedOp op = tavro_test::ClassifyA32(raw);
        EXPECT_EQ(op.meta & kMetaClassMask, expected) << std::hex << raw;
        // The condition is the top four bits of the word. For 0x1A000002 it is 1 (not equal), and
        // the class is still that of an immediate branch.
        EXPECT_EQ((op.meta >> kMetaConditionShift) & 0xF, raw >> 28) << std::hex << raw;
    }
}

}  // namespace
