// The main-screen presentations: the gameplay HUD and the song page drawn from guest memory every
// host frame, and the shadow presentation of the semantic state.

#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/native_a32_ui_memory_reader.h"
#include "tavro_native/ui/topscreen_counters.h"
#include "tavro_native/ui/topscreen_dpad_icons.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_hud_health.h"
#include "tavro_native/ui/topscreen_hud_scale.h"
#include "tavro_native/ui/topscreen_item_copies.h"
#include "tavro_native/ui/topscreen_picker_legend.h"
#include "tavro_native/ui/topscreen_touch_cluster.h"
#include "tavro_native/ui/topscreen_touch_labels.h"
#include "tavro_native/ui/topscreen_velluna_geometry.h"
#include "tavro_native/ui/ui_hud_content.h"

namespace TavroNativeGame {

using tavro::ui::UiPauseSharedTextureSlot;
using tavro::ui::UiPrimitive;
using tavro::ui::UiSubsystem;
using tavro::ui::UiTextureIdentity;

namespace {

// Only the low byte of this word reaches the health display.
constexpr std::uint32_t kHeartBeatWord = 0x0050AF8C;
// Nonzero suppresses the page edge, the tab hints, the shortcut, the pickers and the gear legend.
constexpr std::uint32_t kPausePageWord = 0x0050A530;
// Any nonzero value draws the shortcut; the value 2 also allows its hold ring and draws the
// picker.
constexpr std::uint32_t kItemsShortcutWord = 0x0050672C;
// Slots 0 to 26 are accepted for the gear hold ring.
constexpr std::int32_t kGearHoldSlots = 27;

// The atlas is identified by its semantic name alone; the other fields keep their defaults.
UiTextureIdentity Atlas() {
    UiTextureIdentity atlas;
    atlas.semantic = "tavro/topscreen/3.0/ui_atlas";
    return atlas;
}

// An unreadable word counts as 0.
std::uint32_t WordOrZero(NativeA32Memory& memory, std::uint32_t address) {
    std::uint32_t value = 0;
    return memory.Read32(address, &value) ? value : 0;
}

// For textures a presentation can do without: a missing one becomes a default identity instead of
// ending the build.
UiTextureIdentity OrEmpty(const std::optional<UiTextureIdentity>& identity) {
    return identity ? *identity : UiTextureIdentity{};
}

}  // namespace

// Subsystems other than these two give an empty list. Both builders receive a fresh list, which
// their counting by list size relies on.
std::vector<UiPrimitive> TavroNativeUiLifecycleBridge::BuildTopScreenPresentation(UiSubsystem subsystem) {
    std::vector<UiPrimitive> list;
    if (subsystem == UiSubsystem::GameplayHud) {
        BuildGameplayHud(list);
    } else if (subsystem == UiSubsystem::TouchControls) {
        BuildSongPage(list);
    }
    return list;
}

void TavroNativeUiLifecycleBridge::BuildSongPage(std::vector<UiPrimitive>& list) {
    const std::optional<UiTextureIdentity> page =
        NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::VellunaPage);
    // A missing page texture is not counted as a failure; only an unreadable geometry is.
    if (!page) return;
    TopScreenVellunaGeometry geometry;
    std::string error;
    if (!ReadTopScreenVellunaGeometry(*memory_, vellunaBrowser_, &geometry, &error)) {
        ++stats_.topscreen_velluna_failures;
        stats_.topscreen_velluna_error = error;
        return;
    }
    AppendTopScreenVellunaPresentation(geometry, *page, list,
                                       OrEmpty(NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::ItemIcons)));
    // The navigation part depends on valid geometry, while the page itself is handed on either
    // way. The browser's direction is narrowed to a signed byte, so negative values keep their
    // sign.
    if (geometry.valid) {
        AppendTopScreenVellunaNavigationPresentation(
            BuildTopScreenVellunaNavigationGeometry(static_cast<std::int8_t>(vellunaBrowser_.direction)), Atlas(),
            list);
    }
    // An empty list does not count as a frame. Otherwise the page is counted twice on purpose of
    // the totals: under its own counters and under the shared presentation ones.
    if (list.empty()) return;
    ++stats_.topscreen_velluna_frames;
    stats_.topscreen_velluna_primitives += list.size();
    ++stats_.shadow_presentation_frames;
    stats_.shadow_presentation_primitives += list.size();
}

// Appends the HUD block first and the page, picker and hint parts after it. That order matters,
// because the block scales the whole list it is given; parts added ahead of it would be scaled
// too.
void TavroNativeUiLifecycleBridge::BuildGameplayHud(std::vector<UiPrimitive>& list) {
    // Cleared before the first early return, so a build that draws no ring leaves no cursor from
    // an earlier frame.
    dpadPickerHoldCursor_ = TopScreenDpadPickerHoldCursor{};
    itemsShortcutHoldCursor_ = TopScreenDpadPickerHoldCursor{};
    // CaptureState makes the same call, but only when a contracted entry arrives; this one covers
    // builds in frames without such an entry.
    if (wideItems_ != nullptr) wideItems_->ObserveDpadPickerPage();

    TopScreenHudCompositorGate gate;
    const bool gateRead = ReadTopScreenHudCompositorGate(*memory_, &gate);
    const std::optional<UiTextureIdentity> pauseTopPage =
        NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::PauseTopPage);
    // This texture is required for the whole build, including parts that do not use it. The two
    // below are optional.
    if (!pauseTopPage) return;
    const std::optional<UiTextureIdentity> itemIcons =
        NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::ItemIcons);
    const std::optional<UiTextureIdentity> numberGlyphs =
        NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::NumberGlyphs);
    const UiTextureIdentity atlas = Atlas();

    // An unreadable gate counts as closed. Only the HUD block depends on it; the edge, pickers,
    // hints and strip below have their own conditions.
    if (gateRead && gate.active && config_.render_hud) AppendHudBlock(*pauseTopPage, itemIcons, numberGlyphs, list);

    // If the word cannot be read, the build goes on as if no pause page were open.
    const std::uint32_t pausePage = WordOrZero(*memory_, kPausePageWord);
    // The redraw edge wins when both are set.
    const std::optional<TopScreenPauseEdgeGeometry>& edge = pageRedrawEdge_ ? pageRedrawEdge_ : pauseEdge_;
    if (pausePage == 0 && edge) {
        if (const auto texture = NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::ItemPage)) {
            AppendTopScreenPauseEdgePresentation(*edge, *texture, list);
        }
    }

    // Three cases follow: the items page draws only its view controls here, an open pause page
    // only resets the picker observation, and otherwise the tab hints, shortcut, gear ring and
    // picker get their turn.
    const bool itemsPageActive = pausePage == 0 && wideItems_ != nullptr && wideItems_->ItemsPageOpen();
    if (itemsPageActive) {
        dpadPickerHoldCursor_ = TopScreenDpadPickerHoldCursor{};
        itemsShortcutHoldCursor_ = TopScreenDpadPickerHoldCursor{};
        AppendTopScreenViewModelControlsPresentation(atlas, list);
    } else if (pausePage != 0) {
        if (wideItems_ != nullptr) wideItems_->ResetDpadPickerObservation();
    } else {
        // The tab hints accompany the page redraw edge; an ordinary pause edge does not bring them
        // up.
        if (pageRedrawEdge_) {
            TopScreenTabHintInputs inputs;
            if (ReadTopScreenTabHintInputs(*memory_, &inputs)) AppendTopScreenTabHintPresentation(inputs, atlas, list);
        }
        if (wideItems_ != nullptr) {
            const UiTextureIdentity items = OrEmpty(itemIcons);
            const std::uint32_t shortcut = WordOrZero(*memory_, kItemsShortcutWord);
            if (shortcut != 0) {
                AppendTopScreenItemsShortcutPresentation(wideItems_->ShortcutState(), wideItems_->ShortcutDrawState(),
                                                         items, atlas, list);
                if (shortcut == 2) {
                    TopScreenItemsHintCursorBounds bounds;
                    // The ring needs a hold in progress, a picker still in phase 0 and cursor
                    // bounds that were read and are valid. The picker below is drawn even when the
                    // ring is not.
                    if (wideItems_->ShortcutState().holdFrames > 0 && wideItems_->PickerState().phase == 0 &&
                        ReadTopScreenItemsHintCursorBounds(*memory_, &bounds, nullptr) && bounds.valid) {
                        itemsShortcutHoldCursor_ =
                            BuildTopScreenItemsShortcutHoldCursor(wideItems_->ShortcutState(), bounds);
                        AppendTopScreenItemsShortcutHoldPresentation(itemsShortcutHoldCursor_, atlas, list);
                    }
                    AppendTopScreenDpadPickerPresentation(wideItems_->PickerState(), wideItems_->PickerDrawState(),
                                                          items, atlas, list, &dpadPickerHoldCursor_);
                }
            }
            // The slot is signed so that a negative value can be rejected before the cast below
            // would turn it into a huge index.
            const std::int32_t slot = wideItems_->GearHoldSlot();
            const std::uint32_t frames = wideItems_->GearHoldFrames();
            float x = 0.0f, y = 0.0f;
            // A hold shows its ring from the second frame on, so a hold counted for one frame
            // draws nothing.
            if (slot >= 0 && slot < kGearHoldSlots && frames >= 2 &&
                ReadTopScreenGearHoldRingCenter(*memory_, static_cast<std::uint32_t>(slot), &x, &y)) {
                // The third argument is the held frames over 15: 3 frames give 0.2 and 15 give
                // 1.0. This replaces a shortcut ring cursor stored above, so the accessor reports
                // the gear ring when both apply.
                itemsShortcutHoldCursor_ = BuildTopScreenDpadPickerHoldCursor(x, y, static_cast<float>(frames) / 15.0f);
                AppendTopScreenItemsShortcutHoldPresentation(itemsShortcutHoldCursor_, atlas, list);
            }
            if (wideItems_->PickerPageActive()) {
                AppendTopScreenDpadPickerPresentation(wideItems_->PickerState(), wideItems_->PickerDrawState(), items,
                                                      atlas, list, &dpadPickerHoldCursor_);
            }
        }
    }

    // The geometry is built on each build that gets this far; the second argument is false while
    // the items page is open or the hint is switched off.
    AppendTopScreenItemsHintPresentation(
        BuildTopScreenItemsHintGeometry(itemsHintState_, !itemsPageActive && config_.render_items_hint), atlas, list);

    std::uint32_t legendElapsed = 0, legendUpdates = 0;
    TopScreenItemsHintCursorBounds gearBounds;
    // The tests run from left to right: the view is checked for null before it is called, and that
    // call supplies the two legend counts used below.
    if (pausePage == 0 && config_.render_items_hint && wideItems_ != nullptr &&
        wideItems_->GearViewModelLegend(&legendElapsed, &legendUpdates) &&
        ReadTopScreenGearCursorBounds(*memory_, &gearBounds, nullptr)) {
        AppendTopScreenGearViewModelLegendPresentation(gearBounds, legendElapsed, legendUpdates, atlas, list);
    }

    bool strip = false;
    // Depends neither on the pause page nor on the HUD gate. The strip needs a successful read, a
    // set flag and an available texture.
    if (ReadTopScreenFileSelectStripActive(*memory_, &strip) && strip) {
        if (const auto texture = NativeActiveFileSelectTextureIdentity()) {
            AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(true), *texture, list);
        }
    }

    // Frames that drew nothing are left out of the counts.
    if (list.empty()) return;
    ++stats_.shadow_presentation_frames;
    stats_.shadow_presentation_primitives += list.size();
}

// Call with an empty list and an open gate. The touch parts, counters, copies and magic meter are
// appended first, then scaled together, and the B button copies join between the scale and the
// canvas step.
void TavroNativeUiLifecycleBridge::AppendHudBlock(const UiTextureIdentity& pauseTopPage,
                                                  const std::optional<UiTextureIdentity>& itemIcons,
                                                  const std::optional<UiTextureIdentity>& numberGlyphs,
                                                  std::vector<UiPrimitive>& list) {
    const UiTextureIdentity atlas = Atlas();
    std::string error;
    // A fresh look at the state for this frame's HUD; the stored capture and its counts stay as they are.
    const NativeA32UiMemoryReader reader(*memory_);
    const tavro::ui::UiHudContentSnapshot content =
        tavro::ui::BuildTavroUiHudContent(tavro::ui::CaptureTavroUiState(reader, guestRoots_));
    // The mask keeps one byte of the heartbeat word: 0x134 becomes 0x34.
    AppendTopScreenHealthPresentation(content, pauseTopPage,
                                      static_cast<std::uint8_t>(WordOrZero(*memory_, kHeartBeatWord) & 0xFF), list);

    TopScreenTouchDynamicState dynamic;
    // Without the dynamic state the cluster, labels, item icons, d-pad and counters are left out,
    // but the touch copies and the magic meter below still get their turn.
    if (ReadTopScreenTouchDynamicState(*memory_, inputFrame_, &dynamic, &error)) {
        TopScreenTouchClusterGeometry cluster =
            BuildTopScreenTouchClusterGeometry(dynamic.press_offsets, dynamic.visibility, config_.hud_layout);
        // Entry 5 is hidden through its alpha, so it keeps its place in the cluster geometry. The
        // group alpha further down is applied to primitives with the same number.
        if (!config_.render_dpad_icons) cluster.alphas[5] = 0.0f;
        // The range is remembered because the alpha loop below must touch only the cluster's
        // primitives; other parts appended to the list may use the same element numbers.
        const std::size_t clusterBegin = list.size();
        AppendTopScreenTouchClusterPresentation(cluster, atlas, list);
        const std::size_t clusterEnd = list.size();

        TopScreenAuxiliaryTouchInputs auxiliary;
        if (ReadTopScreenAuxiliaryTouchInputs(*memory_, &auxiliary, &error)) {
            auxiliary.copies_visible = touchCopyState_.copies_visible;
            TopScreenAuxiliaryTouchGeometry geometry = BuildTopScreenAuxiliaryTouchGeometry(
                auxiliary, dynamic.press_offsets, dynamic.visibility, config_.hud_layout);
            // Done after the build, so this entry stays hidden whatever the inputs and the layout
            // say.
            geometry.entries[4].visible = false;
            AppendTopScreenAuxiliaryTouchPresentation(geometry, atlas, list);
        }
        AppendTopScreenTouchLabelsPresentation(
            BuildTopScreenTouchLabelsGeometry(dynamic.press_offsets, dynamic.visibility, config_.hud_layout), atlas,
            list);

        TopScreenNativeItemOpacity opacity;
        // Full opacity is the starting value, and it stays in force when there is no item icon
        // texture and the copies are skipped.
        opacity.alphas = {1.0f, 1.0f, 1.0f};
        if (itemIcons) {
            AppendTopScreenNativeItemIconCopies(*memory_, dynamic.press_offsets, dynamic.visibility, *itemIcons, list,
                                                &error, false, &opacity);
        }
        float groupAlpha = 1.0f;
        bool nested = false;
        if (ReadTopScreenPlayerNestedOwner(*memory_, &nested)) {
            // Must follow the icon copies, which receive the opacity values by pointer. If the
            // nested owner cannot be read, the group alpha stays 1 and the cluster keeps its
            // colours.
            groupAlpha = ResolveTopScreenDpadGroupAlpha(opacity, nested);
            for (std::size_t i = clusterBegin; i < clusterEnd; ++i) {
                // The factor is multiplied into the existing alpha: 0.8 with a group alpha of 0.5
                // becomes 0.4.
                if (list[i].elementIndex == 5) list[i].color.a *= groupAlpha;
            }
        }
        TopScreenDpadPresentationState dpad;
        if (ReadTopScreenDpadPresentationState(*memory_, &dpad)) {
            // The three opacities map by position, 0 to itemZr, 1 to itemZl and 2 to velluna, so
            // the d-pad fades with the icons copied above.
            dpad.itemZrAlpha = opacity.alphas[0];
            dpad.itemZlAlpha = opacity.alphas[1];
            dpad.vellunaAlpha = opacity.alphas[2];
            dpad.otherAlpha = groupAlpha;
            AppendTopScreenDpadPresentation(config_, dpad, auxiliary, touchCopyScale_, OrEmpty(itemIcons), atlas, list);
        }
        if (numberGlyphs) {
            AppendTopScreenNativeCounters(*memory_, dynamic.press_offsets, *numberGlyphs, list, &error, &config_,
                                          &inputFrame_);
        }
    }

    // These bounds are used again at the end of the method. Anything done to the list in between
    // may change entries or append more, but must not insert or remove entries ahead of the end
    // bound.
    const std::size_t copiesBegin = list.size();
    TopScreenNativeTouchCopyStats copies;
    AppendTopScreenNativeTouchCopies(*memory_, pauseTopPage, list, &copies, &error, &config_,
                                     touchCopyState_.copies_visible);
    const std::size_t copiesEnd = list.size();
    // Counts the quads copied, visible or not; the visible ones are counted separately at the end.
    if (copies.quads_copied != 0) {
        ++stats_.topscreen_native_touch_copy_frames;
        stats_.topscreen_native_touch_copy_primitives += copies.quads_copied;
    }

    // The meter is drawn only for a known magic value. Its geometry also takes the health
    // capacity.
    if (content.magic.magic.status == tavro::ui::kUiContentKnown) {
        AppendTopScreenMagicMeterPresentation(
            BuildTopScreenMagicMeterGeometry(content.magic, content.healthCapacity.value), pauseTopPage, list);
    }
    // Applies to all that has been appended so far. The B button copies follow it and so do not
    // get this scale, while the canvas step after them covers the entire list.
    ApplyTopScreenHudScale(list, config_);
    if (itemIcons) {
        AppendTopScreenQuestBButtonCopiesPresentation(questBButtonCopies_, *itemIcons, OrEmpty(numberGlyphs), list);
    }
    ApplyTopScreenGameplayCanvas(list);

    // Counted after the scale and canvas steps, so the totals reflect the visibility flags as they
    // leave this method.
    std::uint64_t visible = 0, stamina = 0;
    for (std::size_t i = copiesBegin; i < copiesEnd; ++i) {
        if (!list[i].visible) continue;
        ++visible;
        if (list[i].role == tavro::ui::UiPrimitiveRole::HorseStaminaGauge) ++stamina;
    }
    stats_.topscreen_native_touch_visible_primitives += visible;
    // Only frames with at least one visible stamina gauge primitive count here.
    if (stamina != 0) {
        ++stats_.topscreen_horse_stamina_visible_frames;
        stats_.topscreen_horse_stamina_visible_primitives += stamina;
    }
}

// Draws from the stored capture, unlike the HUD block, which reads guest memory again for each
// build.
std::vector<UiPrimitive> TavroNativeUiLifecycleBridge::BuildShadowPresentation(UiSubsystem subsystem) {
    std::vector<UiPrimitive> list;
    const auto index = static_cast<std::size_t>(subsystem);
    // The range test comes first because the index is used on the observation array. A subsystem
    // without an observation gives an empty list.
    if (index >= tavro::ui::kUiSubsystemCount || !stateCaptured_ || !observedSubsystems_[index]) return list;
    // The textures are looked up again on each build and handed to the runtime before it appends,
    // since the HUD presentation draws with them. Missing ones are passed as empty identities.
    if (subsystem == UiSubsystem::GameplayHud) {
        tavro::ui::TavroHudTextureSources sources;
        sources.hudAtlas = OrEmpty(NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::PauseTopPage));
        sources.itemIconAtlas = OrEmpty(NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::ItemIcons));
        sources.digitAtlas = OrEmpty(NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::NumberGlyphs));
        runtime_.SetHudTextureSources(std::move(sources));
    }
    runtime_.AppendPresentation(subsystem, tavro::ui::UiBackendStateView{state_}, list);
    // Uses the same two counters as the main-screen builders, so their totals cover both kinds of
    // presentation.
    if (!list.empty()) {
        ++stats_.shadow_presentation_frames;
        stats_.shadow_presentation_primitives += list.size();
    }
    return list;
}

}  // namespace TavroNativeGame
