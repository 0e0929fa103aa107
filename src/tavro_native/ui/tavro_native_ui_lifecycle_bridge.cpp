/*
 * Matches guest function entries against the contract table, decides for each match whether the
 * guest code runs, and captures interface state at most once per host frame. BeginHostFrame only
 * advances a counter; the observation flags and the capture compare their own stamps with it, so
 * the first matching entry of a frame does the work and later ones only count. The quest hooks run
 * beside this path and leave their results in guest memory, in the counters and in members that
 * the presentation code reads. ResetAfterStateLoad puts the frame state back to its start values
 * but keeps the configuration.
 */
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

#include <algorithm>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/native_a32_ui_memory_reader.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_hud_scale.h"
#include "tavro_native/ui/topscreen_quest_geometry.h"
#include "tavro_native/ui/topscreen_quest_models.h"

namespace TavroNativeGame {

using tavro::ui::UiNativeDisposition;
using tavro::ui::UiSeamPhase;
using tavro::ui::UiSubsystem;

namespace {

// Sorted because ObserveGuestEntry runs a binary search over the result. Contracts may share an
// address: 0x30, 0x10, 0x30 becomes 0x10, 0x30.
std::vector<std::uint32_t> BuildEntryPoints() {
    std::vector<std::uint32_t> pcs;
    for (const tavro::ui::UiNativeFunctionContract& contract : tavro::ui::TavroNativeUiFunctionContracts()) {
        pcs.push_back(contract.guestPc);
    }
    std::sort(pcs.begin(), pcs.end());
    // unique drops only neighbouring duplicates, so it depends on the sort before it.
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    return pcs;
}

// The plan slot whose guest flag decides a replaceable function of this phase.
bool GuestFlagForPhase(const tavro::ui::UiFramePlan& plan, UiSeamPhase phase) {
    switch (phase) {
        case UiSeamPhase::Update:
        case UiSeamPhase::Initialize:
        case UiSeamPhase::Reset:
        case UiSeamPhase::Helper:
            return plan.guestUpdate;
        case UiSeamPhase::Input:
            return plan.guestInput;
        case UiSeamPhase::Draw:
        case UiSeamPhase::Submit:
        case UiSeamPhase::Composite:
            return plan.guestPresentation;
        default:
            // A phase without a plan slot keeps the guest code running, so nothing is replaced by
            // accident.
            return true;
    }
}

}  // namespace

bool BeginsNativeGameplayUiPresentation(const NativeUiLifecycleObservation& observation) {
    // An entry that matched no contract has a null pointer here, so this test must come before the
    // dereference below.
    if (!observation.observed || observation.contract == nullptr) return false;
    const tavro::ui::UiNativeFunctionContract& contract = *observation.contract;
    if (contract.subsystem != UiSubsystem::GameplayHud) return false;
    if (!tavro::ui::HasUiContractEffect(contract.effects, tavro::ui::UiContractEffect::Presentation)) return false;
    return contract.phase == UiSeamPhase::Draw || contract.phase == UiSeamPhase::Submit ||
           contract.phase == UiSeamPhase::Composite;
}

// The bridge keeps the address of the memory object, which therefore has to outlive it.
TavroNativeUiLifecycleBridge::TavroNativeUiLifecycleBridge(NativeA32Memory& memory)
    : memory_(&memory),
      guestRoots_(tavro::ui::BuildVerifiedTavroUiGuestRoots(tavro::ui::kTavroUiSaveContextAddress)),
      router_(runtime_) {}

// The list is built on the first call and kept for the life of the process, so the returned span
// stays valid.
std::span<const std::uint32_t> TavroNativeUiLifecycleBridge::GuestEntryPoints() {
    static const std::vector<std::uint32_t> pcs = BuildEntryPoints();
    return pcs;
}

void TavroNativeUiLifecycleBridge::SetTopScreenConfig(const TopScreenUiConfig& config) {
    config_ = config;
    // The projection holds its own copy of this setting, so a change to the configuration has to
    // be repeated here. ResetAfterStateLoad makes the same copy.
    pauseProjection_.visible = config.minimap_visible;
}

void TavroNativeUiLifecycleBridge::SetTopScreenInputFrame(const TopScreenExtendedInputFrame& frame) {
    // Stored before the song state is read, so the HUD gets the new input even when that read
    // fails and the browser does not advance.
    inputFrame_ = frame;
    TopScreenVellunaState song;
    if (!ReadTopScreenVellunaState(*memory_, &song)) return;
    // The browser gets two forms of previous and next: first the press joined with the slot
    // override, then the bare press. With only slot_override_next set, the third argument is true
    // and the fifth is false.
    vellunaBrowser_.Advance(song, frame.slot_override_previous != 0 || frame.previous_pressed != 0,
                            frame.slot_override_next != 0 || frame.next_pressed != 0, frame.previous_pressed != 0,
                            frame.next_pressed != 0, frame.song_guide_toggle_pressed != 0);
}

// The frame index is ignored. The bridge counts its own frames, so its stamps depend only on how
// often this is called.
void TavroNativeUiLifecycleBridge::BeginHostFrame(std::uint32_t /*frameIndex*/) { ++hostFrameCounter_; }

// Clears the flags on the first observation of a host frame and does nothing on later ones, so the
// flags of one frame add up.
void TavroNativeUiLifecycleBridge::StartObservationFrame() {
    if (lastObservationFrame_ == hostFrameCounter_) return;
    observedSubsystems_.fill(false);
    lastObservationFrame_ = hostFrameCounter_;
}

// Until the first observation of a new host frame, this still answers for the last frame that had
// one, because BeginHostFrame does not clear the flags.
bool TavroNativeUiLifecycleBridge::SubsystemObserved(UiSubsystem subsystem) const {
    const auto index = static_cast<std::size_t>(subsystem);
    return index < observedSubsystems_.size() && observedSubsystems_[index];
}

// An address outside the table returns the default observation, which lets the guest run, and
// touches no counter, flag or stamp.
NativeUiLifecycleObservation TavroNativeUiLifecycleBridge::ObserveGuestEntry(std::uint32_t pc) {
    NativeUiLifecycleObservation observation;
    const std::span<const std::uint32_t> pcs = GuestEntryPoints();
    if (!std::binary_search(pcs.begin(), pcs.end(), pc)) return observation;
    const tavro::ui::UiNativeFunctionContract* contract = nullptr;
    // When contracts share an address, the first one in table order decides the subsystem, phase
    // and disposition.
    for (const tavro::ui::UiNativeFunctionContract& candidate : tavro::ui::TavroNativeUiFunctionContracts()) {
        if (candidate.guestPc == pc) {
            contract = &candidate;
            break;
        }
    }
    if (contract == nullptr) return observation;

    StartObservationFrame();
    observation.observed = true;
    observation.contract = contract;
    // The plan is requested before the capture further down, so on the first entry of a frame the
    // router has not yet been given that frame's state.
    observation.plan = router_.PlanFrame(contract->subsystem);
    const auto subsystem = static_cast<std::size_t>(contract->subsystem);
    const auto phase = static_cast<std::size_t>(contract->phase);
    if (subsystem < observedSubsystems_.size()) observedSubsystems_[subsystem] = true;
    // The guest is skipped only if the phase is numbered below Action, the contract is Replaceable
    // and the plan's flag for the phase is off. Any one of the three failing lets it run.
    observation.guestExecutes = phase >= static_cast<std::size_t>(UiSeamPhase::Action) ||
                                contract->disposition != UiNativeDisposition::Replaceable ||
                                GuestFlagForPhase(observation.plan, contract->phase);

    ++stats_.matched_entries;
    stats_.last_guest_entry = pc;
    // Both counters are guarded by array size, so a value beyond the table still counts as a
    // matched entry but gets no slot of its own.
    if (subsystem < stats_.calls_by_subsystem.size()) ++stats_.calls_by_subsystem[subsystem];
    if (phase < stats_.calls_by_phase.size()) ++stats_.calls_by_phase[phase];
    if (observation.guestExecutes) {
        ++stats_.guest_routed_entries;
    } else {
        ++stats_.host_routed_entries;
    }
    // Later entries of the same host frame keep the state seen at the first one, even if the guest
    // has changed its memory since.
    if (lastCaptureFrame_ != hostFrameCounter_) {
        CaptureState();
        lastCaptureFrame_ = hostFrameCounter_;
    }
    return observation;
}

// Marks the HUD as served without a contract match; it neither captures state nor counts an entry.
void TavroNativeUiLifecycleBridge::ObserveGameplayComposition() {
    StartObservationFrame();
    observedSubsystems_[static_cast<std::size_t>(UiSubsystem::GameplayHud)] = true;
}

// Replaces the stored state and passes it on to the router. The field counters grow with each
// capture, while stateCaptured_ stays set until a state load.
void TavroNativeUiLifecycleBridge::CaptureState() {
    const NativeA32UiMemoryReader reader(*memory_);
    state_ = tavro::ui::CaptureTavroUiState(reader, guestRoots_);
    ++stats_.state_captures;
    stats_.fields_read += state_.capture.fieldsRead;
    stats_.fields_missing += state_.capture.fieldsMissing;
    stateCaptured_ = true;

    NativeTarviPhelmSelectorState selector;
    if (!ReadNativeTarviPhelmSelectorState(*memory_, &selector)) {
        versionSelector_ = {};
        versionChoiceRevealed_ = false;
    } else {
        versionSelector_ = selector;
        // Byte 0 is used as the phase, byte 1 as the selection, and byte 2 must be 1. Bytes 4, 1,
        // 1 count a capture with selection 1. Phases 1 to 8 keep a reveal already given; phase 0,
        // or 9 and above, withdraws it.
        if (selector.active && selector.owner != 0 && selector.ownerBytes[2] == 1) {
            const std::uint8_t phase = selector.ownerBytes[0];
            if (phase >= 3 && phase <= 8) {
                ++stats_.version_choice_captures;
                stats_.version_choice_last_selection = selector.ownerBytes[1];
            } else if (phase != 1 && phase != 2) {
                versionChoiceRevealed_ = false;
            }
        } else {
            versionChoiceRevealed_ = false;
        }
    }

    router_.ObserveState(state_);
    if (wideItems_ != nullptr) wideItems_->ObserveDpadPickerPage();

    TopScreenItemsHintCursorBounds bounds;
    // A failed read falls back to default bounds, so the hint state still advances with every
    // capture.
    if (!ReadTopScreenItemsHintCursorBounds(*memory_, &bounds, nullptr)) bounds = TopScreenItemsHintCursorBounds{};
    AdvanceTopScreenItemsHintState(itemsHintState_, bounds);
}

// The result says whether the address is a hook, not whether the hook worked. Failures show only
// in the hook failure counter.
bool TavroNativeUiLifecycleBridge::ApplyTopScreenGuestHook(std::uint32_t pc, std::uint32_t r0) {
    if (pc != kQuestDrawHookPc && pc != kQuestGeometryHookPc && pc != kQuestSubmitHookPc) return false;
    ++stats_.topscreen_quest_hook_calls;
    if (pc == kQuestDrawHookPc) {
        HookQuestDraw(r0);
    } else if (pc == kQuestGeometryHookPc) {
        HookQuestGeometry();
    } else {
        HookQuestSubmit();
    }
    return true;
}

bool TavroNativeUiLifecycleBridge::HookQuestDraw(std::uint32_t r0) {
    TopScreenQuestModelTransformStats transform;
    std::string error;
    if (!ApplyTopScreenQuestDrawModelTransform(*memory_, r0, config_, pauseProjection_, &transform, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    stats_.topscreen_quest_transforms += transform.draw_adjusted;
    // A hidden HUD or an unreadable or inactive gate is a normal end: the model is already
    // transformed and no B button copies are taken.
    if (!config_.render_hud) return true;
    TopScreenHudCompositorGate gate;
    if (!ReadTopScreenHudCompositorGate(*memory_, &gate) || !gate.active) return true;
    if (!CaptureTopScreenQuestBButtonCopies(*memory_, config_, &questBButtonCopies_, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    return true;
}

bool TavroNativeUiLifecycleBridge::HookQuestGeometry() {
    std::uint32_t buffer = 0;
    // A null buffer pointer counts as a failure in the same way as an unreadable one.
    if (!memory_->Read32(kQuestRenderBuffer, &buffer) || buffer == 0) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    TopScreenQuestGeometryContext context;
    std::string error;
    if (!ReadTopScreenQuestGeometryContext(*memory_, &context, &pauseProjection_, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    if (context.page_open) return true;  // the pause page or another owner draws over it
    // The guest supplies the page state, while scale, margins and button placement come from the
    // host configuration. They must be filled in before the transform receives the context.
    context.hud_scale = config_.hud_scale;
    context.hud_margin_x = static_cast<float>(config_.hud_margin_x);
    context.hud_margin_y = static_cast<float>(config_.hud_margin_y);
    const TopScreenButtonGroupPlacement placement = ResolveTopScreenButtonGroupPlacement(config_);
    context.button_group_scale = placement.scale;
    context.button_group_offset_x = placement.offset_x;
    context.button_group_offset_y = placement.offset_y;
    TopScreenQuestRenderBufferStats transform;
    if (!TransformTopScreenQuestRenderBuffer(*memory_, buffer, context, &transform, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    // Runs after the buffer transform, so on failure the buffer has already been changed and the
    // call counts as a failure, not as a transform.
    if (!ApplyTopScreenTimerCounterLayout(*memory_, context.hud_scale, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    ++stats_.topscreen_quest_transforms;
    return true;
}

bool TavroNativeUiLifecycleBridge::HookQuestSubmit() {
    // Both are cleared ahead of the transforms, so what the draw hook left behind ends here even
    // if the transforms fail.
    pauseProjection_.model_adjusted = false;
    questBButtonCopies_.clear();
    TopScreenQuestModelTransformStats transform;
    std::string error;
    if (!ApplyTopScreenQuestSubmitModelTransforms(*memory_, config_, &transform, &error)) {
        ++stats_.topscreen_quest_hook_failures;
        return false;
    }
    stats_.topscreen_quest_transforms += transform.main_adjusted + transform.children_adjusted;
    return true;
}

void TavroNativeUiLifecycleBridge::ResetAfterStateLoad(std::uint32_t /*frameIndex*/) {
    runtime_ = tavro::ui::VarmoIntegratedUiRuntime{};
    stats_ = TavroNativeUiLifecycleStats{};
    hostFrameCounter_ = 0;
    // All ones differs from the counter's 0, so the first entry after a load clears the flags and
    // captures anew. A stamp of 0 would match the counter and skip both.
    lastObservationFrame_ = ~std::uint64_t{0};
    lastCaptureFrame_ = ~std::uint64_t{0};
    state_ = tavro::ui::TavroUiSemanticState{};
    stateCaptured_ = false;
    versionSelector_ = NativeTarviPhelmSelectorState{};
    versionChoiceRevealed_ = false;
    observedSubsystems_.fill(false);
    pauseProjection_ = TopScreenPauseProjectionState{};
    // The default projection does not know the configured minimap setting, so it is copied in
    // again.
    pauseProjection_.visible = config_.minimap_visible;
    pauseEdge_.reset();
    pageRedrawEdge_.reset();
    itemsHintState_ = TopScreenItemsHintRuntimeState{};
    dpadPickerHoldCursor_ = TopScreenDpadPickerHoldCursor{};
    itemsShortcutHoldCursor_ = TopScreenDpadPickerHoldCursor{};
    // The view belongs to someone else, so only its picker observation is reset and the pointer is
    // kept.
    if (wideItems_ != nullptr) wideItems_->ResetDpadPickerObservation();
    touchCopyState_ = TopScreenTouchCopyState{};
    touchCopyScale_ = 1.0f;
    viewAlpha_ = 0.0f;
    systemPageOpen_ = false;
    vellunaBrowser_.Reset();
}

}  // namespace TavroNativeGame
