#pragma once

// One packed operation whose condition has passed, as the block executor runs it. Shared by the
// block executor and the decoded-block runner, so an operation the decoded form does not specialise
// computes exactly what the block executor computes.

#include <cstdint>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/a32/data_processing.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"

namespace tavro::recomp::a32::detail {

// The end of a block at an operation the executor does not perform itself.
ExecutionResult EndWithFallback(FallbackReason reason, std::uint32_t pc, const PackedOp& op, GuestState& state,
                                const BlockEnvironment& env);

// A call to a listed entry offered to the call hook; true when the hook took it.
bool OfferCall(std::uint32_t target, GuestState& state, const BlockEnvironment& env, ExecutionResult* result);

// Classes 10 to 15 through their own operations, with the block executor's handling of the result.
bool StepOperationClass(std::uint32_t opClass, const PackedOp& op, std::uint32_t pc, GuestState& state,
                        const BlockEnvironment& env, ExecutionResult* end);

// The result of a class 10-15 operation at pc: going on at the next operation, or the block's end
// (a refused word goes to the fallback with the reason of its class).
inline bool FinishOperationClass(std::uint32_t opClass, const PackedOp& op, std::uint32_t pc,
                                 const ExecutionResult& result, GuestState& state, const BlockEnvironment& env,
                                 ExecutionResult* end) {
    if (result.kind == kExitFellThrough && result.pc == pc + 4) {
        return true;
    }
    if (result.kind == kExitUnsupported) {
        const FallbackReason reason = opClass >= kOpVfpTransport ? FallbackReason::kVfpUnsupported
                                                                 : FallbackReason::kCoreIntegerUnsupported;
        *end = EndWithFallback(reason, pc, op, state, env);
        return false;
    }
    *end = result;
    return false;
}

inline bool Bit(std::uint32_t word, unsigned index) {
    return ((word >> index) & 1u) != 0;
}

inline bool SetsFlags(std::uint32_t raw, std::uint32_t meta) {
    return (meta & kMetaSetFlags) != 0 || Bit(raw, 20);
}

// Runs op (class 0-16) at pc. True when execution goes on with the next operation; false when the
// block ends with *end.
[[gnu::always_inline]] inline bool StepPackedOp(const PackedOp& op, std::uint32_t pc, GuestState& state,
                                                const BlockEnvironment& env, ExecutionResult* end) {
    const std::uint32_t raw = op.raw;
    const std::uint32_t meta = op.meta;
    const std::uint32_t opClass = meta & kMetaClassMask;
    const std::uint32_t next = pc + 4;
    switch (opClass) {
    case kOpMove:
    case kOpMoveAlt: {
        const unsigned rd = (raw >> 12) & 0xFu;
        const bool setFlags = SetsFlags(raw, meta);
        if (rd == 15 && setFlags) {
            *end = EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, env);
            return false;
        }
        std::uint32_t value = 0;
        if (setFlags) {
            const ShifterOperand operand = DecodeOperand2(raw, pc, state);
            value = operand.value;
            state.cpsr = WithNZ(state.cpsr, value);
            if (operand.hasCarry) {
                state.cpsr = (state.cpsr & ~kCpsrC) | (operand.carry ? kCpsrC : 0u);
            }
        } else {
            value = DecodeOperand2Value(raw, pc, state);
        }
        if (rd == 15) {
            *end = BranchTo(value, state);
            return false;
        }
        state.r[rd] = value;
        return true;
    }
    case kOpAdd:
    case kOpSubtract:
    case kOpCompare: {
        const unsigned rd = (raw >> 12) & 0xFu;
        const bool setFlags = SetsFlags(raw, meta);
        if (opClass != kOpCompare && rd == 15 && setFlags) {
            *end = EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, env);
            return false;
        }
        const std::uint32_t operand = DecodeOperand2Value(raw, pc, state);
        const std::uint32_t base = ReadOperandRegister(state, (raw >> 16) & 0xFu, pc);
        AddResult sum;
        if (opClass == kOpCompare || setFlags) {
            const std::uint32_t flags = opClass == kOpAdd ? ArithmeticFlags<false>(base, operand, &sum.value)
                                                          : ArithmeticFlags<true>(base, operand, &sum.value);
            state.cpsr = (state.cpsr & ~kCpsrNZCV) | flags;
        } else {
            sum.value = opClass == kOpAdd ? base + operand : base - operand;
        }
        if (opClass == kOpCompare) {
            return true;
        }
        if (rd == 15) {
            *end = BranchTo(sum.value, state);
            return false;
        }
        state.r[rd] = sum.value;
        return true;
    }
    case kOpLoadWord:
    case kOpStoreWord: {
        const unsigned rd = (raw >> 12) & 0xFu;
        const unsigned rn = (raw >> 16) & 0xFu;
        const bool pre = Bit(raw, 24) && (meta & kMetaPostIndex) == 0;
        const bool writeBack = !pre || Bit(raw, 21) || (meta & kMetaWriteBack) != 0;
        if ((rn == 15 && writeBack) || (Bit(raw, 25) && Bit(raw, 4))) {
            *end = EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, env);
            return false;
        }
        std::uint32_t offset = raw & 0xFFFu;
        if (Bit(raw, 25)) {
            offset = ShiftByImmediate(ReadOperandRegister(state, raw & 0xFu, pc), (raw >> 5) & 3u,
                                      (raw >> 7) & 0x1Fu, (state.cpsr & kCpsrC) != 0)
                         .value;
        }
        const std::uint32_t base = ReadOperandRegister(state, rn, pc);
        const bool add = Bit(raw, 23) && (meta & kMetaSubtract) == 0;
        const std::uint32_t updated = add ? base + offset : base - offset;
        const std::uint32_t address = pre ? updated : base;
        if (opClass == kOpLoadWord) {
            std::uint32_t value = 0;
            if (!env.bus.Read32(address, &value)) {
                *end = MemoryFaultAt(pc, address, state);
                return false;
            }
            if (writeBack) {
                state.r[rn] = updated;
            }
            if (rd == 15) {
                *end = BranchTo(value, state);
                return false;
            }
            state.r[rd] = value;  // after the write-back, so the loaded value wins
        } else {
            if (!env.bus.Write32(address, ReadOperandRegister(state, rd, pc))) {
                *end = MemoryFaultAt(pc, address, state);
                return false;
            }
            if (writeBack) {
                state.r[rn] = updated;
            }
        }
        return true;
    }
    case kOpBranchImmediate:
    case kOpBranchRegister: {
        std::uint32_t target = 0;
        bool call = (meta & kMetaCall) != 0;
        if (opClass == kOpBranchImmediate) {
            const auto offset = static_cast<std::int32_t>(raw << 8) >> 6;
            target = pc + 8 + static_cast<std::uint32_t>(offset);
            call = call || Bit(raw, 24);
        } else {
            target = ReadOperandRegister(state, raw & 0xFu, pc);  // bit 0 kept, no state change
            call = call || Bit(raw, 5);
        }
        if (call) {
            state.r[14] = next;
            if (OfferCall(target, state, env, end)) {
                return false;
            }
        }
        *end = BranchTo(target, state);
        return false;
    }
    case kOpSupervisorCall:
        state.r[15] = pc;
        *end = {kExitSupervisorCall, pc, FallbackReason::kNone, raw & 0xFFFFFFu};
        return false;
    case kOpFallback: {
        state.r[15] = pc;
        *end = EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, env);
        return env.fallback != nullptr && end->kind == kExitFellThrough && end->pc == next;
    }
    case kOpCore:
    case kOpCoreAlu:
        if ((raw >> 28) != 15 && IsDataProcessing(raw)) {
            // what ExecuteCore and ExecuteCoreAlu do with these words, without the call
            if (StepDataProcessing(raw, pc, state)) {
                return true;
            }
            *end = {kExitBranch, state.r[15], FallbackReason::kNone, 0};
            return false;
        }
        [[fallthrough]];
    default:
        return StepOperationClass(opClass, op, pc, state, env, end);
    }
}

}  // namespace tavro::recomp::a32::detail
