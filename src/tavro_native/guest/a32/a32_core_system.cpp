#include <atomic>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"

namespace tavro::recomp::a32 {

namespace {

bool IsMrs(std::uint32_t raw) {
    return (raw & 0x0FBF0FFFu) == 0x010F0000u;
}

// Only the miscellaneous space (MRS, MSR) and the coprocessor register transfers hold system
// operations; every other word skips the system decoder.
bool MaybeSystem(std::uint32_t raw) {
    return (raw & 0x0F900000u) == 0x01000000u || (raw & 0x0F000010u) == 0x0E000010u;
}

}  // namespace

namespace internal {

ExecutionResult ExecuteCoreSystem(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    const unsigned rd = (raw >> 12) & 0xFu;
    if (IsMrs(raw) && rd != 15) {
        state.r[rd] = state.cpsr;  // the SPSR form reads the CPSR too: user mode has no SPSR
        return ContinueAfter(pc, state);
    }
    if ((raw & 0x0FFFFFF0u) == 0x0128F000u) {
        state.cpsr = (state.cpsr & 0x00FFFFFFu) | (ReadOperandRegister(state, raw & 0xFu, pc) & 0xFF000000u);
        return ContinueAfter(pc, state);
    }
    if (rd != 15 && (raw >> 28) != 15) {
        const std::uint32_t form = raw & 0x0FFF0FFFu;
        if (form == 0x0E070F9Au || form == 0x0E070FBAu) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            return ContinueAfter(pc, state);
        }
        if (form == 0x0E1D0F70u) {
            state.r[rd] = state.thread_pointer;
            return ContinueAfter(pc, state);
        }
    }
    return CoreNotAccepted(raw, pc);
}

}  // namespace internal

ExecutionResult ExecuteCore(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    if (MaybeSystem(raw)) {
        const ExecutionResult system = internal::ExecuteCoreSystem(raw, pc, state);
        if (system.kind != kExitUnsupported) {
            return system;
        }
    }
    const ExecutionResult alu = internal::ExecuteCoreAlu(raw, pc, state, bus);
    if (alu.kind != kExitUnsupported) {
        return alu;
    }
    return internal::ExecuteCoreMemory(raw, pc, state, bus);
}

}  // namespace tavro::recomp::a32
