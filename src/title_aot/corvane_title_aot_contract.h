#pragma once

// Binary contract between the executable and the separately built title code module: the two query
// exports, the descriptors they return, the records that cross in both directions and the exception
// that carries an observable exit. Layouts are fixed (little-endian, natural alignment, 8-byte
// pointers); the static_asserts pin them. Both sides include this header and must be built with
// unwind tables and default visibility so the exit exception unwinds across the library boundary.
//
// Compiled code must load the title's PC-relative literal words from guest memory when it runs, never
// fold them into immediates at build time: the top-screen profile rewrites some of those literals in
// the code image (layout constants, texture-filter codes) after mounting it, and a module that folded
// them would silently keep the old values.

#include <cstddef>
#include <cstdint>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

// Control result of the external-call function and of the block-level functions.
struct TavroWholeAotFlow {
    std::uint8_t kind = 0;
    std::uint32_t pc = 0;
    std::uint32_t detail = 0;
};
static_assert(sizeof(TavroWholeAotFlow) == 12);
static_assert(offsetof(TavroWholeAotFlow, pc) == 4);
static_assert(offsetof(TavroWholeAotFlow, detail) == 8);

// Values of TavroWholeAotFlow::kind.
inline constexpr std::uint8_t kFlowHandled = 0;       // host ran it, continue at pc
inline constexpr std::uint8_t kFlowContinue = 1;      // leave the current code, continue at pc
inline constexpr std::uint8_t kFlowSupervisorCall = 2;
inline constexpr std::uint8_t kFlowBudget = 3;
inline constexpr std::uint8_t kFlowMemoryFault = 4;
inline constexpr std::uint8_t kFlowFailure = 5;

// The module's frame of one call; the executable reads only the first member.
struct TavroWholeAotFrame {
    tavro::recomp::a32::GuestState* state = nullptr;
};

struct TavroWholeAotStats {
    std::uint64_t calls = 0;
    std::uint64_t direct_calls = 0;
    std::uint64_t indirect_calls = 0;
    std::uint64_t resolved_indirect_calls = 0;
    std::uint64_t external_calls = 0;
    std::uint64_t svc_exits = 0;
    std::uint64_t block_limit_exits = 0;
    std::uint64_t memory_faults = 0;
    std::uint64_t unsupported_exits = 0;
};
static_assert(sizeof(TavroWholeAotStats) == 72);

// 4,096-bit prefilter over a hook list: a clear bit means the address is certainly not hooked.
struct TavroAotBlockEntryFilter {
    std::uint64_t words[64]{};
};
static_assert(sizeof(TavroAotBlockEntryFilter) == 512);

inline std::uint32_t BlockEntryFilterHash(std::uint32_t address) {
    return (address / 4u) * 0x9E3779B1u;
}

inline void BlockEntryFilterAdd(TavroAotBlockEntryFilter& filter, std::uint32_t address) {
    const std::uint32_t h = BlockEntryFilterHash(address);
    filter.words[h >> 26] |= std::uint64_t{1} << ((h >> 20) & 63u);
}

inline bool BlockEntryFilterMayContain(const TavroAotBlockEntryFilter& filter, std::uint32_t address) {
    const std::uint32_t h = BlockEntryFilterHash(address);
    return (filter.words[h >> 26] >> ((h >> 20) & 63u)) & 1u;
}

// Thrown by the module's observable-exit function; its execute function catches it.
struct TavroWholeAotObservableExit {
    std::uint32_t pc = 0;
};

struct TavroWholeAotContext;

// The memory lent to a module, as the bus interface through which the module reaches it. A module
// never sees the executable's symbols (it is loaded with local binding), so it calls nothing of the
// NativeA32Memory class itself; the derived-to-base conversion needs only its definition. Its inline
// page-table accessors (TryPageRead, TryPageWrite) call nothing either and keep the write tracking,
// so a module may take plain pages through them and everything else through the bus; a module that
// does reads the memory's own members and must be built against the executable's definition.
inline tavro::recomp::a32::MemoryBus& LentMemoryBus(NativeA32Memory& memory) {
    return static_cast<tavro::recomp::a32::MemoryBus&>(memory);
}

// The layout of the memory definition this side was built against. A module whose compiled code
// reads the lent memory's own members exports it, built in, as "corvane_title_aot_memory_layout"
// (a plain C function without arguments); the executable refuses a module whose export answers
// another layout than its own, with a diagnostic line. A module without the export reads none of
// them and is not asked.
inline constexpr std::uint64_t kTitleAotMemoryLayout = NativeA32Memory::PageTableLayout();
inline constexpr const char* kMemoryLayoutQueryName = "corvane_title_aot_memory_layout";
using TavroMemoryLayoutQueryFunction = std::uint64_t (*)();

using TavroWholeAotExternalCallFunction = TavroWholeAotFlow (*)(std::uint32_t target, TavroWholeAotFrame& frame,
                                                                 NativeA32Memory& memory);

using TavroWholeAotExecuteFunction = bool (*)(
    std::uint32_t pc, tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
    tavro::recomp::a32::ExecutionResult* result, TavroWholeAotStats* stats,
    TavroWholeAotExternalCallFunction external_call, std::uint32_t budget, std::uint32_t* blocks_run,
    NativeA32BlockEntryCallback callback, void* user, const std::uint32_t* hooks, std::uint64_t hook_count,
    const TavroAotBlockEntryFilter* filter, bool skip_first_entry, std::uint32_t stop_address);

using TavroWholeAotExecutionActiveFunction = bool (*)();
using TavroWholeAotObservableExitFunction = void (*)(std::uint32_t pc, const tavro::recomp::a32::GuestState& state);

// Whole-program descriptor (interface version 2).
struct TavroWholeAotDescriptor {
    std::uint32_t abi = 0;
    std::uint32_t size = 0;
    const std::uint32_t* entries = nullptr;
    std::uint64_t entry_count = 0;
    TavroWholeAotExecuteFunction execute = nullptr;
    TavroWholeAotExecutionActiveFunction execution_active = nullptr;
    TavroWholeAotObservableExitFunction observable_exit = nullptr;
    std::uint32_t memory_visibility = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(TavroWholeAotDescriptor) == 0x38);
static_assert(offsetof(TavroWholeAotDescriptor, entries) == 0x08);
static_assert(offsetof(TavroWholeAotDescriptor, entry_count) == 0x10);
static_assert(offsetof(TavroWholeAotDescriptor, execute) == 0x18);
static_assert(offsetof(TavroWholeAotDescriptor, execution_active) == 0x20);
static_assert(offsetof(TavroWholeAotDescriptor, observable_exit) == 0x28);
static_assert(offsetof(TavroWholeAotDescriptor, memory_visibility) == 0x30);

inline constexpr std::uint32_t kWholeAotAbi = 2;
inline constexpr std::uint32_t kWholeAotMinimumSize = 0x38;
// Every compiled-code write goes through the lent memory so its write tracking sees it.
inline constexpr std::uint32_t kWholeAotMemoryVisibilityTracked = 3;

using TavroDirectAotBlockRunner = void (*)(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame,
                                           TavroWholeAotContext* context, std::uint32_t pc,
                                           const tavro::recomp::a32::PackedOp* ops, std::uint32_t count);
using TavroDirectAotFunction = void (*)(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame,
                                        TavroWholeAotContext* context, std::uint32_t pc,
                                        TavroDirectAotBlockRunner runner);

// Block-level descriptor (interface version 1); a null table entry counts as not compiled.
struct TavroDirectAotDescriptor {
    std::uint32_t abi = 0;
    std::uint32_t size = 0;
    const std::uint32_t* entries = nullptr;
    const std::uint32_t* function_indices = nullptr;
    std::uint64_t entry_count = 0;
    const TavroDirectAotFunction* functions = nullptr;
    std::uint64_t function_count = 0;
};
static_assert(sizeof(TavroDirectAotDescriptor) == 0x30);
static_assert(offsetof(TavroDirectAotDescriptor, function_indices) == 0x10);
static_assert(offsetof(TavroDirectAotDescriptor, entry_count) == 0x18);
static_assert(offsetof(TavroDirectAotDescriptor, functions) == 0x20);
static_assert(offsetof(TavroDirectAotDescriptor, function_count) == 0x28);

inline constexpr std::uint32_t kDirectAotAbi = 1;
inline constexpr std::uint32_t kDirectAotMinimumSize = 0x30;

// The two exports, looked up by these names.
inline constexpr const char* kDirectAotQueryName = "corvane_title_aot_query";
inline constexpr const char* kWholeAotQueryName = "corvane_title_whole_aot_query";
using TavroDirectAotQueryFunction = const TavroDirectAotDescriptor* (*)(std::uint32_t version);
using TavroWholeAotQueryFunction = const TavroWholeAotDescriptor* (*)(std::uint32_t version);

}  // namespace TavroNativeGame
