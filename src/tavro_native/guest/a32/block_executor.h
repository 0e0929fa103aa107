#pragma once

// The packed-operation block executor: runs pre-decoded blocks on a guest state and memory bus,
// and the registry-driven dispatcher over sorted tables of such blocks.

#include <cstdint>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace tavro::recomp::a32 {

// Each callback gets its opaque user pointer back as the last argument.
using FallbackCallback = ExecutionResult (*)(FallbackReason reason, std::uint32_t pc, const PackedOp& op,
                                             GuestState& state, MemoryBus& bus, void* user);
// true when it handled the call to target and filled the result
using CallHook = bool (*)(std::uint32_t target, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                          void* user);
using TraceHook = void (*)(std::uint32_t pc, GuestState& state, MemoryBus& bus, void* user);
// true when it ran the code at pc; consumed is preset to 1
using NativeHook = bool (*)(std::uint32_t pc, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                            std::uint32_t remaining, std::uint32_t* consumed, void* user);

namespace detail {

constexpr bool ConditionHolds(std::uint32_t condition, bool n, bool z, bool c, bool v) {
    switch (condition) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    case 14: return true;
    default: return false;
    }
}

// Bit f of entry c: condition c holds for the flags N Z C V = f (bits 3-0), so the test of every
// operation is one table read.
struct ConditionTable {
    std::uint16_t passes[16] = {};
    constexpr ConditionTable() {
        for (std::uint32_t condition = 0; condition < 16; ++condition) {
            for (std::uint32_t flags = 0; flags < 16; ++flags) {
                if (ConditionHolds(condition, (flags & 8u) != 0, (flags & 4u) != 0, (flags & 2u) != 0,
                                   (flags & 1u) != 0)) {
                    passes[condition] = static_cast<std::uint16_t>(passes[condition] | (1u << flags));
                }
            }
        }
    }
};

inline constexpr ConditionTable kConditionTable{};

}  // namespace detail

// A32 condition test of N Z C V (bits 31-28); 14 always passes, 15 and above never.
inline bool ConditionPassed(std::uint32_t condition, std::uint32_t cpsr) {
    return condition < 16 && ((detail::kConditionTable.passes[condition] >> (cpsr >> 28)) & 1u) != 0;
}

// The block starting exactly at pc, through the calling thread's lookup cache; null when none.
const Block* FindBlock(const Registry& registry, std::uint32_t pc);

// The innermost-listed function range containing pc; null when none.
const RegistryFunction* FindFunction(const Registry& registry, std::uint32_t pc);

ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackCallback fallback,
                             void* fallbackUser, CallHook callHook, void* callHookUser, const std::uint32_t* entryPcs,
                             std::uint64_t entryCount);

ExecutionResult Dispatch(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                         FallbackCallback fallback, void* fallbackUser, std::uint32_t maxBlocks, TraceHook traceHook,
                         void* traceUser, const std::uint32_t* tracePcs, std::uint64_t tracePcCount,
                         CallHook callHook, void* callHookUser, const std::uint32_t* entryPcs,
                         std::uint64_t entryCount, NativeHook nativeHook, void* nativeHookUser);

}  // namespace tavro::recomp::a32
