/*
 * Decides for each guest block whether native code takes it over, and runs the replacement. The
 * entry callback offers the pc to the object bank, then the rain adapter, then the top-screen
 * list, and the first list that holds it wins. The chosen handler calls the observer, tries its
 * native code and falls back to the title's compiled block if that declines. A false return from
 * the callback means that no list claimed the pc. Work that needs guest functions in between is
 * split over several callbacks at one pc, with its progress kept in the shared dispatch state.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/tavro_native_a32_candidate_dispatch.h"
#include "tavro_native/session/tavro_native_a32_guest_addresses.h"
#include "tavro_native/session/tavro_native_a32_window_sites.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroA32Window {

namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

using guest_addresses::kViewportCall;
using guest_addresses::kPauseDrawPass;
// Compared with the fade step that the prepare call leaves in the visibility route; any other
// value runs the title's block unchanged.
constexpr std::int32_t kGameOverRoute = 24;

// An empty pc list means that every block is observed, not that none is.
bool ShouldObserve(const NativeCandidateDispatchState& dispatch, std::uint32_t pc, bool skip) {
    if (skip || !dispatch.observer) return false;
    const std::span<const std::uint32_t> pcs = dispatch.observedPcs;
    return pcs.empty() || std::find(pcs.begin(), pcs.end(), pc) != pcs.end();
}

// Runs before the native replacement, so the observer sees the registers and memory as the guest
// left them.
void Observe(NativeCandidateDispatchState& dispatch, std::uint32_t pc, GuestState& state,
             tavro::recomp::a32::MemoryBus& bus, bool skip) {
    if (ShouldObserve(dispatch, pc, skip)) dispatch.observer(pc, state, bus, dispatch.observerContext);
}

// Does not return, so code after a failed check runs only when the check passed.
void Fail(const char* prefix, const std::string& error) { throw std::runtime_error(prefix + error); }

// Kept out of line: its error texts would give every callback call a large frame.
[[gnu::noinline]] bool GameOverSequence(NativeCandidateDispatchState& dispatch, GuestState& state, ExecutionResult* result,
                      std::uint32_t budget, std::uint32_t* blocks) {
    TavroNativeGame::NativeA32Memory& memory = *dispatch.memory;
    const std::uint32_t pc = kPauseRendererVisibilityNativeDraw;
    std::string error;
    // Steps 0 to 3 set the next step and leave with LR equal to this pc, so the next arrival here
    // is the return from the guest code just started. The order is viewport, pause draw pass, the
    // title's own block, viewport again, then back to the original caller.
    switch (dispatch.gameOverStep) {
    case 0: {
        TavroNativeGame::TopScreenPauseDrawInputs inputs;
        if (!TavroNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, &error) ||
            !TavroNativeGame::PrepareTopScreenGameOverDraw(memory, state.r[0], inputs,
                                                           dispatch.touchCoordinateRoute.runtime_scene_latch != 0,
                                                           &dispatch.rendererVisibilityRoute, &error)) {
            Fail("TopScreen GameOver prepare: ", error);
        }
        // Tested after the prepare call because that call is handed the route to update. The step
        // is still 0 here, so there is nothing to undo.
        if (dispatch.rendererVisibilityRoute.fade_step != kGameOverRoute) {
            return RunTitleBlock(dispatch, pc, state, result, budget, blocks);
        }
        // The guest calls below reuse r0 to r3 and LR, and both the title's block and the final
        // return need the original values.
        std::copy_n(state.r, 4, dispatch.gameOverSavedArguments.begin());
        dispatch.gameOverSavedReturn = state.r[14];
        if (!TavroNativeGame::BeginTopScreenPauseChildSuppression(memory, 1, &dispatch.gameOverChildState, &error)) {
            Fail("TopScreen GameOver auxiliary draw: ", error);
        }
        // Advanced after the suppression has begun, so a throw above leaves the sequence at its
        // start.
        dispatch.gameOverStep = 1;
        state.r[0] = 0;
        state.r[1] = 40;
        state.r[2] = 480;
        state.r[3] = 320;
        return CallGuestAndReturnHere(state, pc, kViewportCall, result, blocks);
    }
    case 1:
        dispatch.gameOverStep = 2;
        return CallGuestAndReturnHere(state, pc, kPauseDrawPass, result, blocks);
    case 2:
        // The children are restored before the title's block runs, so the suppression spans just
        // the first viewport call and the pause draw pass.
        if (!TavroNativeGame::EndTopScreenPauseChildSuppression(memory, dispatch.gameOverChildState, &error)) {
            Fail("TopScreen GameOver restore: ", error);
        }
        dispatch.gameOverStep = 3;
        std::copy_n(dispatch.gameOverSavedArguments.begin(), 4, state.r);
        // The title's block returns through LR, which brings control back here as step 3 instead
        // of to the original caller.
        state.r[14] = pc;
        return RunTitleBlock(dispatch, pc, state, result, budget, blocks);
    case 3:
        dispatch.gameOverStep = 4;
        state.r[0] = 0;
        state.r[1] = 0;
        state.r[2] = 480;
        state.r[3] = 400;
        return CallGuestAndReturnHere(state, pc, kViewportCall, result, blocks);
    default:
        // Reset first, so that the next draw starts again from step 0.
        dispatch.gameOverStep = 0;
        std::copy_n(dispatch.gameOverSavedArguments.begin(), 4, state.r);
        state.r[14] = dispatch.gameOverSavedReturn;
        return ContinueAt(state, pc, dispatch.gameOverSavedReturn, result, blocks);
    }
}

}  // namespace

// PC is set in any case; result and blocks may each be null, and are then not reported.
bool ContinueAt(GuestState& state, std::uint32_t hookPc, std::uint32_t next, ExecutionResult* result,
                std::uint32_t* blocks) {
    state.r[15] = next;
    if (result) *result = {tavro::recomp::a32::kExitBranch, next, tavro::recomp::a32::FallbackReason::kNone, hookPc};
    if (blocks) *blocks = 1;
    return true;
}

// A caller with several steps must store its next step before this call, or the return would run
// the same step again.
bool CallGuestAndReturnHere(GuestState& state, std::uint32_t hookPc, std::uint32_t function, ExecutionResult* result,
                            std::uint32_t* blocks) {
    state.r[14] = hookPc;
    return ContinueAt(state, hookPc, function, result, blocks);
}

// Needs dispatch.memory to be set; the entry callback checks it before any handler runs.
bool RunTitleBlock(const NativeCandidateDispatchState& dispatch, std::uint32_t pc, GuestState& state,
                   ExecutionResult* result, std::uint32_t budget, std::uint32_t* blocks) {
    return TavroNativeGame::ExecuteTavroCompiledFunction(
        pc, state, *dispatch.memory, result, budget, blocks, dispatch.observer, dispatch.observerContext,
        dispatch.observedPcs.data(), dispatch.observedPcs.size(), true, true, true, 0);
}

namespace {

// Plain loops: the common path should not pay for the standard algorithms' temporaries in checked builds.
bool SortedContains(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    // Needs an ascending list. It narrows to the first entry not below pc: in {0x10, 0x20, 0x30},
    // searching 0x20 moves high to 1, then low to 1, and entry 1 matches.
    std::size_t low = 0;
    std::size_t high = pcs.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (pcs[middle] < pc) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low equals the size when every entry is below pc or the list is empty, so the bound is
    // tested before the read.
    return low < pcs.size() && pcs[low] == pc;
}

// Works for a list in any order, unlike the binary search above.
bool ListContains(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    for (const std::uint32_t listed : pcs) {
        if (listed == pc) return true;
    }
    return false;
}

// The handlers stay out of line so that the common path, a pc that matches nothing, keeps a small frame.
[[gnu::noinline]] bool ObjectBankBlock(NativeCandidateDispatchState& dispatch, std::uint32_t pc, GuestState& state,
                                       tavro::recomp::a32::MemoryBus& bus, ExecutionResult* result,
                                       std::uint32_t budget, std::uint32_t* blocks, bool skip) {
    Observe(dispatch, pc, state, bus, skip);
    // False from the extension means that it declined this block, so the title's own code still
    // has to run.
    if (dispatch.objectBank->Execute(pc, state, result, blocks)) return true;
    return RunTitleBlock(dispatch, pc, state, result, budget, blocks);
}

[[gnu::noinline]] bool RainBlock(NativeCandidateDispatchState& dispatch, std::uint32_t pc, GuestState& state,
                                 tavro::recomp::a32::MemoryBus& bus, ExecutionResult* result, std::uint32_t budget,
                                 std::uint32_t* blocks, bool skip) {
    Observe(dispatch, pc, state, bus, skip);
    if (dispatch.rainAdapter->Execute(pc, state, result, blocks)) return true;
    return RunTitleBlock(dispatch, pc, state, result, budget, blocks);
}

[[gnu::noinline]] bool TopScreenBlock(NativeCandidateDispatchState& dispatch, std::uint32_t pc, GuestState& state,
                                      tavro::recomp::a32::MemoryBus& bus, ExecutionResult* result,
                                      std::uint32_t budget, std::uint32_t* blocks, bool skip) {
    // A sequence that returns to its own pc passes here on each step, so the observer can be
    // called several times for one draw.
    Observe(dispatch, pc, state, bus, skip);
    // Leaves before the counters below, so game-over steps are not counted as source-port
    // executions.
    if (pc == kPauseRendererVisibilityNativeDraw) return GameOverSequence(dispatch, state, result, budget, blocks);
    if (!ExecuteTopScreenUiSourcePortBlock(pc, state, dispatch, result, blocks)) {
        return RunTitleBlock(dispatch, pc, state, result, budget, blocks);
    }
    // Counts callbacks, not finished sequences: one that returns here twice adds three.
    ++dispatch.sourcePortExecutions;
    if (pc == kTopScreenGameplayCompositionPrefix) {
        ++dispatch.gameplayCompositionExecutions;
        // The domain changes and the bridge is told only once the native block has succeeded;
        // marker and bridge are both optional.
        if (dispatch.compositionMarker) *dispatch.compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Ui;
        if (dispatch.uiBridge) dispatch.uiBridge->ObserveGameplayComposition();
    }
    return true;
}

}  // namespace

bool ExecuteProductTopScreenHook(std::uint32_t pc, GuestState& state, tavro::recomp::a32::MemoryBus& bus,
                                 ExecutionResult* result, std::uint32_t blockBudget, std::uint32_t* blocksExecuted,
                                 void* context) {
    // The context must point to the dispatch state, since nothing can check the cast.
    auto& dispatch = *static_cast<NativeCandidateDispatchState*>(context);
    // The arm is consumed by the first call after it, whatever its pc and whether or not it observes.
    const bool skip = dispatch.observerSkipArmed && dispatch.observerSkipPc == pc;
    // With pc A armed, a first call for B observes B as usual and clears the arm, so a later call
    // for A is observed too.
    dispatch.observerSkipArmed = false;
    // The handlers dereference the memory pointer without testing it again.
    if (!dispatch.memory) return false;
    if (dispatch.objectBank) {
        if (SortedContains(TavroNativeGame::ObjectBankExtension::HookPcs(), pc)) {
            return ObjectBankBlock(dispatch, pc, state, bus, result, blockBudget, blocksExecuted, skip);
        }
    }
    if (dispatch.rainAdapter) {
        if (ListContains(TavroNativeGame::TopScreenRainAdapter::HookPcs(), pc)) {
            return RainBlock(dispatch, pc, state, bus, result, blockBudget, blocksExecuted, skip);
        }
    }
    // sourcePortPcs must be sorted ascending, or the binary search can miss a listed pc.
    if (!dispatch.topScreenUiEnabled || !SortedContains(dispatch.sourcePortPcs, pc)) {
        return false;
    }
    return TopScreenBlock(dispatch, pc, state, bus, result, blockBudget, blocksExecuted, skip);
}

}  // namespace TavroA32Window
