#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace tavro::recomp::a32;
using TavroNativeGame::NativeA32Memory;

constexpr std::uint32_t kMemoryBlockBase = 0x10000;
constexpr std::uint32_t kRam = 0x8000;     // two writable pages
constexpr std::uint32_t kRom = 0xA000;     // one read-only page after a gap
constexpr std::uint32_t kObserved = 0x9000;
constexpr std::uint32_t kWatched = 0x9800;

// How the memory is set up around the run.
struct Setting {
    const char* name;
    bool observe;
    bool watch;
    bool trace;
};

// What a run leaves behind in the guest and in the memory's write tracking.
struct MemoryOutcome {
    ExecutionResult result;
    GuestState state;
    std::vector<std::uint8_t> ram;
    std::uint64_t generation = 0;
    std::vector<std::optional<std::uint64_t>> pageGenerations;
    std::vector<std::uint64_t> observed;  // address << 32 | length of each observer call
    std::uint64_t fingerprint = 0;
    std::uint64_t typedReads = 0;
    std::uint64_t typedWrites = 0;
    std::uint64_t mismatches = 0;
};

class DecodedBlockOnGuestMemory : public ::testing::Test {
protected:
    std::mt19937 random{20261220u};

    std::uint32_t Draw(std::uint32_t limit) {
        return std::uniform_int_distribution<std::uint32_t>(0, limit - 1)(random);
    }

    // Word, byte, halfword, multiple and VFP word transfers, address steps on r0-r7 and
    // conditional branches; the transfers mostly unconditional.
    PackedOp RandomOp() {
        const std::uint32_t rn = Draw(8);
        const std::uint32_t rd = Draw(8);
        const std::uint32_t condition = Draw(6) == 0 ? Draw(15) : 14u;
        const std::uint32_t pre = Draw(2) << 24;
        const std::uint32_t up = Draw(2) << 23;
        const std::uint32_t writeBack = (Draw(4) == 0 ? 1u : 0u) << 21;
        const std::uint32_t load = Draw(2) << 20;
        std::uint32_t raw = 0;
        std::uint32_t opClass = 0;
        switch (Draw(8)) {
        case 7: {  // LDM, STM of r0-r7 (now and then r15 too) in the four address modes
            const std::uint32_t list = (1u + Draw(255)) | (Draw(8) == 0 ? 0x8000u : 0u);
            raw = 0x08000000u | pre | up | writeBack | load | (rn << 16) | list;
            opClass = 13;
            break;
        }
        case 6: {  // LDRH, LDRSB, LDRSH, STRH with an immediate offset, unaligned ones too
            const std::uint32_t kind = load != 0 ? 1 + Draw(3) : 1u;
            const std::uint32_t offset = Draw(16);
            raw = 0x00400090u | pre | up | writeBack | load | (rn << 16) | (rd << 12) | (kind << 5) |
                  ((offset >> 4) << 8) | (offset & 0xFu);
            opClass = 13;
            break;
        }
        case 5: {  // B<cond> a little ahead (joined to a transfer before it when it ends the run)
            const std::uint32_t branchCondition = Draw(14);
            return {(branchCondition << 28) | 0x0A000000u | Draw(8), 7u | (branchCondition << kMetaConditionShift)};
        }
        case 0:
        case 1:  // LDR, STR with an immediate offset
            raw = 0x04000000u | pre | up | writeBack | load | (rn << 16) | (rd << 12) | (Draw(4) * 4 + Draw(2) * 2);
            opClass = load != 0 ? 5u : 6u;
            break;
        case 2:  // LDRB, STRB
            raw = 0x04400000u | pre | up | writeBack | load | (rn << 16) | (rd << 12) | Draw(16);
            opClass = 13;
            break;
        case 3:  // VLDMIA, VSTMIA of one to three single words; VLDR, VSTR of a single or double register
            if (Draw(2) == 0) {
                raw = 0x0D000A00u | up | load | (rn << 16) | (Draw(8) << 12) | (Draw(2) << 8) | Draw(4);
            } else {
                raw = 0x0C800A00u | writeBack | load | (rn << 16) | (Draw(8) << 12) | (1 + Draw(3));
            }
            opClass = 14;
            break;
        default:  // ADD, SUB rd, rn, #imm, some setting the flags (joined to a transfer and branch after it)
            raw = (Draw(2) != 0 ? 0x02800000u : 0x02400000u) | (Draw(3) == 0 ? 1u << 20 : 0u) | (rn << 16) |
                  (rn << 12) | Draw(256);
            opClass = raw & 0x00800000u ? 2u : 3u;
            break;
        }
        return {(condition << 28) | raw, opClass | (condition << kMetaConditionShift)};
    }

    GuestState RandomState() {
        // Addresses in both RAM pages (most of them), at page ends, in the read-only page, and in
        // the gaps and beyond.
        static constexpr std::uint32_t kSpots[] = {kRam + 0x200,  kRam + 0xFFC, kObserved - 2, kObserved + 4,
                                                   kWatched + 8, kRam + 0x1FFE, kRom + 0x10,   kRam - 4,
                                                   kRom + 0xFFE};
        GuestState state;
        for (int r = 0; r < 8; ++r) {
            state.r[r] = Draw(3) != 0 ? kRam + 0x100 + 4 * Draw(0x7C0) : kSpots[Draw(9)] + Draw(3);
        }
        state.r[15] = kMemoryBlockBase;
        state.cpsr = (static_cast<std::uint32_t>(random()) & 0xF0000000u) | 0x10u;
        for (std::uint32_t& s : state.vfp) s = random();
        return state;
    }

    // The memory as the setting wants it, mapped with the given images; the observer's calls go to
    // observed (address << 32 | length each).
    void SetUp(NativeA32Memory& memory, const Setting& setting, const std::vector<std::uint8_t>& ram,
               const std::vector<std::uint8_t>& rom, std::vector<std::uint64_t>* observed) {
        std::string error;
        ASSERT_TRUE(memory.MapRegion({"ram", kRam, ram.size(), true, false, ram}, &error)) << error;
        ASSERT_TRUE(memory.MapRegion({"rom", kRom, rom.size(), false, false, rom}, &error)) << error;
        if (setting.observe) {
            memory.SetWriteObserver([observed](std::uint32_t address, std::uint64_t length) {
                observed->push_back((std::uint64_t{address} << 32) | length);
            });
            ASSERT_TRUE(memory.ObserveWrites(kObserved, 0x10));
        }
        if (setting.watch) {
            const NativeA32Memory::WatchRange watch[] = {{kWatched, kWatched + 0x10}};
            memory.SetRangeWatch(watch);
        }
        memory.EnableWriteTraceFingerprint(setting.trace);
    }

    // Runs the records on memory, lending it to them or handing them its bus only.
    static MemoryOutcome Run(bool lend, const std::vector<DecodedOp>& records, const GuestState& start,
                       NativeA32Memory& memory, std::vector<std::uint64_t>* observed) {
        MemoryOutcome out;
        observed->clear();
        out.state = start;
        const BlockEnvironment env{memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                   lend ? &memory : nullptr};
        out.result = ExecuteDecodedBlock(records.data(), kMemoryBlockBase, out.state, env);
        out.ram.resize(0x2000);
        EXPECT_TRUE(memory.ReadBytes(kRam, out.ram));
        out.generation = memory.WriteGeneration();
        out.pageGenerations = {memory.RangeWriteGeneration(kRam, 0x1000),
                               memory.RangeWriteGeneration(kObserved, 0x1000)};
        out.observed = *observed;
        out.fingerprint = memory.WriteTraceFingerprint();
        out.typedReads = memory.typed_reads;
        out.typedWrites = memory.typed_writes;
        out.mismatches = memory.FastReadMismatchCount();
        return out;
    }

    // Two plain memories of one history over the images: one for the block executor, one to lend.
    void SetUpPlainPair(NativeA32Memory& blockMemory, NativeA32Memory& lentMemory, const std::vector<std::uint8_t>& ram,
                        const std::vector<std::uint8_t>& rom) {
        const Setting plain{"plain", false, false, false};
        std::vector<std::uint64_t> unused;
        SetUp(blockMemory, plain, ram, rom, &unused);
        SetUp(lentMemory, plain, ram, rom, &unused);
    }

    // The ops through the block executor on blockMemory against their records on lentMemory lent
    // to them: the same result, guest and write generation.
    static void ExpectDecodedLikeTheBlockExecutor(const std::vector<PackedOp>& ops,
                                                  const std::vector<DecodedOp>& records, const GuestState& start,
                                                  NativeA32Memory& blockMemory, NativeA32Memory& lentMemory) {
        GuestState block = start;
        GuestState lent = start;
        const Block whole{kMemoryBlockBase, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
        const ExecutionResult expected =
            ExecuteBlock(whole, block, blockMemory, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        const BlockEnvironment env{lentMemory, nullptr, nullptr, nullptr, nullptr,
                                   nullptr,    0,       nullptr, 0,       &lentMemory};
        const ExecutionResult result = ExecuteDecodedBlock(records.data(), kMemoryBlockBase, lent, env);
        EXPECT_EQ(result.kind, expected.kind);
        EXPECT_EQ(result.pc, expected.pc);
        EXPECT_EQ(result.detail, expected.detail);
        EXPECT_EQ(std::memcmp(&lent, &block, GuestState::kHashedBytes), 0);
        EXPECT_EQ(lentMemory.WriteGeneration(), blockMemory.WriteGeneration());
    }

    // Both memories hold the same RAM bytes.
    static void ExpectSameRam(NativeA32Memory& blockMemory, NativeA32Memory& lentMemory) {
        std::vector<std::uint8_t> blockBytes(0x2000);
        std::vector<std::uint8_t> lentBytes(0x2000);
        ASSERT_TRUE(blockMemory.ReadBytes(kRam, blockBytes));
        ASSERT_TRUE(lentMemory.ReadBytes(kRam, lentBytes));
        EXPECT_EQ(lentBytes, blockBytes);
    }
};

TEST_F(DecodedBlockOnGuestMemory, TheLentPageTableKeepsEveryWriteTracked) {
    // The same blocks through the bus alone and with the memory lent: the guest, the bytes, the
    // write generations and page stamps, the observer's calls, the trace and the watch counters
    // all agree, whether pages are plain, observed, watched or traced.
    const Setting settings[] = {{"plain", false, false, false},
                                {"observed", true, false, false},
                                {"watched", false, true, false},
                                {"traced", false, false, true},
                                {"all", true, true, true}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        // Two memories with one history: one reached through the bus only, one lent as well.
        std::vector<std::uint8_t> ram(0x2000);
        std::vector<std::uint8_t> rom(0x1000);
        for (std::uint8_t& b : ram) b = static_cast<std::uint8_t>(random());
        for (std::uint8_t& b : rom) b = static_cast<std::uint8_t>(random());
        NativeA32Memory busMemory;
        NativeA32Memory lentMemory;
        std::vector<std::uint64_t> busObserved;
        std::vector<std::uint64_t> lentObserved;
        SetUp(busMemory, setting, ram, rom, &busObserved);
        SetUp(lentMemory, setting, ram, rom, &lentObserved);
        std::uint64_t observerCalls = 0;
        for (int trial = 0; trial < 1500; ++trial) {
            std::vector<PackedOp> ops(1 + Draw(10));
            for (PackedOp& op : ops) op = RandomOp();
            std::vector<DecodedOp> records(ops.size() + 1);
            DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
            const GuestState start = RandomState();
            const MemoryOutcome bus = Run(false, records, start, busMemory, &busObserved);
            const MemoryOutcome lent = Run(true, records, start, lentMemory, &lentObserved);
            SCOPED_TRACE(trial);
            EXPECT_EQ(lent.result.kind, bus.result.kind);
            EXPECT_EQ(lent.result.pc, bus.result.pc);
            EXPECT_EQ(lent.result.detail, bus.result.detail);
            for (int r = 0; r < 16; ++r) EXPECT_EQ(lent.state.r[r], bus.state.r[r]) << "r" << r;
            EXPECT_EQ(lent.state.cpsr, bus.state.cpsr);
            for (int s = 0; s < 32; ++s) EXPECT_EQ(lent.state.vfp[s], bus.state.vfp[s]) << "s" << s;
            EXPECT_EQ(lent.ram, bus.ram);
            EXPECT_EQ(lent.generation, bus.generation);
            EXPECT_EQ(lent.pageGenerations, bus.pageGenerations);
            EXPECT_EQ(lent.observed, bus.observed);
            EXPECT_EQ(lent.fingerprint, bus.fingerprint);
            EXPECT_EQ(lent.typedReads, bus.typedReads);
            EXPECT_EQ(lent.typedWrites, bus.typedWrites);
            EXPECT_EQ(lent.mismatches, 0u);
            observerCalls += bus.observed.size();
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(busMemory.WriteGeneration(), 1000u);  // the blocks did write
        if (setting.observe) {
            EXPECT_GT(observerCalls, 0u);  // and some of them on the observed page
        }
    }
}

}  // namespace

namespace {

class TransfersOnLentPages : public DecodedBlockOnGuestMemory {
protected:
    // Each word (of operation class opClass) alone, with r2 and r13 at each spot: the decoded
    // routine on a lent memory against the block executor on a memory of the same history (the
    // result, what a fault leaves, the bytes, the write generation and the page stamps).
    void ExpectLikeTheBlockExecutor(const std::vector<std::uint32_t>& forms, std::uint32_t opClass,
                                    const std::vector<std::uint32_t>& spots) {
        std::vector<std::uint8_t> ram(0x2000);
        std::vector<std::uint8_t> rom(0x1000);
        for (std::uint8_t& b : ram) b = static_cast<std::uint8_t>(random());
        for (std::uint8_t& b : rom) b = static_cast<std::uint8_t>(random());
        NativeA32Memory blockMemory;
        NativeA32Memory lentMemory;
        SetUpPlainPair(blockMemory, lentMemory, ram, rom);
        for (const std::uint32_t form : forms) {
            const std::vector<PackedOp> ops = {{form, opClass | (14u << 8)}};
            std::vector<DecodedOp> records(ops.size() + 1);
            DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
            for (const std::uint32_t spot : spots) {
                GuestState start = RandomState();
                start.r[2] = spot;
                start.r[13] = spot;
                start.r[1] = static_cast<std::uint32_t>(random());
                SCOPED_TRACE(testing::Message() << std::hex << form << " at " << spot);
                ExpectDecodedLikeTheBlockExecutor(ops, records, start, blockMemory, lentMemory);
                EXPECT_EQ(lentMemory.RangeWriteGeneration(kRam, 0x2000),
                          blockMemory.RangeWriteGeneration(kRam, 0x2000));
                if (HasFailure()) {
                    return;
                }
            }
        }
        ExpectSameRam(blockMemory, lentMemory);
    }
};

TEST_F(TransfersOnLentPages, HalfwordsRunLikeTheBlockExecutor) {
    // Each halfword and signed byte form, at aligned and odd addresses, across a page end, on the
    // read-only page and in the gap, with the base and the transferred register the same or not.
    ExpectLikeTheBlockExecutor(
        {0xE1D210B3u /* ldrh r1, [r2, #3] */, 0xE15210B1u /* ldrh r1, [r2, #-1] */, 0xE0D210B2u /* ldrh r1, [r2], #2 */,
         0xE1F210B1u /* ldrh r1, [r2, #1]! */, 0xE1D210D1u /* ldrsb r1, [r2, #1] */,
         0xE1D210F1u /* ldrsh r1, [r2, #1] */, 0xE1D220B0u /* ldrh r2, [r2] */, 0xE0D220F2u /* ldrsh r2, [r2], #2 */,
         0xE1C210B1u /* strh r1, [r2, #1] */, 0xE0C210B2u /* strh r1, [r2], #2 */,
         0xE16210B1u /* strh r1, [r2, #-1]! */, 0xE1C220B0u /* strh r2, [r2] */},
        13, {kRam + 0x100, kRam + 0x101, kRam + 0xFFE, kRam + 0xFFF, kRam + 0x1FFF, kRom + 0x20, kRom + 0xFFF, kRam - 2,
             kRam + 0x2000});
}

TEST_F(TransfersOnLentPages, MultiplesRunLikeTheBlockExecutor) {
    // LDM and STM in each address mode, with and without a write-back, r15 loaded (the block ends
    // there) and stored (pc + 12), the base loaded, at aligned and unaligned bases, running across
    // a page end into the next plain page or into the gap (a fault half-way), and on the read-only
    // page.
    ExpectLikeTheBlockExecutor(
        {0xE92D4030u /* push {r4, r5, lr} */, 0xE8BD8030u /* pop {r4, r5, pc} */, 0xE8920015u /* ldm r2, {r0, r2, r4} */,
         0xE8A2001Bu /* stmia r2!, {r0, r1, r3, r4} */, 0xE9920003u /* ldmib r2, {r0, r1} */,
         0xE8320003u /* ldmda r2!, {r0, r1} */, 0xE9028003u /* stmdb r2, {r0, r1, pc} */, 0xE8820002u /* stm r2, {r1} */,
         0xE8B27FFBu /* ldm r2!, {r0, r1, r3-r14} */},
        13, {kRam + 0x100, kRam + 0x102, kRam + 0xFF8, kRam + 0x1FF8, kRam + 0x1FFE, kRom + 0x20, kRam + 8,
             kRam + 0x2004});
}

TEST_F(TransfersOnLentPages, SingleVfpRegistersRunLikeTheBlockExecutor) {
    // VLDR and VSTR of single and double registers, up and down, unaligned, a double across a page
    // end (the bus's), from r15, and the words the transport refuses (a store from r15, d16).
    ExpectLikeTheBlockExecutor(
        {0xED921A01u /* vldr s2, [r2, #4] */, 0xED521A01u /* vldr s3, [r2, #-4] */, 0xED821A02u /* vstr s2, [r2, #8] */,
         0xED420A01u /* vstr s1, [r2, #-4] */, 0xED922B01u /* vldr d2, [r2, #4] */, 0xED022B01u /* vstr d2, [r2, #-4] */,
         0xED9F0A02u /* vldr s0, [pc, #8] */, 0xED8F0A00u /* vstr s0, [pc] */, 0xEDD20B00u /* vldr d16, [r2] */},
        14, {kRam + 0x100, kRam + 0x102, kRam + 0xFFC, kRam + 0x1FFA, kRom + 0x20, kRam - 2, kRam + 0x2004});
}

TEST_F(DecodedBlockOnGuestMemory, JoinedLoadsTestsAndBranchesOnLentPagesRunLikeTheBlockExecutor) {
    // The load, compare and branch forms the decoder joins into one routine, run on lent pages
    // (and on the read-only page, the gap and a page end, where the load is the bus's), against
    // the block executor on a memory of the same history.
    const std::uint32_t loads[] = {0xE5121004u /* ldr r1, [r2, #-4] */, 0xE5921008u /* ldr r1, [r2, #8] */,
                                   0xE5821008u /* str r1, [r2, #8] */, 0xE4121004u /* ldr r1, [r2], #-4 */};
    const std::uint32_t tests[] = {0xE3510007u /* cmp r1, #7 */, 0xE1510003u /* cmp r1, r3 */,
                                   0xE1530001u /* cmp r3, r1 */, 0xE1510001u /* cmp r1, r1 */};
    // A flag-setting step before the transfer (a loop counter's, or one of the base or of the
    // transferred register, which the transfer then sees), joined with a transfer and a branch.
    const std::uint32_t steps[] = {0 /* none */, 0xE2533001u /* subs r3, r3, #1 */, 0xE2922004u /* adds r2, r2, #4 */,
                                   0xE2511000u /* subs r1, r1, #0 */, 0xE2533000u /* subs r3, r3, #0 */};
    std::vector<std::uint8_t> ram(0x2000);
    std::vector<std::uint8_t> rom(0x1000);
    for (std::uint8_t& b : ram) b = static_cast<std::uint8_t>(Draw(4) == 0 ? 7 : random());
    for (std::uint8_t& b : rom) b = static_cast<std::uint8_t>(random());
    NativeA32Memory blockMemory;
    NativeA32Memory lentMemory;
    SetUpPlainPair(blockMemory, lentMemory, ram, rom);
    for (const std::uint32_t load : loads) {
        for (const std::uint32_t test : tests) {
            for (std::uint32_t condition = 0; condition < 15; ++condition) {
                for (const bool withTest : {true, false}) {
                  for (const std::uint32_t step : steps) {
                    std::vector<PackedOp> ops;
                    if (step != 0) {
                        ops.push_back({step, ((step >> 23) & 1u ? 2u : 3u) | (14u << 8)});
                    }
                    ops.push_back({load, ((load >> 20) & 1u ? 5u : 6u) | (14u << 8)});
                    if (withTest) {
                        ops.push_back({test, 4u | (14u << 8)});
                    }
                    ops.push_back({(condition << 28) | 0x0A000010u, 7u | (condition << 8)});
                    std::vector<DecodedOp> records(ops.size() + 1);
                    DecodePackedOps(ops.data(), static_cast<std::uint32_t>(ops.size()), records.data());
                    for (int run = 0; run < 6; ++run) {
                        GuestState start = RandomState();
                        start.r[3] = Draw(2) == 0 ? 0x07070707u : static_cast<std::uint32_t>(random());
                        SCOPED_TRACE(testing::Message() << std::hex << step << " " << load << " " << test << " "
                                                        << condition);
                        ExpectDecodedLikeTheBlockExecutor(ops, records, start, blockMemory, lentMemory);
                        if (HasFailure()) {
                            return;
                        }
                    }
                  }
                }
            }
        }
    }
    ExpectSameRam(blockMemory, lentMemory);
}

}  // namespace
