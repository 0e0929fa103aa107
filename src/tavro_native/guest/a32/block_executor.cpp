#include "tavro_native/guest/a32/block_executor.h"

#include <algorithm>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/a32/data_processing.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"

namespace tavro::recomp::a32 {

namespace {

bool Bit(std::uint32_t word, unsigned index) {
    return ((word >> index) & 1u) != 0;
}

unsigned Rd(std::uint32_t raw) {
    return (raw >> 12) & 0xFu;
}

unsigned Rn(std::uint32_t raw) {
    return (raw >> 16) & 0xFu;
}

bool SetsFlags(std::uint32_t raw, std::uint32_t meta) {
    return (meta & kMetaSetFlags) != 0 || Bit(raw, 20);
}

[[gnu::noinline]] ExecutionResult EndWithFallback(FallbackReason reason, std::uint32_t pc, const PackedOp& op,
                                                  GuestState& state, MemoryBus& bus, FallbackCallback fallback,
                                                  void* user) {
    state.r[15] = pc;
    if (fallback == nullptr) {
        const std::uint8_t kind = reason == FallbackReason::kNoNativeImplementation ? kExitUnsupported : kExitCoreError;
        return {kind, pc, reason, op.raw};
    }
    ExecutionResult result = fallback(reason, pc, op, state, bus, user);
    if ((result.kind == kExitCoreError || result.kind == kExitUnsupported) && result.reason == FallbackReason::kNone) {
        result.reason = reason;
    }
    state.r[15] = result.pc;
    return result;
}

bool Listed(const std::uint32_t* pcs, std::uint64_t count, std::uint32_t pc) {
    return pcs != nullptr && count != 0 && std::binary_search(pcs, pcs + count, pc);
}

// The call hook and the entries it is offered; kept together in memory, out of the registers the
// operation loop needs.
struct CallOffer {
    CallHook hook;
    void* user;
    const std::uint32_t* entries;
    std::uint64_t entryCount;
};

// A call to a listed entry offered to the call hook; true when the hook took it.
[[gnu::noinline]] bool OfferCall(std::uint32_t target, GuestState& state, MemoryBus& bus, const CallOffer& offer,
                                 ExecutionResult* result) {
    if (offer.hook == nullptr || !Listed(offer.entries, offer.entryCount, target)) {
        return false;
    }
    return offer.hook(target, state, bus, result, offer.user);
}

// Classes 10 to 15: the core and VFP operations.
[[gnu::noinline]] ExecutionResult ExecuteOperationClass(std::uint32_t opClass, std::uint32_t raw, std::uint32_t pc,
                                                        GuestState& state, MemoryBus& bus) {
    switch (opClass) {
    case kOpCore:
        return ExecuteCore(raw, pc, state, bus);
    case kOpCoreSystem:
        return internal::ExecuteCoreSystem(raw, pc, state);
    case kOpCoreAlu:
        return internal::ExecuteCoreAlu(raw, pc, state, bus);
    case kOpCoreMemory:
        return internal::ExecuteCoreMemory(raw, pc, state, bus);
    case kOpVfpTransport:
        return ExecuteVfpTransport(raw, pc, state, bus);
    default:
        return ExecuteVfpScalar(raw, pc, state);
    }
}

}  // namespace

ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackCallback fallback,
                             void* fallbackUser, CallHook callHook, void* callHookUser, const std::uint32_t* entryPcs,
                             std::uint64_t entryCount) {
    if (block.opCount == 0) {
        state.r[15] = block.address;
        return {kExitFellThrough, block.address, FallbackReason::kNone, 0};
    }
    if (block.ops == nullptr) {
        state.r[15] = block.address;
        return {kExitUnsupported, block.address, FallbackReason::kNoNativeImplementation, 0};
    }
    const CallOffer offer{callHook, callHookUser, entryPcs, entryCount};
    // Local copies: the compiler cannot tell that the guest state's stores leave the block alone.
    const PackedOp* const ops = block.ops;
    const std::uint32_t opCount = block.opCount;
    const std::uint32_t address = block.address;
    for (std::uint32_t i = 0; i < opCount; ++i) {
        const PackedOp& op = ops[i];
        const std::uint32_t raw = op.raw;
        const std::uint32_t meta = op.meta;
        const std::uint32_t pc = address + 4 * i;
        const std::uint32_t next = pc + 4;
        const std::uint32_t condition = (meta >> kMetaConditionShift) & 0xFu;
        if (condition != 14 && !ConditionPassed(condition, state.cpsr)) {
            continue;
        }
        const std::uint32_t opClass = meta & kMetaClassMask;
        if (opClass > kOpFallback) {
            continue;
        }
        switch (opClass) {
        case kOpMove:
        case kOpMoveAlt: {
            const unsigned rd = Rd(raw);
            const bool setFlags = SetsFlags(raw, meta);
            if (rd == 15 && setFlags) {
                return EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, bus, fallback,
                                       fallbackUser);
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
                return BranchTo(value, state);
            }
            state.r[rd] = value;
            break;
        }
        case kOpAdd:
        case kOpSubtract:
        case kOpCompare: {
            const unsigned rd = Rd(raw);
            const bool setFlags = SetsFlags(raw, meta);
            if (opClass != kOpCompare && rd == 15 && setFlags) {
                return EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, bus, fallback,
                                       fallbackUser);
            }
            const std::uint32_t operand = DecodeOperand2Value(raw, pc, state);
            const std::uint32_t base = ReadOperandRegister(state, Rn(raw), pc);
            const AddResult sum = opClass == kOpAdd ? AddWithCarry(base, operand, false)
                                                    : AddWithCarry(base, ~operand, true);
            if (opClass == kOpCompare || setFlags) {
                state.cpsr = WithNZCV(state.cpsr, sum);
            }
            if (opClass == kOpCompare) {
                break;
            }
            if (rd == 15) {
                return BranchTo(sum.value, state);
            }
            state.r[rd] = sum.value;
            break;
        }
        case kOpLoadWord:
        case kOpStoreWord: {
            const unsigned rd = Rd(raw);
            const unsigned rn = Rn(raw);
            const bool pre = Bit(raw, 24) && (meta & kMetaPostIndex) == 0;
            const bool writeBack = !pre || Bit(raw, 21) || (meta & kMetaWriteBack) != 0;
            if ((rn == 15 && writeBack) || (Bit(raw, 25) && Bit(raw, 4))) {
                return EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state, bus, fallback,
                                       fallbackUser);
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
                if (!bus.Read32(address, &value)) {
                    return MemoryFaultAt(pc, address, state);
                }
                if (writeBack) {
                    state.r[rn] = updated;
                }
                if (rd == 15) {
                    return BranchTo(value, state);
                }
                state.r[rd] = value;  // after the write-back, so the loaded value wins
            } else {
                if (!bus.Write32(address, ReadOperandRegister(state, rd, pc))) {
                    return MemoryFaultAt(pc, address, state);
                }
                if (writeBack) {
                    state.r[rn] = updated;
                }
            }
            break;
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
                ExecutionResult hooked;
                if (OfferCall(target, state, bus, offer, &hooked)) {
                    return hooked;
                }
            }
            return BranchTo(target, state);
        }
        case kOpSupervisorCall:
            state.r[15] = pc;
            return {kExitSupervisorCall, pc, FallbackReason::kNone, raw & 0xFFFFFFu};
        case kOpFallback: {
            state.r[15] = pc;
            const ExecutionResult result = EndWithFallback(FallbackReason::kNoNativeImplementation, pc, op, state,
                                                           bus, fallback, fallbackUser);
            if (fallback != nullptr && result.kind == kExitFellThrough && result.pc == next) {
                break;
            }
            return result;
        }
        case kOpCore:
        case kOpCoreAlu:
            if ((raw >> 28) != 15 && IsDataProcessing(raw)) {
                // what ExecuteCore and ExecuteCoreAlu do with these words, without the call
                if (StepDataProcessing(raw, pc, state)) {
                    break;
                }
                return {kExitBranch, state.r[15], FallbackReason::kNone, 0};
            }
            [[fallthrough]];
        default: {
            const ExecutionResult result = ExecuteOperationClass(opClass, raw, pc, state, bus);
            if (result.kind == kExitFellThrough && result.pc == next) {
                break;
            }
            if (result.kind == kExitUnsupported) {
                const FallbackReason reason = opClass >= kOpVfpTransport ? FallbackReason::kVfpUnsupported
                                                                         : FallbackReason::kCoreIntegerUnsupported;
                return EndWithFallback(reason, pc, op, state, bus, fallback, fallbackUser);
            }
            return result;
        }
        }
    }
    const std::uint32_t end = address + 4 * opCount;
    state.r[15] = end;
    return {kExitFellThrough, end, FallbackReason::kNone, 0};
}

}  // namespace tavro::recomp::a32
