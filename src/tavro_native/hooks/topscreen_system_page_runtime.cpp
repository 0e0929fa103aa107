/*
 * Runs the System page draw as a chain of guest calls that each return to the hook address, where
 * step_ selects the next one. Prepare arms the chain; the begin routine runs first, then the page
 * draw between two identical viewport calls, with two child words suppressed only during the page
 * draw. The registers saved after the begin routine serve as the base for the later calls and are
 * put back at the end.
 */
#include "tavro_native/hooks/topscreen_system_page_runtime.h"

#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kStackReserve = 32;
constexpr std::uint32_t kBeginRoutine = 0x4228D4;
constexpr std::uint32_t kViewportRoutine = 0x2FEABC;
constexpr std::uint32_t kPageDrawRoutine = 0x41EC50;
// The child words the page draw must not see: the selector and the touch button.
constexpr TopScreenPauseChildSuppressionSet kSuppressedChildren = 3;

TopScreenHookCall Viewport() {
    TopScreenHookCall call;
    call.routine = kViewportRoutine;
    call.continuation = TopScreenSystemPageRuntime::kHookPc;
    call.reserve = kStackReserve;
    call.argumentCount = 4;
    call.arguments[2] = 480;
    call.arguments[3] = 400;
    return call;
}

}  // namespace

// Arming in the middle of a chain would lose the saved registers and child words, so it throws
// instead.
void TopScreenSystemPageRuntime::Prepare(bool armed) {
    if (step_ != 0) throw std::runtime_error("TopScreen System draw crossed a target boundary");
    armed_ = armed;
}

void TopScreenSystemPageRuntime::Cancel() {
    // The child words must be restored before Reset, which discards the record needed to do it.
    if (suppressing_) (void)EndTopScreenPauseChildSuppression(memory_, childState_, nullptr);
    Reset();
}

void TopScreenSystemPageRuntime::Reset() {
    armed_ = false;
    suppressing_ = false;
    step_ = 0;
    childState_ = {};
    savedState_ = {};
}

bool TopScreenSystemPageRuntime::Execute(HookGuestState& state, HookExecutionResult* result,
                                         std::uint32_t* blocks) {
    switch (step_) {
    case 0: {
        if (!armed_) return false;
        // The stack is checked before step_ leaves 0.
        RequireTopScreenHookCallerStack(memory_, state.r[kTopScreenHookSp], kStackReserve,
                                        "TopScreen System has no valid caller stack");
        step_ = 1;
        // The guest's own draw call, with the registers exactly as they are here.
        state.r[kTopScreenHookLr] = kHookPc;
        SetTopScreenHookBranch(state, kBeginRoutine, kHookPc, result, blocks);
        return true;
    }
    case 1: {
        savedState_ = state;
        // The link register still points at the hook after the begin routine, so the saved copy
        // gets the resume address.
        savedState_.r[kTopScreenHookLr] = kResumePc;
        step_ = 2;
        return IssueTopScreenHookCall(memory_, savedState_, Viewport(), state, result, blocks);
    }
    case 2: {
        if (!BeginTopScreenPauseChildSuppression(memory_, kSuppressedChildren, &childState_, nullptr)) {
            // Cancel clears savedState_, so the failure path needs its own copy.
            const HookGuestState saved = savedState_;
            Cancel();
            FailTopScreenHookSequence(saved, state, "TopScreen System cannot prepare its draw state");
        }
        // Set only once suppression has begun, so Cancel knows whether there is anything to
        // restore.
        suppressing_ = true;
        step_ = 3;
        TopScreenHookCall call;
        call.routine = kPageDrawRoutine;
        call.continuation = kHookPc;
        call.reserve = kStackReserve;
        return IssueTopScreenHookCall(memory_, savedState_, call, state, result, blocks);
    }
    case 3: {
        // On failure suppressing_ stays set, leaving a later Cancel able to try the restore again.
        if (!EndTopScreenPauseChildSuppression(memory_, childState_, nullptr)) {
            FailTopScreenHookSequence(savedState_, state, "TopScreen System cannot restore its draw state");
        }
        suppressing_ = false;
        step_ = 4;
        return IssueTopScreenHookCall(memory_, savedState_, Viewport(), state, result, blocks);
    }
    default: {
        // armed_ is left as it is, so the next arrival at the hook can start a new chain.
        step_ = 0;
        state = savedState_;
        state.r[kTopScreenHookLr] = kResumePc;
        SetTopScreenHookBranch(state, kResumePc, kHookPc, result, blocks);
        return true;
    }
    }
}

}  // namespace TavroNativeGame
