#pragma once

#include <cstdint>

namespace tavro_platform {

// The x86-64 integer registers of an interrupted thread, in the order of the crash dump's context.
struct MachineRegisters {
    std::uint64_t rax = 0, rcx = 0, rdx = 0, rbx = 0, rsp = 0, rbp = 0, rsi = 0, rdi = 0;
    std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    std::uint64_t rip = 0;
    std::uint32_t eflags = 0;
    std::uint16_t cs = 0, fs = 0, gs = 0;
};

// Reads the registers from a signal's machine context (FatalSignal::machine_context). False when
// there is no context or the processor is not x86-64. Async-signal-safe.
bool ReadMachineRegisters(const void* machine_context, MachineRegisters* registers);

}  // namespace tavro_platform
