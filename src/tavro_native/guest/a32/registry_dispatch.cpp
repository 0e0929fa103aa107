/*
 * Runs guest code block after block: Dispatch looks up the block at pc with FindBlock, has
 * ExecuteBlock run it and goes on at the pc that comes back. A run ends with an exit kind from
 * kExitSupervisorCall up, with the block budget used up, or where a pc has neither a block nor a
 * fallback. Hooks may take over a pc before its block runs, and the fallback gets a pc without
 * one. Lookups are remembered per thread, keyed by the registry's identity, so threads share no
 * cache state and need no lock.
 */
#include <algorithm>
#include <atomic>

#include "tavro_native/guest/a32/block_executor.h"

namespace tavro::recomp::a32 {

namespace {

// Must stay a power of two: FindBlock masks the index with kCacheEntries - 1.
constexpr std::size_t kCacheEntries = 16384;

// identity 0 marks an empty entry: NextRegistryIdentity never returns it
struct CacheEntry {
    std::uint64_t identity = 0;
    const RegistryRegion* regions = nullptr;
    // Null is a valid answer here: it records that no block starts at pc.
    const Block* block = nullptr;
    std::uint32_t regionCount = 0;
    std::uint32_t pc = 0;
};

thread_local CacheEntry tBlockCache[kCacheEntries];

// pcs must be sorted ascending for the binary search; a null or empty list contains nothing.
bool InList(const std::uint32_t* pcs, std::uint64_t count, std::uint32_t pc) {
    return pcs != nullptr && count != 0 && std::binary_search(pcs, pcs + count, pc);
}

}  // namespace

std::uint64_t NextRegistryIdentity() {
    // Starts at 1 to keep 0 as the empty mark. Relaxed order is enough, since only the uniqueness
    // of the number matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const Block* FindBlock(const Registry& registry, std::uint32_t pc) {
    if (registry.regions == nullptr || registry.regionCount == 0) {
        return nullptr;
    }
    // Addresses 64 KiB apart share an entry: 0x1000 and 0x11000 both give index 0x400. The full pc
    // kept in the entry tells them apart, and the later lookup replaces the earlier.
    CacheEntry& entry = tBlockCache[(pc >> 2) & (kCacheEntries - 1)];
    if (entry.identity != 0 && entry.identity == registry.identity && entry.regions == registry.regions &&
        entry.regionCount == registry.regionCount && entry.pc == pc) {
        return entry.block;
    }
    const RegistryRegion* regionsEnd = registry.regions + registry.regionCount;
    // Finds the first region that starts after pc, so the one before it is the only region that
    // can hold pc.
    const RegistryRegion* region = std::upper_bound(
        registry.regions, regionsEnd, pc, [](std::uint32_t value, const RegistryRegion& r) { return value < r.first; });
    if (region == registry.regions) {
        return nullptr;
    }
    --region;
    if (pc > region->last || region->blocks == nullptr || region->blockCount == 0) {
        return nullptr;
    }
    const Block* blocksEnd = region->blocks + region->blockCount;
    const Block* found = std::lower_bound(region->blocks, blocksEnd, pc,
                                          [](const Block& b, std::uint32_t value) { return b.address < value; });
    // Only a block's own start address matches; a pc inside a block gives null.
    const Block* block = found != blocksEnd && found->address == pc ? found : nullptr;
    if (registry.identity != 0) {
        entry = {registry.identity, registry.regions, block, registry.regionCount, pc};
    }
    return block;
}

const RegistryFunction* FindFunction(const Registry& registry, std::uint32_t pc) {
    if (registry.functions == nullptr || registry.functionCount == 0) {
        return nullptr;
    }
    const RegistryFunction* end = std::upper_bound(
        registry.functions, registry.functions + registry.functionCount, pc,
        [](std::uint32_t value, const RegistryFunction& f) { return value < f.start; });
    // Walks back from the last function starting at or before pc, so nested ranges give the
    // innermost. With 0x100-0x200 and 0x140-0x160, pc 0x150 gives the second; 0x180 passes it and
    // gives the first.
    for (const RegistryFunction* f = end; f != registry.functions;) {
        --f;
        if (f->start <= pc && pc < f->end) {
            return f;
        }
    }
    return nullptr;
}

ExecutionResult Dispatch(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                         FallbackCallback fallback, void* fallbackUser, std::uint32_t maxBlocks, TraceHook traceHook,
                         void* traceUser, const std::uint32_t* tracePcs, std::uint64_t tracePcCount,
                         CallHook callHook, void* callHookUser, const std::uint32_t* entryPcs,
                         std::uint64_t entryCount, NativeHook nativeHook, void* nativeHookUser) {
    state.r[15] = pc;
    if (maxBlocks == 0) {
        return {kExitBudgetExhausted, pc, FallbackReason::kNone, 0};
    }
    std::uint32_t counted = 0;
    while (counted < maxBlocks) {
        // Without a list each pc is traced. This list is searched linearly and may be unsorted,
        // unlike entryPcs.
        if (traceHook != nullptr &&
            (tracePcCount == 0 || tracePcs == nullptr || std::find(tracePcs, tracePcs + tracePcCount, pc) !=
                                                             tracePcs + tracePcCount)) {
            traceHook(pc, state, bus, traceUser);
        }
        if (callHook != nullptr && InList(entryPcs, entryCount, pc)) {
            ExecutionResult hooked{};
            if (callHook(pc, state, bus, &hooked, callHookUser)) {
                pc = hooked.pc;
                state.r[15] = pc;
                // Relies on the order of the exit kinds: those below kExitSupervisorCall let the
                // run go on.
                if (hooked.kind >= kExitSupervisorCall) {
                    return hooked;
                }
                ++counted;
                continue;
            }
        }
        const Block* block = FindBlock(registry, pc);
        if (nativeHook != nullptr && (block == nullptr || block->blockKind == 1)) {
            ExecutionResult native{};
            const std::uint32_t remaining = maxBlocks - counted;
            std::uint32_t consumed = 1;
            if (nativeHook(pc, state, bus, &native, remaining, &consumed, nativeHookUser)) {
                // Zero counts as one so that the loop advances, and the cap keeps counted within
                // maxBlocks: with 3 blocks remaining, a reported 5 adds 3.
                counted += consumed == 0 ? 1 : std::min(consumed, remaining);
                pc = native.pc;
                state.r[15] = pc;
                if (native.kind >= kExitSupervisorCall) {
                    return native;
                }
                continue;
            }
        }
        if (block != nullptr) {
            const ExecutionResult result =
                ExecuteBlock(*block, state, bus, fallback, fallbackUser, callHook, callHookUser, entryPcs, entryCount);
            if (result.kind >= kExitSupervisorCall) {
                return result;
            }
            pc = result.pc;
            state.r[15] = pc;
            ++counted;
            continue;
        }
        if (fallback == nullptr) {
            return {kExitNoCompiledCode, pc, FallbackReason::kNone, 0};
        }
        // There is no instruction word behind this pc, so the fallback gets raw 0 with condition
        // 14, always.
        const PackedOp madeUp{0, kOpFallback | (14u << kMetaConditionShift)};
        ExecutionResult result = fallback(FallbackReason::kNoBlock, pc, madeUp, state, bus, fallbackUser);
        if ((result.kind == kExitCoreError || result.kind == kExitUnsupported) &&
            result.reason == FallbackReason::kNone) {
            // Fills in a missing reason, so the caller learns that the failure came from a pc
            // without a block.
            result.reason = FallbackReason::kNoBlock;
            state.r[15] = result.pc;
            return result;
        }
        pc = result.pc;
        state.r[15] = pc;
        if (result.kind >= kExitSupervisorCall) {
            return result;
        }
        ++counted;
    }
    return {kExitBudgetExhausted, pc, FallbackReason::kNone, maxBlocks};
}

}  // namespace tavro::recomp::a32
