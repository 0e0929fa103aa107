// Landing roll: holding forward after a fall rolls on landing, and a landing on a floor web breaks it.

#include <stdexcept>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {
namespace {

using namespace gameplay_guest;

constexpr std::uint32_t kLandingSite = 0x4BBE10;
constexpr std::uint32_t kLandingResume = 0x4BBCFC;
constexpr std::uint32_t kAnimationChange = 0x360190;
constexpr std::uint32_t kWebLandingSite = 0x19AB08;
constexpr std::uint32_t kWebResume = 0x19AB1C;
constexpr const char* kCannotReadAnimation = "TopScreen landing roll cannot read the landing animation";
constexpr const char* kCannotReadWeb = "TopScreen landing roll cannot read the floor web";

}  // namespace

// Works in two passes at one site. The first saves the registers and calls the title's animation
// change, which returns to this site; the second restores them, marks the landing as ended and
// resumes at kLandingResume. A pending second pass is handled before the option check, so
// switching the option off cannot strand it.
bool TopScreenGameplayRuntime::LandingRoll(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (landingPhase == 1) {
        // The animation change has returned: end the landing with the registers of the arrival.
        state = landingSaved;
        landingPhase = 0;
        ++landingRollReturns;
        state.r[0] = 0xFFFFFFFFu;
        if (!memory_->Write16(state.r[6] + 0x38, 0xFFFF)) {
            throw std::runtime_error("TopScreen landing roll cannot end the landing");
        }
        SetTopScreenHookBranch(state, kLandingResume, kLandingSite, result, blocks);
        return true;
    }
    if (!config_.landing_roll_fix) return false;

    const std::uint32_t player = state.r[4];
    const std::uint8_t form = ReadOrThrow<std::uint8_t>(*memory_, player + 0x1B3, kCannotReadAnimation);
    // The animation comes from the guest's stack frame at sp + 0x30, so it must be read before the
    // call below is set up.
    const std::uint32_t animation =
        ReadOrThrow<std::uint32_t>(*memory_, state.r[kTopScreenHookSp] + 0x30, kCannotReadAnimation);
    // One word per form: form 2 reads r11 + 0x1A0.
    const std::uint32_t entry =
        ReadOrThrow<std::uint32_t>(*memory_, state.r[11] + 4u * form + 0x198, kCannotReadAnimation);

    // The copy must precede the call, which changes the argument registers; the second pass also
    // needs the original r6 from it.
    landingSaved = state;
    landingPhase = 1;
    ++landingRolls;
    TopScreenHookCall call;
    call.routine = kAnimationChange;
    call.continuation = kLandingSite;
    call.argumentCount = 4;
    call.arguments[0] = player + 0x254;
    call.arguments[1] = animation;
    call.arguments[2] = entry;
    call.arguments[3] = 2;
    call.floatArguments = true;
    call.s0 = FloatBits(1.0f);
    call.s1 = FloatBits(0.0f);
    IssueTopScreenHookCall(*memory_, landingSaved, call, state, result, blocks);
    // The call description above sets s0 and s1; the other two float arguments are written after
    // the call has been issued.
    state.vfp[2] = FloatBits(0.0f);
    state.vfp[3] = FloatBits(8.0f);
    return true;
}

// Sends the title straight to kWebResume when the player, with bit 0 of the halfword at 0x90
// clear, is in the animation listed for the form and the floor's flag is 1. Otherwise the title's
// own test runs.
bool TopScreenGameplayRuntime::LandingRollWeb(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (!config_.landing_roll_fix) return false;
    const std::uint32_t player = Read32(state.r[8] + 0xAC);
    const std::uint32_t animation = Read32(player + 0x284);
    // These two animations are left to the title's own code.
    if (animation == 0x6B || animation == 0x95) return false;

    const auto floorFlag = ReadOrThrow<std::uint8_t>(*memory_, state.r[4] + 0x2C9, kCannotReadWeb);
    const auto stateBits = ReadOrThrow<std::uint16_t>(*memory_, player + 0x90, kCannotReadWeb);
    const auto form = ReadOrThrow<std::uint8_t>(*memory_, player + 0x1B3, kCannotReadWeb);
    if (floorFlag != 1 || (stateBits & 1u) != 0) return false;
    // The table has one word per form, so form 2 compares with the word at 0x53A798.
    if (animation != Read32(0x53A790 + 4u * form)) return false;

    state.r[0] = player;
    // 0x95 was ruled out above, so the comparison below leaves the flags as not equal.
    state.r[1] = animation;
    // The skipped block ends in `cmp r1, #0x95`; the code after it branches on those flags.
    state.cpsr = CompareFlags(state.cpsr, animation, 0x95);
    ++landingRollWebBreaks;
    SetTopScreenHookBranch(state, kWebResume, kWebLandingSite, result, blocks);
    return true;
}

}  // namespace TavroNativeGame
