/*
 * Replaces single guest blocks of the top-screen interface and camera with native code chosen by
 * pc. The entry function at the end asks the optional runtimes first, then the fixed addresses,
 * then the lookup tables, and last the remaining addresses. A block works on guest registers and
 * memory, then leaves through a branch that sets PC and reports one block. False makes the caller
 * run the title's own block, while an empty optional passes the pc to the next handler. Sequences
 * that call guest functions keep their step in the dispatch state and are entered again at the
 * same pc.
 */
#include <bit>
#include <optional>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_dungeon_map_icons.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_system_page_runtime.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/tavro_native_a32_candidate_dispatch.h"
#include "tavro_native/session/tavro_native_a32_guest_addresses.h"
#include "tavro_native/session/tavro_native_a32_window_sites.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_pause_decorations.h"
#include "tavro_native/ui/topscreen_pause_projection.h"
#include "tavro_native/ui/topscreen_pause_touch_coordinates.h"
#include "tavro_native/ui/topscreen_touch_cluster.h"
#include "tavro_native/ui/topscreen_verified_contracts.h"

namespace TavroA32Window {

namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::TopScreenPauseDrawInputs;

using guest_addresses::kViewportCall;
// At the first address r4 to r11 and LR are not yet on the stack; at the second, one instruction
// later, the guest has already saved them.
constexpr std::uint32_t kCameraHook = 0x2D84C4;
constexpr std::uint32_t kCameraHookNoSave = 0x2D84C8;
constexpr std::uint32_t kRendererVisibilityRoutine = 0x427A3C;

// One source-port block's outcome on the guest registers.
struct Outcome {
    std::uint32_t pc;
    GuestState& state;
    ExecutionResult* result;
    std::uint32_t* blocks;

    bool Next(std::uint32_t next) const { return ContinueAt(state, pc, next, result, blocks); }
    // Acts like the guest's BL: from 0x300520, LR becomes 0x300524 and the function returns to the
    // instruction after the hook.
    bool Call(std::uint32_t function) const {
        state.r[14] = pc + 4;
        return Next(function);
    }
    // Steps over a guest call: PC and LR both become pc + 4, as after the call, but the function
    // does not run and r0 to r3 keep their values.
    bool Skip() const { return Call(pc + 4); }
    // LR is the hook pc itself, so the sequence must have stored its next step before leaving this
    // way.
    bool CallAndReturnHere(std::uint32_t function) const {
        return CallGuestAndReturnHere(state, pc, function, result, blocks);
    }
    // Correct only where LR still holds the caller's return address.
    bool Return() const { return Next(state.r[14]); }
    // Loads the four arguments only; the caller still has to branch to the viewport function.
    void Viewport(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t r3) const {
        state.r[0] = r0;
        state.r[1] = r1;
        state.r[2] = r2;
        state.r[3] = r3;
    }
};

// The VFP registers are kept as raw 32-bit words, so a float goes in by its bits and not by
// conversion.
std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

bool GearViewModelShown(const NativeCandidateDispatchState& dispatch) {
    return dispatch.wideItems != nullptr && dispatch.wideItems->ViewModelShown();
}

// The error text is dropped: callers treat a failed read as a reason to decline the block.
bool PauseInputs(const NativeCandidateDispatchState& dispatch, TopScreenPauseDrawInputs* inputs) {
    return TavroNativeGame::ReadTopScreenPauseDrawInputs(*dispatch.memory, inputs, nullptr);
}

// The mode counts only when there is a scene.
bool SceneMode(const TopScreenPauseDrawInputs& inputs, std::uint8_t mode) {
    return inputs.has_scene && inputs.scene_mode == mode;
}

// Empty for a pc that is not listed here, so the caller goes on to its other handlers; a contained
// false ends the search and declines the block.
std::optional<bool> WideItemsBlock(std::uint32_t pc, GuestState& state, NativeCandidateDispatchState& dispatch,
                                   ExecutionResult* result, std::uint32_t* blocks) {
    TavroNativeGame::TopScreenWideItemsRuntime& items = *dispatch.wideItems;
    switch (pc) {
    case 0x41E9A4:
        return items.ExecuteItemsUpdate(state, result, blocks);
    case 0x41EE1C: {
        TavroNativeGame::TopScreenSystemPageRuntime* system = dispatch.systemPage;
        // At this step of an armed system page the projection is requested outright, without
        // reading the pause inputs.
        if (system && system->Armed() && system->Step() == 3) {
            try {
                return items.ExecutePageProjection(state, true);
            } catch (...) {
                // The system page is cancelled before the exception goes on, so it is not left
                // armed in the middle of its steps.
                system->Cancel();
                throw;
            }
        }
        TopScreenPauseDrawInputs inputs;
        if (!PauseInputs(dispatch, &inputs)) return false;
        const bool forced = dispatch.itemsPageForced != nullptr && *dispatch.itemsPageForced;
        // Resolved even when the page is forced, because the call is also given the stored route
        // state.
        const bool route = TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatch.pauseRoute);
        return items.ExecutePageProjection(state, forced || route);
    }
    case 0x41EE74:
        return items.ExecuteItemsDraw(state, result, blocks);
    case 0x424C34:
        return items.ExecuteGearModelDraw(state, result, blocks);
    case 0x425878:
        return items.ExecuteViewModelTransform(state, result, blocks);
    case 0x434B98:
        return items.ExecuteShortcutCursor(state, result, blocks);
    case 0x434CDC:
    case 0x434D48:
        return items.ExecuteCursorDraw(pc, state);
    default:
        return std::nullopt;
    }
}

// Without an active zoom this declines before touching anything, and the title computes its own
// value.
bool CameraNormal(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    if (!dispatch.freeCamera.state.zoom_active) return false;
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    ++dispatch.cameraNormalExecutions;
    const std::uint64_t scalar =
        TavroNativeGame::ResolveTopScreenCameraNormal1Scalar(state.vfp[0], dispatch.freeCamera.state.zoom_percent);
    // One 64-bit result carries two 32-bit words: 0x3F80000040000000 gives a = 0x40000000 and b =
    // 0x3F800000.
    const auto a = static_cast<std::uint32_t>(scalar);
    const auto b = static_cast<std::uint32_t>(scalar >> 32);
    if (!memory.Write32(state.r[4] + 0x124, a) || !memory.Write32(state.r[13] + 0x60, b)) return false;
    state.vfp[0] = b;
    std::uint16_t v = 0;
    if (!memory.Read16(state.r[5] + 0x2A, &v)) return false;
    // The halfword is signed, so it is sign-extended as LDRSH would do: 0xFFFF becomes 0xFFFFFFFF,
    // which is -1.
    state.r[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
    using tavro::recomp::a32::Difference;
    using tavro::recomp::a32::WithNZCV;
    // The code continued at may read the flags, so they are left as a compare of r0 with 0 would
    // leave them.
    state.cpsr = WithNZCV(state.cpsr, Difference(state.r[0], 0));
    std::uint32_t next = 0x23A94C;
    // A positive value adds a second test, and the flags then come from r9. With v = 5 and r9 = 0
    // control goes to 0x23A974; with v = 0, or with r9 nonzero, it goes to 0x23A94C.
    if (static_cast<std::int16_t>(v) > 0) {
        state.cpsr = WithNZCV(state.cpsr, Difference(state.r[9], 0));
        if (state.r[9] == 0) next = 0x23A974;
    }
    return out.Next(next);
}

// Carries out the block's loads, stores and compare on the guest state, since the code it
// continues at can use any of these registers, stack words or flags.
bool GameplayCompositionPrefix(const Outcome& out, NativeA32Memory& memory) {
    GuestState& state = out.state;
    std::uint32_t limit = 0;
    if (!memory.Read32(0x2E2A6C, &limit)) return false;
    state.r[1] = limit;
    state.vfp[3] = state.vfp[16];
    state.r[8] = state.r[4] + 0x7C00;
    std::uint32_t word = 0;
    if (!memory.Read32(state.r[4] + 0x7F38, &word)) return false;
    state.vfp[0] = word;
    state.vfp[1] = state.vfp[3];
    state.vfp[2] = state.vfp[3];
    const std::uint32_t sp = state.r[13];
    // Fills four adjacent stack words: three copies of s16, then the word read from r4 + 0x7F38.
    if (!memory.Write32(sp + 0x1DC, state.vfp[1]) || !memory.Write32(sp + 0x1E0, state.vfp[1]) ||
        !memory.Write32(sp + 0x1E4, state.vfp[3]) || !memory.Write32(sp + 0x1E8, state.vfp[0])) {
        return false;
    }
    state.r[0] = word;
    // The flags compare the loaded word with the limit, in that order; swapping them would turn
    // the guest's later conditions round.
    state.cpsr = tavro::recomp::a32::WithNZCV(state.cpsr, tavro::recomp::a32::Difference(state.r[0], state.r[1]));
    std::uint32_t next = 0;
    // The lookup uses 0x2E27C0 and not the hook's pc, so control goes straight to the target
    // listed for that address.
    if (!TavroNativeGame::ResolveTopScreenControlFlow(0x2E27C0, &next)) return false;
    return out.Next(next);
}

bool RendererVisibility(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    TopScreenPauseDrawInputs pause;
    if (!PauseInputs(dispatch, &pause)) return false;
    TavroNativeGame::TopScreenRendererVisibilityInputs inputs;
    inputs.controller = state.r[0];
    inputs.has_scene = state.r[1] != 0;
    // r1 may be zero. The scene fields then keep their defaults and no guest memory is read
    // through it.
    if (state.r[1] != 0) {
        std::uint16_t sequence = 0;
        if (!memory.Read8(state.r[1] + 0x100, &inputs.scene_mode) ||
            !memory.Read32(state.r[1] + 0x104, &inputs.scene_state) || !memory.Read16(state.r[1] + 0x318C, &sequence)) {
            return false;
        }
        inputs.scene_sequence = sequence;
    }
    // Holds only for scene mode 3 together with runtime mode 1 or 2.
    inputs.title_demo = SceneMode(pause, 3) && (pause.runtime_mode == 1 || pause.runtime_mode == 2);
    inputs.runtime_scene_latch = dispatch.touchCoordinateRoute.runtime_scene_latch != 0;
    inputs.native_transition_active = pause.native_transition_active;
    std::uint16_t gate = 0;
    if (!memory.Read16(0x58799C, &gate)) return false;
    // The gate is a signed halfword, so 0xFFFF is passed on as -1.
    inputs.redraw_gate = static_cast<std::int16_t>(gate);
    TavroNativeGame::TopScreenRendererVisibilityAction action;
    // The route state persists between draws and is the same one that the game-over sequence
    // prepares and tests.
    if (!TavroNativeGame::ResolveTopScreenRendererVisibilityRoute(memory, inputs, &dispatch.rendererVisibilityRoute,
                                                                  &action, nullptr)) {
        return false;
    }
    // LR is the same on both paths. A routed draw goes on after the call site; otherwise the guest
    // routine runs and returns there.
    state.r[14] = out.pc + 4;
    return out.Next(action.routed != 0 ? out.pc + 4 : kRendererVisibilityRoutine);
}

bool AlternateRenderer(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    // Tested first, because an active flag means that this arrival is the return from the guest
    // renderer started below.
    if (dispatch.alternateRendererActive) {
        if (!TavroNativeGame::EndTopScreenAlternateRendererSuppression(memory, dispatch.alternateRendererState, nullptr)) {
            return false;
        }
        // Cleared only after the saved state has been restored, then control goes on one
        // instruction past the hook.
        dispatch.alternateRendererActive = false;
        return out.Next(0x30053C);
    }
    TopScreenPauseDrawInputs inputs;
    if (!PauseInputs(dispatch, &inputs)) return false;
    if (SceneMode(inputs, 5)) return out.Skip();
    if (TavroNativeGame::UseTopScreenAlternatePauseViewport(inputs)) {
        // Filled in a local and copied after success, so a failed begin leaves the stored state
        // and the flag unchanged.
        TavroNativeGame::TopScreenAlternateRendererState saved;
        if (!TavroNativeGame::BeginTopScreenAlternateRendererSuppression(memory, &saved, nullptr)) return false;
        dispatch.alternateRendererState = saved;
        dispatch.alternateRendererActive = true;
        return out.CallAndReturnHere(0x42A278);
    }
    return out.Call(0x42A278);
}

// An empty edge is passed on to the bridge as well; without a bridge the call does nothing.
void SetPauseEdge(NativeCandidateDispatchState& dispatch, std::optional<TavroNativeGame::TopScreenPauseEdgeGeometry> edge) {
    if (dispatch.uiBridge) dispatch.uiBridge->SetTopScreenPauseEdgePresentation(edge);
}

// With the pause route active this takes three arrivals: set the viewport, run 0x41F308, then
// finish. Without it, 0x41F308 is called once in the ordinary way and the step stays 0.
bool PauseEdgeSequence(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    TopScreenPauseDrawInputs inputs;
    if (dispatch.pauseEdgeStep == 0) {
        if (!PauseInputs(dispatch, &inputs)) return false;
        if (TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatch.pauseRoute)) {
            dispatch.pauseEdgeStep = 1;
            out.Viewport(0, 40, 480, 320);
            return out.CallAndReturnHere(kViewportCall);
        }
        SetPauseEdge(dispatch, std::nullopt);
        return out.Call(0x41F308);
    }
    if (dispatch.pauseEdgeStep == 1) {
        dispatch.pauseEdgeStep = 2;
        return out.CallAndReturnHere(0x41F308);
    }
    // Reset before the read that may fail, so the next draw starts a new sequence either way.
    dispatch.pauseEdgeStep = 0;
    if (!PauseInputs(dispatch, &inputs)) return false;
    SetPauseEdge(dispatch, std::nullopt);
    // The viewport becomes 0, 0, 480, 400 here only if this test holds; otherwise the one from
    // step 0 stays in force after this block.
    if (TavroNativeGame::UseTopScreenSceneFiveViewport(inputs)) {
        out.Viewport(0, 0, 480, 400);
        return out.Call(kViewportCall);
    }
    return out.Skip();
}

bool AlternateViewportSequence(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    if (dispatch.alternateViewportStep == 0) {
        TopScreenPauseDrawInputs inputs;
        if (!PauseInputs(dispatch, &inputs)) return false;
        if (TavroNativeGame::UseTopScreenAlternatePauseViewport(inputs)) {
            // The viewport arguments overwrite r0, which 0x41D1A8 needs with its original value in
            // the next step.
            dispatch.alternateViewportSavedR0 = out.state.r[0];
            dispatch.alternateViewportStep = 1;
            out.Viewport(0, 40, 480, 320);
            return out.CallAndReturnHere(kViewportCall);
        }
        return out.Call(0x41D1A8);
    }
    if (dispatch.alternateViewportStep == 1) {
        dispatch.alternateViewportStep = 2;
        out.state.r[0] = dispatch.alternateViewportSavedR0;
        return out.CallAndReturnHere(0x41D1A8);
    }
    dispatch.alternateViewportStep = 0;
    dispatch.alternateViewportSavedR0 = 0;
    out.Viewport(0, 0, 480, 400);
    // The hook is at 0x419850, so this LR is the instruction after it and the viewport call ends
    // the sequence.
    out.state.r[14] = 0x419854;
    return out.Next(kViewportCall);
}

// Action 2 starts a sequence of several arrivals, action 1 leaves the guest call out, and any
// other value makes that call as usual.
bool PauseControllerSequence(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    TavroNativeGame::TopScreenPauseControllerInputs inputs;
    switch (dispatch.pauseControllerStep) {
    case 0: {
        if (!TavroNativeGame::ReadTopScreenPauseControllerInputs(memory, &inputs, nullptr)) return false;
        const bool route = TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs.inputs, &dispatch.pauseRoute);
        TavroNativeGame::TopScreenPauseControllerAction action;
        if (!TavroNativeGame::ResolveTopScreenPauseController(memory, inputs, route, &dispatch.pauseController, &action,
                                                              nullptr)) {
            return false;
        }
        if (action.value == 2) {
            dispatch.pauseControllerStep = 1;
            return out.CallAndReturnHere(0x41AFAC);
        }
        if (action.value == 1) return out.Skip();
        return out.Call(0x41AFAC);
    }
    case 1:
        // Runs once 0x41AFAC has returned, and fills the two renderer slots that the next steps
        // read; zero in a slot means nothing to draw.
        if (!TavroNativeGame::PrepareTopScreenPauseAlternateRenderers(memory, &dispatch.pauseController,
                                                                      &dispatch.alternateRenderers, nullptr)) {
            return false;
        }
        dispatch.pauseControllerStep = 2;
        out.Viewport(0, 40, 480, 320);
        return out.CallAndReturnHere(kViewportCall);
    case 2:
        // The step moves on before the slot is tested, so it is right whether the code calls out
        // or falls through. With slots {0, A}, this case falls into the next, which sets step 4
        // and draws A; with {0, 0}, one arrival goes straight on to resetting the viewport.
        dispatch.pauseControllerStep = 3;
        if (dispatch.alternateRenderers[0] != 0) {
            out.state.r[0] = dispatch.alternateRenderers[0];
            return out.CallAndReturnHere(0x2F1280);
        }
        [[fallthrough]];
    case 3:
        dispatch.pauseControllerStep = 4;
        if (dispatch.alternateRenderers[1] != 0) {
            out.state.r[0] = dispatch.alternateRenderers[1];
            return out.CallAndReturnHere(0x2F1280);
        }
        [[fallthrough]];
    case 4:
        dispatch.pauseControllerStep = 5;
        // Replaces the viewport set in step 1 after both renderers are done.
        out.Viewport(0, 0, 480, 400);
        return out.CallAndReturnHere(kViewportCall);
    default:
        dispatch.pauseControllerStep = 0;
        dispatch.alternateRenderers = {};
        // Read again and not kept from step 0, because guest functions have run since then and may
        // have changed these values.
        if (!TavroNativeGame::ReadTopScreenPauseControllerInputs(memory, &inputs, nullptr)) return false;
        if (dispatch.uiBridge) {
            const TopScreenPauseDrawInputs& pause = inputs.inputs;
            if (TavroNativeGame::UseTopScreenSceneFiveViewport(pause)) {
                SetPauseEdge(dispatch, std::nullopt);
            } else {
                // Scene-five pauses clear the edge; other pauses rebuild it from the scene just
                // read.
                SetPauseEdge(dispatch, TavroNativeGame::BuildTopScreenPauseEdgeGeometry(
                                           pause.has_scene, pause.scene_mode, pause.scene_sequence, 0, 0, 1.0f, 1.0f,
                                           pause.touch_button_state != 0, false));
            }
        }
        return out.Skip();
    }
}

bool TouchCoordinateSequence(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    // The guest function runs first and the suppression follows on the second arrival, so it acts
    // on what that function left in memory.
    if (dispatch.touchCoordinateStep == 0) {
        dispatch.touchCoordinateStep = 1;
        return out.CallAndReturnHere(0x4289DC);
    }
    dispatch.touchCoordinateStep = 0;
    NativeA32Memory& memory = *dispatch.memory;
    TopScreenPauseDrawInputs inputs;
    if (!PauseInputs(dispatch, &inputs)) return false;
    std::uint32_t page = 0;
    std::uint32_t wide = 0;
    if (!memory.Read32(TavroNativeGame::kTopScreenDungeonMapStateWord, &page) ||
        !memory.Read32(TavroNativeGame::kTopScreenWideLayoutWord, &wide)) {
        return false;
    }
    const bool route = TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatch.pauseRoute);
    // The writes happen only if the resolver asks for them. It is given the touch route state,
    // whose scene latch the renderer visibility and quest page blocks read. Any nonzero page word
    // counts, but the wide layout word must be exactly 1.
    if (TavroNativeGame::ResolveTopScreenTouchCoordinateSuppression(inputs, route, page != 0, wide == 1,
                                                                    &dispatch.touchCoordinateRoute) &&
        !TavroNativeGame::ApplyTopScreenTouchCoordinateSuppression(memory, nullptr)) {
        return false;
    }
    return out.Skip();
}

// Does the work of the guest's closing pop: restores r4 to r11, moves the stack pointer past the
// nine saved words and jumps to the saved return address.
bool FinishFreeCamera(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    const std::uint32_t save = dispatch.freeCamera.scratch_top;
    // All nine words are read before a register changes, so a failed read leaves the registers as
    // they were.
    std::uint32_t words[9]{};
    for (std::uint32_t i = 0; i < 9; ++i) {
        if (!memory.Read32(save + i * 4, &words[i])) return false;
    }
    for (int i = 0; i < 8; ++i) state.r[4 + i] = words[i];
    // Nine words of 4 bytes are 0x24, which takes the stack pointer back to its value before the
    // save at the hook.
    state.r[13] = save + 0x24;
    TavroNativeGame::ResetTopScreenFreeCameraGuestUpdate(&dispatch.freeCamera);
    dispatch.freeCameraApplied = dispatch.freeCamera.state.active;
    return out.Next(words[8]);
}

bool FreeCamera(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    TavroNativeGame::TopScreenFreeCameraGuestRuntime& camera = dispatch.freeCamera;
    // Done before the enabled test, so the FOV owner is kept up to date with the free camera off
    // too. In later phases r1 holds an argument or result of a guest call and can no longer be
    // read through.
    if (out.pc == kCameraHook && camera.phase == 0) {
        std::uint16_t setting = 0;
        std::uint16_t fovOverride = 0xFFFF;
        std::uint32_t play = 0;
        if (!memory.Read16(state.r[1] + 0x18A, &setting) || !memory.Read16(state.r[1] + 0x1AC, &fovOverride) ||
            !memory.Read32(state.r[1] + 0xD4, &play)) {
            return false;
        }
        dispatch.cameraFovOwner = TavroNativeGame::ResolveTopScreenCameraFovOwnership({play, setting, fovOverride});
    }
    if (!camera.state.enabled) {
        dispatch.freeCameraApplied = 0;
        return false;
    }
    // Address of the nine-word register frame. With r13 = 0x10000000 at the first hook, g is
    // 0x0FFFFFDC; at the second hook the frame already exists and r13 points to it.
    const std::uint32_t g = out.pc == kCameraHook ? state.r[13] - 36 : state.r[13];
    auto callNext = [&](std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t next) {
        state.r[0] = r0;
        state.r[1] = r1;
        state.r[2] = r2;
        // LR is the first hook address even if the update began at the second, so later phases
        // arrive at one pc.
        state.r[14] = kCameraHook;
        return out.Next(next);
    };
    switch (camera.phase) {
    case 0: {
        ++dispatch.freeCameraBegins;
        // The stick input is taken here once per update; the later phases do not consume more.
        const Quarrow::Input::AxisInputSample stick = dispatch.freeCameraAxes.Consume();
        bool applied = false;
        if (!TavroNativeGame::BeginTopScreenFreeCameraGuestUpdate(memory, state.r[0], state.r[1], g, stick.x, stick.y,
                                                                  stick.relative, &camera, &applied, nullptr)) {
            return false;
        }
        dispatch.freeCameraApplications += applied ? 1 : 0;
        dispatch.freeCameraApplied = applied ? 1 : 0;
        // Declines before the registers are saved or the stack pointer moves, so the title's block
        // starts from an unchanged frame.
        if (!applied) return false;
        if (out.pc == kCameraHook) {
            // Writes the frame that the guest's own push would have made, r4 to r11 and then LR at
            // 0x20. The closing step reads back this same layout.
            for (std::uint32_t i = 0; i < 8; ++i) {
                if (!memory.Write32(g + i * 4, state.r[4 + i])) return false;
            }
            if (!memory.Write32(g + 0x20, state.r[14])) return false;
            state.r[13] = g;
        }
        // The guest stack grows downwards, so the called functions work below the scratch area and
        // do not overwrite the values at scratch + 0x20 and above.
        state.r[13] = camera.scratch;
        return callNext(camera.camera, 0, 0, 0x2D06A0);
    }
    case 1:
        if (!TavroNativeGame::ApplyTopScreenFreeCameraEnvironment(memory, &camera, nullptr)) return false;
        return callNext(0, 0, 0, 0x330D84);
    case 2:
        if (!TavroNativeGame::PrepareTopScreenFreeCameraCollision(memory, &camera, nullptr)) return false;
        // Without a player there is nothing for the collision and later phases to read, so the
        // update ends here.
        if (camera.player == 0) return FinishFreeCamera(out, dispatch);
        return callNext(camera.camera, camera.scratch + 0x20, camera.scratch + 0x30, 0x3553FC);
    case 3:
        if (!TavroNativeGame::CommitTopScreenFreeCameraCollision(memory, &camera, nullptr)) return false;
        return callNext(camera.camera, camera.scratch + 0x60, 0, 0x4787E8);
    case 4: {
        // r0 is the return value of the guest function started in the previous phase; any nonzero
        // value counts as true.
        if (!TavroNativeGame::ApplyTopScreenFreeCameraQuake(memory, &camera, state.r[0] != 0, nullptr)) return false;
        std::uint32_t word = 0;
        std::uint8_t byte = 0;
        if (!memory.Read32(camera.player + 0x7C, &word) || !memory.Read8(camera.player + 0x81, &byte)) {
            return false;
        }
        return callNext(camera.play + 0xA98, word, byte, 0x47BFF8);
    }
    default:
        // The return value is used as a signed 16-bit number, so 0x0000FFFF is passed as -1.
        if (!TavroNativeGame::ApplyTopScreenFreeCameraData(memory, &camera, static_cast<std::int16_t>(state.r[0]),
                                                           nullptr)) {
            return false;
        }
        return FinishFreeCamera(out, dispatch);
    }
}

// An empty result means that the pc is not listed. False means that it is listed but declined, and
// the lookup tables are then not asked.
std::optional<bool> FixedBlock(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    TopScreenPauseDrawInputs inputs;
    switch (out.pc) {
    case 0x1DADCC: {
        // Starting values for the two registers and the next pc; the call is handed them to
        // change.
        TavroNativeGame::TopScreenTitleLogoFadeHoldResult hold{0, 1, 0x1DAFF8};
        if (!TavroNativeGame::ApplyTopScreenTitleLogoFadeHold(memory, state.r[4], state.r[5], state.vfp[16], &hold,
                                                              nullptr)) {
            return false;
        }
        ++dispatch.titleLogoHoldExecutions;
        state.r[0] = hold.r0;
        state.r[1] = hold.r1;
        return out.Next(hold.next_pc);
    }
    case 0x300520:
        if (!PauseInputs(dispatch, &inputs)) return false;
        if (SceneMode(inputs, 5) || SceneMode(inputs, 7)) return out.Skip();
        return out.Call(0x4228E4);
    case 0x30052C:
    case 0x300550:
        if (!PauseInputs(dispatch, &inputs)) return false;
        if (SceneMode(inputs, 5)) return out.Skip();
        // The two sites share the scene-mode test, but only 0x300550 is also left out while the
        // gear view model is shown.
        if (out.pc == 0x300550 && GearViewModelShown(dispatch)) return out.Skip();
        return out.Call(out.pc == 0x30052C ? 0x42CB54 : 0x42CBCC);
    case 0x300538:
        return AlternateRenderer(out, dispatch);
    case 0x300544:
        return RendererVisibility(out, dispatch);
    case 0x41952C:
    case 0x4198B0: {
        if (!PauseInputs(dispatch, &inputs)) return false;
        const bool route = TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatch.pauseRoute);
        // Changes the command argument just before the call; without an active route the resolver
        // still decides what r1 becomes.
        state.r[1] = TavroNativeGame::ResolveTopScreenPauseRoutedCommand(state.r[1], route);
        return out.Call(0x300240);
    }
    case 0x419874:
        if (!PauseInputs(dispatch, &inputs)) return false;
        if (TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatch.pauseRoute)) return out.Call(0x41C500);
        return out.Skip();
    case 0x23A930:
        return CameraNormal(out, dispatch);
    case 0x478EB8: {
        const TavroNativeGame::TopScreenCameraFovOwnership& owner = dispatch.cameraFovOwner;
        // Applies only to the address recorded at the camera hook. For any other object passing
        // through this code, the title loads its own value.
        if (!owner.owned || owner.fov_address != state.r[4] + 0x10) return false;
        std::uint32_t bits = 0;
        if (!memory.Read32(owner.fov_address, &bits)) return false;
        state.vfp[16] = FloatBits(TavroNativeGame::ResolveTopScreenCameraFovDegrees(std::bit_cast<float>(bits),
                                                                                    dispatch.freeCamera.state.fov_percent));
        // This stands in for a load and not a call, so LR is left alone.
        return out.Next(out.pc + 4);
    }
    case 0x2E278C:
        return GameplayCompositionPrefix(out, memory);
    case 0x419838:
        return PauseEdgeSequence(out, dispatch);
    case 0x419850:
        return AlternateViewportSequence(out, dispatch);
    case 0x41988C:
        return PauseControllerSequence(out, dispatch);
    case 0x41E984:
        return TouchCoordinateSequence(out, dispatch);
    case kCameraHook:
    case kCameraHookNoSave:
        return FreeCamera(out, dispatch);
    default:
        return std::nullopt;
    }
}

// Last in the chain, so a plain false serves both for an unlisted pc and for a block that
// declines.
bool RemainingBlock(const Outcome& out, NativeCandidateDispatchState& dispatch) {
    NativeA32Memory& memory = *dispatch.memory;
    GuestState& state = out.state;
    std::uint32_t word = 0;
    TopScreenPauseDrawInputs inputs;
    switch (out.pc) {
    case 0x41DDC8:
        return out.Next(0x41DEC8);
    case 0x41EAE0:
        if (!memory.Read32(TavroNativeGame::kTopScreenTouchButtonStateWord, &word)) return false;
        // The suppressed draw goes on past the call site without touching LR, which the ordinary
        // call would set.
        if (TavroNativeGame::SuppressTopScreenTouchButtonDraw(word)) return out.Next(out.pc + 4);
        return out.Call(0x42DDA8);
    case 0x41EB28:
        // Without projection data, or if it cannot be applied, the title's block runs with no
        // projection from here.
        if (!dispatch.pauseProjection ||
            !TavroNativeGame::ApplyTopScreenPauseProjection(memory, *dispatch.pauseProjection, nullptr,
                                                            dispatch.topScreenConfig)) {
            return false;
        }
        return out.Call(0x2FBC50);
    case 0x41EB40:
        if (!PauseInputs(dispatch, &inputs)) return false;
        // Either condition jumps ahead to 0x41EC10; otherwise the title's own block decides.
        if (GearViewModelShown(dispatch) || inputs.system_state != 0) return out.Next(0x41EC10);
        return false;
    case 0x42B9F4: {
        bool suppressed = false;
        std::string error;
        if (!TavroNativeGame::ReadTopScreenQuestPageDrawSuppressed(
                memory, dispatch.touchCoordinateRoute.runtime_scene_latch != 0, &suppressed, &error)) {
            // A failed read throws here instead of declining, unlike in most of the other blocks.
            throw std::runtime_error("TopScreen Quest draw gate: " + error);
        }
        // Returns to the caller at once, so nothing of the page is drawn.
        if (suppressed) return out.Return();
        return false;
    }
    case 0x42E644:
        state.r[0] = 0;
        return out.Next(0x42E648);
    case 0x42EC2C:
        // Sets Z and clears N, as a compare of equal values would, but leaves C and V as they
        // were.
        state.cpsr = (state.cpsr | tavro::recomp::a32::kCpsrZ) & ~tavro::recomp::a32::kCpsrN;
        return out.Next(0x42F294);
    case 0x42F5CC:
        // The layout is applied even if the draw is then suppressed, because the test comes after
        // it.
        if (!TavroNativeGame::ApplyTopScreenNativeTouchQuad28Layout(memory) ||
            !memory.Read32(TavroNativeGame::kTopScreenTouchButtonStateWord, &word) || !PauseInputs(dispatch, &inputs)) {
            return false;
        }
        if (TavroNativeGame::SuppressTopScreenTouchButtonPageDraw(word, inputs)) return out.Next(out.pc + 4);
        // Acts like BLX r1: the function address is in r1, and it returns to the instruction after
        // the hook.
        state.r[14] = out.pc + 4;
        return out.Next(state.r[1]);
    case 0x442F38:
        return out.Return();
    default:
        return false;
    }
}

}  // namespace

bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t pc, GuestState& state, NativeCandidateDispatchState& dispatch,
                                       ExecutionResult* result, std::uint32_t* blocksExecuted) {
    // The order of the checks below matters: the first handler to accept a pc ends the search, and
    // some end it by declining.
    if (TavroNativeGame::ExecuteTopScreenDungeonMapIconCoordinate(pc, state, result, blocksExecuted)) return true;

    if (pc == TavroNativeGame::kTopScreenInputUpdateBoundary) {
        // While the song text is busy the pause transaction gets no turn. If it is idle and the
        // transaction declines, the song text is tried, and its answer is final for this pc.
        if ((!dispatch.songText || !dispatch.songText->Busy()) && dispatch.pauseTransaction &&
            dispatch.pauseTransaction->Execute(state, result, blocksExecuted)) {
            return true;
        }
        return dispatch.songText != nullptr && dispatch.songText->Execute(state, result, blocksExecuted);
    }
    if (dispatch.gameplay && dispatch.gameplay->Execute(pc, state, result, blocksExecuted)) return true;
    if (pc == TavroNativeGame::TopScreenItemDescriptionRuntime::kHookPc && dispatch.itemDescription &&
        dispatch.itemDescription->Execute(state, result, blocksExecuted)) {
        return true;
    }
    // The system page's answer is final here, even false; without a system page the pc goes on to
    // the handlers below.
    if (pc == 0x30055C && dispatch.systemPage) return dispatch.systemPage->Execute(state, result, blocksExecuted);
    if (dispatch.wideItems) {
        if (const std::optional<bool> handled = WideItemsBlock(pc, state, dispatch, result, blocksExecuted)) {
            return *handled;
        }
    }

    const Outcome out{pc, state, result, blocksExecuted};
    if (const std::optional<bool> handled = FixedBlock(out, dispatch)) return *handled;

    if (TavroNativeGame::ExecuteTopScreenItemDispatch(pc, *dispatch.memory, state, dispatch.extendedInput,
                                                     dispatch.itemDispatch)) {
        // The item dispatch has already put its target in r15; passing it on fills in the result
        // and the block count as well.
        return out.Next(state.r[15]);
    }
    std::uint32_t target = 0;
    // Covers blocks whose whole effect is a jump to a listed target.
    if (TavroNativeGame::ResolveTopScreenControlFlow(pc, &target)) return out.Next(target);
    std::uint8_t index = 0;
    std::uint32_t bits = 0;
    // The register index is checked against the 32 single-precision registers before it is used to
    // write.
    if (TavroNativeGame::ResolveTopScreenFloatLoad(pc, &index, &bits) && index < 32) {
        state.vfp[index] = bits;
        return out.Next(pc + 4);
    }
    return RemainingBlock(out, dispatch);
}

}  // namespace TavroA32Window
