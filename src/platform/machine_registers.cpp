/*
 * Copies the integer registers, flags and three segment selectors out of a Linux ucontext_t into a
 * plain struct, so callers need not know the gregs layout. It allocates nothing and takes no lock,
 * which a signal handler depends on.
 */
#include "platform/machine_registers.h"

#include <ucontext.h>

namespace tavro_platform {

bool ReadMachineRegisters(const void* machine_context, MachineRegisters* registers) {
#if defined(__x86_64__)
    // A refusal leaves the output untouched, so the result must be tested before a register is
    // used.
    if (machine_context == nullptr) return false;
    const greg_t* g = static_cast<const ucontext_t*>(machine_context)->uc_mcontext.gregs;
    const auto reg = [g](int index) { return static_cast<std::uint64_t>(g[index]); };
    registers->rax = reg(REG_RAX);
    registers->rcx = reg(REG_RCX);
    registers->rdx = reg(REG_RDX);
    registers->rbx = reg(REG_RBX);
    registers->rsp = reg(REG_RSP);
    registers->rbp = reg(REG_RBP);
    registers->rsi = reg(REG_RSI);
    registers->rdi = reg(REG_RDI);
    registers->r8 = reg(REG_R8);
    registers->r9 = reg(REG_R9);
    registers->r10 = reg(REG_R10);
    registers->r11 = reg(REG_R11);
    registers->r12 = reg(REG_R12);
    registers->r13 = reg(REG_R13);
    registers->r14 = reg(REG_R14);
    registers->r15 = reg(REG_R15);
    registers->rip = reg(REG_RIP);
    registers->eflags = static_cast<std::uint32_t>(reg(REG_EFL));
    // The kernel packs the selectors as cs, gs, fs, ss in 16-bit lanes.
    const std::uint64_t selectors = reg(REG_CSGSFS);
    // Selectors of 0x002B000000000033 give cs 0x33 with gs and fs 0; the top lane, ss, is dropped.
    registers->cs = static_cast<std::uint16_t>(selectors & 0xFFFF);
    registers->gs = static_cast<std::uint16_t>((selectors >> 16) & 0xFFFF);
    registers->fs = static_cast<std::uint16_t>((selectors >> 32) & 0xFFFF);
    return true;
#else
    (void)machine_context;
    (void)registers;
    return false;
#endif
}

}  // namespace tavro_platform
