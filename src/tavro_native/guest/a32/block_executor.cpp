/*
 * Walks a block's packed operations in order and hands those whose condition passes to the inline
 * step in block_step.h. That step comes back here for the slower cases: fallbacks, calls offered
 * to the hook, and classes with decoders of their own. A step returning false has already filled
 * the result that ends the block. The loop does not advance r15 between operations; each step gets
 * its address as pc.
 */
#include "tavro_native/guest/a32/block_executor.h"

#include <algorithm>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/block_step.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"

namespace tavro::recomp::a32 {

namespace detail {

[[gnu::noinline]] ExecutionResult EndWithFallback(FallbackReason reason, std::uint32_t pc, const PackedOp& op,
                                                  GuestState& state, const BlockEnvironment& env) {
    // The callback sees r15 at the refused operation; without a callback it stays there.
    state.r[15] = pc;
    if (env.fallback == nullptr) {
        // With no callback, refused VFP and core integer words end as core errors, not as
        // unsupported.
        const std::uint8_t kind = reason == FallbackReason::kNoNativeImplementation ? kExitUnsupported : kExitCoreError;
        return {kind, pc, reason, op.raw};
    }
    ExecutionResult result = env.fallback(reason, pc, op, state, env.bus, env.fallbackUser);
    // A failing callback that names its own reason keeps it.
    if ((result.kind == kExitCoreError || result.kind == kExitUnsupported) && result.reason == FallbackReason::kNone) {
        result.reason = reason;
    }
    // result.pc decides where the guest stands, overriding any r15 the callback wrote.
    state.r[15] = result.pc;
    return result;
}

[[gnu::noinline]] bool OfferCall(std::uint32_t target, GuestState& state, const BlockEnvironment& env,
                                 ExecutionResult* result) {
    // The entries must be sorted ascending for the binary search. On false the caller branches to
    // target as usual, with r14 already set.
    if (env.callHook == nullptr || env.entries == nullptr || env.entryCount == 0 ||
        !std::binary_search(env.entries, env.entries + env.entryCount, target)) {
        return false;
    }
    return env.callHook(target, state, env.bus, result, env.callHookUser);
}

[[gnu::noinline]] bool StepOperationClass(std::uint32_t opClass, const PackedOp& op, std::uint32_t pc,
                                          GuestState& state, const BlockEnvironment& env, ExecutionResult* end) {
    ExecutionResult result;
    switch (opClass) {
    case kOpCore:
        result = ExecuteCore(op.raw, pc, state, env.bus);
        break;
    case kOpCoreSystem:
        result = internal::ExecuteCoreSystem(op.raw, pc, state);
        break;
    case kOpCoreAlu:
        result = internal::ExecuteCoreAlu(op.raw, pc, state, env.bus);
        break;
    case kOpCoreMemory:
        result = internal::ExecuteCoreMemory(op.raw, pc, state, env.bus);
        break;
    case kOpVfpTransport:
        result = ExecuteVfpTransport(op.raw, pc, state, env.bus);
        break;
    default:
        result = ExecuteVfpScalar(op.raw, pc, state);
        break;
    }
    return FinishOperationClass(opClass, op, pc, result, state, env, end);
}

}  // namespace detail

ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackCallback fallback,
                             void* fallbackUser, CallHook callHook, void* callHookUser, const std::uint32_t* entryPcs,
                             std::uint64_t entryCount) {
    // Tested before the null check, so an empty block without operations still falls through.
    if (block.opCount == 0) {
        state.r[15] = block.address;
        return {kExitFellThrough, block.address, FallbackReason::kNone, 0};
    }
    if (block.ops == nullptr) {
        state.r[15] = block.address;
        return {kExitUnsupported, block.address, FallbackReason::kNoNativeImplementation, 0};
    }
    const BlockEnvironment env{bus, fallback, fallbackUser, callHook, callHookUser, entryPcs, entryCount, nullptr, 0};
    // Local copies: the compiler cannot tell that the guest state's stores leave the block alone.
    const PackedOp* const ops = block.ops;
    const std::uint32_t opCount = block.opCount;
    const std::uint32_t address = block.address;
    ExecutionResult end;
    for (std::uint32_t i = 0; i < opCount; ++i) {
        const PackedOp& op = ops[i];
        const std::uint32_t condition = (op.meta >> kMetaConditionShift) & 0xFu;
        // Reads the live flags, so an earlier operation in the block can decide a later one: with
        // cpsr 0x60000000 (Z and C set) condition 0 passes and condition 8 fails.
        if (condition != 14 && !ConditionPassed(condition, state.cpsr)) {
            continue;
        }
        // Classes above kOpFallback have no effect but still occupy four bytes of guest address.
        if ((op.meta & kMetaClassMask) > kOpFallback) {
            continue;
        }
        if (!detail::StepPackedOp(op, address + 4 * i, state, env, &end)) {
            return end;
        }
    }
    // With address 0x8000 and 5 operations this is 0x8014, skipped ones included.
    const std::uint32_t blockEnd = address + 4 * opCount;
    state.r[15] = blockEnd;
    return {kExitFellThrough, blockEnd, FallbackReason::kNone, 0};
}

}  // namespace tavro::recomp::a32
