/*
 * Routes each hooked guest address to its feature handler, and lets the title's own block run when
 * no feature claims it. Execute asks ShouldObserve first, then Dispatch picks the handler by
 * address. Four handlers span several entries: a nonzero phase marks a guest call in flight, and a
 * saved register file is kept beside it. If a handler throws std::runtime_error, AbandonSequence
 * puts those registers back before the exception travels on. Reset clears phases, saved registers
 * and blend state together.
 */
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

#include <stdexcept>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kRuntimeGaitSkip = 0x12966C;
constexpr std::uint32_t kWebLanding = 0x19AB08;
constexpr std::uint32_t kRuntimeDashState = 0x1E1B54;
constexpr std::uint32_t kDashTurn = 0x251B40;
constexpr std::uint32_t kDashMove = 0x251D34;
constexpr std::uint32_t kRuntimeRollSite = 0x2BE8B0;
constexpr std::uint32_t kRuntimeCsabQuery = 0x34807C;
constexpr std::uint32_t kQuickPutAway = 0x3C49CC;
constexpr std::uint32_t kReticleEntry = 0x47B144;
constexpr std::uint32_t kReticleScale = 0x47B814;
constexpr std::uint32_t kLanding = 0x4BBE10;

// A branch destination, not a hook, so it stays out of kRuntimeHookPcs.
constexpr std::uint32_t kQuickPutAwayResume = 0x3C4B00;

// Ascending by address. A new hook needs an entry here and a case in both ShouldObserve and
// Dispatch, since their defaults return false. The explicit size matters too: raising it without
// adding an address would leave a zero entry.
constexpr std::array<std::uint32_t, 11> kRuntimeHookPcs = {kRuntimeGaitSkip,  kWebLanding,   kRuntimeDashState,    kDashTurn,
                                                    kDashMove,  kRuntimeRollSite,     kRuntimeCsabQuery,    kQuickPutAway,
                                                    kReticleEntry, kReticleScale, kLanding};

}  // namespace

std::span<const std::uint32_t> TopScreenGameplayRuntime::HookPcs() { return kRuntimeHookPcs; }

// The cases with a phase test it before the switch, because a returning guest call comes back to
// the same address and must still be claimed after its feature is turned off.
bool TopScreenGameplayRuntime::ShouldObserve(std::uint32_t pc) const {
    switch (pc) {
        case kRuntimeGaitSkip:
            return dashActive && config_.roll_dash;
        case kWebLanding:
            return config_.landing_roll_fix;
        case kRuntimeDashState:
            // The two flags keep this entry observed for pending cleanup. With roll_dash off and
            // no query in flight, restorePending alone still brings the handler in.
            return dashQueryPhase != 0 || config_.roll_dash || dashIdSwapped || restorePending;
        case kDashTurn:
        case kDashMove:
            // A scale of exactly 1.0 would change nothing, so the title's block runs itself. The
            // exact comparison works because 1.0f is the value assigned by the initializer and by
            // Reset.
            return config_.roll_dash && dashSpeedScale != 1.0f;
        case kRuntimeRollSite:
            return rollStepPhase != 0 || config_.roll_dash;
        case kRuntimeCsabQuery:
            return answerEnabled;
        case kQuickPutAway:
            return config_.quick_put_away;
        case kReticleEntry:
            return reticlePhase != 0 || config_.aiming_reticle;
        case kReticleScale:
            return config_.aiming_reticle && reticleScale != 1.0f;
        case kLanding:
            return landingPhase != 0 || config_.landing_roll_fix;
        default:
            return false;
    }
}

bool TopScreenGameplayRuntime::Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                       std::uint32_t* blocks) {
    if (!ShouldObserve(pc)) return false;
    try {
        return Dispatch(pc, state, result, blocks);
    } catch (const std::runtime_error&) {
        // A failure inside a sequence leaves with the registers the sequence began from.
        AbandonSequence(pc, state);
        throw;
    }
}

void TopScreenGameplayRuntime::AbandonSequence(std::uint32_t pc, GuestState& state) {
    // With phase 0 nothing was saved for a running sequence, so the registers are left alone.
    // Clearing the phase makes the next entry start afresh instead of being taken for a returning
    // call.
    auto abandon = [&state](std::uint8_t& phase, const GuestState& saved) {
        if (phase == 0) return;
        state = saved;
        phase = 0;
    };
    switch (pc) {
        case kLanding:
            abandon(landingPhase, landingSaved);
            break;
        case kRuntimeDashState:
            abandon(dashQueryPhase, dashQuerySaved);
            break;
        case kRuntimeRollSite:
            abandon(rollStepPhase, rollSaved);
            break;
        case kReticleEntry:
            abandon(reticlePhase, reticleSaved);
            break;
        default:
            break;
    }
}

bool TopScreenGameplayRuntime::Dispatch(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                        std::uint32_t* blocks) {
    switch (pc) {
        case kRuntimeGaitSkip:
        case kDashTurn:
        case kDashMove:
            return DashSpeedSite(pc, state, result, blocks);
        case kWebLanding:
            return LandingRollWeb(state, result, blocks);
        case kRuntimeDashState:
            return DashStateEntry(state, result, blocks);
        case kRuntimeRollSite:
            return DashRollSite(state, result, blocks);
        case kRuntimeCsabQuery:
            return JorvCsabQuery(state, result, blocks);
        case kReticleEntry:
            return ReticleEntry(state, result, blocks);
        case kReticleScale:
            return ReticleScaleBlock(state, result, blocks);
        case kLanding:
            return LandingRoll(state, result, blocks);
        // Completes in one entry, so it needs no phase or saved registers. The branch goes from
        // 0x3C49CC to 0x3C4B00, passing over 0x134 bytes of guest code.
        case kQuickPutAway:
            // The title's block is skipped; the code after it receives r0 = 1.
            state.r[0] = 1;
            ++quickPutAways;
            SetTopScreenHookBranch(state, kQuickPutAwayResume, pc, result, blocks);
            return true;
        default:
            return false;
    }
}

// Configuration, statistics and the loaded image survive.
void TopScreenGameplayRuntime::Reset() {
    landingPhase = 0;
    dashQueryPhase = 0;
    dashActive = false;
    dashFrameCount = 0;
    rollStepPhase = 0;
    reticlePhase = 0;
    blendRegionFailed = false;
    regionReady = false;
    activeSource = 0;
    answerEnabled = false;
    reticleStableFrames = 0;
    landingSaved = {};
    dashQuerySaved = {};
    rollSaved = {};
    reticleSaved = {};
    blendLastFrame = 0;
    blendLastSource = 0;
    blendLastIndex = 0;
    blendLastAnswer = false;
    blendFromAnswer = false;
    blendWeight = 0.0f;
    blendLastSpeed = 0.0f;
    blendSource = 0;
    blendTask = 0;
    dashSpeedScale = 1.0f;
    dashAnimRate = 1.0f;
    blendRate = 1.0f;
    reticleScale = 1.0f;
    // Makes ShouldObserve accept kRuntimeDashState even when roll_dash is off.
    restorePending = true;
}

std::uint32_t TopScreenGameplayRuntime::Read32(std::uint32_t address) const {
    return gameplay_guest::ReadOrThrow<std::uint32_t>(*memory_, address, gameplay_guest::kCannotRead);
}

}  // namespace TavroNativeGame
