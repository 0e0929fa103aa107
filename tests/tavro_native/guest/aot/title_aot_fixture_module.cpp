// A small title code module for tests. Its "compiled code" is a handful of fixture blocks written as
// plain functions; the descriptor variant is chosen at build time (FIXTURE_WHOLE, FIXTURE_DIRECT) so
// that one library exists per validation rule.
//
// FIXTURE_WHOLE: 0 none, 1 valid, 2 memory_visibility 2, 3 size 0x37, 4 unsorted entries,
//                5 duplicate entries, 6 null observable-exit function.
// FIXTURE_DIRECT: 0 none, 1 valid, 2 a function index equal to the function count.
//
// Guest program (all blocks: r0 += 1, r1 = r1 * 31 + pc):
//   0x100000 + 0x10 * i, i = 0..15: a chain; the last block branches to 0x200000 (not compiled)
//   0x100100: supervisor call 0x32
//   0x100200: stores r0 at r2, then continues at 0x100210
//   0x100210: external call to r3
//   0x100300: an operation the module cannot perform (word 0xE7F000F0)

#include <algorithm>
#include <cstdint>

#include "tavro_native/guest/memory/native_a32_memory.h"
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

MemoryBus& Bus(NativeA32Memory& memory) { return memory; }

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

// Block-level variant: its functions are never run by these fixtures, only validated.
void DirectFunction(TavroWholeAotFlow* flow, TavroWholeAotFrame*, TavroWholeAotContext*, std::uint32_t pc,
                    TavroDirectAotBlockRunner) {
    *flow = {kFlowFailure, pc, 0};
}

const std::uint32_t kDirectEntries[] = {0x300000, 0x300040, 0x300080};
const std::uint32_t kDirectIndices[] = {0, 1, FIXTURE_DIRECT == 2 ? 2u : 0u};
const TavroDirectAotFunction kDirectFunctions[] = {DirectFunction, nullptr};

const TavroDirectAotDescriptor kDirect{
    .abi = 1,
    .size = 0x30,
    .entries = kDirectEntries,
    .function_indices = kDirectIndices,
    .entry_count = 3,
    .functions = kDirectFunctions,
    .function_count = 2,
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const TavroDirectAotDescriptor* corvane_title_aot_query(std::uint32_t version) {
    return FIXTURE_DIRECT != 0 && version == 1 ? &kDirect : nullptr;
}

__attribute__((visibility("default"))) const TavroWholeAotDescriptor* corvane_title_whole_aot_query(
    std::uint32_t version) {
    return FIXTURE_WHOLE != 0 && version == 2 ? &kWhole : nullptr;
}

}  // extern "C"
