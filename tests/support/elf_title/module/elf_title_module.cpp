// Title code module over a program converted from an ELF (convert_elf_title.py). Its compiled code is
// the program's packed operations, run block by block through the project's block executor, which is
// linked into the module (the whole-program interface runs them as decoded blocks). It offers the whole-program interface (execute function over the function
// entries) and the block-level one (one function that hands the same blocks to the executable's
// runner), so both dispatch paths run the same program.
//
// ELF_TITLE_PROGRAM names the generated program include.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "tavro_native/guest/memory_bus.h"
#include "title_aot/corvane_title_aot_contract.h"

namespace {

using namespace TavroNativeGame;
using tavro::recomp::a32::Block;
using tavro::recomp::a32::DecodedOp;
using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;
using tavro::recomp::a32::PackedOp;

struct ElfTitleCodeRange {
    std::uint32_t address;
    std::uint32_t first_op;
    std::uint32_t op_count;
};

#include ELF_TITLE_PROGRAM

constexpr std::uint64_t kEntryCount = sizeof(kElfTitleEntries) / sizeof(kElfTitleEntries[0]);
constexpr std::uint32_t kOpCount = sizeof(kElfTitleOps) / sizeof(kElfTitleOps[0]);

// The operation at pc, if the program has one there.
inline bool FindOp(std::uint32_t pc, std::uint32_t* op) {
    if ((pc & 3) != 0) return false;
    for (const ElfTitleCodeRange& range : kElfTitleCodeRanges) {
        const std::uint32_t index = (pc - range.address) / 4;  // wraps below the range
        if (index < range.op_count) {
            *op = range.first_op + index;
            return true;
        }
    }
    return false;
}

// The guest address of operation op.
std::uint32_t OpAddress(std::uint32_t op) {
    for (const ElfTitleCodeRange& range : kElfTitleCodeRanges) {
        if (op - range.first_op < range.op_count) return range.address + 4 * (op - range.first_op);
    }
    return 0;
}

// The whole program decoded at its first run, block by block (each run of records ends with its
// block); the blocks run many times, so the decoding is paid once instead of at every operation.
// Every block end at a fixed target links to the records there.
struct DecodedProgramRecords {
    std::unique_ptr<DecodedOp[]> records;
    std::unique_ptr<const DecodedOp*[]> record_of;  // per operation: its record
};

// The records at pc, or null outside the program.
inline const DecodedOp* RecordAt(const DecodedOp* const* record_of, std::uint32_t pc) {
    std::uint32_t op = 0;
    return FindOp(pc, &op) ? record_of[op] : nullptr;
}

const DecodedProgramRecords& DecodedProgram() {
    static const DecodedProgramRecords decoded = [] {
        DecodedProgramRecords program{std::make_unique<DecodedOp[]>(2 * std::size_t{kOpCount}),
                                      std::make_unique<const DecodedOp*[]>(kOpCount)};
        struct Run {
            std::uint32_t record;
            std::uint32_t length;
            std::uint32_t address;
        };
        std::vector<Run> runs;
        std::uint32_t record = 0;
        for (std::uint32_t op = 0; op < kOpCount;) {
            // An operation outside every block (rest 0) gets a run of no operations, as its empty block.
            const std::uint32_t length = std::min(kElfTitleBlockRest[op], kOpCount - op);
            tavro::recomp::a32::DecodePackedOps(kElfTitleOps + op, length, program.records.get() + record);
            for (std::uint32_t i = 0; i < std::max<std::uint32_t>(length, 1); ++i) {
                program.record_of[op + i] = program.records.get() + record + i;
            }
            runs.push_back({record, length, OpAddress(op)});
            record += length + 1;
            op += std::max<std::uint32_t>(length, 1);
        }
        for (const Run& run : runs) {
            for (std::uint32_t i = 0; i <= run.length; ++i) {
                DecodedOp& op = program.records[run.record + i];
                std::uint32_t target = 0;
                if (tavro::recomp::a32::DecodedFixedTarget(op, run.address + 4 * i, &target)) {
                    op.link = RecordAt(program.record_of.get(), target);
                }
            }
        }
        return program;
    }();
    return decoded;
}

thread_local int gActiveDepth = 0;

struct ActiveScope {
    ActiveScope() { ++gActiveDepth; }
    ~ActiveScope() { --gActiveDepth; }
};

// The code at pc: the rest of the block that contains it, so that any instruction address of the
// program can be entered (a return after a supervisor call, a resumed thread). The blocks cover the
// code ranges without gaps, so the rest of the block is a table read.
bool FindCode(std::uint32_t pc, Block* block) {
    std::uint32_t op = 0;
    if (!FindOp(pc, &op)) return false;
    *block = Block{pc, kElfTitleOps + op, kElfTitleBlockRest[op], 0};
    return true;
}

bool Hooked(std::uint32_t pc, const std::uint32_t* hooks, std::uint64_t hook_count,
            const TavroAotBlockEntryFilter* filter) {
    if (hook_count == 0) return true;
    if (filter != nullptr && !BlockEntryFilterMayContain(*filter, pc)) return false;
    return std::binary_search(hooks, hooks + hook_count, pc);
}

void Finish(ExecutionResult* result, GuestState& state, std::uint8_t kind, std::uint32_t pc, std::uint32_t detail,
            FallbackReason reason = FallbackReason::kNone) {
    *result = {};
    result->kind = kind;
    result->pc = pc;
    result->detail = detail;
    result->reason = reason;
    state.r[15] = pc;
}

// Calls to function entries are offered to the executable first, which may run them natively.
struct CallContext {
    NativeA32Memory* memory;
    TavroWholeAotExternalCallFunction external_call;
    TavroWholeAotFrame* frame;
    TavroWholeAotStats* stats;
};

bool OfferCall(std::uint32_t target, GuestState& state, MemoryBus&, ExecutionResult* result, void* user) {
    CallContext& context = *static_cast<CallContext*>(user);
    if (context.external_call == nullptr) return false;
    if (context.stats) ++context.stats->direct_calls;
    const TavroWholeAotFlow flow = context.external_call(target, *context.frame, *context.memory);
    if (flow.kind == kFlowContinue) return false;
    if (context.stats) ++context.stats->external_calls;
    if (flow.kind == kFlowHandled) {
        Finish(result, state, tavro::recomp::a32::kExitBranch, flow.pc, 0);
    } else if (flow.kind == kFlowMemoryFault) {
        Finish(result, state, tavro::recomp::a32::kExitMemoryFault, flow.pc, flow.detail);
    } else {
        Finish(result, state, tavro::recomp::a32::kExitUnsupported, flow.pc, flow.detail,
               FallbackReason::kNoNativeImplementation);
    }
    return true;
}

// Without a block entry callback, a block ending in a fixed branch or falling through enters the
// next one itself: at most kMaxLinkedBlocks in a row, so that code built without tail jumps nests a
// bounded number of frames, never beyond the budget or into the stop address, which the loop below
// checks between blocks.
constexpr std::uint32_t kMaxLinkedBlocks = 64;

bool Execute(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, ExecutionResult* result,
             TavroWholeAotStats* stats, TavroWholeAotExternalCallFunction external_call, std::uint32_t budget,
             std::uint32_t* blocks_run, NativeA32BlockEntryCallback callback, void* user, const std::uint32_t* hooks,
             std::uint64_t hook_count, const TavroAotBlockEntryFilter* filter, bool skip_first_entry,
             std::uint32_t stop_address) {
    const DecodedProgramRecords& decoded = DecodedProgram();
    const DecodedOp* record = RecordAt(decoded.record_of.get(), pc);
    if (result == nullptr || record == nullptr) return false;
    ActiveScope active;
    if (stats) ++stats->calls;
    MemoryBus& bus = LentMemoryBus(memory);
    TavroWholeAotFrame frame{&state};
    CallContext call{&memory, external_call, &frame, stats};
    std::uint32_t credit = 0;
    const tavro::recomp::a32::BlockEnvironment env{bus,
                                                   nullptr,
                                                   nullptr,
                                                   OfferCall,
                                                   &call,
                                                   kElfTitleEntries,
                                                   kEntryCount,
                                                   callback == nullptr ? &credit : nullptr,
                                                   // a record lies at a word address: 1 stops nothing
                                                   stop_address != 0 ? stop_address : 1u,
                                                   &memory};
    std::uint32_t run = 0;
    std::uint32_t granted = 0;  // the credit the block now running was given
    bool first = true;
    try {
        for (;;) {
            if (!first && stop_address != 0 && pc == stop_address) {
                Finish(result, state, tavro::recomp::a32::kExitBranch, pc, 0);
                break;
            }
            if (!first && (record = RecordAt(decoded.record_of.get(), pc)) == nullptr) {
                Finish(result, state, tavro::recomp::a32::kExitBranch, pc, 0);
                break;
            }
            if (run >= budget) {
                if (stats) ++stats->block_limit_exits;
                Finish(result, state, tavro::recomp::a32::kExitBudgetExhausted, pc, run);
                break;
            }
            ++run;
            if (callback != nullptr && !(first && skip_first_entry) && Hooked(pc, hooks, hook_count, filter)) {
                callback(pc, state, bus, user);
            }
            first = false;
            state.r[15] = pc;
            granted = credit = std::min(kMaxLinkedBlocks, budget - run);
            const ExecutionResult step = tavro::recomp::a32::ExecuteDecodedBlock(record, pc, state, env);
            run += granted - credit;  // the blocks it linked
            granted = credit;
            if (step.kind == tavro::recomp::a32::kExitFellThrough || step.kind == tavro::recomp::a32::kExitBranch) {
                pc = step.pc;
                continue;
            }
            if (step.kind == tavro::recomp::a32::kExitSupervisorCall) {
                if (stats) ++stats->svc_exits;
                Finish(result, state, step.kind, step.pc, step.detail);
            } else if (step.kind == tavro::recomp::a32::kExitMemoryFault) {
                if (stats) ++stats->memory_faults;
                Finish(result, state, step.kind, step.pc, step.detail);
            } else if (step.kind == tavro::recomp::a32::kExitWait) {
                Finish(result, state, step.kind, step.pc, step.detail);
            } else {
                if (stats) ++stats->unsupported_exits;
                Finish(result, state, tavro::recomp::a32::kExitUnsupported, step.pc, step.detail,
                       FallbackReason::kNoNativeImplementation);
            }
            break;
        }
    } catch (const TavroWholeAotObservableExit& exit) {
        run += granted - credit;
        Finish(result, state, tavro::recomp::a32::kExitBranch, exit.pc, 0);
    }
    if (blocks_run) *blocks_run = std::max<std::uint32_t>(run, 1);
    return true;
}

bool ExecutionActive() { return gActiveDepth > 0; }

void ObservableExit(std::uint32_t pc, const GuestState&) { throw TavroWholeAotObservableExit{pc}; }

const TavroWholeAotDescriptor kWhole{
    .abi = kWholeAotAbi,
    .size = kWholeAotMinimumSize,
    .entries = kElfTitleEntries,
    .entry_count = kEntryCount,
    .execute = Execute,
    .execution_active = ExecutionActive,
    .observable_exit = ObservableExit,
    .memory_visibility = kWholeAotMemoryVisibilityTracked,
    .reserved = 0,
};

// Block-level interface: one function for every entry, handing blocks to the runner while the flow
// stays inside the program.
void RunProgram(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame, TavroWholeAotContext* context, std::uint32_t pc,
                TavroDirectAotBlockRunner runner) {
    Block block;
    if (!FindCode(pc, &block)) {
        *flow = {kFlowFailure, pc, 0};
        return;
    }
    for (;;) {
        runner(flow, frame, context, pc, block.ops, block.opCount);
        if (flow->kind != kFlowHandled && flow->kind != kFlowContinue) return;
        pc = flow->pc;
        if (!FindCode(pc, &block)) return;
    }
}

constexpr std::uint32_t kZeroIndices[kEntryCount] = {};
const TavroDirectAotFunction kDirectFunctions[] = {RunProgram};

const TavroDirectAotDescriptor kDirect{
    .abi = kDirectAotAbi,
    .size = kDirectAotMinimumSize,
    .entries = kElfTitleEntries,
    .function_indices = kZeroIndices,
    .entry_count = kEntryCount,
    .functions = kDirectFunctions,
    .function_count = 1,
};

}  // namespace

extern "C" {

// The decoded blocks read the lent memory's page table inline.
__attribute__((visibility("default"))) std::uint64_t corvane_title_aot_memory_layout() { return kTitleAotMemoryLayout; }

__attribute__((visibility("default"))) const TavroDirectAotDescriptor* corvane_title_aot_query(std::uint32_t version) {
    return version == kDirectAotAbi ? &kDirect : nullptr;
}

__attribute__((visibility("default"))) const TavroWholeAotDescriptor* corvane_title_whole_aot_query(
    std::uint32_t version) {
#if ELF_TITLE_WHOLE
    return version == kWholeAotAbi ? &kWhole : nullptr;
#else
    (void)kWhole;
    (void)version;
    return nullptr;
#endif
}

}  // extern "C"
