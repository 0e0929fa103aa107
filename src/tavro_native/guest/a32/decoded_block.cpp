#include "tavro_native/guest/a32/decoded_block.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/block_step.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_single_fast_path.h"
#include "tavro_native/guest/a32/vfp_transport.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace tavro::recomp::a32 {

namespace {

// A guest access through the memory's page table, when the caller lent the memory and the page is
// plain (what the bus would do on it, inline); false, with nothing done, leaves it to the bus.
template <typename T>
[[gnu::always_inline]] inline bool PageRead(const BlockEnvironment& env, std::uint32_t address, T* out) {
    return env.pages->TryPageRead(address, out);
}

template <typename T>
[[gnu::always_inline]] inline bool PageWrite(const BlockEnvironment& env, std::uint32_t address, T value) {
    return env.pages->TryPageWrite(address, value);
}

// The end of a routine whose operation went on to the next one: it enters the next record itself.
// Optimising compilers turn that call into a jump, so a block runs as one jump per operation
// instead of a call, a return and the runner's test. (Builds that keep the calls, such as
// unoptimised ones, nest one frame per operation.) The call must sit one inline level below a
// routine at most: deeper, the compiler copies the result and keeps the call.
[[gnu::always_inline]] inline ExecutionResult Continue(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                       const BlockEnvironment& env) {
    const DecodedOp* next = &op + 1;
    return next->handler(*next, pc + 4, state, env);
}

[[gnu::always_inline]] inline bool ConditionHolds(const DecodedOp& op, const GuestState& state) {
    return ((op.condition >> (state.cpsr >> 28)) & 1u) != 0;
}

// An operation with a condition: its own routine when the condition holds, else the next record.
ExecutionResult RunIf(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    if (ConditionHolds(op, state)) {
        return op.body(op, pc, state, env);
    }
    return Continue(op, pc, state, env);
}

// Operations without a routine of their own: what the block executor does with them. The step's
// end record escapes to calls, so the next routine is called here rather than jumped to: one frame
// per such operation until the run ends.
ExecutionResult RunGeneral(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    ExecutionResult end;
    if (!detail::StepPackedOp(op.op, pc, state, env, &end)) {
        return end;
    }
    return Continue(op, pc, state, env);
}

// Classes 17-255.
ExecutionResult RunNothing(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    return Continue(op, pc, state, env);
}

// A block's end at target: r15 set to it and, when the block links there, the record to run there,
// else null. (The routines call it themselves: see Continue.)
[[gnu::always_inline]] inline const DecodedOp* LinkedRecord(const DecodedOp& op, std::uint32_t target,
                                                            GuestState& state, const BlockEnvironment& env) {
    state.r[15] = target;
    const DecodedOp* linked = op.link;
    if (linked == nullptr || *env.linkCredit == 0 || target == env.linkStop) {
        return nullptr;
    }
    --*env.linkCredit;
    return linked;
}

// The record after a run's last operation: the block falls through to the next address.
ExecutionResult RunEnd(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const DecodedOp* linked = LinkedRecord(op, pc, state, env);
    if (linked == nullptr) {
        return {kExitFellThrough, pc, FallbackReason::kNone, 0};
    }
    return linked->handler(*linked, pc, state, env);
}

// Where a data-processing result goes: the inline classes write Rd only; the core arithmetic also
// moves r15 to the next instruction, as ExecuteCoreAlu does. Select: a conditional operation that
// sets no flags, entered whatever the flags; it keeps the registers as they are when its condition
// fails. Computing and choosing costs less than a jump that depends on the data and is often
// mispredicted.
template <unsigned Opcode, bool SetFlags, bool CoreClass, bool Select>
[[gnu::always_inline]] inline void FinishDataProcessing(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                        std::uint32_t rn, const ShifterOperand& operand) {
    const std::uint32_t value = ApplyDataProcessing(Opcode, SetFlags, rn, operand, state);
    if constexpr (Select) {
        static_assert(!SetFlags);
        // all ones when the condition holds; a mask, so that no jump comes back
        const std::uint32_t taken = 0u - ((op.condition >> (state.cpsr >> 28)) & 1u);
        state.r[op.rd] = (value & taken) | (state.r[op.rd] & ~taken);
        if constexpr (CoreClass) {
            state.r[15] = ((pc + 4) & taken) | (state.r[15] & ~taken);
        }
        return;
    }
    if constexpr (Opcode < 8 || Opcode > 11) {
        state.r[op.rd] = value;  // never r15: those words take the general routine
    }
    if constexpr (CoreClass) {
        state.r[15] = pc + 4;
    }
}

// The data-processing routines never read r15 as an operand (those words take the general routine
// or the one below), so their registers are read as they are.
template <unsigned Opcode, bool SetFlags, bool CoreClass, bool Select>
[[gnu::always_inline]] inline void DataProcessingImmediate(const DecodedOp& op, std::uint32_t pc, GuestState& state) {
    ShifterOperand operand;
    operand.value = op.value;
    if (TakesShifterCarry(Opcode, SetFlags)) {
        operand.hasCarry = (op.carry & 1u) != 0;
        operand.carry = operand.hasCarry ? (op.carry & 2u) != 0 : ((state.cpsr >> 29) & 1u) != 0;
    }
    FinishDataProcessing<Opcode, SetFlags, CoreClass, Select>(op, pc, state, state.r[op.rn], operand);
}

// ShiftType 0-3 as in the word, by op.shift; 4 the register as it is (LSL #0, no carry-out).
template <unsigned Opcode, bool SetFlags, bool CoreClass, bool Select, unsigned ShiftType>
[[gnu::always_inline]] inline void DataProcessingRegister(const DecodedOp& op, std::uint32_t pc, GuestState& state) {
    const std::uint32_t rm = state.r[op.rm];
    ShifterOperand operand;
    if constexpr (ShiftType == 4) {
        operand = {rm, ((state.cpsr >> 29) & 1u) != 0, false};
    } else if (TakesShifterCarry(Opcode, SetFlags)) {
        operand = ShiftByImmediate(rm, ShiftType, op.shift, ((state.cpsr >> 29) & 1u) != 0);
    } else {
        operand.value = ShiftByImmediateValue(rm, ShiftType, op.shift, state.cpsr);
    }
    FinishDataProcessing<Opcode, SetFlags, CoreClass, Select>(op, pc, state, state.r[op.rn], operand);
}

// ADD and SUB of an immediate to r15 without flags (the address of a literal or table near the
// code): pc + 8 + value, value holding the signed immediate.
template <bool CoreClass>
ExecutionResult RunPcRelative(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    state.r[op.rd] = pc + 8 + op.value;
    if constexpr (CoreClass) {
        state.r[15] = pc + 4;
    }
    return Continue(op, pc, state, env);
}

template <unsigned Opcode, bool SetFlags, bool CoreClass, bool Select>
ExecutionResult RunDataProcessingImmediate(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                           const BlockEnvironment& env) {
    DataProcessingImmediate<Opcode, SetFlags, CoreClass, Select>(op, pc, state);
    return Continue(op, pc, state, env);
}

template <unsigned Opcode, bool SetFlags, bool CoreClass, bool Select, unsigned ShiftType>
ExecutionResult RunDataProcessingRegister(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                          const BlockEnvironment& env) {
    DataProcessingRegister<Opcode, SetFlags, CoreClass, Select, ShiftType>(op, pc, state);
    return Continue(op, pc, state, env);
}

// Word loads and stores of classes 5 and 6 whose base and register are not r15; value holds the
// immediate offset, or the offset register's shift for the register form. Rn with the offset:
template <bool Add, bool RegisterOffset>
[[gnu::always_inline]] inline std::uint32_t UpdatedBase(const DecodedOp& op, std::uint32_t pc, const GuestState& state) {
    std::uint32_t offset = op.value;
    if constexpr (RegisterOffset) {
        offset = ShiftByImmediate(ReadOperandRegister(state, op.rm, pc), op.value, op.shift,
                                  (state.cpsr & kCpsrC) != 0)
                     .value;
    }
    const std::uint32_t base = state.r[op.rn];
    return Add ? base + offset : base - offset;
}

// The memory routines come in two forms. The page-table form (Bus false) makes its access through
// the lent memory's page table inline and, when that cannot serve it, hands the whole operation, not
// begun, to the bus form, whose call through the bus needs a frame the page-table form goes without.
template <bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset, bool Bus = false>
ExecutionResult RunWordTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env);

template <bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset>
[[gnu::noinline]] ExecutionResult WordTransferThroughBus(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                         const BlockEnvironment& env) {
    return RunWordTransfer<Load, Pre, WriteBack, Add, RegisterOffset, true>(op, pc, state, env);
}

// The page-table form's transfer: false, with nothing done, when the page table cannot serve it.
template <bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset>
[[gnu::always_inline]] inline bool WordTransferByPage(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                      const BlockEnvironment& env) {
    const std::uint32_t address = Pre ? UpdatedBase<Add, RegisterOffset>(op, pc, state) : state.r[op.rn];
    if constexpr (Load) {
        std::uint32_t value = 0;
        if (!PageRead(env, address, &value)) [[unlikely]] {
            return false;
        }
        if constexpr (WriteBack) {
            state.r[op.rn] = Pre ? address : UpdatedBase<Add, RegisterOffset>(op, pc, state);
        }
        state.r[op.rd] = value;  // after the write-back, so the loaded value wins
    } else {
        if (!PageWrite(env, address, state.r[op.rd])) [[unlikely]] {
            return false;
        }
        if constexpr (WriteBack) {
            state.r[op.rn] = Pre ? address : UpdatedBase<Add, RegisterOffset>(op, pc, state);
        }
    }
    return true;
}

template <bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset, bool Bus>
ExecutionResult RunWordTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    if constexpr (!Bus) {
        if (!WordTransferByPage<Load, Pre, WriteBack, Add, RegisterOffset>(op, pc, state, env)) [[unlikely]] {
            return WordTransferThroughBus<Load, Pre, WriteBack, Add, RegisterOffset>(op, pc, state, env);
        }
        return Continue(op, pc, state, env);
    }
    const std::uint32_t address = Pre ? UpdatedBase<Add, RegisterOffset>(op, pc, state) : state.r[op.rn];
    // The bus leaves the guest state alone: what the write-back needs is read again after the
    // access rather than kept across the call.
    if constexpr (Load) {
        std::uint32_t value = 0;
        if (!env.bus.Read32(address, &value)) {
            return MemoryFaultAt(pc, address, state);
        }
        if constexpr (WriteBack) {
            state.r[op.rn] = Pre ? address : UpdatedBase<Add, RegisterOffset>(op, pc, state);
        }
        state.r[op.rd] = value;  // after the write-back, so the loaded value wins
    } else {
        if (!env.bus.Write32(address, state.r[op.rd])) {
            return MemoryFaultAt(pc, address, state);
        }
        if constexpr (WriteBack) {
            state.r[op.rn] = Pre ? address : UpdatedBase<Add, RegisterOffset>(op, pc, state);
        }
    }
    return Continue(op, pc, state, env);
}

// Byte loads and stores with an immediate offset through the core memory operations, base and
// register not r15: the loaded register first, then the write-back, then r15 to the next word.
template <bool Load, bool Pre, bool WriteBack, bool Add, bool Bus = false>
ExecutionResult RunByteTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env);

template <bool Load, bool Pre, bool WriteBack, bool Add>
[[gnu::noinline]] ExecutionResult ByteTransferThroughBus(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                         const BlockEnvironment& env) {
    return RunByteTransfer<Load, Pre, WriteBack, Add, true>(op, pc, state, env);
}

template <bool Load, bool Pre, bool WriteBack, bool Add, bool Bus>
ExecutionResult RunByteTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const std::uint32_t base = state.r[op.rn];
    const std::uint32_t updated = Add ? base + op.value : base - op.value;
    const std::uint32_t address = Pre ? updated : base;
    if constexpr (Load) {
        std::uint8_t value = 0;
        if constexpr (Bus) {
            if (!env.bus.Read8(address, &value)) {
                return MemoryFaultAt(pc, address, state);
            }
        } else if (!PageRead(env, address, &value)) [[unlikely]] {
            return ByteTransferThroughBus<Load, Pre, WriteBack, Add>(op, pc, state, env);
        }
        state.r[op.rd] = value;
    } else if constexpr (Bus) {
        if (!env.bus.Write8(address, static_cast<std::uint8_t>(state.r[op.rd]))) {
            return MemoryFaultAt(pc, address, state);
        }
    } else if (!PageWrite(env, address, static_cast<std::uint8_t>(state.r[op.rd]))) [[unlikely]] {
        return ByteTransferThroughBus<Load, Pre, WriteBack, Add>(op, pc, state, env);
    }
    if constexpr (WriteBack) {
        state.r[op.rn] = updated;
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

// Halfword and signed byte loads and halfword stores with an immediate offset through the core
// memory operations, base and register not r15, as the byte routine: the loaded register first, then
// the write-back, then r15 to the next word. Kind: 1 halfword, 2 signed byte, 3 signed halfword (the
// word's bits 5-6); a store is always a halfword. An unaligned halfword is the two bytes at its
// address, as the bus reads them; one across a page end goes through the bus.
template <bool Load, bool Pre, bool WriteBack, bool Add, unsigned Kind, bool Bus = false>
ExecutionResult RunHalfTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env);

template <bool Load, bool Pre, bool WriteBack, bool Add, unsigned Kind>
[[gnu::noinline]] ExecutionResult HalfTransferThroughBus(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                         const BlockEnvironment& env) {
    return RunHalfTransfer<Load, Pre, WriteBack, Add, Kind, true>(op, pc, state, env);
}

template <bool Load, bool Pre, bool WriteBack, bool Add, unsigned Kind, bool Bus>
ExecutionResult RunHalfTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    static_assert(Kind >= 1 && Kind <= 3 && (Load || Kind == 1));
    const std::uint32_t base = state.r[op.rn];
    const std::uint32_t updated = Add ? base + op.value : base - op.value;
    const std::uint32_t address = Pre ? updated : base;
    if constexpr (Load) {
        std::uint32_t value = 0;
        if constexpr (Kind == 2) {
            std::uint8_t byte = 0;
            if constexpr (Bus) {
                if (!env.bus.Read8(address, &byte)) {
                    return MemoryFaultAt(pc, address, state);
                }
            } else if (!PageRead(env, address, &byte)) [[unlikely]] {
                return HalfTransferThroughBus<Load, Pre, WriteBack, Add, Kind>(op, pc, state, env);
            }
            value = static_cast<std::uint32_t>(static_cast<std::int8_t>(byte));
        } else {
            std::uint16_t half = 0;
            if constexpr (Bus) {
                if (!env.bus.Read16(address, &half)) {
                    return MemoryFaultAt(pc, address, state);
                }
            } else if (!PageRead(env, address, &half)) [[unlikely]] {
                return HalfTransferThroughBus<Load, Pre, WriteBack, Add, Kind>(op, pc, state, env);
            }
            value = Kind == 3 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(half)) : half;
        }
        state.r[op.rd] = value;
    } else if constexpr (Bus) {
        if (!env.bus.Write16(address, static_cast<std::uint16_t>(state.r[op.rd]))) {
            return MemoryFaultAt(pc, address, state);
        }
    } else if (!PageWrite(env, address, static_cast<std::uint16_t>(state.r[op.rd]))) [[unlikely]] {
        return HalfTransferThroughBus<Load, Pre, WriteBack, Add, Kind>(op, pc, state, env);
    }
    if constexpr (WriteBack) {
        state.r[op.rn] = updated;
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

// LDM and STM (PUSH and POP among them) without the user-register form, base not r15 and, with a
// write-back, not in the list; value holds the list, shift the number of registers. As the core
// memory operations run them: the registers from the lowest, each word as it arrives (a stored r15
// is pc + 12), the write-back after the last word, then r15 to the next word, or to the loaded r15
// ending the block. The words go through the page table while it serves them; the rest, from the
// first it does not, through the bus (those before it have moved, as the bus would have moved them).
template <bool Load, bool WriteBack, bool Up, bool Before>
[[gnu::always_inline]] inline std::uint32_t MultipleStart(const DecodedOp& op, std::uint32_t base) {
    const std::uint32_t span = 4u * op.shift;
    return Up ? (Before ? base + 4 : base) : (Before ? base - span : base - span + 4);
}

template <bool Load, bool WriteBack, bool Up>
[[gnu::always_inline]] inline ExecutionResult FinishMultiple(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                             const BlockEnvironment& env, std::uint32_t base) {
    if constexpr (WriteBack) {
        state.r[op.rn] = Up ? base + 4u * op.shift : base - 4u * op.shift;
    }
    if (Load && (op.value & 0x8000u) != 0) {
        return BranchTo(state.r[15], state);
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

template <bool Load, bool WriteBack, bool Up, bool Before>
[[gnu::noinline]] ExecutionResult MultipleThroughBus(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                     const BlockEnvironment& env, std::uint32_t base,
                                                     std::uint32_t rest, std::uint32_t address) {
    for (; rest != 0; rest &= rest - 1, address += 4) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(rest));
        if constexpr (Load) {
            std::uint32_t value = 0;
            if (!env.bus.Read32(address, &value)) {
                return MemoryFaultAt(pc, address, state);
            }
            state.r[i] = value;
        } else if (!env.bus.Write32(address, i == 15 ? pc + 12 : state.r[i])) {
            return MemoryFaultAt(pc, address, state);
        }
    }
    return FinishMultiple<Load, WriteBack, Up>(op, pc, state, env, base);
}

template <bool Load, bool WriteBack, bool Up, bool Before>
ExecutionResult RunMultiple(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const std::uint32_t base = state.r[op.rn];
    std::uint32_t address = MultipleStart<Load, WriteBack, Up, Before>(op, base);
    for (std::uint32_t rest = op.value; rest != 0; rest &= rest - 1, address += 4) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(rest));
        if (!(Load ? PageRead(env, address, &state.r[i]) : PageWrite(env, address, i == 15 ? pc + 12 : state.r[i])))
            [[unlikely]] {
            return MultipleThroughBus<Load, WriteBack, Up, Before>(op, pc, state, env, base, rest, address);
        }
    }
    return FinishMultiple<Load, WriteBack, Up>(op, pc, state, env, base);
}

// VLDR and VSTR of a single (s[rd]) or double (d[rd / 2]) register; value holds the offset, PcBase a
// load from r15 (pc + 8). An access the page table cannot serve is the general routine's, not begun.
template <std::uint32_t OpClass>
ExecutionResult RunOperationClass(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env);

template <bool Load, bool Add, bool Double, bool PcBase>
ExecutionResult RunVfpTransfer(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const std::uint32_t base = PcBase ? pc + 8 : state.r[op.rn];
    const std::uint32_t address = Add ? base + op.value : base - op.value;
    bool done = false;
    if constexpr (Double) {
        std::uint64_t value = 0;
        if constexpr (Load) {
            done = PageRead(env, address, &value);
            if (done) {
                state.vfp[op.rd] = static_cast<std::uint32_t>(value);
                state.vfp[op.rd + 1] = static_cast<std::uint32_t>(value >> 32);
            }
        } else {
            value = (static_cast<std::uint64_t>(state.vfp[op.rd + 1]) << 32) | state.vfp[op.rd];
            done = PageWrite(env, address, value);
        }
    } else if constexpr (Load) {
        done = PageRead(env, address, &state.vfp[op.rd]);
    } else {
        done = PageWrite(env, address, state.vfp[op.rd]);
    }
    if (!done) [[unlikely]] {
        return RunOperationClass<kOpVfpTransport>(op, pc, state, env);
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

// VLDMIA and VSTMIA of single words s[value] onwards (shift words) with a base other than r15, as
// the VFP transport runs them: each word as it arrives, the write-back after the last one. OneWord:
// a list of one word (a compiled loop's load or store of one value), without the loop.
// The words from first on through the bus (those before it have moved).
template <bool Load, bool WriteBack>
[[gnu::noinline]] ExecutionResult VfpMultipleThroughBus(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                        const BlockEnvironment& env, unsigned words, unsigned first) {
    std::uint32_t address = state.r[op.rn] + 4u * first;
    for (unsigned i = first; i < words; ++i, address += 4) {
        std::uint32_t& word = state.vfp[op.value + i];
        if (!(Load ? env.bus.Read32(address, &word) : env.bus.Write32(address, word))) {
            return MemoryFaultAt(pc, address, state);
        }
    }
    if constexpr (WriteBack) {
        state.r[op.rn] += 4u * words;
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

template <bool Load, bool WriteBack, bool OneWord>
ExecutionResult RunVfpMultiple(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    std::uint32_t address = state.r[op.rn];
    const unsigned words = OneWord ? 1u : op.shift;
    for (unsigned i = 0; i < words; ++i, address += 4) {
        std::uint32_t& word = state.vfp[op.value + i];
        if (!(Load ? PageRead(env, address, &word) : PageWrite(env, address, word))) [[unlikely]] {
            return VfpMultipleThroughBus<Load, WriteBack>(op, pc, state, env, words, i);
        }
    }
    if constexpr (WriteBack) {
        state.r[op.rn] += 4u * words;
    }
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

// Branches with an immediate that are not calls; value is the displacement from pc.
ExecutionResult RunBranch(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const std::uint32_t target = pc + op.value;
    const DecodedOp* linked = LinkedRecord(op, target, state, env);
    if (linked == nullptr) {
        return {kExitBranch, target, FallbackReason::kNone, 0};
    }
    return linked->handler(*linked, target, state, env);
}

// A block's end that links nowhere.
[[gnu::noinline]] ExecutionResult BlockEnd(std::uint8_t kind, std::uint32_t pc) {
    return {kind, pc, FallbackReason::kNone, 0};
}

// The same with a condition, tested here rather than by the wrapper: one jump less. Last: the
// branch ends its run, so when it is not taken the block falls through here, as the end record
// after it would (one jump less again).
// Taken: whether the branch's condition holds (the callers test it: one inline level more would keep
// the calls as calls, see Continue).
template <bool Last>
[[gnu::always_inline]] inline ExecutionResult ConditionalBranch(const DecodedOp& op, std::uint32_t pc,
                                                                GuestState& state, const BlockEnvironment& env,
                                                                bool taken) {
    // Every way ends in a call: with two ends built here as well, the compiler would merge the
    // results and keep the calls as calls.
    if (taken) {
        const std::uint32_t target = pc + op.value;
        const DecodedOp* linked = LinkedRecord(op, target, state, env);
        if (linked == nullptr) {
            return BlockEnd(kExitBranch, target);
        }
        return linked->handler(*linked, target, state, env);
    }
    if constexpr (!Last) {
        const DecodedOp* next = &op + 1;  // not Continue: one inline level more keeps the call
        return next->handler(*next, pc + 4, state, env);
    } else {
        const std::uint32_t next = pc + 4;
        const DecodedOp* linked = LinkedRecord(*(&op + 1), next, state, env);
        if (linked == nullptr) {
            return BlockEnd(kExitFellThrough, next);
        }
        return linked->handler(*linked, next, state, env);
    }
}

template <bool Last>
ExecutionResult RunBranchIf(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    return ConditionalBranch<Last>(op, pc, state, env, ConditionHolds(op, state));
}

// Classes 10-15 straight to their own operation.
template <std::uint32_t OpClass>
[[gnu::noinline]] ExecutionResult RunOperationClass(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                  const BlockEnvironment& env) {
    const std::uint32_t raw = op.op.raw;
    ExecutionResult result;
    if constexpr (OpClass == kOpCore) {
        result = ExecuteCore(raw, pc, state, env.bus);
    } else if constexpr (OpClass == kOpCoreSystem) {
        result = internal::ExecuteCoreSystem(raw, pc, state);
    } else if constexpr (OpClass == kOpCoreAlu) {
        result = internal::ExecuteCoreAlu(raw, pc, state, env.bus);
    } else if constexpr (OpClass == kOpCoreMemory) {
        result = internal::ExecuteCoreMemory(raw, pc, state, env.bus);
    } else if constexpr (OpClass == kOpVfpTransport) {
        result = ExecuteVfpTransport(raw, pc, state, env.bus);
    } else {
        result = ExecuteVfpScalar(raw, pc, state);
    }
    if (result.kind == kExitFellThrough && result.pc == pc + 4) {
        return Continue(op, pc, state, env);
    }
    if (result.kind == kExitUnsupported) {
        const FallbackReason reason = OpClass >= kOpVfpTransport ? FallbackReason::kVfpUnsupported
                                                                 : FallbackReason::kCoreIntegerUnsupported;
        return detail::EndWithFallback(reason, pc, op.op, state, env);
    }
    return result;
}

// Single-precision arithmetic words of ExecuteVfpScalar (Kind: bits 20-21 and 6 of the word as in
// its table) on the values d, n, m. Out of line: the rounding control it hands on by reference
// would otherwise keep the routine from jumping to the next one.
template <std::uint32_t Kind>
[[gnu::noinline]] FloatResult SingleArithmetic(std::uint32_t sd, std::uint32_t sn, std::uint32_t sm,
                                               std::uint32_t fpscr) {
    const Control c = ControlFromFpscr(fpscr);
    FloatResult r;
    if constexpr (Kind == 0x0E000A00u) {
        r = F32Mla(sd, sn, sm, c);
    } else if constexpr (Kind == 0x0E000A40u) {
        r = F32Mls(sd, sn, sm, c);
    } else if constexpr (Kind == 0x0E100A00u) {
        r = F32Nmls(sd, sn, sm, c);
    } else if constexpr (Kind == 0x0E100A40u) {
        r = F32Nmla(sd, sn, sm, c);
    } else if constexpr (Kind == 0x0E200A00u) {
        r = F32Mul(sn, sm, c);
    } else if constexpr (Kind == 0x0E200A40u) {
        r = F32Mul(sn, sm, c);
        r.value ^= 0x80000000u;
    } else if constexpr (Kind == 0x0E300A00u) {
        r = F32Add(sn, sm, c);
    } else {
        r = F32Sub(sn, sm, c);
    }
    return r;
}

// The shortcut of SingleArithmetic for normal operands with a normal result, inline (see
// vfp_single_fast_path.h); false leaves the word to SingleArithmetic.
template <std::uint32_t Kind>
[[gnu::always_inline]] inline bool FastSingleArithmetic(std::uint32_t sd, std::uint32_t sn, std::uint32_t sm,
                                                        std::uint8_t mode, FloatResult* r) {
    if constexpr (Kind == 0x0E000A00u) {
        return fast_path::FastMultiplyAdd(sd, sn, sm, false, false, mode, r);
    } else if constexpr (Kind == 0x0E000A40u) {
        return fast_path::FastMultiplyAdd(sd, sn, sm, false, true, mode, r);
    } else if constexpr (Kind == 0x0E100A00u) {
        return fast_path::FastMultiplyAdd(sd, sn, sm, true, false, mode, r);
    } else if constexpr (Kind == 0x0E100A40u) {
        return fast_path::FastMultiplyAdd(sd, sn, sm, true, true, mode, r);
    } else if constexpr (Kind == 0x0E200A00u) {
        return fast_path::FastMul(sn, sm, mode, r);
    } else if constexpr (Kind == 0x0E200A40u) {
        if (!fast_path::FastMul(sn, sm, mode, r)) {
            return false;
        }
        r->value ^= fast_path::kSign;
        return true;
    } else if constexpr (Kind == 0x0E300A00u) {
        return fast_path::FastAdd(sn, sm, mode, r);
    } else {
        return fast_path::FastAdd(sn, sm ^ fast_path::kSign, mode, r);
    }
}

// The words of SingleArithmetic, registers d, n, m in rd, rn, rm. With an FPSCR the arithmetic
// refuses, the general routine decides. Rounding to nearest, the mode compiled code runs in, takes
// its own shorter shortcut inline; the other modes and the operands the shortcut leaves take the
// general form (Nearest false), out of line so that the shortcut's routine needs no frame.
template <std::uint32_t Kind, bool Nearest = true>
ExecutionResult RunVfpSingle(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env);

template <std::uint32_t Kind>
[[gnu::noinline]] ExecutionResult VfpSingleGeneral(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                                   const BlockEnvironment& env) {
    return RunVfpSingle<Kind, false>(op, pc, state, env);
}

template <std::uint32_t Kind, bool Nearest>
ExecutionResult RunVfpSingle(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    const std::uint32_t fpscr = state.fpscr;
    if ((fpscr & kFpscrUnsupportedMask) != 0) {
        return RunOperationClass<kOpVfpScalar>(op, pc, state, env);
    }
    const std::uint32_t sd = state.vfp[op.rd];
    const std::uint32_t sn = state.vfp[op.rn];
    const std::uint32_t sm = state.vfp[op.rm];
    FloatResult r;
    const auto mode = static_cast<std::uint8_t>((fpscr >> 22) & 3u);
    if constexpr (Nearest) {
        if (mode != kRoundNearest || !FastSingleArithmetic<Kind>(sd, sn, sm, kRoundNearest, &r)) [[unlikely]] {
            return VfpSingleGeneral<Kind>(op, pc, state, env);
        }
    } else if (!FastSingleArithmetic<Kind>(sd, sn, sm, mode, &r)) {
        r = SingleArithmetic<Kind>(sd, sn, sm, fpscr);
    }
    state.vfp[op.rd] = static_cast<std::uint32_t>(r.value);
    state.fpscr = fpscr | (r.flags & kFlagMask);
    state.r[15] = pc + 4;
    return Continue(op, pc, state, env);
}

// A test (TST, TEQ, CMP, CMN) whose next operation is a conditional branch, as a loop ends: the
// test, then the branch's condition on the flags just set, in one routine; the branch's record
// stays as it is for code entered there. Shift: 5 for the immediate form, else the shift type.
template <unsigned Opcode, bool CoreClass, unsigned Shift, bool Last>
ExecutionResult RunTestBranch(const DecodedOp& op, std::uint32_t pc, GuestState& state, const BlockEnvironment& env) {
    if constexpr (Shift == 5) {
        DataProcessingImmediate<Opcode, true, CoreClass, false>(op, pc, state);
    } else {
        DataProcessingRegister<Opcode, true, CoreClass, false, Shift>(op, pc, state);
    }
    return ConditionalBranch<Last>(*(&op + 1), pc + 4, state, env, ConditionHolds(*(&op + 1), state));
}

// A word transfer whose next operation is a conditional branch that ends the run (a loop's last
// load or store before its test): both in one routine. A transfer the page table cannot serve runs
// as the transfer's own routine, which then enters the branch's record.
template <bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset>
ExecutionResult RunWordTransferBranch(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                      const BlockEnvironment& env) {
    if (!WordTransferByPage<Load, Pre, WriteBack, Add, RegisterOffset>(op, pc, state, env)) [[unlikely]] {
        return WordTransferThroughBus<Load, Pre, WriteBack, Add, RegisterOffset>(op, pc, state, env);
    }
    return ConditionalBranch<true>(*(&op + 1), pc + 4, state, env, ConditionHolds(*(&op + 1), state));
}

// A flag-setting add or subtract of an immediate (a loop counter's step), then a word transfer, then
// a conditional branch that ends the run (the loop's test of the counter), in one routine. A transfer
// the page table cannot serve runs, after the arithmetic, as the transfer's own routine, which then
// enters the branch's record.
template <unsigned Opcode, bool Load, bool Pre, bool WriteBack, bool Add, bool RegisterOffset>
ExecutionResult RunStepTransferBranch(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                      const BlockEnvironment& env) {
    DataProcessingImmediate<Opcode, true, false, false>(op, pc, state);
    const std::uint32_t flags = state.cpsr;  // the transfer leaves them: not read back after it
    const DecodedOp& transfer = *(&op + 1);
    if (!WordTransferByPage<Load, Pre, WriteBack, Add, RegisterOffset>(transfer, pc + 4, state, env)) [[unlikely]] {
        return WordTransferThroughBus<Load, Pre, WriteBack, Add, RegisterOffset>(transfer, pc + 4, state, env);
    }
    const DecodedOp& branch = *(&op + 2);
    return ConditionalBranch<true>(branch, pc + 8, state, env, ((branch.condition >> (flags >> 28)) & 1u) != 0);
}

// A word load from an immediate offset, then a compare of the loaded register, then a conditional
// branch (a search or sort loop's test), in one routine: the loaded value goes to the compare
// without a round trip through the registers in memory. Shift: 4 the compare's operand register
// (never the loaded one), 5 its immediate. A load the page table cannot serve runs as the load's own
// routine, which then enters the compare's record.
template <bool Add, unsigned Shift, bool Last, unsigned Cond>
ExecutionResult RunLoadCompareBranch(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                     const BlockEnvironment& env) {
    const std::uint32_t address = Add ? state.r[op.rn] + op.value : state.r[op.rn] - op.value;
    std::uint32_t value = 0;
    if (!PageRead(env, address, &value)) [[unlikely]] {
        return WordTransferThroughBus<true, true, false, Add, false>(op, pc, state, env);
    }
    state.r[op.rd] = value;
    const DecodedOp& test = *(&op + 1);
    ShifterOperand operand;
    operand.value = Shift == 5 ? test.value : state.r[test.rm];
    bool taken = false;  // the branch's condition (Cond) on the compare's flags
    state.cpsr = (state.cpsr & ~kCpsrNZCV) | CompareFlags<Cond>(value, operand.value, &taken);
    return ConditionalBranch<Last>(*(&op + 2), pc + 8, state, env, taken);
}

// The load routine fused with the compare and branch records after it, or null when they do not
// have that form.
DecodedHandler LoadCompareBranchRoutine(const DecodedOp* records, bool last);

// Routine tables indexed by the template arguments' bits, most significant first.
// A selecting routine never sets flags: those slots hold the plain routine, never chosen.
template <std::size_t I>
constexpr DecodedHandler ImmediateRoutine() {
    constexpr bool setFlags = ((I >> 2) & 1u) != 0;
    constexpr bool select = (I & 1u) != 0 && !setFlags;
    return &RunDataProcessingImmediate<(I >> 3), setFlags, ((I >> 1) & 1u) != 0, select>;
}

// Indexed by the immediate routines' index * 5 + the shift type (4: none).
template <std::size_t I>
constexpr DecodedHandler RegisterRoutine() {
    constexpr std::size_t kind = I / 5;
    constexpr bool setFlags = ((kind >> 2) & 1u) != 0;
    constexpr bool select = (kind & 1u) != 0 && !setFlags;
    return &RunDataProcessingRegister<(kind >> 3), setFlags, ((kind >> 1) & 1u) != 0, select, I % 5>;
}

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeImmediateTable(std::index_sequence<I...>) {
    return {ImmediateRoutine<I>()...};
}

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeRegisterTable(std::index_sequence<I...>) {
    return {RegisterRoutine<I>()...};
}

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeWordTable(std::index_sequence<I...>) {
    return {&RunWordTransfer<((I >> 4) & 1u) != 0, ((I >> 3) & 1u) != 0, ((I >> 2) & 1u) != 0, ((I >> 1) & 1u) != 0,
                             (I & 1u) != 0>...};
}

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeByteTable(std::index_sequence<I...>) {
    return {&RunByteTransfer<((I >> 3) & 1u) != 0, ((I >> 2) & 1u) != 0, ((I >> 1) & 1u) != 0, (I & 1u) != 0>...};
}

constexpr auto kImmediateRoutines = MakeImmediateTable(std::make_index_sequence<128>{});
constexpr auto kRegisterRoutines = MakeRegisterTable(std::make_index_sequence<640>{});
constexpr auto kWordRoutines = MakeWordTable(std::make_index_sequence<32>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeWordBranchTable(std::index_sequence<I...>) {
    return {&RunWordTransferBranch<((I >> 4) & 1u) != 0, ((I >> 3) & 1u) != 0, ((I >> 2) & 1u) != 0,
                                   ((I >> 1) & 1u) != 0, (I & 1u) != 0>...};
}

// Indexed as kWordRoutines.
constexpr auto kWordBranchRoutines = MakeWordBranchTable(std::make_index_sequence<32>{});
constexpr auto kByteRoutines = MakeByteTable(std::make_index_sequence<16>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeMultipleTable(std::index_sequence<I...>) {
    return {&RunMultiple<((I >> 3) & 1u) != 0, ((I >> 2) & 1u) != 0, ((I >> 1) & 1u) != 0, (I & 1u) != 0>...};
}

// Indexed by load * 8 + write-back * 4 + up * 2 + before.
constexpr auto kMultipleRoutines = MakeMultipleTable(std::make_index_sequence<16>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeHalfTable(std::index_sequence<I...>) {
    return {&RunHalfTransfer<(I >> 3) != 0, ((I >> 2) & 1u) != 0, ((I >> 1) & 1u) != 0, (I & 1u) != 0,
                             (I >> 3) != 0 ? static_cast<unsigned>(I >> 3) : 1u>...};
}

// Indexed by (the load's kind, 0 for the store) * 8 + pre * 4 + write-back * 2 + add.
constexpr auto kHalfRoutines = MakeHalfTable(std::make_index_sequence<32>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeStepTransferBranchTable(std::index_sequence<I...>) {
    return {&RunStepTransferBranch<(I >> 5) != 0 ? 4u : 2u, ((I >> 4) & 1u) != 0, ((I >> 3) & 1u) != 0,
                                   ((I >> 2) & 1u) != 0, ((I >> 1) & 1u) != 0, (I & 1u) != 0>...};
}

// Indexed by 32 for an add, else 0, + the index of the transfer's form in kWordRoutines.
constexpr auto kStepTransferBranchRoutines = MakeStepTransferBranchTable(std::make_index_sequence<64>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeTestBranchTable(std::index_sequence<I...>) {
    return {&RunTestBranch<8 + I / 24, (I / 12) % 2 != 0, (I / 2) % 6, I % 2 != 0>...};
}

// Indexed by (opcode - 8) * 24 + core class * 12 + (5 immediate, else the shift type) * 2 + last.
constexpr auto kTestBranchRoutines = MakeTestBranchTable(std::make_index_sequence<96>{});

template <std::size_t... I>
constexpr std::array<DecodedHandler, sizeof...(I)> MakeLoadCompareBranchTable(std::index_sequence<I...>) {
    return {&RunLoadCompareBranch<(I / 56) != 0, (I / 28) % 2 != 0 ? 5u : 4u, (I / 14) % 2 != 0, I % 14>...};
}

// Indexed by ((add * 2 + the compare's immediate form) * 2 + last) * 14 + the branch's condition.
constexpr auto kLoadCompareBranchRoutines = MakeLoadCompareBranchTable(std::make_index_sequence<112>{});

// The routine running a test routine and the conditional branch after it (last: the run's last
// operation), or null for any other.
DecodedHandler CompareBranchRoutine(DecodedHandler routine, bool last) {
    for (unsigned opcode = 8; opcode < 12; ++opcode) {
        for (unsigned core = 0; core < 2; ++core) {
            const std::size_t index = opcode * 8 + 4 + core * 2;  // flags set, no selection
            const std::size_t fused = (opcode - 8) * 24 + core * 12 + (last ? 1 : 0);
            if (routine == kImmediateRoutines[index]) {
                return kTestBranchRoutines[fused + 10];
            }
            for (unsigned shift = 0; shift < 5; ++shift) {
                if (routine == kRegisterRoutines[index * 5 + shift]) {
                    return kTestBranchRoutines[fused + 2 * shift];
                }
            }
        }
    }
    return nullptr;
}

DecodedHandler LoadCompareBranchRoutine(const DecodedOp* records, bool last) {
    const DecodedOp& load = records[0];
    const DecodedOp& test = records[1];
    const bool add = load.handler == kWordRoutines[16 + 8 + 2];
    if ((!add && load.handler != kWordRoutines[16 + 8]) || test.rn != load.rd) {
        return nullptr;
    }
    // the compare (class 4 or the core classes' CMP, no r15 update) fused with its branch
    const std::size_t fused = (10 - 8) * 24 + (last ? 1 : 0);
    const std::size_t routine = ((add ? 4 : 0) + (last ? 1 : 0)) * 14 + (records[2].op.raw >> 28);
    if (test.handler == kTestBranchRoutines[fused + 10]) {
        return kLoadCompareBranchRoutines[routine + 2 * 14];
    }
    if (test.handler == kTestBranchRoutines[fused + 8] && test.rm != load.rd) {
        return kLoadCompareBranchRoutines[routine];
    }
    return nullptr;
}

constexpr unsigned Field(std::uint32_t raw, unsigned low, unsigned count) {
    return (raw >> low) & ((1u << count) - 1u);
}

// Data processing as opcode with S = setFlags; coreClass for the words of classes 10 and 12.
// Writes to r15 and register-shifted operands keep the general routine. A conditional operation
// without S gets the selecting routine, which tests its condition itself (*testsCondition).
bool DecodeDataProcessing(std::uint32_t raw, unsigned opcode, bool setFlags, bool coreClass, DecodedOp* out,
                          bool* testsCondition) {
    const bool test = opcode >= 8 && opcode <= 11;
    if (!test && Field(raw, 12, 4) == 15) {
        return false;
    }
    const bool select = !setFlags && out->condition != 0xFFFFu;
    const std::size_t index = opcode * 8 + (setFlags ? 4 : 0) + (coreClass ? 2 : 0) + (select ? 1 : 0);
    const bool readsRn = opcode != 13 && opcode != 15;  // MOV and MVN have none
    const bool pcBase = readsRn && Field(raw, 16, 4) == 15;
    out->rd = static_cast<std::uint8_t>(Field(raw, 12, 4));
    out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
    if (Field(raw, 25, 1) != 0) {
        const unsigned rotate = Field(raw, 8, 4) * 2;
        const std::uint32_t imm = raw & 0xFFu;
        out->value = rotate == 0 ? imm : (imm >> rotate) | (imm << (32 - rotate));
        out->carry = rotate == 0 ? 0 : static_cast<std::uint8_t>(1u | ((out->value >> 31) << 1));
        if (pcBase) {
            if (setFlags || (opcode != 2 && opcode != 4)) {
                return false;
            }
            out->value = opcode == 2 ? 0u - out->value : out->value;
            out->handler = coreClass ? RunPcRelative<true> : RunPcRelative<false>;
            return true;
        }
        *testsCondition = select;
        out->handler = kImmediateRoutines[index];
        return true;
    }
    if (Field(raw, 4, 1) != 0 || pcBase || Field(raw, 0, 4) == 15) {
        return false;
    }
    out->rm = static_cast<std::uint8_t>(Field(raw, 0, 4));
    out->shift = static_cast<std::uint8_t>(Field(raw, 7, 5));
    const unsigned type = Field(raw, 5, 2);
    *testsCondition = select;
    out->handler = kRegisterRoutines[index * 5 + (type == 0 && out->shift == 0 ? 4 : type)];
    return true;
}

// VLDR and VSTR as the VFP transport accepts them (a store from r15 and a double register above d15
// it does not).
bool DecodeVfpTransfer(std::uint32_t raw, DecodedOp* out) {
    const bool load = Field(raw, 20, 1) != 0;
    const bool pcBase = Field(raw, 16, 4) == 15;
    const bool isDouble = Field(raw, 8, 1) != 0;
    if ((raw >> 28) == 15 || (raw & 0x0F200E00u) != 0x0D000A00u || (!load && pcBase) ||
        (isDouble && Field(raw, 22, 1) != 0)) {
        return false;
    }
    const unsigned vd = Field(raw, 12, 4);
    out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
    out->rd = static_cast<std::uint8_t>(isDouble ? 2 * vd : (vd << 1) | Field(raw, 22, 1));
    out->value = 4 * (raw & 0xFFu);
    static constexpr DecodedHandler kRoutines[16] = {
        RunVfpTransfer<false, false, false, false>, RunVfpTransfer<false, false, false, true>,
        RunVfpTransfer<false, false, true, false>,  RunVfpTransfer<false, false, true, true>,
        RunVfpTransfer<false, true, false, false>,  RunVfpTransfer<false, true, false, true>,
        RunVfpTransfer<false, true, true, false>,   RunVfpTransfer<false, true, true, true>,
        RunVfpTransfer<true, false, false, false>,  RunVfpTransfer<true, false, false, true>,
        RunVfpTransfer<true, false, true, false>,   RunVfpTransfer<true, false, true, true>,
        RunVfpTransfer<true, true, false, false>,   RunVfpTransfer<true, true, false, true>,
        RunVfpTransfer<true, true, true, false>,    RunVfpTransfer<true, true, true, true>};
    out->handler = kRoutines[(load ? 8 : 0) + Field(raw, 23, 1) * 4 + (isDouble ? 2 : 0) + (pcBase ? 1 : 0)];
    return true;
}

// VLDMIA and VSTMIA (not VPOP) with a valid register list and a base other than r15.
bool DecodeVfpMultiple(std::uint32_t raw, DecodedOp* out) {
    if ((raw >> 28) == 15 || (raw & 0x0F800E00u) != 0x0C800A00u || (raw & 0x0FBF0E00u) == 0x0CBD0A00u ||
        Field(raw, 16, 4) == 15) {
        return false;
    }
    const unsigned count = raw & 0xFFu;
    const unsigned vd = Field(raw, 12, 4);
    unsigned first = 0;
    if (Field(raw, 8, 1) != 0) {
        if (count == 0 || Field(raw, 22, 1) != 0 || (count & 1u) != 0 || vd + count / 2 > 16) {
            return false;
        }
        first = 2 * vd;
    } else {
        first = (vd << 1) | Field(raw, 22, 1);
        if (count == 0 || first + count > 32) {
            return false;
        }
    }
    out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
    out->value = first;
    out->shift = static_cast<std::uint8_t>(count);
    static constexpr DecodedHandler kRoutines[8] = {
        RunVfpMultiple<false, false, false>, RunVfpMultiple<false, false, true>, RunVfpMultiple<false, true, false>,
        RunVfpMultiple<false, true, true>,   RunVfpMultiple<true, false, false>, RunVfpMultiple<true, false, true>,
        RunVfpMultiple<true, true, false>,   RunVfpMultiple<true, true, true>};
    out->handler = kRoutines[Field(raw, 20, 1) * 4 + Field(raw, 21, 1) * 2 + (count == 1 ? 1 : 0)];
    return true;
}

// The single-precision multiply, add and subtract words (coprocessor 10).
bool DecodeVfpSingle(std::uint32_t raw, DecodedOp* out) {
    if ((raw >> 28) == 15 || (raw & 0xF00u) != 0xA00u) {
        return false;
    }
    static constexpr std::uint32_t kKinds[8] = {0x0E000A00u, 0x0E000A40u, 0x0E100A00u, 0x0E100A40u,
                                                0x0E200A00u, 0x0E200A40u, 0x0E300A00u, 0x0E300A40u};
    static constexpr DecodedHandler kRoutines[8] = {
        RunVfpSingle<kKinds[0]>, RunVfpSingle<kKinds[1]>, RunVfpSingle<kKinds[2]>, RunVfpSingle<kKinds[3]>,
        RunVfpSingle<kKinds[4]>, RunVfpSingle<kKinds[5]>, RunVfpSingle<kKinds[6]>, RunVfpSingle<kKinds[7]>};
    for (unsigned k = 0; k < 8; ++k) {
        if ((raw & 0x0FB00F50u) == kKinds[k]) {
            out->rd = static_cast<std::uint8_t>((Field(raw, 12, 4) << 1) | Field(raw, 22, 1));
            out->rn = static_cast<std::uint8_t>((Field(raw, 16, 4) << 1) | Field(raw, 7, 1));
            out->rm = static_cast<std::uint8_t>((Field(raw, 0, 4) << 1) | Field(raw, 5, 1));
            out->handler = kRoutines[k];
            return true;
        }
    }
    return false;
}

// The routine of an operation of classes 0-16, or false to keep the general one; *testsCondition
// when the routine tests the operation's condition itself.
bool DecodeRoutine(std::uint32_t raw, std::uint32_t meta, DecodedOp* out, bool* testsCondition) {
    const std::uint32_t opClass = meta & kMetaClassMask;
    const bool flags = detail::SetsFlags(raw, meta);
    switch (opClass) {
    case kOpMove:
    case kOpMoveAlt:
        return DecodeDataProcessing(raw, 13, flags, false, out, testsCondition);
    case kOpAdd:
        return DecodeDataProcessing(raw, 4, flags, false, out, testsCondition);
    case kOpSubtract:
        return DecodeDataProcessing(raw, 2, flags, false, out, testsCondition);
    case kOpCompare:
        return DecodeDataProcessing(raw, 10, true, false, out, testsCondition);
    case kOpLoadWord:
    case kOpStoreWord: {
        const bool pre = Field(raw, 24, 1) != 0 && (meta & kMetaPostIndex) == 0;
        const bool writeBack = !pre || Field(raw, 21, 1) != 0 || (meta & kMetaWriteBack) != 0;
        const bool add = Field(raw, 23, 1) != 0 && (meta & kMetaSubtract) == 0;
        const bool registerOffset = Field(raw, 25, 1) != 0;
        if (Field(raw, 16, 4) == 15 || Field(raw, 12, 4) == 15 || (registerOffset && Field(raw, 4, 1) != 0)) {
            return false;
        }
        out->rd = static_cast<std::uint8_t>(Field(raw, 12, 4));
        out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
        if (registerOffset) {
            out->rm = static_cast<std::uint8_t>(Field(raw, 0, 4));
            out->value = Field(raw, 5, 2);
            out->shift = static_cast<std::uint8_t>(Field(raw, 7, 5));
        } else {
            out->value = raw & 0xFFFu;
        }
        out->handler = kWordRoutines[(opClass == kOpLoadWord ? 16 : 0) + (pre ? 8 : 0) + (writeBack ? 4 : 0) +
                                     (add ? 2 : 0) + (registerOffset ? 1 : 0)];
        return true;
    }
    case kOpBranchImmediate:
        if ((meta & kMetaCall) != 0 || Field(raw, 24, 1) != 0) {
            return false;
        }
        out->value = 8 + static_cast<std::uint32_t>(static_cast<std::int32_t>(raw << 8) >> 6);
        out->handler = out->condition == 0xFFFFu ? RunBranch : RunBranchIf<false>;
        *testsCondition = true;
        return true;
    case kOpCore:
    case kOpCoreAlu:
        if ((raw >> 28) != 15 && IsDataProcessing(raw)) {
            return DecodeDataProcessing(raw, Field(raw, 21, 4), Field(raw, 20, 1) != 0, true, out, testsCondition);
        }
        out->handler = opClass == kOpCore ? RunOperationClass<kOpCore> : RunOperationClass<kOpCoreAlu>;
        return true;
    case kOpCoreMemory: {
        // LDRB and STRB with an immediate offset; the rest as the core memory operations decide.
        const bool byteImmediate = (raw >> 28) != 15 && Field(raw, 25, 3) == 2 && Field(raw, 22, 1) != 0;
        if (byteImmediate && Field(raw, 16, 4) != 15 && Field(raw, 12, 4) != 15) {
            const bool pre = Field(raw, 24, 1) != 0;
            out->rd = static_cast<std::uint8_t>(Field(raw, 12, 4));
            out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
            out->value = raw & 0xFFFu;
            out->handler = kByteRoutines[(Field(raw, 20, 1) != 0 ? 8 : 0) + (pre ? 4 : 0) +
                                         (!pre || Field(raw, 21, 1) != 0 ? 2 : 0) + (Field(raw, 23, 1) != 0 ? 1 : 0)];
            return true;
        }
        // LDM and STM without the user-register form
        const std::uint32_t list = raw & 0xFFFFu;
        const unsigned base = Field(raw, 16, 4);
        const bool writeBack = Field(raw, 21, 1) != 0;
        if ((raw >> 28) != 15 && Field(raw, 25, 3) == 4 && list != 0 && base != 15 && Field(raw, 22, 1) == 0 &&
            !(writeBack && ((list >> base) & 1u) != 0)) {
            out->rn = static_cast<std::uint8_t>(base);
            out->value = list;
            out->shift = static_cast<std::uint8_t>(std::popcount(list));
            out->handler = kMultipleRoutines[Field(raw, 20, 1) * 8 + (writeBack ? 4 : 0) + Field(raw, 23, 1) * 2 +
                                             Field(raw, 24, 1)];
            return true;
        }
        // LDRH, LDRSB, LDRSH and STRH with an immediate offset (a store of another kind is a doubleword)
        const unsigned kind = Field(raw, 5, 2);
        const bool load = Field(raw, 20, 1) != 0;
        const bool halfImmediate = (raw >> 28) != 15 && (raw & 0x0E400090u) == 0x00400090u && kind != 0 &&
                                   (load || kind == 1);
        if (halfImmediate && Field(raw, 16, 4) != 15 && Field(raw, 12, 4) != 15) {
            const bool pre = Field(raw, 24, 1) != 0;
            out->rd = static_cast<std::uint8_t>(Field(raw, 12, 4));
            out->rn = static_cast<std::uint8_t>(Field(raw, 16, 4));
            out->value = (Field(raw, 8, 4) << 4) | Field(raw, 0, 4);
            out->handler = kHalfRoutines[(load ? kind : 0) * 8 + (pre ? 4 : 0) +
                                         (!pre || Field(raw, 21, 1) != 0 ? 2 : 0) + (Field(raw, 23, 1) != 0 ? 1 : 0)];
            return true;
        }
        out->handler = RunOperationClass<kOpCoreMemory>;
        return true;
    }
    case kOpCoreSystem:
        out->handler = RunOperationClass<kOpCoreSystem>;
        return true;
    case kOpVfpTransport:
        if (!DecodeVfpMultiple(raw, out) && !DecodeVfpTransfer(raw, out)) {
            out->handler = RunOperationClass<kOpVfpTransport>;
        }
        return true;
    case kOpVfpScalar:
        if (!DecodeVfpSingle(raw, out)) {
            out->handler = RunOperationClass<kOpVfpScalar>;
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

void DecodePackedOps(const PackedOp* ops, std::uint32_t count, DecodedOp* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const PackedOp& op = ops[i];
        DecodedOp decoded;
        decoded.op = op;
        const std::uint16_t passes = detail::kConditionTable.passes[(op.meta >> kMetaConditionShift) & 0xFu];
        decoded.condition = passes;
        bool testsCondition = false;
        if ((op.meta & kMetaClassMask) > kOpFallback) {
            decoded.handler = RunNothing;  // skipped whether its condition holds or not
            testsCondition = true;
        } else if (!DecodeRoutine(op.raw, op.meta, &decoded, &testsCondition)) {
            decoded = DecodedOp{};
            decoded.op = op;
            decoded.condition = passes;
            decoded.handler = RunGeneral;
            testsCondition = false;
        }
        if (passes != 0xFFFFu && !testsCondition) {
            decoded.body = decoded.handler;
            decoded.handler = RunIf;
        }
        out[i] = decoded;
    }
    // A test whose next operation is a conditional branch runs both; a conditional branch that ends
    // the run falls through itself.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        if (out[i + 1].handler != RunBranchIf<false>) {
            continue;
        }
        DecodedHandler& routine = out[i].handler == RunIf ? out[i].body : out[i].handler;
        if (const DecodedHandler fused = CompareBranchRoutine(routine, i + 2 == count)) {
            routine = fused;
        }
    }
    if (count > 0 && out[count - 1].handler == RunBranchIf<false>) {
        out[count - 1].handler = RunBranchIf<true>;
    }
    // A word transfer before a conditional branch that ends the run runs both.
    if (count > 1 && out[count - 1].handler == RunBranchIf<true>) {
        for (std::size_t k = 0; k < kWordRoutines.size(); ++k) {
            if (out[count - 2].handler == kWordRoutines[k]) {
                out[count - 2].handler = kWordBranchRoutines[k];
                break;
            }
        }
    }
    // A flag-setting step of an immediate before such a transfer and branch runs all three.
    if (count > 2) {
        for (std::size_t k = 0; k < kWordBranchRoutines.size(); ++k) {
            if (out[count - 2].handler != kWordBranchRoutines[k]) {
                continue;
            }
            for (const unsigned opcode : {2u, 4u}) {
                if (out[count - 3].handler == kImmediateRoutines[opcode * 8 + 4]) {
                    out[count - 3].handler = kStepTransferBranchRoutines[(opcode == 4 ? 32 : 0) + k];
                }
            }
            break;
        }
    }
    // A load whose value the fused compare and branch after it test runs all three.
    for (std::uint32_t i = 0; i + 2 < count; ++i) {
        if (const DecodedHandler fused = LoadCompareBranchRoutine(out + i, i + 3 == count)) {
            out[i].handler = fused;
        }
    }
    DecodedOp end;
    end.handler = RunEnd;
    out[count] = end;
}

TavroNativeGame::NativeA32PageTable* LentPages(TavroNativeGame::NativeA32Memory* memory) {
    if (memory == nullptr) {
        return &TavroNativeGame::NativeA32PageTable::Refusing();
    }
    return memory;
}

bool DecodedFixedTarget(const DecodedOp& record, std::uint32_t pc, std::uint32_t* target) {
    if (record.handler == RunEnd) {
        *target = pc;
        return true;
    }
    if (record.handler == RunBranch || record.handler == RunBranchIf<false> || record.handler == RunBranchIf<true>) {
        *target = pc + record.value;
        return true;
    }
    return false;
}

}  // namespace tavro::recomp::a32
