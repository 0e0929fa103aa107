/*
 * Keeps the interface state that guest entries, hooks and host setters write and that the
 * presentation builders turn into primitive lists. A host frame starts with BeginHostFrame;
 * ObserveGuestEntry then returns an observation telling the caller which contract matched and
 * whether the guest code should run. The builders are not const, because they also update counters
 * and, for the HUD, the hold cursors that the accessors expose. Guest memory and the wide items
 * view are held as plain pointers, so their owners must keep them alive while the bridge uses
 * them.
 */
#pragma once

// The bridge between the title's UI code and the native interface. The session tells it about every
// entry into a contracted UI function; it learns which interface areas the title served this host
// frame, captures the title's interface state once per host frame, runs the quest page hooks and
// builds the main-screen presentations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/ui/native_tarvi_phelm_selector.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_counters.h"
#include "tavro_native/ui/topscreen_dpad_picker.h"
#include "tavro_native/ui/topscreen_items_hint.h"
#include "tavro_native/ui/topscreen_items_shortcut.h"
#include "tavro_native/ui/topscreen_pause_decorations.h"
#include "tavro_native/ui/topscreen_pause_projection_state.h"
#include "tavro_native/ui/topscreen_quest_b_copies.h"
#include "tavro_native/ui/topscreen_touch_copies.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_velluna_state.h"
#include "tavro_native/ui/topscreen_wide_items_view.h"
#include "tavro_native/ui/ui_backends.h"
#include "tavro_native/ui/ui_function_contracts.h"
#include "tavro_native/ui/ui_resources.h"
#include "tavro_native/ui/ui_semantic_state.h"
#include "tavro_native/ui/ui_state_capture.h"
#include "tavro_native/ui/varmo_integrated_ui_runtime.h"

namespace TavroNativeGame {

// Only references and pointers to the class appear here, so the declaration is enough. Code that
// calls into it needs its own header.
class NativeA32Memory;

// The run summary writes these under their own names.
struct TavroNativeUiLifecycleStats {
    // Counts only song page builds that produced at least one primitive.
    std::uint64_t topscreen_velluna_frames = 0;
    std::uint64_t topscreen_velluna_primitives = 0;
    std::uint64_t topscreen_velluna_failures = 0;
    // Holds the text of the latest failure. A later success does not clear it; a state load does.
    std::string topscreen_velluna_error;
    // Each matched entry also raises exactly one of the two routed counters below, so their sum
    // equals this value.
    std::uint64_t matched_entries = 0;
    std::uint64_t guest_routed_entries = 0;
    std::uint64_t host_routed_entries = 0;
    std::uint64_t state_captures = 0;
    std::uint64_t fields_read = 0;
    std::uint64_t fields_missing = 0;
    std::uint32_t last_guest_entry = 0;
    // Shared by the song page, the gameplay HUD and the shadow presentation, so one host frame can
    // add more than one.
    std::uint64_t shadow_presentation_frames = 0;
    std::uint64_t shadow_presentation_primitives = 0;
    std::uint64_t topscreen_quest_hook_calls = 0;
    // The draw and submit hooks add the number of adjusted models, while a successful geometry
    // hook adds one.
    std::uint64_t topscreen_quest_transforms = 0;
    std::uint64_t topscreen_quest_hook_failures = 0;
    std::uint64_t topscreen_native_touch_copy_frames = 0;
    std::uint64_t topscreen_native_touch_copy_primitives = 0;
    std::uint64_t topscreen_native_touch_visible_primitives = 0;
    std::uint64_t topscreen_horse_stamina_visible_frames = 0;
    std::uint64_t topscreen_horse_stamina_visible_primitives = 0;
    std::uint64_t version_choice_captures = 0;
    // -1 means that no choice has been captured yet. Captured values come from a single byte and
    // so lie between 0 and 255.
    std::int32_t version_choice_last_selection = -1;
    std::uint64_t version_choice_reveals = 0;
    std::array<std::uint64_t, tavro::ui::kUiSubsystemCount> calls_by_subsystem{};
    // Indexed by the numeric phase; entries whose phase is 10 or higher are left out of this
    // table.
    std::array<std::uint64_t, 10> calls_by_phase{};

    // Compares every field, the error text included.
    bool operator==(const TavroNativeUiLifecycleStats&) const = default;
};

// One observed guest entry.
struct NativeUiLifecycleObservation {
    // The defaults describe an address without a contract: a caller that looks only at
    // guestExecutes still runs the guest code.
    bool observed = false;
    bool guestExecutes = true;
    // Points into the contract table and is null exactly when observed is false.
    const tavro::ui::UiNativeFunctionContract* contract = nullptr;
    // The eight values are given by position, so a change in the field order of UiFramePlan
    // changes what this default means.
    tavro::ui::UiFramePlan plan{true, true, true, true, false, false, false, false};
};

// The entry opens the title's gameplay HUD presentation: a gameplay_hud contract with a presentation
// effect in its draw, submit or composite phase.
bool BeginsNativeGameplayUiPresentation(const NativeUiLifecycleObservation& observation);

// Use one instance per guest memory object. The frame stamps, the router and the counters belong
// together, and ResetAfterStateLoad has to follow a state load so that stamps from before it do
// not suppress the next capture.
class TavroNativeUiLifecycleBridge {
public:
    static constexpr std::uint32_t kPauseSharedTextureTable = 0x0055B490;
    static constexpr std::uint32_t kActiveFileSelectTexture = 0x00504FA0;
    // Address of a word that holds the buffer's address, not of the buffer itself. The geometry
    // hook reads it anew on each call and fails when it is 0.
    static constexpr std::uint32_t kQuestRenderBuffer = 0x004FC660;
    static constexpr std::uint32_t kGameplayCompositionPc = 0x002E278C;
    // These three addresses are the ones ApplyTopScreenGuestHook accepts. The draw hook may
    // collect B button copies, and the submit hook drops them.
    static constexpr std::uint32_t kQuestDrawHookPc = 0x0042B9F4;
    static constexpr std::uint32_t kQuestGeometryHookPc = 0x0042B884;
    static constexpr std::uint32_t kQuestSubmitHookPc = 0x0042B86C;

    explicit TavroNativeUiLifecycleBridge(NativeA32Memory& memory);
    // Declaring the copy operations deleted also leaves the class without move operations, so a
    // bridge has to be built in place and passed by reference or pointer.
    TavroNativeUiLifecycleBridge(const TavroNativeUiLifecycleBridge&) = delete;
    TavroNativeUiLifecycleBridge& operator=(const TavroNativeUiLifecycleBridge&) = delete;

    // Every contract's guest address, ascending and without duplicates.
    static std::span<const std::uint32_t> GuestEntryPoints();

    void SetTopScreenConfig(const TopScreenUiConfig& config);
    const TopScreenUiConfig& TopScreenConfig() const { return config_; }
    // An empty value removes the edge. When a page redraw edge is set as well, the HUD draws that
    // one instead.
    void SetTopScreenPauseEdgePresentation(std::optional<TopScreenPauseEdgeGeometry> edge) { pauseEdge_ = edge; }
    void SetTopScreenPausePageRedrawEdgePresentation(std::optional<TopScreenPauseEdgeGeometry> edge) {
        pageRedrawEdge_ = edge;
    }
    void SetTopScreenInputFrame(const TopScreenExtendedInputFrame& frame);
    // The run uses the "topscreen" profile: the version choice waits to be revealed.
    void SetTopScreenActive(bool active) { topScreenProfileActive_ = active; }
    bool TopScreenActive() const { return topScreenProfileActive_; }
    // Null is allowed: the capture, the reset and the HUD test the pointer before using it. The
    // bridge does not take ownership.
    void SetWideItems(TopScreenWideItemsView* wideItems) { wideItems_ = wideItems; }
    TopScreenWideItemsView* WideItems() const { return wideItems_; }

    void BeginHostFrame(std::uint32_t frameIndex);
    // Call after BeginHostFrame of the same frame, or the entry is counted towards the frame
    // before and may find its capture already done.
    NativeUiLifecycleObservation ObserveGuestEntry(std::uint32_t pc);
    void ObserveGameplayComposition();
    // The quest page hooks; false for any other pc.
    bool ApplyTopScreenGuestHook(std::uint32_t pc, std::uint32_t r0);
    void ResetAfterStateLoad(std::uint32_t frameIndex);

    std::vector<tavro::ui::UiPrimitive> BuildTopScreenPresentation(tavro::ui::UiSubsystem subsystem);
    // Checks the index before the cast, so a number outside the subsystem range gives an empty
    // list.
    std::vector<tavro::ui::UiPrimitive> BuildTopScreenPresentation(std::size_t subsystem) {
        return subsystem < tavro::ui::kUiSubsystemCount
                   ? BuildTopScreenPresentation(static_cast<tavro::ui::UiSubsystem>(subsystem))
                   : std::vector<tavro::ui::UiPrimitive>{};
    }
    std::vector<tavro::ui::UiPrimitive> BuildShadowPresentation(tavro::ui::UiSubsystem subsystem);
    // Same range rule as the overload above.
    std::vector<tavro::ui::UiPrimitive> BuildShadowPresentation(std::size_t subsystem) {
        return subsystem < tavro::ui::kUiSubsystemCount
                   ? BuildShadowPresentation(static_cast<tavro::ui::UiSubsystem>(subsystem))
                   : std::vector<tavro::ui::UiPrimitive>{};
    }

    // Callers must handle an empty result. Without the pause top page the HUD builder draws
    // nothing, whereas a missing item icon or number texture costs only the parts that use it.
    std::optional<tavro::ui::UiTextureIdentity> NativePauseSharedTextureIdentity(
        tavro::ui::UiPauseSharedTextureSlot slot) const;
    std::optional<std::uint32_t> NativePauseSharedTextureGuestAddress(tavro::ui::UiPauseSharedTextureSlot slot) const;
    std::optional<tavro::ui::UiTextureIdentity> NativeActiveFileSelectTextureIdentity() const;

    bool NativeGameplayPresentationActive() const;
    bool NativePresentationActive(tavro::ui::UiSubsystem subsystem) const;
    bool NativeFrontendPresentationActive() const;
    bool NativeTouchPresentationActive() const;
    bool NativeVersionChoiceAwaitingReveal() const;
    bool NativeVersionChoicePrompting() const;
    std::optional<std::uint32_t> NativeVersionChoiceBackdropGuestAddress() const;
    void RevealNativeVersionChoice();

    const TavroNativeUiLifecycleStats& Stats() const { return stats_; }
    const tavro::ui::VarmoIntegratedUiRuntime& Runtime() const { return runtime_; }
    // Hands out the live object for writing. The configuration setter, the submit hook and the
    // state load reset write to the same one.
    TopScreenPauseProjectionState& TopScreenPauseProjection() { return pauseProjection_; }
    const TopScreenPauseProjectionState& TopScreenPauseProjection() const { return pauseProjection_; }
    // Both hold cursors are cleared at the start of each gameplay HUD build, so they describe the
    // latest build and stay at their defaults when no ring was drawn.
    const TopScreenDpadPickerHoldCursor& DpadPickerHoldCursor() const { return dpadPickerHoldCursor_; }
    const TopScreenDpadPickerHoldCursor& ItemsShortcutHoldCursor() const { return itemsShortcutHoldCursor_; }
    const TopScreenItemsHintRuntimeState& ItemsHintState() const { return itemsHintState_; }
    const TopScreenVellunaBrowser& VellunaBrowser() const { return vellunaBrowser_; }
    TopScreenVellunaBrowser& VellunaBrowser() { return vellunaBrowser_; }
    // A reference to the live list, which the submit hook and the next capture of copies change.
    // Copy it if it has to last longer.
    const std::vector<TopScreenQuestCopiedQuad>& QuestBButtonCopies() const { return questBButtonCopies_; }
    const TopScreenExtendedInputFrame& InputFrame() const { return inputFrame_; }
    TopScreenTouchCopyState& TouchCopyState() { return touchCopyState_; }
    // Constness stops at the pointer, so a const bridge still gives writable guest memory.
    NativeA32Memory& GuestMemory() const { return *memory_; }
    // The top-screen view alpha that the guest's input copy point advances.
    float& TopScreenViewAlpha() { return viewAlpha_; }
    // Whether the System page word was set at the last pause draw entry of the page's command.
    void SetTopScreenSystemPageOpen(bool open) { systemPageOpen_ = open; }
    bool TopScreenSystemPageOpen() const { return systemPageOpen_; }
    const TopScreenTouchCopyState& TouchCopyState() const { return touchCopyState_; }
    const tavro::ui::TavroUiSemanticState& State() const { return state_; }
    bool StateCaptured() const { return stateCaptured_; }
    const NativeTarviPhelmSelectorState& VersionSelector() const { return versionSelector_; }
    bool VersionChoiceRevealed() const { return versionChoiceRevealed_; }
    bool SubsystemObserved(tavro::ui::UiSubsystem subsystem) const;
    const std::optional<TopScreenPauseEdgeGeometry>& PauseEdge() const { return pauseEdge_; }
    const std::optional<TopScreenPauseEdgeGeometry>& PageRedrawEdge() const { return pageRedrawEdge_; }
    std::uint64_t HostFrameCounter() const { return hostFrameCounter_; }

private:
    void StartObservationFrame();
    void CaptureState();
    void BuildGameplayHud(std::vector<tavro::ui::UiPrimitive>& list);
    void AppendHudBlock(const tavro::ui::UiTextureIdentity& pauseTopPage,
                        const std::optional<tavro::ui::UiTextureIdentity>& itemIcons,
                        const std::optional<tavro::ui::UiTextureIdentity>& numberGlyphs,
                        std::vector<tavro::ui::UiPrimitive>& list);
    void BuildSongPage(std::vector<tavro::ui::UiPrimitive>& list);
    bool SelectorShown() const;
    // Without the profile nothing is held back, whatever the reveal flag says.
    bool ChoiceHeldBack() const { return topScreenProfileActive_ && !versionChoiceRevealed_; }
    bool HookQuestDraw(std::uint32_t r0);
    bool HookQuestGeometry();
    bool HookQuestSubmit();

    NativeA32Memory* memory_;
    tavro::ui::TavroUiGuestRoots guestRoots_;
    // Must stay declared before router_. Members are built in declaration order, and the
    // constructor passes this one to the router.
    tavro::ui::VarmoIntegratedUiRuntime runtime_;
    tavro::ui::UiRuntimeRouter router_;
    TavroNativeUiLifecycleStats stats_;
    std::uint64_t hostFrameCounter_ = 0;
    // All ones means not yet: it differs from the starting counter 0, so work is done even before
    // the first BeginHostFrame.
    std::uint64_t lastObservationFrame_ = ~std::uint64_t{0};
    std::uint64_t lastCaptureFrame_ = ~std::uint64_t{0};
    tavro::ui::TavroUiSemanticState state_;
    // Tells a state that was read from guest memory from the default one; the shadow presentation
    // draws nothing while it is false.
    bool stateCaptured_ = false;
    NativeTarviPhelmSelectorState versionSelector_;
    // Filled in over one host frame and cleared by the first observation of the next.
    std::array<bool, tavro::ui::kUiSubsystemCount> observedSubsystems_{};
    TopScreenPauseProjectionState pauseProjection_;
    // Outlives a single HUD build: the copies are drawn on each build until the submit hook
    // empties the list.
    std::vector<TopScreenQuestCopiedQuad> questBButtonCopies_;
    std::optional<TopScreenPauseEdgeGeometry> pauseEdge_;
    std::optional<TopScreenPauseEdgeGeometry> pageRedrawEdge_;
    TopScreenExtendedInputFrame inputFrame_{};
    TopScreenVellunaBrowser vellunaBrowser_;
    TopScreenItemsHintRuntimeState itemsHintState_;
    // Not owned, and null until SetWideItems provides a view.
    TopScreenWideItemsView* wideItems_ = nullptr;
    TopScreenDpadPickerHoldCursor dpadPickerHoldCursor_;
    TopScreenDpadPickerHoldCursor itemsShortcutHoldCursor_;
    TopScreenTouchCopyState touchCopyState_;
    float touchCopyScale_ = 1.0f;
    float viewAlpha_ = 0.0f;
    bool systemPageOpen_ = false;
    // Set by the host and not touched by a state load, unlike the reveal flag below.
    bool topScreenProfileActive_ = false;
    bool versionChoiceRevealed_ = false;
    // Survives a state load; the reset reads the minimap setting back from it.
    TopScreenUiConfig config_;
};

}  // namespace TavroNativeGame
