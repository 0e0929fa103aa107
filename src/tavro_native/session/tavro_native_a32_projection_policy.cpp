/*
 * Runs at guest block entries and routes each program counter to the session's hooks: font, input,
 * composition, player, UI, pause, frame pacing, diagnostics and frustum. All components hang off
 * one NativeWidescreenProjectionState passed as an opaque context, and most are optional pointers
 * tested before use. For a pc in the observable exit list, two queries decide whether the block is
 * left: ObservableExitGatesOpen asks whether the hook's owner is ready, ObservableExitWanted
 * whether there is work for it. The order of steps in the entry function matters, because some
 * must come before the exit and others after it.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_observer_diagnostic_traces.h"
#include "tavro_native/session/native_widescreen_frustum_policy.h"
#include "tavro_native/session/tavro_native_a32_projection_policy.h"
#include "tavro_native/session/tavro_native_a32_window_sites.h"
#include "tavro_native/ui/native_hd_font_runtime.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"

namespace TavroA32Window {

namespace {

// Guest code addresses compared for equality with the pc of the block being entered, so a hook
// fires only when a block starts exactly there.
constexpr std::uint32_t kHdFontBlit = 0x2D2504;
constexpr std::uint32_t kHdFontLookup = 0x2D2674;
constexpr std::uint32_t kCompositionEarlyA = 0x30055C;
constexpr std::uint32_t kCompositionEarlyB = 0x2E2CD0;
constexpr std::uint32_t kPlayerUpdate = 0x1E1B54;
constexpr std::uint32_t kFreeCameraEntry = 0x2D84C4;
constexpr std::uint32_t kCameraNormal = 0x23A930;
constexpr std::uint32_t kQuestDraw = 0x42B9F4;
constexpr std::uint32_t kFramePacingBegin = 0x3FD27C;
constexpr std::uint32_t kProjectionGameStateUpdate = 0x417014;
constexpr std::uint32_t kFramePacingInterval = 0x3FD3B8;
constexpr std::uint32_t kFramePacingDeadline = 0x3FD3A8;
constexpr std::uint32_t kTitleLogoInit = 0x18CBB8;
constexpr std::uint32_t kTitleLogoUpdate = 0x1DA9F8;
constexpr std::uint32_t kTitleLogoDraw = 0x1DA4F4;

// Needs pcs in ascending order; in an unsorted list the binary search can miss an entry, and the
// matching gate would then stay open unasked.
bool InSorted(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    return std::binary_search(pcs.begin(), pcs.end(), pc);
}

// Linear search, so unlike InSorted it puts no order requirement on the list.
bool InList(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    return std::find(pcs.begin(), pcs.end(), pc) != pcs.end();
}

// The two probes observe every update whenever they are present. Capturing a snapshot from guest
// memory and recording it happens only with extended diagnostics on, and an empty capture records
// nothing.
void ObservePlayerUpdate(NativeWidescreenProjectionState& observer, const tavro::recomp::a32::GuestState& state,
                         tavro::recomp::a32::MemoryBus& bus) {
    if (observer.playerTimingProbe) observer.playerTimingProbe->ObserveUpdateEntry(state);
    if (observer.sceneViewProbe) observer.sceneViewProbe->ObservePlayState(state.r[1]);
    if (!observer.extendedDiagnostics || !observer.playerTimingProbe) return;
    const std::optional<TavroNativeGame::NativeA32PlayerTimingSnapshot> snapshot =
        observer.playerTimingProbe->Capture(bus);
    if (!snapshot) return;
    // The ledger entry needs the gameplay clock's context, so it is skipped without frame pacing;
    // the timing record below is still appended.
    if (observer.temporalLedger && observer.framePacing) {
        observer.temporalLedger->ObservePlayer(observer.framePacing->GameplayClock().Context(), *snapshot);
    }
    AppendPlayerTimingRecord(observer, *snapshot);
}

// Each hook reads the guest register that holds its argument at that address: r0 for the first
// two, r4 for the interval and deadline. A failed apply throws with the policy's last error
// instead of letting the frame continue with unadjusted timing. Other pcs fall through untouched.
void ApplyFramePacing(TavroNativeGame::NativeFrameRatePolicy& policy, std::uint32_t pc,
                      const tavro::recomp::a32::GuestState& state, tavro::recomp::a32::MemoryBus& bus) {
    switch (pc) {
    case kFramePacingBegin:
        policy.BeginFramePacing(state.r[0]);
        break;
    case kProjectionGameStateUpdate:
        if (!policy.ApplyNativeTimeScaleAtGameStateUpdate(state.r[0], bus)) {
            throw std::runtime_error("native frame-rate policy failed: " + policy.LastError());
        }
        break;
    case kFramePacingInterval:
        if (!policy.ApplyFramePacingInterval(state.r[4], bus)) {
            throw std::runtime_error("native frame-pacing policy failed: " + policy.LastError());
        }
        break;
    case kFramePacingDeadline:
        if (!policy.ApplyFramePacingDeadline(state.r[4], bus)) {
            throw std::runtime_error("native frame-pacing deadline policy failed: " + policy.LastError());
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Each gate starts true and can close only at its own pcs, so an unrelated pc passes it. At a hook
// pc, a missing component closes the gate. The results are combined with moduleActive, and one
// closed gate is enough to refuse the exit.
bool ObservableExitGatesOpen(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                             const tavro::recomp::a32::GuestState& state, bool moduleActive) {
    bool camera = true;
    if (pc == kFreeCameraEntry) camera = observer.topScreenActive;
    // A zoom of 100 percent closes the gate at 0x23A930, so no exit is taken there; 120 would
    // leave it open.
    if (pc == kCameraNormal) camera = observer.topScreenConfig.camera_zoom_percent != 100;

    bool itemDispatch = true;
    if (TavroNativeGame::IsTopScreenItemDispatchEntry(pc)) {
        itemDispatch = observer.extendedInputFrame && observer.itemDispatch && observer.memory &&
                       TavroNativeGame::ShouldObserveTopScreenItemDispatch(pc, *observer.memory, state,
                                                                           *observer.extendedInputFrame,
                                                                           *observer.itemDispatch);
    }

    bool gameplay = true;
    if (InSorted(TavroNativeGame::TopScreenGameplayRuntime::HookPcs(), pc)) {
        gameplay = observer.gameplay && observer.gameplay->ShouldObserve(pc);
    }
    bool objectBank = true;
    if (InSorted(TavroNativeGame::ObjectBankExtension::HookPcs(), pc)) {
        objectBank = observer.objectBank && observer.objectBank->ShouldObserve(pc);
    }
    bool rain = true;
    if (InList(TavroNativeGame::TopScreenRainAdapter::HookPcs(), pc)) {
        rain = observer.rainAdapter && observer.rainAdapter->ShouldObserve(pc);
    }
    return camera && itemDispatch && moduleActive && gameplay && objectBank && rain;
}

// Answers whether an exit at this pc has something to do. The input boundary and the item
// description hook are tested for pending work first, then the pc must be in the exit list, which
// has to be sorted ascending.
bool ObservableExitWanted(const NativeWidescreenProjectionState& observer, std::uint32_t pc) {
    if (pc == TavroNativeGame::kTopScreenInputUpdateBoundary) {
        const bool songText = observer.songText && observer.songText->NeedsExecution();
        const bool transaction = observer.pauseTransactions && observer.pauseTransactions->Busy();
        if (!songText && !transaction) return false;
    } else if (pc == TavroNativeGame::TopScreenItemDescriptionRuntime::kHookPc) {
        const TavroNativeGame::TopScreenItemDescriptionRuntime* description = observer.itemDescription;
        // Pending steps alone are enough, and so is a shown description with a redraw requested.
        // With 0 steps, shown true and redrawRequested false, the answer is no; with 2 steps it
        // goes on to the list check.
        if (!description || (description->PendingSteps() == 0 && !(description->shown && description->redrawRequested))) {
            return false;
        }
    }
    if (!std::binary_search(observer.observableExitPcs, observer.observableExitPcs + observer.observableExitCount, pc)) {
        return false;
    }
    // The quest draw block is left only when its page draw is suppressed. Missing inputs or a
    // failed read count as not suppressed, so the guest draws as usual.
    if (pc == kQuestDraw) {
        if (!observer.memory || !observer.sceneGateFlag) return false;
        bool suppressed = false;
        if (!TavroNativeGame::ReadTopScreenQuestPageDrawSuppressed(*observer.memory, *observer.sceneGateFlag != 0,
                                                                   &suppressed, nullptr)) {
            return false;
        }
        if (!suppressed) return false;
    }
    return true;
}

// The context must point to a live NativeWidescreenProjectionState; it is dereferenced without a
// null test.
void ApplyNativeWidescreenProjectionPolicy(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                           tavro::recomp::a32::MemoryBus& bus, void* context) {
    auto& observer = *static_cast<NativeWidescreenProjectionState*>(context);
    TavroNativeGame::ApplyNativeActorVisibilityHook(pc, state, bus, observer.actorVisibility);

    if (pc == kHdFontBlit || pc == kHdFontLookup) {
        if (observer.hdFonts && observer.memory) {
            if (pc == kHdFontBlit) {
                observer.hdFonts->ObserveBlit(state, *observer.memory);
            } else {
                observer.hdFonts->ObserveLookup(state, *observer.memory);
            }
        }
    } else if (pc == TavroNativeGame::kTopScreenInputUpdateBoundary) {
        ApplyTopScreenInputLatch(observer, state);
    } else if (pc == TavroNativeGame::TopScreenItemDescriptionRuntime::kHookPc) {
        EndObserverPauseChildSuppression(observer);
    }

    // These two pcs reach the composition tracker before the possible exit, all others after it.
    // The two calls have opposite conditions, so the tracker sees a block entry at most once per
    // pass.
    const bool earlyComposition = pc == kCompositionEarlyA || pc == kCompositionEarlyB;
    if (earlyComposition && observer.compositionTracker) observer.compositionTracker->ObserveBlockEntry(pc, state, bus);

    // Only a listed pc can be left, so the gates are asked only there; they are queries.
    const bool listed = observer.observableExitCount != 0 &&
                        std::binary_search(observer.observableExitPcs,
                                           observer.observableExitPcs + observer.observableExitCount, pc);
    // The short circuit also keeps the module's active state from being queried at unlisted pcs.
    const bool gatesOpen =
        listed && ObservableExitGatesOpen(observer, pc, state, TavroNativeGame::TavroWholeAotPluginExecutionActive());

    if (pc == kPlayerUpdate) ObservePlayerUpdate(observer, state, bus);

    if (gatesOpen && ObservableExitWanted(observer, pc)) {
        // The skip pc is stored and armed before the exit call, so it is already set for whatever
        // runs as a result. The steps further down run in this pass only if that call returns.
        if (observer.observerSkipPc && observer.observerSkipArmed) {
            *observer.observerSkipPc = pc;
            *observer.observerSkipArmed = true;
        }
        TavroNativeGame::TavroWholeAotPluginObservableExit(pc, state);
    }

    if (observer.playerTemporalBridge && observer.framePacing) {
        observer.playerTemporalBridge->ObserveBlockEntry(pc, state, bus, observer.framePacing->GameplayClock().Context());
    }
    if (!earlyComposition && observer.compositionTracker) observer.compositionTracker->ObserveBlockEntry(pc, state, bus);
    if (observer.blockTraceEnabled) RecordA32BlockTrace(observer, pc, state);

    // The composition marker is only ever switched to Ui here; nothing in this function sets it
    // back.
    if (observer.uiBridge) {
        const TavroNativeGame::NativeUiLifecycleObservation observation = observer.uiBridge->ObserveGuestEntry(pc);
        if (observer.compositionMarker && TavroNativeGame::BeginsNativeGameplayUiPresentation(observation)) {
            *observer.compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Ui;
        }
        if (observer.topScreenActive) observer.uiBridge->ApplyTopScreenGuestHook(pc, state.r[0]);
    }

    if (observer.topScreenActive) ApplyTopScreenPauseHooks(observer, pc, state);
    if (observer.framePacing) ApplyFramePacing(*observer.framePacing, pc, state, bus);
    if (observer.blockProfileEnabled) SampleA32BlockProfile(observer, pc);
    // A true result ends the pass, so the title logo trace and the frustum policy do not run for
    // this block.
    if (observer.extendedDiagnostics && ApplyObserverDiagnosticTraces(observer, pc, state, bus)) return;
    // The trace builds its record in a large frame: enter it only at its three hooks.
    if (pc == kTitleLogoInit || pc == kTitleLogoUpdate || pc == kTitleLogoDraw) {
        ApplyTitleLogoActorTrace(observer, pc, state, bus);
    }
    if (pc == kNativeFrustumPc || pc == kNativeOrthographicPc) ApplyNativeWidescreenFrustumPolicy(observer, pc, state);
}

}  // namespace TavroA32Window
