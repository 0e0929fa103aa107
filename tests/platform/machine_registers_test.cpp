/*
 * Fills a synthetic signal context with recognisable values and checks that each lands in the
 * matching register field, and that a null context is refused.
 */
#include "platform/machine_registers.h"

#include <gtest/gtest.h>
#include <ucontext.h>

namespace {

TEST(MachineRegisters, EachRegisterComesFromItsOwnSlotOfTheContext) {
    ucontext_t context {};
    greg_t* g = context.uc_mcontext.gregs;
    // Every slot gets a different value, so two swapped registers show up: slot 16 holds 0x1010
    // and slot 15 holds 0x100F.
    for (int i = 0; i < NGREG; ++i) g[i] = static_cast<greg_t>(0x1000 + i);
    g[REG_CSGSFS] = static_cast<greg_t>(0x002B'0000'0063'0033ULL);  // ss 0x2b, fs 0, gs 0x63, cs 0x33
    // The set upper half must be dropped: only the low 32 bits, 0x246, may reach eflags.
    g[REG_EFL] = static_cast<greg_t>(0xFFFF'FFFF'0000'0246ULL);

    tavro_platform::MachineRegisters r;
    ASSERT_TRUE(tavro_platform::ReadMachineRegisters(&context, &r));
    const struct {
        std::uint64_t value;
        int slot;
    } cases[] = {{r.rax, REG_RAX}, {r.rcx, REG_RCX}, {r.rdx, REG_RDX}, {r.rbx, REG_RBX}, {r.rsp, REG_RSP},
                 {r.rbp, REG_RBP}, {r.rsi, REG_RSI}, {r.rdi, REG_RDI}, {r.r8, REG_R8},   {r.r9, REG_R9},
                 {r.r10, REG_R10}, {r.r11, REG_R11}, {r.r12, REG_R12}, {r.r13, REG_R13}, {r.r14, REG_R14},
                 {r.r15, REG_R15}, {r.rip, REG_RIP}};
    for (const auto& c : cases) EXPECT_EQ(c.value, static_cast<std::uint64_t>(0x1000 + c.slot)) << c.slot;
    EXPECT_EQ(r.eflags, 0x246u);
    EXPECT_EQ(r.cs, 0x33);
    EXPECT_EQ(r.gs, 0x63);
    EXPECT_EQ(r.fs, 0);

    EXPECT_FALSE(tavro_platform::ReadMachineRegisters(nullptr, &r));
}

}  // namespace
