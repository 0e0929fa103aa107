/*
 * Draws the description panel by stepping through a prepared list of guest calls, one per entry to
 * Execute. The first entry consumes the redraw request, checks the inputs and stack, saves the
 * registers and builds the list. Every call returns to the same hook address, where callCount_
 * tells a running sequence from a new one and nextCall_ selects the next step. Entries one to
 * seven issue the calls; the eighth restores the registers and lets the hooked block run.
 */
#include "tavro_native/hooks/topscreen_item_description_runtime.h"

#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_item_description.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

namespace {

// Offsets below the caller's sp. The matrices fill [s - 128, s), while callees start at s - 160,
// so frames growing downward do not overwrite them.
constexpr std::uint32_t kProjectionOffset = 128;
constexpr std::uint32_t kIdentityOffset = 64;
constexpr std::uint32_t kRenderContext = 0x5C58D8;
constexpr std::uint32_t kPanel = 0x5C1878;
constexpr std::uint32_t kOne = 0x3F800000;

}  // namespace

const std::array<std::uint32_t, 16> TopScreenItemDescriptionRuntime::kProjection = {
    0x00000000, 0xBC088889, 0x00000000, kOne,  //
    0xBBA3D70A, 0x80000000, 0x80000000, kOne,  //
    0x00000000, 0x00000000, 0x3F000000, 0xBF000000,  //
    0x00000000, 0x00000000, 0x00000000, kOne,
};

const std::array<std::uint32_t, 16> TopScreenItemDescriptionRuntime::kIdentity = {
    kOne, 0, 0, 0,  //
    0, kOne, 0, 0,  //
    0, 0, kOne, 0,  //
    0, 0, 0, kOne,
};

void TopScreenItemDescriptionRuntime::Reset() {
    shown = false;
    redrawRequested = false;
    callCount_ = nextCall_ = 0;
}

bool TopScreenItemDescriptionRuntime::Execute(HookGuestState& state, HookExecutionResult* result,
                                              std::uint32_t* blocks) {
    if (callCount_ == 0) {
        if (!redrawRequested) return false;
        // Cleared before the checks, so a failed read or an ineligible draw also uses up the
        // request.
        redrawRequested = false;
        TopScreenItemDescriptionInputs inputs;
        if (!ReadTopScreenItemDescriptionInputs(memory_, &inputs)) {
            throw std::runtime_error("TopScreen item description cannot read the native pause pages");
        }
        if (!TopScreenItemDescriptionDrawEligible(inputs, shown)) return false;
        const std::uint32_t s = state.r[kTopScreenHookSp];
        RequireTopScreenHookCallerStack(memory_, s, kStackReserve, "TopScreen item description has no valid caller stack");
        // Saved before the matrix writes, since a failing write restores from this copy.
        // callCount_ is still 0 then, so no sequence is left in flight.
        savedState_ = state;
        const std::uint32_t p = s - kProjectionOffset;
        const std::uint32_t id = s - kIdentityOffset;
        for (std::uint32_t i = 0; i < 16; ++i) {
            if (!memory_.Write32(p + 4 * i, kProjection[i]) || !memory_.Write32(id + 4 * i, kIdentity[i])) {
                FailTopScreenHookSequence(savedState_, state, "TopScreen item description matrices cannot be written");
            }
        }
        const auto x = static_cast<std::uint32_t>(ResolveTopScreenItemDescriptionOffset(inputs));
        calls_ = {{
            {0x32471C, kRenderContext, 0, 0, 0},
            {0x3246EC, kRenderContext, p, id, 0},
            {0x3246BC, kRenderContext, id, 0, 0},
            {0x2F9C74, kRenderContext, 0, 0, 0},
            {0x2FEABC, x, 0, 480, 400},
            {0x42CBCC, kPanel, 0, 0, 0},
            {0x2FEABC, 0, 0, 480, 400},
        }};
        callCount_ = kCallCount;
        ++redraws;
        nextCall_ = 0;
    } else if (nextCall_ >= callCount_) {
        callCount_ = nextCall_ = 0;
        return FinishTopScreenHookSequence(savedState_, state);
    }
    const GuestCall& next = calls_[nextCall_++];
    TopScreenHookCall call;
    call.routine = next.routine;
    call.continuation = kHookPc;
    call.reserve = kStackReserve;
    // All four registers are set, so unused arguments reach the routine as 0 rather than as the
    // interrupted code's values.
    call.argumentCount = 4;
    call.arguments[0] = next.r0;
    call.arguments[1] = next.r1;
    call.arguments[2] = next.r2;
    call.arguments[3] = next.r3;
    return IssueTopScreenHookCall(memory_, savedState_, call, state, result, blocks);
}

}  // namespace TavroNativeGame
