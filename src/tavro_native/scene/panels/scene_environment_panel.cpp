/*
 * Draws the editor page for a scene's lighting and passes edits to a shared
 * SceneEnvironmentRuntime. Draw takes a snapshot, DrawScene shows the sources, the group and night
 * actions and the day and night tabs, and DrawProfile edits a copy of the open profile with the
 * help of DrawLights and DrawPlacedLights. These two report whether a widget changed a value; if
 * anything changed, the whole copy goes to the runtime's Preview together with the revision it was
 * drawn from. Later steps of a draw read the state again through Current(), which returns the last
 * shown snapshot while a scene is briefly gone.
 */
#include "tavro_native/scene/panels/scene_environment_panel.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/settings_item_report.h"
#include "tavro_native/scene/panels/placed_light_names.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::PicaRimLightScope;
using Fast::Renderer3ds::PicaRimLightSource;
using Fast::Renderer3ds::ShadowCasterFaces;

// Limits what the editor adds: at this count Add and Duplicate are greyed out. A profile that
// already holds more lights is still listed and editable.
constexpr std::size_t kMaximumLights = 16;
// The clamp also covers values typed into a slider, which ImGui would otherwise accept outside the
// range.
constexpr ImGuiSliderFlags kClamp = ImGuiSliderFlags_AlwaysClamp;
// For wide ranges such as 1 to 5000, where a linear slider would leave hardly any travel for the
// small values.
constexpr ImGuiSliderFlags kLog = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_Logarithmic;
// Where new lights start above the player's feet.
constexpr float kJorvHeight = 50.0f;

// Returns `unknown` for a missing group and for a value beyond the label table. The result is
// printed with %s, so the labels have to end in a NUL.
const char* GroupLabel(const std::optional<SceneEnvironmentGroup>& group, const char* unknown) {
    if (!group || static_cast<std::size_t>(*group) >= kEnvironmentGroupLabels.size()) return unknown;
    return kEnvironmentGroupLabels[static_cast<std::size_t>(*group)].data();
}

const char* SourceLabel(SceneEnvironmentSource source) { return SceneEnvironmentSourceLabel(source).data(); }

bool Color(const char* label, std::array<float, 3>& color) {
    return ImGui::ColorEdit3(label, color.data(), ImGuiColorEditFlags_Float);
}

bool Slider(const char* label, float& value, float min, float max, const char* format,
            ImGuiSliderFlags flags = kClamp) {
    return ImGui::SliderFloat(label, &value, min, max, format, flags);
}

// An enumeration edited through a combo of its labels in value order.
template <typename Enum, std::size_t N>
bool EnumCombo(const char* label, Enum& value, const std::array<const char*, N>& items) {
    // A value outside the labels is shown as the first one, but `value` itself is left alone until
    // the user picks an entry. The index is cast straight back to the enumeration, so the labels
    // have to follow its values from 0 without gaps.
    int index = static_cast<int>(value);
    if (index < 0 || index >= static_cast<int>(N)) index = 0;
    if (!ImGui::Combo(label, &index, items.data(), static_cast<int>(N))) return false;
    value = static_cast<Enum>(index);
    return true;
}

// Returns false whenever `enabled` is false, because ImGui does not activate disabled items.
// Callers rely on this to dereference an optional after a press without testing it again.
bool Button(const char* label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label);
    ImGui::EndDisabled();
    return pressed;
}

// One instance lives across frames and keeps what ImGui does not: the selected light, a pending
// tab change, the revision a popup was opened for and the last scene shown. The profile values are
// not kept here; they are read from the runtime's snapshot on each draw.
class EnvironmentPanel final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    // Indexed by the value of PlacedLightType, as is kTypeHelp, so a new type needs an entry at
    // the same place in both.
    static constexpr std::array<const char*, 5> kTypeNames{"Sun", "Spot", "Point", "Surface", "Omni"};
    static constexpr std::array<const char*, 5> kTypeHelp{
        "Parallel light along its direction, everywhere in the scene, without falloff.",
        "A cone from its position: inverse-square falloff (intensity 1 is its colour at 100 units), cut at the "
        "reach.",
        "Inverse-square falloff from its position (intensity 1 is its colour at 100 units), cut smoothly at the "
        "reach.",
        "An emitting rectangle or disc facing its direction (both faces when two-sided): bright close to it, fading "
        "with distance, cut at the reach.",
        "Soft falloff to zero at the reach, like Yelm and the fairies: easy to dose."};

    explicit EnvironmentPanel(std::shared_ptr<SceneEnvironmentRuntime> runtime) : runtime(std::move(runtime)) {}

    const char* Label() const override { return "Scene lights"; }
    const char* Group() const override { return "Lighting"; }
    void Draw() override;
    void EndPreview() override { runtime->EndPreview(); }

private:
    // What the panel draws from: the runtime, or what it showed last while holding that.
    SceneEnvironmentSnapshot Current() const { return holding ? *shown : runtime->Snapshot(); }
    void DrawScene(const SceneEnvironmentSnapshot& snapshot);
    // Asks the next tab bar drawn to select `tab`, 0 for day and 1 for night. The request is
    // dropped once that bar has been drawn.
    void Force(std::uint8_t tab) {
        forcedTab = tab;
        forceTabPending = true;
    }
    void DrawGroupActions(const SceneEnvironmentSnapshot& snapshot);
    void DrawGroupPopup(const char* name, const char* question, const char* action, bool save,
                        const SceneEnvironmentSnapshot& snapshot);
    void DrawNightActions(const SceneEnvironmentSnapshot& snapshot);
    void DrawProfile(const SceneEnvironmentSnapshot& snapshot);
    // The three functions below edit the profile or light they are given in place and return true
    // when a value changed, so that DrawProfile knows whether to send its copy to the runtime.
    bool DrawLights(SceneEnvironmentProfile& profile);
    bool DrawPlacedLights(SceneEnvironmentProfile& profile, const SceneEnvironmentSnapshot& snapshot);
    bool DrawPlacedLight(PlacedLight& light, const SceneEnvironmentSnapshot& snapshot);

    // The snapshot's revision when a group popup was opened; the popup refuses to act once the
    // current revision differs.
    std::uint64_t pendingRevision = 0;
    // The id, not the index, of the light being edited, so that the selection survives changes to
    // the list. An id that matches no light falls back to the first one.
    std::uint32_t selectedLightId = 0;
    bool showGizmos = true;
    // Meaningful only while forceTabPending is set.
    std::uint8_t forcedTab = 0;
    bool forceTabPending = false;
    // The scene whose tab was last taken over from the runtime; empty after a scene with fixed
    // lighting.
    std::optional<std::uint16_t> seenScene;
    // The runtime's tab at the end of the last draw with tabs. A different tab in the next
    // snapshot was chosen outside this tab bar.
    std::uint8_t lastTab = 0;
    // The title's next frame comes a refresh or two after a load; a scene that stays away longer than
    // this (interface seconds) went, however many times the session observed meanwhile, or none.
    static constexpr double kHeldSeconds = 1.0;
    // The scene as the last draw showed it, and the interface frame of that draw.
    std::optional<SceneEnvironmentSnapshot> shown;
    // ImGui's frame counter at the last draw. A gap of more than one frame means the page was not
    // shown in between.
    int drawnFrame = 0;
    // The interface time of the first draw that found the shown scene gone.
    std::optional<double> goneSince;
    // True only inside the DrawScene call that repeats the last snapshot. It switches Current() to
    // that snapshot and keeps the tab bar from selecting tabs in the runtime.
    bool holding = false;
    std::shared_ptr<SceneEnvironmentRuntime> runtime;
};

void EnvironmentPanel::Draw() {
    Vorn::ImGuiCompat::SeparatorText("Scene lights");
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    // A page shown again after frames without it starts afresh: what it showed then may be long gone.
    const int frame = ImGui::GetFrameCount();
    // Drawn at frame 120 and again at 121, the page goes on; drawn again at 125, it forgets the
    // old scene and cannot hold it.
    if (frame - drawnFrame > 1) shown.reset();
    drawnFrame = frame;
    if (snapshot.sceneId) {
        goneSince.reset();
        DrawScene(snapshot);
        // Taken after DrawScene rather than before, so that a later hold also shows the edits,
        // saves and tab changes made during this draw.
        shown = runtime->Snapshot();
        return;
    }
    // A state load drops the scene, and the title's next frame shows it again: until then the panel
    // keeps what it showed, however often the display refreshes meanwhile, so that the page keeps its
    // length and its place. Edits then find no scene and are refused. The hold is timed: the session
    // observes once per drain pass, many times a refresh or not at all once the title stops drawing.
    if (shown) {
        const double now = ImGui::GetTime();
        // Set once per absence, so the hold runs from the first draw without a scene and repeated
        // draws do not extend it. If the scene went at 10.0 seconds, it is still shown at 10.4 but
        // no longer at 11.2.
        if (!goneSince) goneSince = now;
        if (now - *goneSince <= kHeldSeconds) {
            // The flag has to be cleared again right after the call, or later draws would go on
            // reading the old snapshot instead of the runtime.
            holding = true;
            DrawScene(*shown);
            holding = false;
            return;
        }
    }
    // With `shown` cleared, the hold cannot start again until a scene has been drawn.
    shown.reset();
    goneSince.reset();
    ImGui::TextWrapped("No native gameplay scene is available. Environment overrides are inactive.");
}

// Needs a snapshot with a scene id, which is dereferenced at once. A time mode of 1 gives the
// scene separate day and night tabs; with other modes there is a single profile and the function
// returns early.
void EnvironmentPanel::DrawScene(const SceneEnvironmentSnapshot& snapshot) {
    ImGui::Text("Native scene: 0x%04X (all rooms)", static_cast<unsigned>(*snapshot.sceneId));
    ImGui::Text("Group: %s", GroupLabel(snapshot.group, "Unknown (no group standard)"));
    ImGui::Text("Day source: %s", SourceLabel(snapshot.daySource));
    if (snapshot.timeMode == 1) ImGui::Text("Night source: %s", SourceLabel(snapshot.nightSource));
    ImGui::TextWrapped(
        "Day: scene's own > group standard > base. Night: scene's own > group standard > day result. A scene with "
        "its own day profile can still inherit the group's night standard.");
    // Drawn before the profile in both modes, so the group actions are available for fixed scenes
    // too.
    DrawGroupActions(snapshot);

    if (snapshot.timeMode != 1) {
        ImGui::TextWrapped("Fixed scene lighting: one profile applies at every time.");
        DrawProfile(snapshot);
        // Lets the next scene with day and night tabs count as new, even if it has the same id, so
        // that it opens on the runtime's tab.
        seenScene.reset();
        return;
    }
    // On a new scene the tab bar still has the tab of the previous one selected. Forcing the
    // runtime's choice keeps that old selection from being reported back as if the user had
    // clicked it.
    if (snapshot.sceneId != seenScene) {
        seenScene = snapshot.sceneId;
        Force(snapshot.tab);
    }
    // Follows tab changes that did not come from a click in this bar.
    if (snapshot.tab != lastTab) Force(snapshot.tab);
    if (!snapshot.nightError.empty()) ImGui::TextWrapped("Night profile: %s", snapshot.nightError.c_str());

    static constexpr std::array<const char*, 3> kPreviewLabels{"Auto", "Force day", "Force night"};
    const auto previewIndex = static_cast<std::size_t>(snapshot.preview);
    // A preview value outside the three labels is shown as "Auto", and no entry in the list is
    // then highlighted.
    if (ImGui::BeginCombo("Preview", kPreviewLabels[previewIndex < 3 ? previewIndex : 0])) {
        for (std::size_t i = 0; i < kPreviewLabels.size(); ++i) {
            // Forcing night needs a night profile to show, so the entry is greyed out without one.
            const ImGuiSelectableFlags flags =
                i == 2 && !snapshot.hasNightProfile ? ImGuiSelectableFlags_Disabled : ImGuiSelectableFlags_None;
            if (ImGui::Selectable(kPreviewLabels[i], i == previewIndex, flags)) {
                runtime->SetPreviewMode(static_cast<SceneEnvironmentPreview>(i));
            }
        }
        ImGui::EndCombo();
    }
    // Read again because the combo above may just have changed the preview and with it the
    // weights.
    const SceneEnvironmentSnapshot applied = Current();
    // The two shares add up to one: a night weight of 0.25 reads as day 75% and night 25%.
    ImGui::Text("Applied: day %.0f%% / night %.0f%%", (1.0f - applied.appliedNightWeight) * 100.0f,
                applied.appliedNightWeight * 100.0f);
    if (applied.forcedWeightActive) ImGui::Text("Lab weight override active (process environment).");
    ImGui::TextWrapped(
        "Edit either tab at any time. Auto follows native dawn and dusk; forced preview ends on F2 or closing F1.");
    // Drawn ahead of the tab bar so that a tab forced by creating, copying or removing the night
    // profile is requested in this same draw.
    DrawNightActions(applied);

    if (ImGui::BeginTabBar("##SceneEnvironmentProfiles")) {
        // A night profile created or removed just above has to enable or disable the Night tab
        // now, so the state is read once more.
        const SceneEnvironmentSnapshot tabs = Current();
        for (std::uint8_t tab = 0; tab < 2; ++tab) {
            const bool night = tab == 1;
            ImGuiTabItemFlags flags = ImGuiTabItemFlags_None;
            if (forceTabPending && forcedTab == tab) flags |= ImGuiTabItemFlags_SetSelected;
            // The unsaved mark is part of the label, so the tab is sized for it; the ID stays the same.
            // (The tab bar's own unsaved marker takes its room out of a short label: "D *".)
            const bool dirty = night ? tabs.nightDirty : tabs.dayDirty;
            const char* label = night ? (dirty ? "Night *###Night" : "Night###Night") : (dirty ? "Day *###Day" : "Day###Day");
            // Only the tab itself is disabled. The block ends before the contents, which set their
            // own disabled states.
            ImGui::BeginDisabled(night && !tabs.hasNightProfile);
            const bool open = ImGui::BeginTabItem(label, nullptr, flags);
            ImGui::EndDisabled();
            if (!open) continue;
            // ImGui shows a forced tab from the next frame on; until then the open tab is the old one,
            // and selecting it would undo the runtime's choice.
            const bool superseded = forceTabPending && forcedTab != tab;
            // Selecting comes before Current(), so that the profile drawn belongs to the open tab
            // and not to the one before it. While holding, the runtime has no scene to select a
            // tab in, and the last snapshot is drawn directly. If the runtime refuses the tab,
            // nothing is drawn under it.
            if (!superseded && (holding || runtime->SelectTab(night))) DrawProfile(Current());
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Left set, the request would select the same tab on each draw and the user could not switch
    // away.
    forceTabPending = false;
    // Read from the runtime after the bar, so that a click handled above is not taken for an
    // outside change on the next draw.
    lastTab = Current().tab;
}

// Both actions only open a popup here; the runtime is called from the popup's confirm button. The
// strings given to OpenPopup have to equal those given to DrawGroupPopup, since ImGui matches
// popups by that name. The popups are submitted on each draw, not just when a button was pressed,
// because an open popup vanishes if it is not.
void EnvironmentPanel::DrawGroupActions(const SceneEnvironmentSnapshot& snapshot) {
    const bool group = snapshot.group.has_value();
    if (Button("Save as group standard", group)) {
        pendingRevision = snapshot.revision;
        ImGui::OpenPopup("Save group standard?");
    }
    ImGui::SameLine();
    if (Button("Use group standard", group)) {
        pendingRevision = snapshot.revision;
        ImGui::OpenPopup("Use group standard?");
    }
    DrawGroupPopup("Save group standard?",
                   "Replace this group's standard with the current draft? Every scene inheriting this slot uses the "
                   "new values. Scene-owned files keep precedence.",
                   "Save standard", true, snapshot);
    DrawGroupPopup("Use group standard?",
                   "Delete this scene's own file for this tab and discard its custom values and unsaved edits? The "
                   "group standard applies; if absent, day uses base and night uses the day result.",
                   "Use standard", false, snapshot);
}

// Draws nothing unless the popup `name` is open. `save` chooses between storing the draft as the
// group's standard and dropping the scene's own file in favour of it.
void EnvironmentPanel::DrawGroupPopup(const char* name, const char* question, const char* action, bool save,
                                      const SceneEnvironmentSnapshot& snapshot) {
    ImGui::SetNextWindowSize(ImVec2(560.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Group: %s; slot: %s", GroupLabel(snapshot.group, "Unknown"), snapshot.tab == 1 ? "Night" : "Day");
    ImGui::TextWrapped("%s", question);
    bool enabled = snapshot.group.has_value();
    // The question was asked about one state of the scene. If it was opened at revision 12 and the
    // snapshot is now at 13, the action is greyed out, so a confirmation cannot hit another scene
    // or tab than the one the user saw.
    if (snapshot.revision != pendingRevision) {
        ImGui::TextWrapped("The scene or profile changed. Cancel and reopen this action.");
        enabled = false;
    }
    if (Button(action, enabled)) {
        if (save) {
            runtime->SaveAsGroupStandard();
        } else {
            runtime->UseGroupStandard();
        }
        // Closes whatever came of the call, whose result is not looked at here.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Without a night profile only its creation is offered. Otherwise the buttons open confirmation
// popups, as both actions discard a night draft. After a successful call the tab bar is forced to
// the profile concerned: night after creating or copying, day after removing.
void EnvironmentPanel::DrawNightActions(const SceneEnvironmentSnapshot& snapshot) {
    if (!snapshot.hasNightProfile) {
        ImGui::TextWrapped("Day applies at all times until a night profile is created.");
        if (ImGui::Button("Create night (from day)") && runtime->CreateNightProfile()) Force(1);
        return;
    }
    if (ImGui::Button("Copy day -> night")) ImGui::OpenPopup("Copy day to night?");
    ImGui::SameLine();
    // A night standard inherited from the group is not this scene's to delete, so the button needs
    // a night profile of the scene's own.
    if (Button("Remove night", snapshot.nightSource == SceneEnvironmentSource::SceneOwn)) {
        ImGui::OpenPopup("Remove night profile?");
    }
    if (ImGui::BeginPopupModal("Copy day to night?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("Replace the night draft with the day draft? Save night to keep the copy.");
        if (ImGui::Button("Copy")) {
            if (runtime->CopyDayToNight()) Force(1);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopupModal("Remove night profile?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The window takes its size from its contents, so text wrapped at the window's edge would
        // have no fixed width to wrap to. The explicit position 480 units to the right provides
        // one.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480.0f);
        ImGui::TextUnformatted(
            "Delete the scene night file and discard its unsaved edits? The group night standard applies when "
            "present; otherwise the day result applies.");
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Remove")) {
            if (runtime->RemoveNightProfile()) Force(0);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// Edits the two fixed directional lights, the key light at index 0 and the fill light at index 1.
// Only the open tab's widgets run, so the other light keeps its values.
bool EnvironmentPanel::DrawLights(SceneEnvironmentProfile& profile) {
    bool changed = false;
    ImGui::Text("Additional environment lights");
    if (!ImGui::BeginTabBar("Scene lights")) return false;
    if (ImGui::BeginTabItem("Key light")) {
        // Both tabs use labels such as "Light color" and "Azimuth"; the pushed number keeps their
        // widget IDs apart.
        ImGui::PushID(0);
        SceneDirectionalLight& key = profile.directionalLights[0];
        changed |= Color("Light color", key.color);
        changed |= Slider("Light intensity", key.intensity, 0.0f, 4.0f, "%.2f");
        static constexpr std::array<const char*, 3> kModes{"Manual", "Main scene light", "Ambient light orientation"};
        changed |= EnumCombo("Key light direction", profile.keyLightDirection, kModes);
        // Read after the combo, so that the controls below already match a mode picked in this
        // draw.
        const KeyLightDirectionMode mode = profile.keyLightDirection;
        if (mode == KeyLightDirectionMode::SceneMain) {
            changed |= Slider("Azimuth offset", profile.keyLightAzimuthOffset, -180.0f, 180.0f, "%.1f deg");
            changed |= Slider("Elevation offset", profile.keyLightElevationOffset, -90.0f, 90.0f, "%.1f deg");
            ImGui::TextWrapped(
                "Follows the scene's main light (the strongest environment light above the horizon, the sun or the "
                "moon outdoors), turned by a fixed offset. It also takes that light's colour and brightness: the "
                "colour above tints it and the intensity scales it (white and 1 give the game's own light).");
        } else if (mode == KeyLightDirectionMode::SceneAmbient) {
            ImGui::TextWrapped(
                "Follows the axis of the scene's other environment light, always pointing to the main light's side, "
                "with the main light's colour and brightness, tinted and scaled as above.");
        } else {
            ImGui::TextWrapped("Uses the azimuth and elevation below.");
        }
        // The same two angles serve every mode: they are the direction itself in manual mode and
        // the fallback in the others. Switching modes therefore keeps them.
        const bool manual = mode == KeyLightDirectionMode::Authored;
        changed |= Slider(manual ? "Azimuth" : "Fallback azimuth", key.azimuth, -180.0f, 180.0f, "%.1f deg");
        changed |= Slider(manual ? "Elevation" : "Fallback elevation", key.elevation, -90.0f, 90.0f, "%.1f deg");
        if (!manual) ImGui::TextWrapped("The fallback direction applies while the scene has no environment light.");
        ImGui::TextWrapped(
            "Key light casts directional shadows when they are enabled below. It lights actors and static world "
            "surfaces.");
        ImGui::PopID();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Fill light")) {
        ImGui::PushID(1);
        SceneDirectionalLight& fill = profile.directionalLights[1];
        changed |= Color("Light color", fill.color);
        changed |= Slider("Light intensity", fill.intensity, 0.0f, 4.0f, "%.2f");
        changed |= Slider("Azimuth", fill.azimuth, -180.0f, 180.0f, "%.1f deg");
        changed |= Slider("Elevation", fill.elevation, -90.0f, 90.0f, "%.1f deg");
        ImGui::TextWrapped("Fill light is unshadowed.");
        ImGui::PopID();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
    ImGui::TextWrapped(
        "Direction points toward the source: azimuth 0 = +Z, 90 = +X; elevation 90 = overhead. Painted texture "
        "lighting remains in the albedo.");
    return changed;
}

// Edits one light in place and shows the controls its type uses. Values of the other types are
// hidden but not reset, so switching the type and back loses nothing that was not edited in
// between.
bool EnvironmentPanel::DrawPlacedLight(PlacedLight& light, const SceneEnvironmentSnapshot& snapshot) {
    bool changed = false;
    const bool placed = snapshot.placement.has_value();
    // One byte more than the longest name, for the terminator. The array starts zeroed, so the
    // copy below, at most 64 bytes, always stays terminated.
    char name[kMaximumPlacedLightNameBytes + 1] = {};
    const std::string current = CutAtUtf8Boundary(light.name, kMaximumPlacedLightNameBytes);
    std::memcpy(name, current.data(), current.size());
    if (ImGui::InputText("Light name", name, sizeof name)) {
        // Written back only after an edit. A longer name from a profile is shown shortened but
        // stays whole in the light until the user types in the field.
        light.name = CutAtUtf8Boundary(name, kMaximumPlacedLightNameBytes);
        changed = true;
    }
    changed |= EnumCombo("Light type", light.type, kTypeNames);
    const auto typeIndex = static_cast<std::size_t>(light.type);
    if (typeIndex < kTypeHelp.size()) ImGui::TextWrapped("%s", kTypeHelp[typeIndex]);
    changed |= ImGui::Checkbox("Light visible", &light.visible);
    changed |= Color("Placed light color", light.color);
    changed |= Slider("Placed light intensity", light.intensity, 0.0f, 16.0f, "%.2f", kLog);

    // Taken after the combo, so a type picked in this draw already decides which controls follow.
    const PlacedLightType type = light.type;
    if (type != PlacedLightType::Sun) {
        changed |= ImGui::DragFloat3("Position", light.position.data(), 1.0f, -100000.0f, 100000.0f, "%.1f", kClamp);
        if (Button("Move to Jorv", placed)) {
            // The button cannot be pressed without a placement, so the dereference needs no test
            // of its own.
            light.position = snapshot.placement->position;
            // Index 1 is the height: a player standing at 120 puts the light at 170.
            light.position[1] += kJorvHeight;
            changed = true;
        }
    }
    if (type == PlacedLightType::Sun || type == PlacedLightType::Spot || type == PlacedLightType::Surface) {
        changed |= Slider("Yaw", light.rotation[0], -180.0f, 180.0f, "%.1f deg");
        changed |= Slider("Pitch", light.rotation[1], -90.0f, 90.0f, "%.1f deg");
        if (type == PlacedLightType::Surface) changed |= Slider("Roll", light.rotation[2], -180.0f, 180.0f, "%.1f deg");
        // Takes over the yaw alone; pitch and roll keep their values.
        if (Button("Face Jorv's direction", placed)) {
            light.rotation[0] = snapshot.placement->yaw;
            changed = true;
        }
        ImGui::TextWrapped("Yaw 0 faces +Z, 90 faces +X; pitch 90 points up, -90 down.");
    }
    if (type == PlacedLightType::Sun) {
        // A stand-alone flag shows the box unticked for a sun. The light's own castShadows is not
        // touched and applies again when the type is changed back.
        bool off = false;
        ImGui::BeginDisabled();
        ImGui::Checkbox("Cast shadows", &off);
        ImGui::EndDisabled();
        ImGui::TextWrapped("Sun lights do not cast shadows; the key light keeps the directional shadows.");
    } else {
        changed |= ImGui::Checkbox("Cast shadows", &light.castShadows);
        ImGui::TextWrapped("%s", type == PlacedLightType::Surface
                                     ? "Uses a point-shadow cube map at the surface's centre (Point shadows: Cube "
                                       "maps), shared with Yelm and the fairies; a large surface's shadows are "
                                       "approximate."
                                     : "Uses a point-shadow cube map at the light (Point shadows: Cube maps), shared "
                                       "with Yelm and the fairies.");
    }

    // `radius` has two meanings. For spot, point and omni lights it is the reach; for a surface it
    // is the size of the disc, and the reach is `range`. A point light with reach 300 turned into
    // a disc therefore starts with a surface radius of 300.
    switch (type) {
        case PlacedLightType::Spot:
            changed |= Slider("Reach", light.radius, 1.0f, 5000.0f, "%.0f", kLog);
            changed |= Slider("Beam angle", light.beamAngle, 1.0f, 179.0f, "%.1f deg");
            changed |= Slider("Beam softness", light.beamSoftness, 0.0f, 1.0f, "%.2f");
            break;
        case PlacedLightType::Surface: {
            static constexpr std::array<const char*, 2> kShapes{"Rectangle", "Disc"};
            changed |= EnumCombo("Surface shape", light.shape, kShapes);
            // The size controls depend on the shape, while width and height stay stored when a
            // disc is shown.
            if (light.shape == PlacedLightShape::Disc) {
                changed |= Slider("Surface radius", light.radius, 1.0f, 5000.0f, "%.0f", kLog);
            } else {
                changed |= Slider("Surface width", light.width, 1.0f, 5000.0f, "%.0f", kLog);
                changed |= Slider("Surface height", light.height, 1.0f, 5000.0f, "%.0f", kLog);
            }
            changed |= ImGui::Checkbox("Emit from both sides", &light.twoSided);
            changed |= Slider("Surface spread", light.spread, 1.0f, 180.0f, "%.0f deg");
            ImGui::TextWrapped(
                "180 is a diffuse surface. Less straightens its light along its axis: a sharper footprint of its "
                "shape, as bright under it.");
            changed |= Slider("Surface reach", light.range, 1.0f, 5000.0f, "%.0f", kLog);
            break;
        }
        case PlacedLightType::Point:
        case PlacedLightType::Omni:
            changed |= Slider("Reach", light.radius, 1.0f, 5000.0f, "%.0f", kLog);
            break;
        case PlacedLightType::Sun:
            break;
    }
    return changed;
}

// Adds, lists, selects, edits, copies and deletes the lights of the given profile. The order
// matters: adding comes first, then the selection is settled, then the list may change it, and the
// controls of the selected light come last.
bool EnvironmentPanel::DrawPlacedLights(SceneEnvironmentProfile& profile, const SceneEnvironmentSnapshot& snapshot) {
    bool changed = false;
    std::vector<PlacedLight>& lights = profile.placedLights;
    Vorn::ImGuiCompat::SeparatorText("Placed lights");
    ImGui::TextWrapped(
        "Lights of this scene's profile (day or night). New lights start where Jorv is; save the scene environment "
        "to keep them.");
    ImGui::Checkbox("Show light gizmos", &showGizmos);
    Vorn::ItemTooltip(
        "While this editor is open (and with the free camera): every light's shape in its colour, and through "
        "the selected light its move axes (X red, Y green, Z blue) and turn axes (yaw about Y, pitch orange, "
        "roll cyan) across the scene. Parts behind surfaces are dashed, so an axis shows where it meets them.");
    const bool room = lights.size() < kMaximumLights;
    if (Button("Add light at Jorv", room)) {
        PlacedLight light;
        // The id is worked out before the light joins the list. With ids 1 and 3 present the new
        // light gets 4 and the name "Light 4".
        light.id = NextPlacedLightId(lights);
        light.name = "Light " + std::to_string(light.id);
        if (snapshot.placement) {
            light.position = snapshot.placement->position;
            light.position[1] += kJorvHeight;
            // Starts in the player's direction, tilted 30 degrees downwards. Without a placement
            // the light keeps the default position and rotation.
            light.rotation = {snapshot.placement->yaw, -30.0f, 0.0f};
        }
        lights.push_back(std::move(light));
        selectedLightId = lights.back().id;
        changed = true;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%zu / %zu", lights.size(), kMaximumLights);
    if (!snapshot.placement) {
        ImGui::TextWrapped("Jorv's position is not available: new lights start at the scene origin.");
    }
    if (lights.empty()) return changed;

    // Searched after a possible addition, because push_back can move the lights and invalidate
    // earlier iterators. When the selected light was deleted or belongs to another profile, the
    // first one takes over.
    auto selected = std::find_if(lights.begin(), lights.end(),
                                 [this](const PlacedLight& light) { return light.id == selectedLightId; });
    if (selected == lights.end()) {
        selected = lights.begin();
        selectedLightId = selected->id;
    }
    // Shows up to six lights before the list scrolls, plus a quarter row: three lights give 3.25
    // rows and ten give 6.25.
    const float rows = static_cast<float>(std::min<std::size_t>(lights.size(), 6)) + 0.25f;
    // A width of -FLT_MIN makes the box reach to the right edge of the available space.
    if (ImGui::BeginListBox("##PlacedLights", ImVec2(-FLT_MIN, rows * ImGui::GetTextLineHeightWithSpacing()))) {
        for (std::size_t i = 0; i < lights.size(); ++i) {
            const PlacedLight& light = lights[i];
            const auto type = static_cast<std::size_t>(light.type);
            char entry[96];
            // snprintf cuts an entry that is too long for the buffer and still terminates it. A
            // type outside the name table is shown as "?".
            std::snprintf(entry, sizeof entry, "%s (%s)%s", light.name.c_str(),
                          type < kTypeNames.size() ? kTypeNames[type] : "?", light.visible ? "" : ", hidden");
            // Lights may share a name and type, so the row number keeps the entries' IDs distinct.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(entry, light.id == selectedLightId)) selectedLightId = light.id;
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    // Sent on each draw that has lights, after the list, so the gizmo follows a click at once.
    // With an empty list the function has already returned.
    runtime->EditLightGizmo(selectedLightId, showGizmos);

    // The click may have changed the selection, so it is looked up again. This search finds a
    // light, since the id comes either from the lookup above or from a row of the list.
    selected = std::find_if(lights.begin(), lights.end(),
                            [this](const PlacedLight& light) { return light.id == selectedLightId; });
    ImGui::PushID("PlacedLight");
    changed |= DrawPlacedLight(*selected, snapshot);
    // Adding the copy can move the lights and leave `selected` dangling. Delete, which erases
    // through that iterator, is therefore drawn only when no copy was made in this frame.
    if (Button("Duplicate light", lights.size() < kMaximumLights)) {
        PlacedLight copy = *selected;
        copy.id = NextPlacedLightId(lights);
        // A name of 62 bytes grows to 67 with the suffix and is cut back to 64, so it ends in "
        // c".
        copy.name = CutAtUtf8Boundary(copy.name + " copy", kMaximumPlacedLightNameBytes);
        lights.push_back(std::move(copy));
        selectedLightId = lights.back().id;
        changed = true;
    } else {
        ImGui::SameLine();
        if (ImGui::Button("Delete light")) {
            // The selected id now matches nothing, and the next draw falls back to the first
            // light. `selected` must not be used after this.
            lights.erase(selected);
            changed = true;
        }
    }
    ImGui::PopID();
    return changed;
}

// Draws all controls of one profile, then its save and revert buttons and its status. The snapshot
// has to be the one of the open tab, since its revision goes back to the runtime with the edits.
void EnvironmentPanel::DrawProfile(const SceneEnvironmentSnapshot& snapshot) {
    // The widgets write into this copy and the snapshot stays as it was. The runtime learns of
    // changes only through the single Preview call further down.
    SceneEnvironmentProfile copy = snapshot.profile;
    bool changed = false;
    const bool night = snapshot.tab == 1;
    ImGui::Text("Profile source: %s", SourceLabel(night ? snapshot.nightSource : snapshot.daySource));
    // Empty when there is no file to name, and the line is then left out.
    const std::filesystem::path& source = night ? snapshot.nightPath : snapshot.dayPath;
    if (!source.empty()) ImGui::TextWrapped("Source file: %s", source.string().c_str());
    ImGui::TextWrapped("Save writes %s for this scene only.", snapshot.savePath.filename().string().c_str());

    Fast::Tavro::GraphicsSettingsRuntime& settings = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    const bool available = settings.Capabilities().Has(Fast::Tavro::GraphicsCapability::SurfaceLighting);
    const Fast::Tavro::GraphicsSettings current = settings.Snapshot();
    const Fast::Tavro::SurfaceLightingMode model = current.Effects.SurfaceLighting;
    // Decides only whether the notice below appears. The controls depend on `available` alone, so
    // a profile can be prepared while another lighting model is in use.
    const bool active = available &&
                        (model == Fast::Tavro::SurfaceLightingMode::PerPixel ||
                         model == Fast::Tavro::SurfaceLightingMode::PerPixelPBR) &&
                        current.Preset != Fast::Tavro::GraphicsPreset::Authentic &&
                        !settings.NativePresentationOverrideActive();

    // Without support an enabled environment can still be switched off, but one that is off cannot
    // be switched on.
    ImGui::BeginDisabled(!available && !copy.enabled);
    changed |= ImGui::Checkbox("Use scene environment", &copy.enabled);
    Fast::Tavro::ReportSettingsItem("check/Use scene environment", copy.enabled ? "on" : "off");
    ImGui::EndDisabled();
    if (!active) {
        ImGui::TextWrapped(
            "Inactive: needs the Modern lighting model, F2 native override off and a supported renderer.");
    }

    // Uses the checkbox's new value, so the controls unlock in the same draw in which it is
    // ticked.
    const bool editable = available && copy.enabled;
    ImGui::BeginDisabled(!editable);
    changed |= ImGui::Checkbox("Preserve scene brightness", &copy.preserveSceneBrightness);
    Fast::Tavro::ReportSettingsItem("check/Preserve scene brightness", copy.preserveSceneBrightness ? "on" : "off");
    ImGui::TextWrapped(
        "Keep the native ambient reference and authored unlit color when native lights are off. Added lights still "
        "add illumination; this is not automatic exposure.");
    changed |= Color("Ambient color", copy.ambientColor);
    changed |= Slider("Ambient intensity", copy.ambientIntensity, 0.0f, 2.0f, "%.2f");
    ImGui::TextWrapped("Ambient is uniform, without direction. Colors are linear RGB.");
    changed |= Slider("Native scene direct contribution", copy.nativeDirectStrength, 0.0f, 2.0f, "%.2fx");
    changed |= Slider("Native local contribution", copy.nativeLocalStrength, 0.0f, 2.0f, "%.2fx");
    ImGui::TextWrapped(
        "Scene direct uses the game's two environment directions on world and actors. Local keeps other native "
        "per-draw lights separate. Neither controls the added key/fill or fairy lights.");
    // Keeping the scene's brightness takes the place of this control, so it is greyed out and its
    // value kept. Nested disabled blocks add up: an outer one is not lifted by an inner one that
    // is enabled.
    ImGui::BeginDisabled(copy.preserveSceneBrightness);
    changed |= Slider("Native ambient contribution", copy.nativeAmbientStrength, 0.0f, 2.0f, "%.2fx");
    ImGui::EndDisabled();
    changed |= Slider("Native fog contribution", copy.fogStrength, 0.0f, 1.0f, "%.2fx");

    Vorn::ImGuiCompat::SeparatorText("Rim light");
    Fast::Renderer3ds::PicaRimLightSettings& rim = copy.rimLight;
    changed |= ImGui::Checkbox("Enable rim light", &rim.enabled);
    ImGui::BeginDisabled(!rim.enabled);
    static constexpr std::array<const char*, 2> kRimSources{"Independent", "Scene lights"};
    changed |= EnumCombo("Rim source", rim.source, kRimSources);
    changed |= Slider("Rim intensity", rim.intensity, 0.0f, 8.0f, "%.2fx");
    changed |= Slider("Rim sharpness", rim.sharpness, 1.0f, 16.0f, "%.1f");
    // Colour, azimuth and coverage belong to the independent rim. With scene lights as the source
    // they are locked but keep their values.
    ImGui::BeginDisabled(rim.source != PicaRimLightSource::Independent);
    changed |= Color("Rim color", rim.color);
    changed |= Slider("Rim azimuth", rim.azimuth, -180.0f, 180.0f, "%.0f deg");
    changed |= Slider("Rim coverage", rim.coverage, 0.0f, 1.0f, "%.2f");
    ImGui::EndDisabled();
    static constexpr std::array<const char*, 2> kRimScopes{"Actors", "Actors and world"};
    changed |= EnumCombo("Rim scope", rim.scope, kRimScopes);
    ImGui::EndDisabled();
    ImGui::TextWrapped(
        "Independent is a camera-relative edge light, unchanged by scene lights or shadows. Azimuth: 0 top, 90 right, "
        "-90 left, 180 bottom. Coverage: 0 directional, 1 whole silhouette. Scene lights uses the existing lights and "
        "their shadows. Sharpness narrows the edge. Opaque surfaces only.");

    changed |= DrawLights(copy);
    ImGui::EndDisabled();

    Vorn::ImGuiCompat::SeparatorText("Dynamic scene point lights");
    ImGui::TextWrapped(
        "Replace Yelm and fairy vertex-light contributions with spatial scene lights, and light the flames the game "
        "only draws (torches, fire objects). Architecture lights the room torches, lava, windows, light shafts and "
        "glows of the room geometry, in the rooms the game has loaded. Native positions, colors and ranges are "
        "retained. These controls are independent of Use scene environment and affect only the Modern lighting "
        "model.");
    static constexpr std::array<const char*, 4> kGroupChecks{"Yelm point lights", "Fairy point lights",
                                                             "Flame point lights", "Architecture point lights"};
    static constexpr std::array<const char*, 4> kGroupNames{"Yelm", "Fairy", "Flame", "Architecture"};
    // The index also picks from the two label tables, which have four entries, so `pointLights`
    // must not grow beyond them and has to keep their order: Yelm, fairy, flame, architecture.
    for (std::size_t i = 0; i < copy.pointLights.size(); ++i) {
        Fast::Renderer3ds::PicaScenePointLightSettings& group = copy.pointLights[i];
        ImGui::PushID(kGroupChecks[i]);
        // As with the main checkbox, a group that is on can be switched off without support. The
        // group does not look at copy.enabled, because these lights work without the scene
        // environment.
        ImGui::BeginDisabled(!available && !group.enabled);
        changed |= ImGui::Checkbox(kGroupChecks[i], &group.enabled);
        ImGui::EndDisabled();
        ImGui::BeginDisabled(!available || !group.enabled);
        const std::string name = kGroupNames[i];
        // The joined label is a temporary that lives until the end of the statement, long enough
        // for the slider, which does not keep the pointer.
        changed |= Slider((name + " intensity").c_str(), group.intensity, 0.0f, 8.0f, "%.2fx");
        changed |= Slider((name + " radius scale").c_str(), group.radiusScale, 0.1f, 8.0f, "%.2fx");
        changed |= Color((name + " color tint").c_str(), group.colorTint);
        ImGui::EndDisabled();
        ImGui::PopID();
    }

    // Locked again separately, because the point lights in between follow other conditions.
    ImGui::BeginDisabled(!editable);
    changed |= DrawPlacedLights(copy, snapshot);
    ImGui::EndDisabled();

    Vorn::ImGuiCompat::SeparatorText("Shadows");
    ImGui::BeginDisabled(!available);
    static constexpr std::array<const char*, 3> kFaces{"Native", "Both faces", "Interior sun / offline"};
    changed |= EnumCombo("Shadow caster faces", copy.shadowCasterFaces, kFaces);
    ImGui::EndDisabled();
    ImGui::TextWrapped(
        "Native uses the title's face culling. Both faces closes one-sided gaps. Interior sun uses offline room data "
        "to admit the key light into authored interiors. Inner roofs, walls and foliage still cast. Rooms use both "
        "faces while their local cache is prepared.");

    // A stale or invalid edit is refused by the runtime; its message shows in the status below.
    if (changed) runtime->Preview(copy, snapshot.revision);

    // The button names follow the mode: a fixed scene has one profile, otherwise they name the
    // open tab. Save comes after Preview, so edits of this same draw have been handed over before
    // it runs.
    const bool fixed = snapshot.timeMode != 1;
    if (ImGui::Button(fixed ? "Save profile" : night ? "Save night" : "Save day")) runtime->Save();
    ImGui::SameLine();
    if (ImGui::Button(fixed ? "Revert profile" : night ? "Revert night" : "Revert day")) runtime->Reload();
    if (ImGui::Button("Use native environment")) {
        // Clears nothing but the enabled flag, so ticking "Use scene environment" later brings the
        // other values back. It is a preview like any other edit and is not saved by this button.
        SceneEnvironmentProfile native = copy;
        native.enabled = false;
        runtime->Preview(native, snapshot.revision);
    }

    // Read after the preview, save and revert above, so that their errors and the new draft state
    // show in the same draw.
    const SceneEnvironmentSnapshot status = Current();
    if (!status.error.empty()) ImGui::TextWrapped("Environment error: %s", status.error.c_str());
    if (!status.droppedEdits.empty()) ImGui::TextWrapped("%s", status.droppedEdits.c_str());
    // Unsaved changes come first, even when a file exists. Without them the text tells a scene
    // with its own file from one that uses a fallback.
    const char* draft = status.dirty ? "Unsaved changes in this tab. Time changes keep both drafts; save before leaving "
                                       "this scene."
                        : status.sceneFileExists ? "Scene profile saved."
                                                 : "Using a fallback. Save creates this scene's own profile.";
    ImGui::TextWrapped("%s", draft);
    Fast::Tavro::ReportSettingsItem("status/scene lights draft", draft);
}

}  // namespace

// The panel shares ownership of the runtime and keeps it alive. `runtime` must not be null, since
// the panel calls it without a test.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime) {
    return std::make_shared<EnvironmentPanel>(std::move(runtime));
}

}  // namespace TavroNativeGame
