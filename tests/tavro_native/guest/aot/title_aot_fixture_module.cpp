// A small title code module for tests. Its "compiled code" is a handful of fixture blocks written as
// plain functions; the descriptor variant is chosen at build time (FIXTURE_WHOLE, FIXTURE_DIRECT) so
// that one library exists per validation rule.
//
// FIXTURE_WHOLE: 0 none, 1 valid, 2 memory_visibility 2, 3 size 0x37, 4 unsorted entries,
//                5 duplicate entries, 6 null observable-exit function, 7 valid but built (so it says)
//                against another guest memory layout. 1 declares the executable's own layout.
// FIXTURE_DIRECT: 0 none, 1 valid (its functions run, see below), 2 a function index equal to the
//                 function count.
//
// Guest program (all blocks: r0 += 1, r1 = r1 * 31 + pc):
//   0x100000 + 0x10 * i, i = 0..15: a chain; the last block branches to 0x200000 (not compiled)
//   0x100100: supervisor call 0x32
//   0x100200: stores r0 at r2, then continues at 0x100210
//   0x100210: external call to r3
//   0x100300: an operation the module cannot perform (word 0xE7F000F0)

#include <algorithm>
#include <cstdint>

#include "tavro_native/guest/memory_bus.h"
#include "title_aot/corvane_title_aot_contract.h"

#ifndef FIXTURE_WHOLE
#define FIXTURE_WHOLE 0
#endif
#ifndef FIXTURE_DIRECT
#define FIXTURE_DIRECT 0
#endif

namespace {

using namespace TavroNativeGame;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

constexpr std::uint32_t kChainFirst = 0x100000;
constexpr std::uint32_t kChainLast = 0x1000F0;
constexpr std::uint32_t kChainExit = 0x200000;
constexpr std::uint32_t kSvcBlock = 0x100100;
constexpr std::uint32_t kStoreBlock = 0x100200;
constexpr std::uint32_t kExternalBlock = 0x100210;
constexpr std::uint32_t kUnsupportedBlock = 0x100300;
constexpr std::uint32_t kUnsupportedWord = 0xE7F000F0;

thread_local int gActiveDepth = 0;

bool IsBlock(std::uint32_t pc) {
    if (pc >= kChainFirst && pc <= kChainLast && (pc & 0xF) == 0) return true;
    return pc == kSvcBlock || pc == kStoreBlock || pc == kExternalBlock || pc == kUnsupportedBlock;
}

MemoryBus& Bus(NativeA32Memory& memory) { return LentMemoryBus(memory); }

struct ActiveScope {
    ActiveScope() { ++gActiveDepth; }
    ~ActiveScope() { --gActiveDepth; }
};

void Finish(ExecutionResult* result, GuestState& state, std::uint8_t kind, std::uint32_t pc, std::uint32_t detail,
            FallbackReason reason = FallbackReason::kNone) {
    *result = {};
    result->kind = kind;
    result->pc = pc;
    result->detail = detail;
    result->reason = reason;
    state.r[15] = pc;
}

bool Execute(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, ExecutionResult* result,
             TavroWholeAotStats* stats, TavroWholeAotExternalCallFunction external_call, std::uint32_t budget,
             std::uint32_t* blocks_run, NativeA32BlockEntryCallback callback, void* user, const std::uint32_t* hooks,
             std::uint64_t hook_count, const TavroAotBlockEntryFilter* filter, bool skip_first_entry,
             std::uint32_t stop_address) {
    if (result == nullptr || !IsBlock(pc)) return false;
    ActiveScope active;
    if (stats) ++stats->calls;
    std::uint32_t run = 0;
    bool first = true;
    TavroWholeAotFrame frame{&state};
    try {
        for (;;) {
            if (!first && pc == stop_address && stop_address != 0) {
                Finish(result, state, 1, pc, 0);
                break;
            }
            if (!IsBlock(pc)) {
                Finish(result, state, 1, pc, 0);
                break;
            }
            if (run >= budget) {
                if (stats) ++stats->block_limit_exits;
                Finish(result, state, 5, pc, run);
                break;
            }
            ++run;
            if (callback != nullptr && !(first && skip_first_entry)) {
                bool hooked = hook_count == 0;
                if (!hooked && (filter == nullptr || BlockEntryFilterMayContain(*filter, pc))) {
                    hooked = std::binary_search(hooks, hooks + hook_count, pc);
                }
                if (hooked) callback(pc, state, Bus(memory), user);
            }
            first = false;
            state.r[15] = pc;
            state.r[0] += 1;
            state.r[1] = state.r[1] * 31 + pc;
            if (pc == kSvcBlock) {
                if (stats) ++stats->svc_exits;
                Finish(result, state, 2, pc, 0x32);
                break;
            }
            if (pc == kUnsupportedBlock) {
                if (stats) ++stats->unsupported_exits;
                Finish(result, state, 8, pc, kUnsupportedWord, FallbackReason::kNoNativeImplementation);
                break;
            }
            if (pc == kStoreBlock) {
                if (!Bus(memory).Write32(state.r[2], state.r[0])) {
                    if (stats) ++stats->memory_faults;
                    Finish(result, state, 4, pc, state.r[2]);
                    break;
                }
                pc = kExternalBlock;
                continue;
            }
            if (pc == kExternalBlock) {
                if (stats) ++stats->external_calls;
                const std::uint32_t target = state.r[3];
                const TavroWholeAotFlow flow = external_call(target, frame, memory);
                if (flow.kind == kFlowHandled || flow.kind == kFlowContinue) {
                    pc = flow.pc;
                    continue;
                }
                if (flow.kind == kFlowMemoryFault) {
                    Finish(result, state, 4, flow.pc, flow.detail);
                } else {
                    Finish(result, state, 8, flow.pc, flow.detail, FallbackReason::kNoNativeImplementation);
                }
                break;
            }
            pc = pc == kChainLast ? kChainExit : pc + 0x10;
        }
    } catch (const TavroWholeAotObservableExit& exit) {
        Finish(result, state, 1, exit.pc, 0);
    }
    if (blocks_run) *blocks_run = std::max<std::uint32_t>(run, 1);
    return true;
}

bool ExecutionActive() { return gActiveDepth > 0; }

void ObservableExit(std::uint32_t pc, const GuestState&) { throw TavroWholeAotObservableExit{pc}; }

#if FIXTURE_WHOLE == 4
const std::uint32_t kWholeEntries[] = {kChainFirst, kStoreBlock, kSvcBlock};
#elif FIXTURE_WHOLE == 5
const std::uint32_t kWholeEntries[] = {kChainFirst, kSvcBlock, kSvcBlock};
#else
const std::uint32_t kWholeEntries[] = {kChainFirst, kSvcBlock, kStoreBlock, kUnsupportedBlock};
#endif

const TavroWholeAotDescriptor kWhole{
    .abi = 2,
    .size = FIXTURE_WHOLE == 3 ? 0x37u : 0x38u,
    .entries = kWholeEntries,
    .entry_count = sizeof(kWholeEntries) / sizeof(kWholeEntries[0]),
    .execute = Execute,
    .execution_active = ExecutionActive,
    .observable_exit = FIXTURE_WHOLE == 6 ? nullptr : ObservableExit,
    .memory_visibility = FIXTURE_WHOLE == 2 ? 2u : 3u,
    .reserved = 0,
};

// Block-level variant: functions hand blocks of packed operations to the executable's runner.
//   0x300000: three blocks (r0 += 1, branch on), the last branches to 0x300100
//   0x300100: r0 += 1, supervisor call 0x32
//   0x300200: stores r0 at r2, then branches to 0x300240 (not compiled)
//   0x300300: leaves by throwing the observable-exit exception itself, at 0x300304
//   0x300400: an entry without a compiled function
using tavro::recomp::a32::PackedOp;

constexpr std::uint32_t kAlways = 14u << 8;
constexpr PackedOp kAddOne{0xE2800001, 2 | kAlways};

constexpr PackedOp Branch(std::uint32_t from, std::uint32_t to) {
    return {0xEA000000 | (((to - (from + 8)) >> 2) & 0xFFFFFF), 7 | kAlways};
}

struct FixtureBlock {
    std::uint32_t address;
    PackedOp ops[2];
};

constexpr FixtureBlock kDirectBlocks[] = {
    {0x300000, {kAddOne, Branch(0x300004, 0x300040)}},
    {0x300040, {kAddOne, Branch(0x300044, 0x300080)}},
    {0x300080, {kAddOne, Branch(0x300084, 0x300100)}},
    {0x300100, {kAddOne, {0xEF000032, 9 | kAlways}}},
    {0x300200, {{0xE5820000, 6 | kAlways}, Branch(0x300204, 0x300240)}},
};

// Runs the function's own blocks (those in [first, first + 0x100)) while the flow stays inside it.
void RunOwnBlocks(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame, TavroWholeAotContext* context, std::uint32_t pc,
                  TavroDirectAotBlockRunner runner, std::uint32_t first) {
    for (;;) {
        const FixtureBlock* block = nullptr;
        for (const FixtureBlock& candidate : kDirectBlocks) {
            if (candidate.address == pc && pc >= first && pc < first + 0x100) block = &candidate;
        }
        if (block == nullptr) {
            if (flow->kind > kFlowContinue) *flow = {kFlowFailure, pc, 0};
            return;
        }
        runner(flow, frame, context, pc, block->ops, 2);
        if (flow->kind != kFlowHandled && flow->kind != kFlowContinue) return;
        pc = flow->pc;
    }
}

void ChainFunction(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame, TavroWholeAotContext* context, std::uint32_t pc,
                   TavroDirectAotBlockRunner runner) {
    RunOwnBlocks(flow, frame, context, pc, runner, pc & ~0xFFu);
}

void ThrowingFunction(TavroWholeAotFlow*, TavroWholeAotFrame*, TavroWholeAotContext*, std::uint32_t pc,
                      TavroDirectAotBlockRunner) {
    throw TavroWholeAotObservableExit{pc + 4};
}

const std::uint32_t kDirectEntries[] = {0x300000, 0x300100, 0x300200, 0x300300, 0x300400};
const std::uint32_t kDirectIndices[] = {0, 0, 0, 1, FIXTURE_DIRECT == 2 ? 3u : 2u};
const TavroDirectAotFunction kDirectFunctions[] = {ChainFunction, ThrowingFunction, nullptr};

const TavroDirectAotDescriptor kDirect{
    .abi = 1,
    .size = 0x30,
    .entries = kDirectEntries,
    .function_indices = kDirectIndices,
    .entry_count = 5,
    .functions = kDirectFunctions,
    .function_count = 3,
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const TavroDirectAotDescriptor* corvane_title_aot_query(std::uint32_t version) {
    return FIXTURE_DIRECT != 0 && version == 1 ? &kDirect : nullptr;
}

#if FIXTURE_WHOLE == 1 || FIXTURE_WHOLE == 7
__attribute__((visibility("default"))) std::uint64_t corvane_title_aot_memory_layout() {
    return FIXTURE_WHOLE == 7 ? ~kTitleAotMemoryLayout : kTitleAotMemoryLayout;
}
#endif

__attribute__((visibility("default"))) const TavroWholeAotDescriptor* corvane_title_whole_aot_query(
    std::uint32_t version) {
    return FIXTURE_WHOLE != 0 && version == 2 ? &kWhole : nullptr;
}

}  // extern "C"
