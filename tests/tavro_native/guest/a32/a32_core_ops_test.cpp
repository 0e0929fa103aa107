#include <gtest/gtest.h>

#include "golden_vectors.h"
#include "tavro_native/guest/a32/a32_core_ops.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::KnownDifference;
using tavro_test::TestBus;

// Cases where qemu-arm disagrees with this system's defined behaviour; the outputs are this
// system's, each checked against the defined rule named in the comment.
const std::vector<KnownDifference> kCoreDifferences = {
    // A store-multiple that includes r15 stores the instruction address + 12 (qemu: + 8).
    {"e8818001 pc=15514 r0=12345678 r1=80008", "m8=12345678 mc=15520", "STM stores PC+12"},
    // Single and extra loads write the loaded register first and the write-back afterwards, so with
    // Rt equal to Rn the base holds the updated address (qemu keeps the loaded value).
    {"e5b11004 r0=cafef00d r1=80010 r2=4 r3=80000000 r4=11223344 r5=55667788", "r1=80014", "LDR Rt=Rn pre"},
    {"e5b11004 r0=cafef00d r1=80018 r2=2 r3=80000000 r4=11223344 r5=55667788 cpsr=20000000", "r1=8001c",
     "LDR Rt=Rn pre"},
    {"e4911004 r0=cafef00d r1=80010 r2=2 r3=80000000 r4=11223344 r5=55667788 cpsr=20000000", "r1=80014",
     "LDR Rt=Rn post"},
    {"e4911004 r0=cafef00d r1=80018 r2=1 r3=80000000 r4=11223344 r5=55667788 cpsr=f0000000", "r1=8001c",
     "LDR Rt=Rn post"},
    {"e1f110b2 r0=cafef00d r1=80010 r2=1 r3=80000000 r4=11223344 r5=55667788", "r1=80012", "LDRH Rt=Rn pre"},
    {"e1f110b2 r0=cafef00d r1=80018 r2=4 r3=80000000 r4=11223344 r5=55667788 cpsr=20000000", "r1=8001a",
     "LDRH Rt=Rn pre"},
    {"e0d110f2 r0=cafef00d r1=80010 r2=4 r3=80000000 r4=11223344 r5=55667788 cpsr=20000000", "r1=80012",
     "LDRSH Rt=Rn post"},
    {"e0d110f2 r0=cafef00d r1=80018 r2=2 r3=80000000 r4=11223344 r5=55667788 cpsr=f0000000", "r1=8001a",
     "LDRSH Rt=Rn post"},
    // The exclusive reservation is global: any write between LDREX and STREX loses it (qemu tracks
    // the address only).
    {"e1910f9f,e5810008,e1812f93 r0=dead0000 r1=80028 r2=bad0bad r3=89abcdef r6=1020304 r7=5060708",
     "r0=2003e6c9 r2=1 m30=2003e6c9", "global exclusive monitor"},
};

TEST(CoreGoldenVectors, MatchReference) {
    std::size_t count = 0;
    const auto failures = tavro_test::RunGoldenFile("core.txt", ExecuteCore, kCoreDifferences, &count);
    EXPECT_GT(count, 1000u);
    for (const auto& failure : failures) {
        ADD_FAILURE() << failure;
    }
}

constexpr std::uint32_t kPc = 0x1000;

class CoreOps : public ::testing::Test {
protected:
    TestBus bus{0x2000, 0x100};
    GuestState state;

    ExecutionResult Run(std::uint32_t raw) { return ExecuteCore(raw, kPc, state, bus); }
};

TEST_F(CoreOps, RefusedWordsLeaveR15AndReportTheWord) {
    const std::uint32_t words[] = {
        0xE10FF000,  // MRS r15
        0xE6800070 | (1u << 16),  // SXTAB16
        0xE6C00070 | (1u << 16),  // UXTAB16
        0xE1100000 & ~(1u << 20),  // TST without S
        0xF1010000,  // condition 15
        0xE8910000,  // LDM with an empty list
        0xE89F0003,  // LDM with Rn r15
        0xE8D10003,  // LDM with the user-register bit
        0xE8B10003,  // LDM with write-back and Rn in the list
        0xE5D1F000,  // LDRB into r15
        0xE1D1F0B0,  // LDRH into r15
        0xE1C1E0D0,  // LDRD with Rt r14
        0xE0C140D2 | (1u << 21),  // LDRD post-indexed with W
        0xE02140B2 | (1u << 8),  // STRH register offset post-indexed with W and bits 8-11 set
        0xE1B1EF9F,  // LDREXD with Rt r14
        0xE19F0F9F,  // LDREX with Rn r15
        0xE1910F9E,  // LDREX with bits 0-3 not 0xF
        0xE10F0093,  // SWP with Rn r15
        0xE7F000F0,  // permanently undefined
    };
    for (std::uint32_t raw : words) {
        state.r[15] = 0xABCD;
        const ExecutionResult result = Run(raw);
        EXPECT_EQ(result.kind, kExitUnsupported) << std::hex << raw;
        EXPECT_EQ(result.reason, FallbackReason::kCoreIntegerUnsupported) << std::hex << raw;
        EXPECT_EQ(result.pc, kPc);
        EXPECT_EQ(result.detail, raw);
        EXPECT_EQ(state.r[15], 0xABCDu) << std::hex << raw;
    }
}

TEST_F(CoreOps, SystemOperations) {
    state.cpsr = 0xF0000010;
    state.r[1] = 0x07000000;
    state.thread_pointer = 0x1FF80000;
    EXPECT_EQ(internal::ExecuteCoreSystem(0xE10F0000, kPc, state).kind, kExitFellThrough);  // MRS r0, CPSR
    EXPECT_EQ(state.r[0], 0xF0000010u);
    EXPECT_EQ(internal::ExecuteCoreSystem(0xE14F2000, kPc, state).kind, kExitFellThrough);  // MRS r2, SPSR
    EXPECT_EQ(state.r[2], 0xF0000010u);
    EXPECT_EQ(internal::ExecuteCoreSystem(0xE128F001, kPc, state).kind, kExitFellThrough);  // MSR CPSR_f, r1
    EXPECT_EQ(state.cpsr, 0x07000010u);
    state.r[15] = 0;  // r15 as the source reads the instruction address + 8, not the raw register
    EXPECT_EQ(internal::ExecuteCoreSystem(0xE128F00F, 0xA0FFFFF8, state).kind, kExitFellThrough);
    EXPECT_EQ(state.cpsr, 0xA1000010u);
    EXPECT_EQ(internal::ExecuteCoreSystem(0xEE1D3F70, kPc, state).kind, kExitFellThrough);  // thread pointer
    EXPECT_EQ(state.r[3], 0x1FF80000u);
    EXPECT_EQ(internal::ExecuteCoreSystem(0xEE1DFF70, kPc, state).kind, kExitUnsupported);  // ... into r15
    EXPECT_EQ(internal::ExecuteCoreSystem(0xE10FF000, kPc, state).kind, kExitUnsupported);
    EXPECT_EQ(internal::ExecuteCoreSystem(0xEE070F9A, kPc, state).kind, kExitFellThrough);  // DSB (CP15)
}

TEST_F(CoreOps, WaitHintsEndTheStep) {
    for (std::uint32_t raw : {0xE320F002u, 0xE320F003u}) {
        const ExecutionResult result = Run(raw);
        EXPECT_EQ(result.kind, kExitWait);
        EXPECT_EQ(result.pc, kPc + 4);
        EXPECT_EQ(result.detail, raw);
        EXPECT_EQ(state.r[15], kPc + 4);
    }
}

TEST_F(CoreOps, WritesToR15Branch) {
    state.r[1] = 0x3000;
    state.r[2] = 0x10;
    ExecutionResult result = Run(0xE091F002);  // ADDS pc, r1, r2: flags from the result, then branch
    EXPECT_EQ(result.kind, kExitBranch);
    EXPECT_EQ(result.pc, 0x3010u);
    EXPECT_EQ(state.r[15], 0x3010u);
    EXPECT_EQ(state.cpsr & 0xF0000000u, 0u);
    result = Run(0xE6BFFF31);  // REV pc, r1
    EXPECT_EQ(result.kind, kExitBranch);
    EXPECT_EQ(result.pc, 0x00300000u);
    bus.bytes()[0x10] = 0x44;
    bus.bytes()[0x13] = 0x55;
    state.r[1] = 0x2010;
    result = Run(0xE591F000);  // LDR pc, [r1]
    EXPECT_EQ(result.kind, kExitBranch);
    EXPECT_EQ(result.pc, 0x55000044u);
    state.r[1] = 0x2010;
    result = Run(0xE8918000);  // LDMIA r1, {pc}
    EXPECT_EQ(result.kind, kExitBranch);
    EXPECT_EQ(result.pc, 0x55000044u);
}

TEST_F(CoreOps, RefusedAccessesFaultAtTheInstruction) {
    state.r[1] = 0x20F8;  // the third word of the LDM lies beyond the bus
    state.r[15] = 0x77;
    ExecutionResult result = Run(0xE8B1001C);  // LDMIA r1!, {r2-r4}
    EXPECT_EQ(result.kind, kExitMemoryFault);
    EXPECT_EQ(result.pc, kPc);
    EXPECT_EQ(result.detail, 0x2100u);
    EXPECT_EQ(state.r[15], kPc);
    EXPECT_EQ(state.r[1], 0x20F8u);  // no write-back
    EXPECT_EQ(state.r[2], 0u + bus.Peek(0x20F8, 4));
    state.r[1] = 0x20FC;
    result = Run(0xE1C140D0);  // LDRD r4, [r1]: the 64-bit access reports the fault address
    EXPECT_EQ(result.kind, kExitMemoryFault);
    EXPECT_EQ(result.detail, 0x20FCu);
    state.r[1] = 0x5000;
    result = Run(0xE1910F9F);  // LDREX from an unmapped address
    EXPECT_EQ(result.kind, kExitMemoryFault);
    EXPECT_EQ(result.detail, 0x5000u);
    EXPECT_EQ(state.exclusive_valid, 0);
}

TEST_F(CoreOps, ExclusivePairs) {
    state.r[1] = 0x2040;
    state.r[3] = 0x12345678;
    int stores = bus.exclusiveStores;
    EXPECT_EQ(Run(0xE1812F93).kind, kExitFellThrough);  // STREX without a reservation: 1, no bus call
    EXPECT_EQ(state.r[2], 1u);
    EXPECT_EQ(bus.exclusiveStores, stores);
    // LDREXD r5 uses r4 and r5 (the even register below an odd Rt).
    bus.bytes()[0x40] = 0x11;
    bus.bytes()[0x44] = 0x22;
    EXPECT_EQ(Run(0xE1B15F9F).kind, kExitFellThrough);
    EXPECT_EQ(state.r[4], 0x11u);
    EXPECT_EQ(state.r[5], 0x22u);
    EXPECT_EQ(state.exclusive_size, 8);
    EXPECT_EQ(state.exclusive_valid, 1);
    // A word-sized STREX does not match the doubleword reservation: status 1, and the monitor clears.
    EXPECT_EQ(Run(0xE1812F93).kind, kExitFellThrough);
    EXPECT_EQ(state.r[2], 1u);
    EXPECT_EQ(state.exclusive_valid, 0);
    EXPECT_EQ(bus.exclusiveStores, stores);
    // A reservation on an address whose store then faults reports the bus's fault address and keeps
    // the monitor and the status register.
    state.exclusive_valid = 1;
    state.exclusive_address = 0x9000;
    state.exclusive_size = 4;
    state.exclusive_token = bus.generation();
    state.r[1] = 0x9000;
    state.r[2] = 0xAA;
    const ExecutionResult result = Run(0xE1812F93);
    EXPECT_EQ(result.kind, kExitMemoryFault);
    EXPECT_EQ(result.detail, 0x9000u);
    EXPECT_EQ(state.r[2], 0xAAu);
    EXPECT_EQ(state.exclusive_valid, 1);
}

}  // namespace
