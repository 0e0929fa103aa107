/*
 * Turns one pending request into a short list of guest calls and memory writes, and plays it
 * across several arrivals at one hook address. The Request methods record what is wanted; Execute
 * lets Begin test the native state and queue the steps, snapshots the registers, and hands over to
 * RunSteps. RunSteps does writes at once but leaves after issuing a call, whose continuation is
 * the same hook, so the next Execute picks up at nextStep_. Sequences marked gated_ test the
 * native gates again after each of their first three calls and are dropped when the state has
 * moved on.
 */
#include "tavro_native/hooks/topscreen_pause_transactions.h"

#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kOpenWord = 0x5043E8;
constexpr std::uint32_t kMenuStateWord = 0x50AF68;
constexpr std::uint32_t kMenuAuxWord = 0x50AF90;
constexpr std::uint32_t kGateFlagsWord = 0x50AF9C;
constexpr std::uint32_t kGateModeHalfword = 0x588ED8;
constexpr std::uint32_t kStrictGateBit = 0x20000000;

constexpr std::uint32_t kPrepareRoutine = 0x35B164;
constexpr std::uint32_t kSuspendRoutine = 0x2F43E8;
constexpr std::uint32_t kPauseRoutine = 0x374BE8;
constexpr std::uint32_t kMenuRoutine = 0x2FD84C;
constexpr std::uint32_t kSaveRoutine = 0x43ACA8;

constexpr char kNoStack[] = "TopScreen pause transaction has no valid caller stack";

// The word written to the menu state to open that page. A result of 0 makes Begin refuse the
// request.
std::uint32_t PageState(NativeA32TopScreenPage page) {
    switch (page) {
    case NativeA32TopScreenPage::Gear: return 0x10;
    case NativeA32TopScreenPage::Map: return 0x14;
    case NativeA32TopScreenPage::Items: return 0x0C;
    default: return 0;
    }
}

// The state word of a tab, or 0 for an unknown tab; Begin takes 0 as a reason not to open.
std::uint32_t TabWord(const TopScreenPauseDrawInputs& inputs, std::uint8_t tab) {
    switch (tab) {
    case 1: return inputs.items_state;
    case 2: return inputs.gear_state;
    case 3: return inputs.dungeon_map_state;
    case 4: return inputs.system_state;
    default: return 0;
    }
}

}  // namespace

// Replaces whatever request is waiting. While a gated sequence is still in its checked calls, this
// request also makes Execute abandon it.
void TopScreenPauseTransactionRuntime::RequestStartClose() {
    request_ = kStartClose;
    age_ = 0;
}

void TopScreenPauseTransactionRuntime::RequestOpenLastPage(NativeA32TopScreenPage page) {
    // Dropped silently while a request waits or a sequence runs, so page_ cannot be swapped for a
    // request already made.
    if (request_ != kNone || stepCount_ != 0) return;
    request_ = kOpenLastPage;
    age_ = 0;
    page_ = page;
}

void TopScreenPauseTransactionRuntime::RequestSelectSave() {
    if (request_ != kNone || stepCount_ != 0) return;
    request_ = kSelectSave;
    age_ = 0;
}

void TopScreenPauseTransactionRuntime::RequestSystemOpen(const TopScreenPauseSystemOpenPlan& plan) {
    // START close outranks this request; other waiting kinds are replaced. The plan is kept until
    // Begin, which tests it against fresh state.
    if (request_ == kStartClose) return;
    request_ = kSystemOpen;
    age_ = 0;
    systemOpenPlan_ = plan;
}

// Ages a request that is still waiting, including one raised during a running sequence. Begin
// clears request_, so a sequence in flight does not expire here.
void TopScreenPauseTransactionRuntime::AgeUndelivered() {
    if (request_ == kNone) return;
    ++age_;
    if (age_ >= kRequestLifetime) {
        request_ = kNone;
        ++retiredTransactions;
    }
}

void TopScreenPauseTransactionRuntime::Reset() {
    request_ = kNone;
    age_ = 0;
    systemOpenPlan_ = {};
    page_ = NativeA32TopScreenPage::None;
    gated_ = selectSave_ = firstCallResult_ = false;
    playState_ = 0;
    stepCount_ = nextStep_ = 0;
}

// Leaves request_ alone, so a request raised during the sequence survives its end. Old entries in
// steps_ do no harm because stepCount_ bounds what is run.
void TopScreenPauseTransactionRuntime::ClearSequence() {
    gated_ = selectSave_ = false;
    stepCount_ = nextStep_ = 0;
}

void TopScreenPauseTransactionRuntime::Fail(HookGuestState& state, const char* message) {
    // Cleared first because the next call does not return; otherwise Busy would stay true after
    // the failure.
    ClearSequence();
    FailTopScreenHookSequence(savedState_, state, message);
}

// Appends without a bounds test. steps_ holds eight entries and the save sequence fills all eight,
// so a longer sequence needs a larger array.
void TopScreenPauseTransactionRuntime::Call(std::uint32_t target, std::uint32_t argument0, std::uint32_t argument1) {
    steps_[stepCount_++] = {true, target, argument0, argument1};
}

void TopScreenPauseTransactionRuntime::Write(std::uint32_t target, std::uint32_t value) {
    steps_[stepCount_++] = {false, target, value, 0};
}

// Open means byte 0x100 of the context is 3, byte 0x101 is 2 and the menu state is 2. A null
// context counts as closed, while a failed read throws. In the strict form the first call's result
// can decide instead.
bool TopScreenPauseTransactionRuntime::ReadOpenGates(std::uint32_t* context, bool strict) {
    std::uint32_t state = 0;
    std::uint32_t flags = 0;
    std::uint16_t mode = 0;
    if (!memory_.Read32(kTopScreenPlayStateWord, context) || !memory_.Read32(kMenuStateWord, &state) ||
        !memory_.Read32(kGateFlagsWord, &flags) || !memory_.Read16(kGateModeHalfword, &mode)) {
        throw std::runtime_error("TopScreen START open cannot read native gates");
    }
    if (*context == 0) return false;
    std::uint8_t gateA = 0;
    std::uint8_t gateB = 0;
    if (!memory_.Read8(*context + 0x100, &gateA) || !memory_.Read8(*context + 0x101, &gateB)) {
        throw std::runtime_error("TopScreen START open cannot read native gates");
    }
    const bool open = gateA == 3 && gateB == 2 && state == 2;
    // Masking the low bit lets modes 8 and 9 through. In another mode with the flag set, the
    // answer is whether the first call returned nonzero.
    if (strict && open && (flags & kStrictGateBit) != 0 && (mode & ~1u) != 8) return firstCallResult_;
    return open;
}

bool TopScreenPauseTransactionRuntime::Begin() {
    const std::uint8_t request = request_;
    // The request is consumed before any test, so a refusal or a throw does not try it again on
    // the next arrival.
    request_ = kNone;
    gated_ = selectSave_ = false;
    stepCount_ = nextStep_ = 0;
    bool begun = false;
    if (request == kOpenLastPage) {
        const std::uint32_t pageState = PageState(page_);
        // playState_ becomes an argument of the third call and the value Execute compares the
        // context with later.
        if (pageState != 0 && ReadOpenGates(&playState_, false)) {
            gated_ = true;
            firstCallResult_ = false;
            Call(kPrepareRoutine, 0, 0);
            Call(kSuspendRoutine, 0, 0);
            Call(kPauseRoutine, playState_, 3);
            Write(kOpenWord, 1);
            Write(kMenuStateWord, pageState);
            Write(kMenuAuxWord, 0);
            begun = true;
        }
    } else if (request == kSelectSave) {
        if (ReadOpenGates(&playState_, false)) {
            gated_ = true;
            selectSave_ = true;
            firstCallResult_ = false;
            Call(kPrepareRoutine, 0, 0);
            Call(kSuspendRoutine, 0, 0);
            Call(kPauseRoutine, playState_, 3);
            Write(kOpenWord, 1);
            Call(kMenuRoutine, 1, 1);
            Write(kMenuStateWord, 0);
            Write(kMenuAuxWord, 0);
            Call(kSaveRoutine, 0, 0);
            begun = true;
        }
    } else if (request == kStartClose || request == kSystemOpen) {
        TopScreenPauseDrawInputs inputs;
        if (!ReadTopScreenPauseDrawInputs(memory_, &inputs, nullptr)) {
            throw std::runtime_error("TopScreen pause transaction cannot read native pause state");
        }
        if (request == kSystemOpen) {
            const TopScreenPauseSystemOpenPlan plan = systemOpenPlan_;
            // The plan was made when the request was raised, so the tab's word is read again here;
            // it may have become 0 since.
            if (plan.tab >= 1 && plan.tab <= 4 && plan.routine != 0 && TabWord(inputs, plan.tab) != 0) {
                Call(plan.routine, 0, 0);
                Write(kOpenWord, 1);
                Call(kMenuRoutine, 1, 0);
                Write(kMenuStateWord, 0);
                Call(kSaveRoutine, 0, 0);
                // Counted when the sequence is queued, as START closes are. The gated kinds are
                // counted in RunSteps once their last step is done.
                ++systemOpenCalls;
                systemSourcePage = plan.tab;
                begun = true;
            }
        } else {
            // Unlike the system open, the plan is worked out now, from the state just read.
            const TopScreenPauseSystemOpenPlan plan = ResolveTopScreenPauseStartClose(inputs, true);
            if (plan.tab != 0 && plan.routine != 0) {
                Call(plan.routine, 0, 0);
                Write(kMenuStateWord, 2);
                Write(kOpenWord, 0);
                Call(kMenuRoutine, 1, 1);
                ++startCloseCalls;
                lastClosedPage = plan.tab;
                begun = true;
            }
        }
    }
    if (!begun) {
        stepCount_ = 0;
        ++retiredTransactions;
    }
    return begun;
}

bool TopScreenPauseTransactionRuntime::RunSteps(HookGuestState& state, HookExecutionResult* result,
                                                std::uint32_t* blocks) {
    while (nextStep_ < stepCount_) {
        // nextStep_ moves on before the call is issued, so the re-entry starts after this step
        // instead of repeating it.
        const TopScreenPauseStep step = steps_[nextStep_++];
        if (!step.isCall) {
            if (!memory_.Write32(step.target, step.argument0)) Fail(state, "TopScreen pause transaction state write failed");
            continue;
        }
        TopScreenHookCall call;
        call.routine = step.target;
        call.continuation = kHookPc;
        call.reserve = kStackReserve;
        call.argumentCount = 2;
        call.arguments[0] = step.argument0;
        call.arguments[1] = step.argument1;
        return IssueTopScreenHookCall(memory_, savedState_, call, state, result, blocks);
    }
    if (gated_) {
        if (selectSave_) {
            ++selectSaveCalls;
        } else {
            ++lastPageOpens;
        }
    }
    ClearSequence();
    // A request raised meanwhile waits for the next arrival.
    return FinishTopScreenHookSequence(savedState_, state);
}

bool TopScreenPauseTransactionRuntime::Execute(HookGuestState& state, HookExecutionResult* result,
                                               std::uint32_t* blocks) {
    if (stepCount_ != 0) {
        // nextStep_ is 1, 2 or 3 when one of the first three calls returns. The save sequence next
        // returns from its fourth call with 5; by then the open word is written, so it runs to its
        // end unchecked.
        if (!gated_ || nextStep_ > 3) return RunSteps(state, result, blocks);
        bool holds = false;
        // A nonzero r0 from the second or third call stops the sequence. From the first call it is
        // merely recorded for the strict gate test.
        const bool callFailed = nextStep_ >= 2 && state.r[0] != 0;
        if (!callFailed) {
            if (nextStep_ == 1) firstCallResult_ = state.r[0] != 0;
            const bool strict = nextStep_ >= 2 && !selectSave_;
            std::uint32_t context = 0;
            bool open = false;
            try {
                open = ReadOpenGates(&context, strict);
            } catch (const std::runtime_error& failure) {
                // Goes through Fail so that the sequence is cleared along with reporting the
                // error.
                Fail(state, failure.what());
            }
            // The context must still be the one Begin saw, because the queued third call carries
            // that address.
            holds = open && context == playState_ && request_ != kStartClose;
        }
        if (holds) return RunSteps(state, result, blocks);
        // Puts back the registers of the first arrival before dropping the sequence. Control then
        // falls through, so a waiting START close can begin on this same arrival.
        state = savedState_;
        ClearSequence();
        ++retiredTransactions;
    }
    if (request_ == kNone) return false;
    if (!Begin()) return false;
    try {
        RequireTopScreenHookCallerStack(memory_, state.r[kTopScreenHookSp], kStackReserve, kNoStack);
    } catch (...) {
        // Begin has already queued steps; left in place, they would make the next arrival resume a
        // sequence with no register snapshot of its own.
        ClearSequence();
        throw;
    }
    savedState_ = state;
    return RunSteps(state, result, blocks);
}

}  // namespace TavroNativeGame
