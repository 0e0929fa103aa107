/*
 * Hooks the guest's top-screen pause drawing and input copy at fixed program addresses, reading
 * guest registers and memory and in some cases replacing them. ApplyTopScreenPauseHooks picks the
 * handler by pc, and the observer carries state from one hook to the next. The pause draw entry
 * stores a viewport plan, the planned word read uses it, and the viewport call consumes it. The
 * pause draw pass decides between redrawing a page and leaving the guest's own drawing alone, and
 * may begin a child suppression that EndObserverPauseChildSuppression closes. The input latch is a
 * separate entry point that hands over buttons and then prepares touch copies, view alpha and song
 * text.
 */
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_system_page_runtime.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"
#include "tavro_native/hooks/topscreen_wide_page_state.h"
#include "tavro_native/session/tavro_native_a32_guest_addresses.h"
#include "tavro_native/session/tavro_native_a32_projection_policy.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_pause_decorations.h"
#include "tavro_native/ui/topscreen_pause_projection.h"
#include "tavro_native/ui/topscreen_touch_copies.h"
#include "tavro_native/ui/topscreen_touch_labels.h"
#include "tavro_native/ui/topscreen_velluna_geometry.h"

namespace TavroA32Window {

namespace {

using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::TopScreenPauseDrawInputs;

constexpr std::uint32_t kRuntimeSceneGateByte = 0x5C3F71;
constexpr std::uint32_t kPauseProjection = 0x2FBC50;
// Compared with r14, the ARM link register, so the projection hook acts only for the call that
// returns to this address and ignores other callers of the same function.
constexpr std::uint32_t kPauseProjectionReturn = 0x41EB2C;
constexpr std::uint32_t kPauseIconBuild = 0x2E6CD4;
constexpr std::uint32_t kPauseDrawEntry = 0x300588;
constexpr std::uint32_t kPlannedTargetWordRead = 0x311364;
using guest_addresses::kViewportCall;
using guest_addresses::kPauseDrawPass;
constexpr std::uint32_t kPauseDrawPassReturn = 0x419830;
constexpr std::uint32_t kProjectionOwnerWord = 0x4FDA84;
constexpr std::uint32_t kSystemCommand = 0x400;
constexpr std::uint32_t kSecondCommand = 0x401;

// Pressed-word bits of the latch.
constexpr std::uint32_t kZr = 1u << 15;
constexpr std::uint32_t kZl = 1u << 14;
constexpr std::uint32_t kBit10 = 1u << 10;
constexpr std::uint32_t kBit11 = 1u << 11;
constexpr std::uint32_t kBit6 = 1u << 6;
constexpr std::uint32_t kBit5 = 1u << 5;
constexpr std::uint32_t kBit4 = 1u << 4;

// Yields exactly 0 or 1 because the result is stored as a byte. With pressed = 0x8000 and kZr the
// result is 1, whereas narrowing the masked value itself to eight bits would give 0.
std::uint8_t Pressed(std::uint32_t pressed, std::uint32_t bit) { return (pressed & bit) != 0 ? 1 : 0; }

// A null flag counts as a closed gate. Any nonzero value opens it here, while the touch copy test
// in ApplyTopScreenInputLatch asks for exactly 1.
bool SceneGate(const NativeWidescreenProjectionState& observer) {
    return observer.sceneGateFlag != nullptr && *observer.sceneGateFlag != 0;
}

bool AnyPageOpen(const TopScreenPauseDrawInputs& inputs) {
    return inputs.gear_state != 0 || inputs.items_state != 0 || inputs.dungeon_map_state != 0 ||
           inputs.system_state != 0;
}

// Follows the owner word to the pointers at +12, +16 and +28, and from there to three pairs of
// words. The pairs are kept as raw bits, and a pair that cannot be read stays zero, so a record
// has the same ten keys whatever succeeded.
nlohmann::json ProjectionSnapshot(NativeA32Memory& memory) {
    std::uint32_t owner = 0;
    std::uint32_t extents = 0;
    std::uint32_t materialized = 0;
    std::uint32_t offset = 0;
    memory.Read32(kProjectionOwnerWord, &owner);
    // The offset and the pairs belong to an owner whose two pointers both read.
    bool ownerRead = false;
    if (owner != 0) {
        // Both pointers are read before the results are combined, so the second read is still
        // attempted when the first fails. The offset pointer is read only after both succeeded.
        const bool extentsRead = memory.Read32(owner + 12, &extents);
        const bool materializedRead = memory.Read32(owner + 16, &materialized);
        ownerRead = extentsRead && materializedRead && memory.Read32(owner + 28, &offset);
    }
    // Copies both words or neither, so a half-read pair never shows up in a record. With base
    // 0x1000 and second 36 it reads 0x1000 and 0x1024.
    auto pair = [&](std::uint32_t base, std::uint32_t second, std::uint32_t* a, std::uint32_t* b) {
        std::uint32_t first = 0;
        std::uint32_t next = 0;
        if (ownerRead && base != 0 && memory.Read32(base, &first) && memory.Read32(base + second, &next)) {
            *a = first;
            *b = next;
        }
    };
    std::uint32_t extentA = 0, extentB = 0, materializedA = 0, materializedB = 0, offsetX = 0, offsetY = 0;
    pair(extents, 36, &extentA, &extentB);
    pair(materialized, 36, &materializedA, &materializedB);
    pair(offset, 4, &offsetX, &offsetY);
    return {{"owner", owner},
            {"extents", extents},
            {"materialized", materialized},
            {"offset", offset},
            {"extent_a_bits", extentA},
            {"extent_b_bits", extentB},
            {"materialized_a_bits", materializedA},
            {"materialized_b_bits", materializedB},
            {"offset_x_bits", offsetX},
            {"offset_y_bits", offsetY}};
}

void ApplyPauseProjection(NativeWidescreenProjectionState& observer, const tavro::recomp::a32::GuestState& state) {
    NativeA32Memory& memory = *observer.memory;
    // Decided once, so that a "before" snapshot has its "after". When the event log is full the
    // snapshots stop, but the call and failure counters keep running.
    const bool record = observer.extendedDiagnostics &&
                        observer.pauseProjectionEvents.Size() < NativeWidescreenProjectionState::kPauseProjectionEventCapacity;
    nlohmann::json before;
    if (record) before = ProjectionSnapshot(memory);
    ++observer.pauseProjectionCalls;
    std::string error;
    const bool applied = TavroNativeGame::ApplyTopScreenPauseProjection(
        memory, observer.uiBridge->TopScreenPauseProjection(), &error, &observer.topScreenConfig);
    // A failure does not stop the run: it is counted here, and its text is kept only when this
    // call is recorded.
    if (!applied) ++observer.pauseProjectionFailures;
    if (record) {
        observer.pauseProjectionEvents.Append({{"host_frame", observer.hostFrame},
                                               {"return_address", state.r[14]},
                                               {"applied", applied},
                                               {"error", error},
                                               {"before", std::move(before)},
                                               {"after", ProjectionSnapshot(memory)}});
    }
}

// Adjusts the arguments of the icon build call in place: x and y travel in r2 and r3, width and
// height in the first two stack words, as the ARM calling convention passes a fifth and sixth
// argument.
void ApplyPauseIconBuild(NativeWidescreenProjectionState& observer, tavro::recomp::a32::GuestState& state) {
    NativeA32Memory& memory = *observer.memory;
    const std::uint32_t sp = state.r[13];
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The eight stack bytes are checked for writing before anything changes. Otherwise x and y
    // could be replaced in the registers while the old width and height stayed on the stack.
    if (!memory.IsWritable(sp, 8) || !memory.Read32(sp, &width) || !memory.Read32(sp + 4, &height)) return;
    TavroNativeGame::TopScreenPauseIconBuild build{static_cast<std::int32_t>(state.r[2]),
                                                  static_cast<std::int32_t>(state.r[3]),
                                                  static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    if (!TavroNativeGame::ResolveTopScreenPauseIconBuild(&build, observer.topScreenConfig)) return;
    state.r[2] = static_cast<std::uint32_t>(build.x);
    state.r[3] = static_cast<std::uint32_t>(build.y);
    memory.Write32(sp, static_cast<std::uint32_t>(build.width));
    memory.Write32(sp + 4, static_cast<std::uint32_t>(build.height));
}

// The page redraw decision handed to the System page runtime at the System command's draw entry.
bool ResolveSystemPageRedraw(NativeWidescreenProjectionState& observer, const TopScreenPauseDrawInputs& inputs) {
    TavroNativeGame::TopScreenPausePageRedrawInputs redraw;
    if (!TavroNativeGame::ReadTopScreenPausePageRedrawInputs(*observer.memory, SceneGate(observer), &redraw, nullptr)) {
        throw std::runtime_error("TopScreen System cannot read redraw inputs");
    }
    // The action is resolved on a copy, so asking at draw entry leaves the observer's own routing
    // for ApplyPauseDrawPass to update. The page redraw state below is passed directly, so a
    // change made to it there persists.
    TavroNativeGame::TopScreenPauseDrawRoutingState routing = observer.pauseDrawRouting;
    if (!TavroNativeGame::ResolveTopScreenPauseDrawAction(inputs, &routing)) return false;
    return TavroNativeGame::ResolveTopScreenPausePageRedraw(redraw, &observer.pageRedrawState);
}

void ApplyPauseDrawEntry(NativeWidescreenProjectionState& observer, const tavro::recomp::a32::GuestState& state) {
    NativeA32Memory& memory = *observer.memory;
    // The earlier plan is dropped before any of the returns below. Without this, a draw entry that
    // produces no plan would leave the old one to rewrite the next viewport call.
    observer.pauseTargetPending = false;
    observer.pauseTargetBase = 0;
    const std::uint32_t object = state.r[0];
    const std::uint32_t command = state.r[1];
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    if (object == 0 || !memory.Read8(object + 4, &a) || !memory.Read8(object + 0x75, &b)) return;
    const bool systemCommand = command == kSystemCommand;
    // Starts from "no redraw", which stands unless the inputs can be read and a pause route
    // exists; only then does the second Prepare call replace it.
    if (systemCommand && observer.systemPage) observer.systemPage->Prepare(false);

    TopScreenPauseDrawInputs inputs;
    bool route = false;
    if (TavroNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        if (observer.pauseRoute) {
            ++observer.pauseTargetObservations;
            route = TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, observer.pauseRoute);
            observer.pauseInputsValid = true;
            observer.lastPauseInputs = inputs;
            observer.pauseRouteActive = route ? 1 : 0;
            TavroNativeGame::ObserveTopScreenPauseTargetCommand(inputs, command, &observer.pauseDrawRouting);
            if (systemCommand && observer.systemPage) {
                // ResolveSystemPageRedraw comes last in the chain because it can throw and can
                // change the page redraw state. It runs only for an object whose byte at +4 is
                // set, with no active route and the System page open.
                const bool redraw = a != 0 && !route && inputs.system_state != 0 && ResolveSystemPageRedraw(observer, inputs);
                observer.systemPage->Prepare(redraw);
            }
        }
    } else {
        // Discards whatever a failed read left behind, so the page tests below work on default
        // inputs.
        inputs = {};
    }
    const bool systemPageOpen = inputs.system_state != 0;
    if (systemCommand && observer.uiBridge) observer.uiBridge->SetTopScreenSystemPageOpen(systemPageOpen);

    const TavroNativeGame::TopScreenPauseTargetCommand target{a != 0, command, b != 0};
    // pageRedrawActive still holds what the latest ApplyPauseDrawPass decided, so the plan for
    // this target depends on that earlier hook.
    TavroNativeGame::TopScreenPauseTargetPlan plan = TavroNativeGame::ResolveTopScreenPauseCompositionTargetCommand(
        target, route, AnyPageOpen(inputs) && observer.pageRedrawActive, systemPageOpen);
    // With the native frontend presenting, the two known commands get a fixed viewport in place of
    // the resolved plan. For command 0x401 with the byte at +0x75 clear, that is x 40, y 0, width
    // 320 and height 480: 40 + 320 + 40 fills the 400 that command 0x400 uses. A nonzero byte
    // halves the height to 240.
    if (observer.uiBridge && observer.uiBridge->NativeFrontendPresentationActive() && a != 0 &&
        (command == kSystemCommand || command == kSecondCommand)) {
        const bool second = command == kSecondCommand;
        plan = {};
        plan.observed = true;
        plan.rewrite = true;
        plan.field_offset = 56;
        plan.command = command;
        plan.viewport_y = 0;
        plan.viewport_x = second ? 40 : 0;
        plan.viewport_height = b != 0 ? 240 : 480;
        plan.viewport_width = second ? 320 : 400;
    } else {
        TavroNativeGame::TopScreenWidePageState wide;
        // The page flags are consulted only after a successful read, so an unreadable page state
        // counts as not wide.
        const bool widePage = TavroNativeGame::ReadTopScreenWidePageState(memory, &wide) &&
                              (wide.firstTabPage || wide.thirdTabWidePage || wide.fourthTabPage);
        TavroNativeGame::WidenTopScreenPauseTargetForPage(plan, widePage);
        if (!plan.observed || !plan.rewrite) return;
    }
    // Arms the word read and viewport hooks. The object address is kept because the word read adds
    // the plan's field offset to it.
    observer.pauseTarget = plan;
    observer.pauseTargetPending = true;
    observer.pauseTargetBase = object;
    ++observer.pauseTargetCommands;
}

void ClearPageRedrawEdge(NativeWidescreenProjectionState& observer) {
    if (observer.uiBridge) observer.uiBridge->SetTopScreenPausePageRedrawEdgePresentation(std::nullopt);
}

// The child state returned by the begin call is kept for the matching end call. On failure nothing
// is stored or counted and the active flag stays clear, so the end hook has nothing to undo.
void BeginChildSuppression(NativeWidescreenProjectionState& observer, TavroNativeGame::TopScreenPauseChildSuppressionSet set,
                           bool page) {
    TavroNativeGame::TopScreenPauseChildState child{};
    if (!TavroNativeGame::BeginTopScreenPauseChildSuppression(*observer.memory, set, &child, nullptr)) return;
    observer.childState = child;
    observer.childSuppressionActive = true;
    ++observer.pauseChildSuppressions;
    if (page) {
        ++observer.pausePageRedraws;
    } else {
        ++observer.pausePageRedrawSkips;
    }
}

// Has three main results. Without a draw action the guest draws its own children; with an action
// but no page redraw, suppression begins with set 0; with a page redraw, it begins with set 2 and
// the edge geometry is published.
void ApplyPauseDrawPass(NativeWidescreenProjectionState& observer) {
    NativeA32Memory& memory = *observer.memory;
    TopScreenPauseDrawInputs inputs;
    if (!TavroNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        ClearPageRedrawEdge(observer);
        return;
    }
    observer.pauseInputsValid = true;
    observer.lastPauseInputs = inputs;
    // Set before the action is resolved, because the routing state passed to that call includes
    // this field.
    observer.pauseDrawRouting.view_model_active =
        observer.wideItems != nullptr && observer.wideItems->ViewModelShown() ? 1 : 0;
    const bool action = TavroNativeGame::ResolveTopScreenPauseDrawAction(inputs, &observer.pauseDrawRouting);
    observer.pauseChildrenSuppressed = action;
    // Cleared on each pass that reads its inputs and raised again only on the page redraw branch,
    // so a request does not carry over from an earlier pass.
    if (observer.itemDescription) observer.itemDescription->redrawRequested = false;
    if (!action) {
        observer.pageRedrawActive = false;
        ClearPageRedrawEdge(observer);
        ++observer.pauseChildNativeDraws;
        return;
    }

    ++observer.pausePageCompositionCalls;
    bool page = false;
    bool redraw = false;
    TavroNativeGame::TopScreenPausePageRedrawInputs redrawInputs;
    if (inputs.system_state != 0) {
        // For the System page the redraw was already decided at draw entry through Prepare, so
        // this only asks whether the page is armed. The local redraw flag stays false, which
        // selects set 0 and clears the edge presentation even when the page is armed.
        page = observer.systemPage != nullptr && observer.systemPage->Armed();
        observer.pageRedrawActive = page;
    } else if (!TavroNativeGame::ReadTopScreenPausePageRedrawInputs(memory, SceneGate(observer), &redrawInputs,
                                                                     nullptr)) {
        observer.pageRedrawActive = false;
    } else {
        observer.pageRedrawActive = TavroNativeGame::ResolveTopScreenPausePageRedraw(redrawInputs, &observer.pageRedrawState);
        if (!observer.pageRedrawActive) {
            ClearPageRedrawEdge(observer);
            // The page needs no new drawing, yet the children are still suppressed. This is
            // counted as a skipped redraw.
            BeginChildSuppression(observer, 0, false);
            return;
        }
        if (observer.itemDescription) observer.itemDescription->redrawRequested = true;
        page = true;
        redraw = true;
    }

    TavroNativeGame::TopScreenPauseChildSuppressionSet set = redraw ? 2 : 0;
    if (observer.uiBridge) {
        TavroNativeGame::TopScreenWidePageState wideState;
        const bool wide = page && TavroNativeGame::ReadTopScreenWidePageState(memory, &wideState) &&
                          wideState.thirdTabWidePage;
        // redrawInputs has been read successfully only when redraw is true, so the edge geometry
        // must not be built from it on the other paths.
        if (redraw) {
            const TopScreenPauseDrawInputs& redrawn = redrawInputs.inputs;
            observer.uiBridge->SetTopScreenPausePageRedrawEdgePresentation(TavroNativeGame::BuildTopScreenPauseEdgeGeometry(
                redrawn.has_scene, redrawn.scene_mode, redrawn.scene_sequence, 0, 0, 1.0f, 1.0f,
                redrawn.touch_button_state != 0, wide));
        } else {
            ClearPageRedrawEdge(observer);
        }
    }
    BeginChildSuppression(observer, set, page);
}

}  // namespace

void ApplyTopScreenInputLatch(NativeWidescreenProjectionState& observer, const tavro::recomp::a32::GuestState&) {
    if (!observer.topScreenActive) return;
    // These returns come before pressedButtons is cleared. A press that arrives while song text is
    // busy or a pause transaction has steps left therefore stays in the latch for a later call.
    if (observer.songText && observer.songText->Busy()) return;
    if (observer.pauseTransactions && observer.pauseTransactions->PendingSteps() != 0) return;
    if (!observer.topScreenInputLatch || !observer.extendedInputFrame) return;

    TopScreenInputLatch& latch = *observer.topScreenInputLatch;
    const std::uint32_t pressed = latch.pressedButtons;
    latch.pressedButtons = 0;
    ++latch.latchUpdates;
    latch.zrPressUpdates += Pressed(pressed, kZr);
    latch.zlPressUpdates += Pressed(pressed, kZl);
    const std::array<std::uint8_t, 16>& held = latch.preparedBytes;
    // Slots 0, 1, 6, 7, 12, 13 and 15 come from the presses taken above, the other nine from the
    // prepared bytes. For pressed = 0x8020, slots 0 and 12 become 1 and the other press slots 0.
    const std::array<std::uint8_t, 16> bytes{Pressed(pressed, kZr),   Pressed(pressed, kZl),   held[2],  held[3],
                                             held[4],                 held[5],                 Pressed(pressed, kBit10),
                                             Pressed(pressed, kBit11), held[8],                held[9],  held[10],
                                             held[11],                Pressed(pressed, kBit5), Pressed(pressed, kBit4),
                                             held[14],                Pressed(pressed, kBit6)};
    // The copy below writes 16 bytes over the frame, so a change in the frame's size has to stop
    // the build.
    static_assert(sizeof(TavroNativeGame::TopScreenExtendedInputFrame) == 16);
    std::memcpy(observer.extendedInputFrame, bytes.data(), bytes.size());

    TavroNativeGame::TavroNativeUiLifecycleBridge* bridge = observer.uiBridge;
    if (!bridge) return;
    bridge->SetTopScreenInputFrame(*observer.extendedInputFrame);
    if (observer.memory) {
        NativeA32Memory& memory = *observer.memory;
        std::uint8_t gate = 0;
        std::uint32_t scene = 0;
        std::uint8_t sceneState = 0;
        // The chain stops at the first failed read. A zero scene pointer is not a failure: the
        // state byte at scene + 0x100 is then not read, and the scene half of the copy test is
        // false.
        if (!memory.Read8(kRuntimeSceneGateByte, &gate) ||
            !memory.Read32(TavroNativeGame::kTopScreenPlayStateWord, &scene) ||
            (scene != 0 && !memory.Read8(scene + 0x100, &sceneState))) {
            throw std::runtime_error("TopScreen copy latch: cannot read the native scene");
        }
        // A requested pause transaction is enough by itself. Otherwise there must be a scene in
        // state 3, a gate flag of exactly 1 and a nonzero runtime gate byte.
        const bool copy = (observer.pauseTransactions && observer.pauseTransactions->RequestedKind() != 0) ||
                          (scene != 0 && sceneState == 3 && observer.sceneGateFlag && *observer.sceneGateFlag == 1 &&
                           gate != 0);
        NativeA32Memory& guest = bridge->GuestMemory();
        // The steps run in this order, and each one runs only if the one before it succeeded.
        if (!TavroNativeGame::BeginTopScreenTouchCopyUpdate(guest, &bridge->TouchCopyState()) ||
            !TavroNativeGame::FinishTopScreenTouchCopyUpdate(guest, copy, &bridge->TouchCopyState()) ||
            !TavroNativeGame::AdvanceTopScreenViewAlpha(guest, &bridge->TopScreenViewAlpha())) {
            throw std::runtime_error("TopScreen copy latch: native update failed");
        }
    }
    if (observer.songText) {
        TavroNativeGame::TopScreenVellunaGeometry geometry{};
        std::string error;
        if (!TavroNativeGame::ReadTopScreenVellunaGeometry(bridge->GuestMemory(), bridge->VellunaBrowser(), &geometry,
                                                           &error) ||
            !observer.songText->Prepare(geometry, &error)) {
            throw std::runtime_error("TopScreen song text preparation: " + error);
        }
    }
}

void EndObserverPauseChildSuppression(NativeWidescreenProjectionState& observer) {
    if (!observer.topScreenActive || !observer.memory || !observer.childSuppressionActive) return;
    // The result is not examined and the flag is cleared either way, so a repeated call does
    // nothing and the next draw pass can begin a new suppression.
    TavroNativeGame::EndTopScreenPauseChildSuppression(*observer.memory, observer.childState, nullptr);
    observer.childSuppressionActive = false;
}

void ApplyTopScreenPauseHooks(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                              tavro::recomp::a32::GuestState& state) {
    if (!observer.memory) return;
    switch (pc) {
    case kPauseProjection:
        if (state.r[14] == kPauseProjectionReturn && observer.uiBridge) ApplyPauseProjection(observer, state);
        break;
    case kPauseIconBuild:
        ApplyPauseIconBuild(observer, state);
        break;
    case kPauseDrawEntry:
        ApplyPauseDrawEntry(observer, state);
        break;
    case kPlannedTargetWordRead:
        // The plan stays pending here because the viewport call still needs it. If the word cannot
        // be read, r1 keeps the guest's value.
        if (observer.pauseTargetPending) {
            std::uint32_t word = 0;
            if (observer.memory->Read32(observer.pauseTargetBase + observer.pauseTarget.field_offset, &word)) {
                state.r[1] = word;
            }
        }
        break;
    case kViewportCall:
        // One plan rewrites one viewport call. Clearing the pending flag lets later calls through
        // with the guest's own registers until another draw entry stores a plan. The order is y,
        // x, height, width.
        if (observer.pauseTargetPending) {
            state.r[0] = observer.pauseTarget.viewport_y;
            state.r[1] = observer.pauseTarget.viewport_x;
            state.r[2] = observer.pauseTarget.viewport_height;
            state.r[3] = observer.pauseTarget.viewport_width;
            observer.pauseTargetPending = false;
            observer.pauseTargetBase = 0;
            ++observer.pauseTargetRewrites;
        }
        break;
    case kPauseDrawPass:
        // The required return address is also the address at which the suppression ends. The
        // active check prevents a second begin from overwriting the saved child state before that
        // end has used it.
        if (state.r[14] == kPauseDrawPassReturn && !observer.childSuppressionActive) ApplyPauseDrawPass(observer);
        break;
    default:
        break;
    }
}

}  // namespace TavroA32Window
