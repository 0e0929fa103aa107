/*
 * Loads the title module once per process, validates the tables it offers and runs guest code
 * through them. A module can offer a whole executor, which takes over the complete run, or a
 * direct table of block-level functions, which ExecuteTavroWholeAotFunction chains itself; the
 * whole form wins when both are valid. Direct functions call back into ExecuteDirectAotBlock,
 * which charges the budget, calls the entry hook, runs the packed ops and reports a flow that
 * decides the next step. The plugin path must be chosen before the first query, because loading
 * and binding happen once and their outcome is final.
 */
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/executable_path.h"
#include "platform/platform_info.h"
#include "platform/shared_library.h"
#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

// Process-wide binding state. Each one-time step is its own once_flag; afterwards everything is read-only.
struct PluginBinding {
    // Guards the selected path and the queried flag. The fields below are written inside their
    // call_once and read after passing it, which is what makes unlocked reads sound.
    std::mutex selection_mutex;
    std::filesystem::path selected_plugin;
    bool plugin_queried = false;  // guarded by selection_mutex

    std::once_flag load_once;
    tavro_platform::SharedLibrary* module = nullptr;
    std::string refusal;  // why a loaded module is not used, or empty

    std::once_flag whole_once;
    const TavroWholeAotDescriptor* whole = nullptr;

    std::once_flag direct_once;
    const TavroDirectAotDescriptor* direct = nullptr;
};

PluginBinding& Binding() {
    // Constructed on first use, so it also exists for a caller that runs during static
    // initialisation.
    static PluginBinding binding;
    return binding;
}

// Duplicates fail as well: 4, 8, 8 is rejected. Lists of zero or one element pass, so callers test
// for emptiness themselves.
bool StrictlyAscending(const std::uint32_t* values, std::uint64_t count) {
    for (std::uint64_t i = 1; i < count; ++i) {
        if (values[i] <= values[i - 1]) return false;
    }
    return true;
}

// A module that declares the memory layout it was built against must have been built against this
// one: its compiled code reads the lent memory's members at the offsets of its own build, and at
// other offsets would read and write beside them without any check noticing.
bool MemoryLayoutMatches(tavro_platform::SharedLibrary* module, const std::filesystem::path& path,
                         std::string* refusal) {
    auto query = reinterpret_cast<TavroMemoryLayoutQueryFunction>(
        tavro_platform::FindSharedLibrarySymbol(module, kMemoryLayoutQueryName));
    // A module without this symbol declares no layout and is accepted.
    if (query == nullptr) return true;
    const std::uint64_t layout = query();
    if (layout == kTitleAotMemoryLayout) return true;
    *refusal = "Title plugin was built against another guest memory layout: " + path.string();
    std::fprintf(stderr, "TAVRO_TITLE_PLUGIN_REFUSED reason=memory_layout module_layout=%016llx layout=%016llx path=%s\n",
                 static_cast<unsigned long long>(layout), static_cast<unsigned long long>(kTitleAotMemoryLayout),
                 path.string().c_str());
    return false;
}

void LoadModuleOnce() {
    PluginBinding& binding = Binding();
    std::call_once(binding.load_once, [&binding] {
        std::filesystem::path path;
        {
            std::lock_guard lock(binding.selection_mutex);
            // Set under the lock together with reading the path: a concurrent ConfigureTitlePlugin
            // either gets its path in before this or throws. The lock is released before loading,
            // so TitlePluginPath does not wait for the load.
            binding.plugin_queried = true;
            path = binding.selected_plugin;
        }
        // An exception leaving call_once would keep the flag unset and make the next caller load
        // again; catching it here completes the step.
        try {
            if (path.empty()) path = DefaultTitlePluginPath();
            // The path is still empty when the executable's own location is unknown; then there is
            // no module and no refusal text.
            if (path.empty()) return;
            binding.module = tavro_platform::LoadSharedLibrary(path, nullptr);
            if (binding.module != nullptr && !MemoryLayoutMatches(binding.module, path, &binding.refusal)) {
                binding.module = nullptr;  // stays loaded, never bound
            }
        } catch (...) {
            binding.module = nullptr;  // any failure means no module, and the attempt is final
        }
    });
}

bool ValidWholeDescriptor(const TavroWholeAotDescriptor* d) {
    // The order matters: abi and size are tested before the later fields are read, since a shorter
    // descriptor would not contain them. The walk over the entry table comes last, once its
    // pointer is known to be non-null.
    return d != nullptr && d->abi == kWholeAotAbi && d->size >= kWholeAotMinimumSize &&
           d->memory_visibility == kWholeAotMemoryVisibilityTracked && d->entries != nullptr &&
           d->entry_count != 0 && d->execute != nullptr && d->execution_active != nullptr &&
           d->observable_exit != nullptr && StrictlyAscending(d->entries, d->entry_count);
}

bool ValidDirectDescriptor(const TavroDirectAotDescriptor* d) {
    if (d == nullptr || d->abi != kDirectAotAbi || d->size < kDirectAotMinimumSize || d->entries == nullptr ||
        d->function_indices == nullptr || d->functions == nullptr || d->entry_count == 0 ||
        d->function_count == 0) {
        return false;
    }
    // FindDirectFunction uses these indices without a bounds test, so each one is checked here.
    // The function pointers themselves may be null, meaning not compiled.
    for (std::uint64_t i = 0; i < d->entry_count; ++i) {
        if (d->function_indices[i] >= d->function_count) return false;
    }
    // The lookup is a binary search, which would miss entries in an unordered table.
    return StrictlyAscending(d->entries, d->entry_count);
}

const TavroWholeAotDescriptor* WholeDescriptor() {
    LoadModuleOnce();
    PluginBinding& binding = Binding();
    // A missing module, a missing symbol or an invalid descriptor leaves the pointer null for the
    // rest of the process, since this step is not repeated.
    std::call_once(binding.whole_once, [&binding] {
        if (binding.module == nullptr) return;
        auto query = reinterpret_cast<TavroWholeAotQueryFunction>(
            tavro_platform::FindSharedLibrarySymbol(binding.module, kWholeAotQueryName));
        if (query == nullptr) return;
        const TavroWholeAotDescriptor* descriptor = query(kWholeAotAbi);
        if (ValidWholeDescriptor(descriptor)) binding.whole = descriptor;
    });
    return binding.whole;
}

const TavroDirectAotDescriptor* DirectDescriptor() {
    LoadModuleOnce();
    PluginBinding& binding = Binding();
    // Has its own flag, so the direct table is queried only when some caller asks for it,
    // typically after finding no whole executor.
    std::call_once(binding.direct_once, [&binding] {
        if (binding.module == nullptr) return;
        auto query = reinterpret_cast<TavroDirectAotQueryFunction>(
            tavro_platform::FindSharedLibrarySymbol(binding.module, kDirectAotQueryName));
        if (query == nullptr) return;
        const TavroDirectAotDescriptor* descriptor = query(kDirectAotAbi);
        if (ValidDirectDescriptor(descriptor)) binding.direct = descriptor;
    });
    return binding.direct;
}

// The block-level function compiled for an entry address, or null (not an entry, or not compiled).
TavroDirectAotFunction FindDirectFunction(const TavroDirectAotDescriptor& direct, std::uint32_t pc) {
    const std::uint32_t* end = direct.entries + direct.entry_count;
    const std::uint32_t* found = std::lower_bound(direct.entries, end, pc);
    // lower_bound also lands on the next higher entry: with entries 0x100 and 0x200, pc 0x180
    // finds 0x200, and the comparison turns that into null.
    if (found == end || *found != pc) return nullptr;
    return direct.functions[direct.function_indices[found - direct.entries]];
}

}  // namespace

std::filesystem::path DefaultTitlePluginPath() {
    const std::optional<std::filesystem::path> executable = tavro_platform::ExecutablePath();
    // An empty path tells LoadModuleOnce that there is nothing to load.
    if (!executable) return {};
    return executable->parent_path() / tavro_platform::SharedLibraryFileName("corvane_title_aot.dll");
}

void ConfigureTitlePlugin(const std::filesystem::path& path) {
    PluginBinding& binding = Binding();
    std::lock_guard lock(binding.selection_mutex);
    // Once the module has been queried a new path could have no effect, so the call fails instead
    // of being ignored.
    if (binding.plugin_queried) throw std::runtime_error("Title plugin was already queried");
    // Made absolute now, so a later change of working directory does not alter which file is
    // loaded.
    binding.selected_plugin = std::filesystem::absolute(path).lexically_normal();
    std::error_code error;
    // The error_code overload does not throw for file system errors; an unreadable path is
    // reported as missing.
    if (!std::filesystem::is_regular_file(binding.selected_plugin, error)) {
        throw std::runtime_error("Selected title plugin is missing: " + binding.selected_plugin.string());
    }
}

std::filesystem::path TitlePluginPath() {
    PluginBinding& binding = Binding();
    // Reads the selection without marking the plugin as queried, so ConfigureTitlePlugin can still
    // be called afterwards.
    std::lock_guard lock(binding.selection_mutex);
    return binding.selected_plugin.empty() ? DefaultTitlePluginPath() : binding.selected_plugin;
}

std::string TitlePluginRefusal() {
    // Forces the load so that the answer is final. An empty string does not prove that a module is
    // in use: one that is absent or failed to load leaves it empty too.
    LoadModuleOnce();
    return Binding().refusal;
}

bool TavroWholeAotPluginV2Available() { return WholeDescriptor() != nullptr; }

bool TavroWholeAotPluginObservesMemoryWrites() {
    if (const TavroWholeAotDescriptor* whole = WholeDescriptor()) {
        return whole->size >= kWholeAotMinimumSize && whole->memory_visibility == kWholeAotMemoryVisibilityTracked;
    }
    // Without a whole executor, a valid direct table is enough: its blocks run through
    // ExecuteBlock on the bus held in the context.
    return DirectDescriptor() != nullptr;
}

bool TavroWholeAotPluginExecutionActive() {
    // Asking this loads the module if nothing has done so yet. The direct form has no such query
    // and gives false.
    const TavroWholeAotDescriptor* whole = WholeDescriptor();
    return whole != nullptr && whole->execution_active();
}

void TavroWholeAotPluginObservableExit(std::uint32_t pc, const GuestState& state) {
    if (const TavroWholeAotDescriptor* whole = WholeDescriptor()) {
        whole->observable_exit(pc, state);  // leaves by unwinding
    }
    // Reached without a whole executor, or if its exit function returns after all. Either way
    // control does not go back to the caller, which may rely on that.
    std::abort();
}

std::span<const std::uint32_t> TavroWholeAotEntryPoints() {
    if (const TavroWholeAotDescriptor* whole = WholeDescriptor()) {
        // The span points into the module's own table and is not a copy. The table was checked to
        // be strictly ascending.
        return {whole->entries, static_cast<std::size_t>(whole->entry_count)};
    }
    if (const TavroDirectAotDescriptor* direct = DirectDescriptor()) {
        return {direct->entries, static_cast<std::size_t>(direct->entry_count)};
    }
    return {};
}

bool TavroWholeAotAvailable() { return !TavroWholeAotEntryPoints().empty(); }

bool BlockEntryHooked(std::uint32_t pc, const std::uint32_t* hooks, std::uint64_t hook_count,
                      const TavroAotBlockEntryFilter* filter) {
    // No hooks means every block entry is reported, not none.
    if (hook_count == 0) return true;
    // The filter can only rule an address out. A positive answer may be a collision, so the search
    // below decides; the filter must therefore have been built from the same hooks.
    if (filter != nullptr && !BlockEntryFilterMayContain(*filter, pc)) return false;
    return std::binary_search(hooks, hooks + hook_count, pc);
}

bool ExecuteTavroWholeAotFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                  ExecutionResult* result, TavroWholeAotStats* stats,
                                  TavroWholeAotExternalCallFunction external_call, std::uint32_t budget,
                                  std::uint32_t* blocks_run, NativeA32BlockEntryCallback callback, void* user,
                                  const std::uint32_t* hooks, std::uint64_t hook_count,
                                  const TavroAotBlockEntryFilter* filter, bool skip_first_entry,
                                  std::uint32_t stop_address) {
    if (const TavroWholeAotDescriptor* whole = WholeDescriptor()) {
        return whole->execute(pc, state, memory, result, stats, external_call, budget, blocks_run, callback, user,
                              hooks, hook_count, filter, skip_first_entry, stop_address);
    }
    const TavroDirectAotDescriptor* direct = DirectDescriptor();
    // The direct path refuses these cases before it writes any output. The whole executor above
    // receives the arguments unchecked.
    if (budget == 0 || stats == nullptr || result == nullptr || direct == nullptr) return false;

    if (blocks_run != nullptr) *blocks_run = 0;
    TavroWholeAotFrame frame{&state};
    TavroWholeAotContext context;
    context.bus = &memory;
    context.memory = &memory;
    context.stats = stats;
    context.external_call = external_call;
    context.callback = callback;
    context.user = user;
    context.hooks = hooks;
    context.hook_count = hook_count;
    context.filter = filter;
    context.skip_first_entry = skip_first_entry ? 1 : 0;
    context.blocks_remaining = budget;
    context.blocks_run = 0;
    TavroWholeAotFlow flow{kFlowFailure, 0, 0};

    const TavroDirectAotFunction first = FindDirectFunction(*direct, pc);
    // With no compiled function at pc this returns false: blocks_run is already 0, while state,
    // result and stats are untouched.
    if (first == nullptr) return false;
    try {
        first(&flow, &frame, &context, pc, ExecuteDirectAotBlock);
        // The first function runs even when pc equals stop_address, since the stop is tested only
        // between functions. With a budget of 2 and one block per function, the loop ends after
        // the second with the flow still at continue, so the caller gets a branch exit with
        // blocks_run 2, not a budget exit.
        while (flow.kind == kFlowHandled || flow.kind == kFlowContinue) {
            if ((stop_address != 0 && flow.pc == stop_address) || context.blocks_remaining == 0) break;
            const TavroDirectAotFunction next = FindDirectFunction(*direct, flow.pc);
            // An address without a compiled function is no error: the run ends as a branch to it,
            // and the caller decides how to go on.
            if (next == nullptr) break;
            ++stats->resolved_indirect_calls;
            next(&flow, &frame, &context, flow.pc, ExecuteDirectAotBlock);
        }
    } catch (const TavroWholeAotObservableExit& exit) {
        // Code inside a block can leave by throwing this. It becomes an ordinary continue at the
        // given address, and the blocks counted in the context still stand.
        flow = {kFlowContinue, exit.pc, 0};
    }

    ++stats->calls;
    // The flow's address becomes the guest's r15, so state and result agree about where to resume.
    state.r[15] = flow.pc;
    // A run that ended before any block was counted still reports one.
    const std::uint32_t run = std::max<std::uint32_t>(context.blocks_run, 1);
    if (blocks_run != nullptr) *blocks_run = run;

    *result = {};
    result->pc = flow.pc;
    switch (flow.kind) {
        case kFlowHandled:
        case kFlowContinue:
            result->kind = tavro::recomp::a32::kExitBranch;
            return true;
        case kFlowSupervisorCall:
            result->kind = tavro::recomp::a32::kExitSupervisorCall;
            result->detail = flow.detail;
            return true;
        case kFlowBudget:
            result->kind = tavro::recomp::a32::kExitBudgetExhausted;
            // For a spent budget the detail is the number of blocks run; the other exits that set
            // a detail pass on the flow's own.
            result->detail = run;
            return true;
        case kFlowMemoryFault:
            result->kind = tavro::recomp::a32::kExitMemoryFault;
            result->detail = flow.detail;
            return true;
        case kFlowFailure:
            ++stats->unsupported_exits;
            result->kind = tavro::recomp::a32::kExitUnsupported;
            result->reason = tavro::recomp::a32::FallbackReason::kNoNativeImplementation;
            result->detail = flow.detail;
            return true;
        default:
            return false;
    }
}

void ExecuteDirectAotBlock(TavroWholeAotFlow* flow, TavroWholeAotFrame* frame, TavroWholeAotContext* context,
                           std::uint32_t pc, const tavro::recomp::a32::PackedOp* ops, std::uint32_t count) {
    // A bad argument is reported as a failure at pc when there is a flow to write it to, and is
    // dropped silently otherwise.
    if (flow == nullptr || frame == nullptr || frame->state == nullptr || context == nullptr || ops == nullptr ||
        count == 0) {
        if (flow != nullptr) *flow = {kFlowFailure, pc, 0};
        return;
    }
    TavroWholeAotStats* stats = context->stats;
    // Tested before the callback and the ops, so a block that does not fit has no effect and the
    // run can resume at this same pc.
    if (context->blocks_remaining == 0) {
        if (stats) ++stats->block_limit_exits;
        *flow = {kFlowBudget, pc, 0};
        return;
    }
    // Charged before the callback and the block run, so a block left by an exception is still
    // counted.
    --context->blocks_remaining;
    ++context->blocks_run;
    GuestState& state = *frame->state;
    // skip_first_entry suppresses the callback for the first block of the run, not for its
    // address: if the same pc comes round again as block 5, the callback is made.
    const bool first_block = context->blocks_run == 1;
    if (context->callback != nullptr && !(first_block && context->skip_first_entry) &&
        BlockEntryHooked(pc, context->hooks, context->hook_count, context->filter)) {
        // Runs before the ops, so they see register changes made here. The block is still the one
        // for pc, even if the callback alters r15.
        context->callback(pc, state, *context->bus, context->user);
    }

    // Borrows the caller's ops without copying, so they have to stay alive until ExecuteBlock
    // returns.
    tavro::recomp::a32::Block block;
    block.address = pc;
    block.ops = ops;
    block.opCount = count;
    block.blockKind = 0;
    const ExecutionResult result =
        tavro::recomp::a32::ExecuteBlock(block, state, *context->bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0);

    switch (result.kind) {
        // Falling through and branching both continue at result.pc, where the loop in
        // ExecuteTavroWholeAotFunction looks up the next function.
        case tavro::recomp::a32::kExitFellThrough:
        case tavro::recomp::a32::kExitBranch:
            *flow = {kFlowContinue, result.pc, 0};
            break;
        case tavro::recomp::a32::kExitSupervisorCall:
            if (stats) ++stats->svc_exits;
            *flow = {kFlowSupervisorCall, result.pc, result.detail};
            break;
        case tavro::recomp::a32::kExitMemoryFault:
            if (stats) ++stats->memory_faults;
            *flow = {kFlowMemoryFault, result.pc, result.detail};
            break;
        case tavro::recomp::a32::kExitBudgetExhausted:
            if (stats) ++stats->block_limit_exits;
            *flow = {kFlowBudget, result.pc, 0};
            break;
        // No counter is raised for these here; ExecuteTavroWholeAotFunction adds one to
        // unsupported_exits when it receives the failure.
        case tavro::recomp::a32::kExitWait:
        case tavro::recomp::a32::kExitNoCompiledCode:
        case tavro::recomp::a32::kExitCoreError:
        case tavro::recomp::a32::kExitUnsupported:
            *flow = {kFlowFailure, result.pc, result.detail};
            break;
        // For an unknown kind the result's address is not used, and the failure is placed at the
        // block's start.
        default:
            *flow = {kFlowFailure, pc, 0};
            break;
    }
}

}  // namespace TavroNativeGame
