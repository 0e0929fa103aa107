/*
 * Draws the grass editor with ImGui and writes each edit straight into the caller's settings
 * record during the frame. The panel draws the preset buttons, quality choice, telemetry and last
 * message first, then a tab bar in which just the open tab's body runs. Each drawing step that can
 * edit returns whether it did, and these results are OR-ed together into the value the caller
 * gets. Selections live in the panel state as rule ids or texture selectors rather than pointers,
 * so they can be checked against the lists before use. Inherited rules and observed masks come
 * through two replaceable lookups that fall back to process-wide instances.
 */
#include "fast/tavro/settings/window/grass_settings_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/grass_mask_lookup.h"
#include "fast/tavro/settings/grass_mask_normalization.h"
#include "fast/tavro/settings/grass_quality_preset.h"
#include "fast/tavro/settings/window/grass_parameter_tabs.h"
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"
#include "fast/tavro/settings/window/grass_texture_rule_controls.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "fast/tavro/settings/window/texture_assignments.h"
#include "fast/tavro/settings/window/texture_catalog_viewer.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

// The function-local static is built on first use, so a setter that runs during another file's
// static initialisation still finds a constructed object. It is returned by reference because the
// setter assigns through it and LookUpInheritedRule tests it.
GrassInheritedRuleLookup& InheritedRuleLookup() {
    static GrassInheritedRuleLookup lookup;
    return lookup;
}

std::optional<GrassPlacementRule> LookUpInheritedRule(const std::vector<GrassPlacementRule>& rules,
                                                      std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    // An empty std::function tests false, so control falls through to the twin registry until a
    // lookup has been installed.
    if (const GrassInheritedRuleLookup& lookup = InheritedRuleLookup()) return lookup(rules, hash, width, height);
    return GrassTwinRules::Instance().Inherited(rules, hash, width, height);
}

GrassObservedMasksLookup& ObservedMasksLookup() {
    static GrassObservedMasksLookup lookup;
    return lookup;
}

// Asks afresh on every call and hands back a vector of its own. The Masks tab gets here twice in a
// frame, once for its list and once through AppendMaskTags, so an installed lookup should be cheap
// and give the same answer both times.
std::vector<GrassOverlayFootprint> ObservedMasks() {
    if (const GrassObservedMasksLookup& lookup = ObservedMasksLookup()) return lookup();
    return GrassSceneBridge::Instance().ObservedMasks();
}

std::string TextureText(std::uint64_t hash, unsigned width, unsigned height) {
    char text[64];
    // The longest result is 16 hex digits, 4 separator characters and two 10-digit numbers, 40
    // characters in all, so 64 bytes hold it with its terminator. The zero padding keeps hashes
    // the same length in lists.
    std::snprintf(text, sizeof(text), "%016llX | %ux%u", static_cast<unsigned long long>(hash), width, height);
    return text;
}

std::string RuleText(const GrassPlacementRule& rule) {
    return TextureText(rule.Target.Rgba8Hash, rule.Target.Width, rule.Target.Height);
}

GrassTextureSelector SelectorOf(const TextureCatalogEntry& entry) {
    GrassTextureSelector selector;
    selector.Rgba8Hash = entry.hash;
    selector.Width = entry.width;
    selector.Height = entry.height;
    // Sets the three lowest bits. SameGrassTexture does not compare this field, so the selector
    // still matches an overlay or rule of the same hash and size that has other bits here.
    selector.MapperSlotMask = 7;
    return selector;
}

// Returns a pointer into grass.Sources, or null when no rule has the id. Adding or erasing a
// source can invalidate it, so callers keep the id and search again after a change.
GrassPlacementRule* FindSourceRule(InteractiveGrassSettings& grass, std::uint32_t ruleId) {
    const auto found = std::find_if(grass.Sources.begin(), grass.Sources.end(),
                                    [&](const GrassPlacementRule& rule) { return rule.RuleId == ruleId; });
    return found == grass.Sources.end() ? nullptr : &*found;
}

void AppendSourceTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& grass) {
    for (const GrassPlacementRule& rule : grass.Sources) {
        tags.push_back({rule.Target.Rgba8Hash, rule.Target.Width, rule.Target.Height, "GRASS"});
    }
}

void DrawStatus() {
    // A closed node returns before the telemetry snapshot is taken. TreePop belongs only to the
    // open path, since ImGui pushes nothing for a closed node.
    if (!ImGui::TreeNode("Grass status")) return;
    const GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
    ImGui::Text("Runtime: %s | visible blades: %u", GrassRenderStatusName(snapshot.status), snapshot.visible_blades);
    // Variadic arguments are not converted to match the format, so each counter printed with %zu
    // has to be a size_t already.
    const auto size = [](std::uint64_t value) { return static_cast<std::size_t>(value); };
    // The argument order must follow the text: evaluated anchors come before the total, and hits
    // before misses. Upload bytes are divided by 1024, so 1536 bytes read as 1.5 KiB.
    ImGui::TextDisabled(
        "rules %zu | masks %zu | surfaces %zu/%zu | placements %zu (cache %zu/%zu hit/miss) | pending %zu | anchors "
        "%llu/%llu evaluated/total | draws %u | workers %u | upload %.1f KiB | CPU %.2f ms (place %.2f, select %.2f, "
        "copy %.2f)",
        size(snapshot.rules), size(snapshot.masks), size(snapshot.scoped), size(snapshot.matches),
        size(snapshot.placements), size(snapshot.cache_hits), size(snapshot.cache_misses), size(snapshot.pending),
        static_cast<unsigned long long>(snapshot.evaluated), static_cast<unsigned long long>(snapshot.anchors),
        snapshot.draw_calls, snapshot.workers, static_cast<double>(snapshot.upload_bytes) / 1024.0, snapshot.cpu_ms,
        snapshot.placement_ms, snapshot.selection_ms, snapshot.upload_ms);
    ImGui::TreePop();
}

// Runs in two halves: the upper one edits or removes a configured source, the lower one turns a
// texture from the catalogue into a source. The early returns in the lower half hand back changed,
// because the upper half may already have edited a rule in this frame.
bool DrawSourcesTab(InteractiveGrassSettings& grass, GrassSettingsPanelState& state) {
    bool changed = false;
    const std::vector<TextureCatalogEntry> catalog = TextureCatalogRuntime::Instance().Snapshot();
    std::vector<TextureCatalogTag> tags;
    AppendMaskTags(tags, grass);
    AppendSourceTags(tags, grass);
    // Textures that would inherit a rule get their own tag, so the viewer can mark them although
    // they have no entry in Sources. The lookup runs once per catalogue entry in each frame this
    // tab is open.
    for (const TextureCatalogEntry& entry : catalog) {
        if (LookUpInheritedRule(grass.Sources, entry.hash, entry.width, entry.height)) {
            tags.push_back({entry.hash, entry.width, entry.height, "GRASS twin"});
        }
    }

    // The selected id may have vanished, for example when the saved preset was restored over the
    // record. Falling back to the first source makes the searches below succeed while the list is
    // not empty.
    if (!grass.Sources.empty() && FindSourceRule(grass, state.selectedSourceRuleId) == nullptr) {
        state.selectedSourceRuleId = grass.Sources.front().RuleId;
    }
    Vorn::ImGuiCompat::SeparatorText("Configured texture sources");
    ImGui::Text("Active source textures: %zu", grass.Sources.size());
    if (grass.Sources.empty()) {
        ImGui::TextDisabled("Add one or more observed textures below.");
    } else {
        const GrassPlacementRule* selected = FindSourceRule(grass, state.selectedSourceRuleId);
        const std::string preview = selected != nullptr ? RuleText(*selected) : std::string("Select source");
        if (ImGui::BeginCombo("Configured source", preview.c_str())) {
            for (const GrassPlacementRule& rule : grass.Sources) {
                const bool isSelected = rule.RuleId == state.selectedSourceRuleId;
                // The visible label holds only hash and size, so the rule id is pushed to keep
                // ImGui's item ids apart should two rules show the same text.
                ImGui::PushID(static_cast<int>(rule.RuleId));
                if (ImGui::Selectable(RuleText(rule).c_str(), isSelected)) state.selectedSourceRuleId = rule.RuleId;
                if (isSelected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::Button("Remove configured source")) {
            // The id is copied first, so that the erase predicate does not depend on panel state,
            // which is then moved to the first remaining source, or to 0 when none is left. The
            // rule controls sit in the else branch and are skipped in this frame.
            const std::uint32_t removed = state.selectedSourceRuleId;
            std::erase_if(grass.Sources, [&](const GrassPlacementRule& rule) { return rule.RuleId == removed; });
            state.selectedSourceRuleId = grass.Sources.empty() ? 0 : grass.Sources.front().RuleId;
            state.statusMessage = "Texture removed from grass";
            changed = true;
        } else if (GrassPlacementRule* rule = FindSourceRule(grass, state.selectedSourceRuleId)) {
            // The rule is looked up again rather than taken from the earlier pointer, because the
            // combo may have changed the selected id in this same frame. The last argument is
            // where the mask editor passes its strength; a source passes 1.
            changed |= DrawGrassTextureRuleControls(*rule, true, 1.0f);
        }
    }

    Vorn::ImGuiCompat::SeparatorText("Add from observed textures");
    const TextureCatalogViewerResult viewer = DrawTextureCatalogViewer(state.sourceCatalog, tags, 12);
    // The viewer keeps returning its selection on later frames, so the message is written only
    // when the selection changed. Otherwise it would overwrite the result of other actions on
    // every frame.
    if (viewer.changed && viewer.selection) {
        char text[96];
        std::snprintf(text, sizeof(text), "Selected %016llX (%ux%u, format %u)",
                      static_cast<unsigned long long>(viewer.selection->hash), unsigned{viewer.selection->width},
                      unsigned{viewer.selection->height}, unsigned{viewer.selection->format});
        state.statusMessage = text;
    }
    if (!viewer.selection) {
        ImGui::TextDisabled("Select an observed texture to define a grass source.");
        return changed;
    }
    const TextureCatalogEntry& entry = *viewer.selection;
    // A texture with a rule of its own can only be selected for editing here, which keeps the add
    // button from being offered for it a second time.
    if (const GrassPlacementRule* existing = FindGrassTextureRule(grass, entry)) {
        const std::uint32_t existingId = existing->RuleId;
        if (ImGui::Button("Edit configured source")) {
            // Only panel state moves, so changed is not raised. The upper half has been drawn
            // already and shows this source from the next frame.
            state.selectedSourceRuleId = existingId;
            state.statusMessage = "Configured source selected";
        } else {
            ImGui::TextDisabled("This texture is already configured as a source.");
        }
        return changed;
    }
    // Taken before the assignment below alters Sources. The optional holds the rule by value, so
    // it remains usable after the vector has grown.
    const std::optional<GrassPlacementRule> inherited =
        LookUpInheritedRule(grass.Sources, entry.hash, entry.width, entry.height);
    if (inherited) {
        // The inherited rule names its parent by InheritedRuleId. If that id is not among the
        // sources, the explanation is left out and the button below still works.
        if (const GrassPlacementRule* parent = FindSourceRule(grass, inherited->InheritedRuleId)) {
            ImGui::TextWrapped("Same image as source %016llX | %ux%u: it grows that source's grass, with its mask.",
                               static_cast<unsigned long long>(parent->Target.Rgba8Hash),
                               unsigned{parent->Target.Width}, unsigned{parent->Target.Height});
        }
    }
    if (ImGui::Button(inherited ? "Make it a source of its own" : "Add selected texture source")) {
        std::string message;
        changed |= AssignTextureToGrass(grass, entry, &message);
        // Success is judged by finding a rule for the texture after the call, not by the returned
        // flag. The new pointer is also needed because the assignment may have moved the vector's
        // elements.
        if (GrassPlacementRule* rule = FindGrassTextureRule(grass, entry)) {
            if (inherited) {
                const GrassPlacementRule own = OwnGrassRuleFromInherited(*inherited, inherited->RuleId);
                // Fields are copied one by one so that the rule keeps the RuleId and Target it has
                // from the assignment. The texture thus starts out with the mask settings it had
                // been inheriting. A field added to GrassPlacementRule that should carry over has
                // to be added to this list too.
                rule->Channel = own.Channel;
                rule->Wrap = own.Wrap;
                rule->Invert = own.Invert;
                rule->InputBlack = own.InputBlack;
                rule->InputWhite = own.InputWhite;
                rule->ResponseExponent = own.ResponseExponent;
                rule->OutputBlack = own.OutputBlack;
                rule->OutputWhite = own.OutputWhite;
                rule->MaximumSlopeDegrees = own.MaximumSlopeDegrees;
                rule->NormalOffset = own.NormalOffset;
                rule->ActiveRects = own.ActiveRects;
                rule->SampleScale = own.SampleScale;
                rule->SampleOffset = own.SampleOffset;
                rule->InheritedRuleId = own.InheritedRuleId;
            }
            state.selectedSourceRuleId = rule->RuleId;
            state.statusMessage = "Texture assigned to grass";
        } else {
            // The list is full: the assignment's own message says so.
            state.statusMessage = message;
        }
    }
    return changed;
}

// Lists every known overlay with its mask mode and stores the clicked one in state.selectedMask.
// Nothing in the settings changes, so there is no result to return.
void DrawOverlayCombo(const std::vector<GrassTextureSelector>& overlays, const InteractiveGrassSettings& grass,
                      GrassSettingsPanelState& state) {
    const auto itemText = [&](const GrassTextureSelector& texture) {
        return TextureText(texture.Rgba8Hash, texture.Width, texture.Height) + " | " +
               GrassMaskModeLabel(FindGrassMaskRule(grass.Masks, texture.Rgba8Hash, texture.Width, texture.Height));
    };
    // Hash 0 stands for no selection, which DrawMasksTab sets when there is no overlay to choose
    // from.
    const std::string preview = state.selectedMask.Rgba8Hash == 0 ? "No masks observed" : itemText(state.selectedMask);
    if (!ImGui::BeginCombo("Overlay mask", preview.c_str())) return;
    for (const GrassTextureSelector& texture : overlays) {
        const std::string text = itemText(texture);
        // The text contains hash, width and height, and the list holds each such combination once,
        // so it serves as a unique id for the row.
        ImGui::PushID(text.c_str());
        // Pixels are requested only while the combo is open, since a closed one has returned
        // above.
        const GrassTexturePreview pixels = GrassTextureSourceCache::Instance().AcquirePreview(texture.Rgba8Hash);
        const bool isSelected = SameGrassTexture(texture, state.selectedMask);
        bool clicked = false;
        // A row with pixels is made 40 units high to match its thumbnail. Without pixels the row
        // shrinks to plain text but can still be picked.
        if (!pixels.rgba8.empty()) {
            DrawTexturePixelPreview(pixels.rgba8, pixels.width, pixels.height, 40.0f, 40.0f);
            ImGui::SameLine();
            clicked = ImGui::Selectable(text.c_str(), isSelected, 0, ImVec2(0.0f, 40.0f));
        } else {
            clicked = ImGui::Selectable(text.c_str(), isSelected);
        }
        if (clicked) state.selectedMask = texture;
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void DrawCoverage(const std::vector<GrassOverlayFootprint>& footprints, const GrassTextureSelector& mask) {
    const GrassMaskCoverageTexts texts = DescribeGrassMaskCoverage(SummariseGrassMaskCoverage(footprints, mask));
    // An empty area text is how DescribeGrassMaskCoverage reports that no covered area was found
    // for this mask.
    if (texts.area.empty()) {
        ImGui::TextDisabled("No overlap observed in the current scene. Enable grass to refresh coverage.");
        return;
    }
    ImGui::TextUnformatted(texts.area.c_str());
    Vorn::ItemTooltip("Sum of clipped triangle overlaps. Overlapping draws are counted separately.");
    // The text itself contains percent signs, so it goes through "%s"; used directly as a format
    // it would be misread.
    ImGui::TextDisabled("%s", texts.native.c_str());
    for (const std::string& source : texts.sources) ImGui::TextUnformatted(source.c_str());
    if (texts.nativeAlphaMissing) {
        ImGui::TextWrapped(
            "Native alpha unavailable for some draws; Automatic leaves those draws unmasked. Custom remains "
            "available.");
    }
}

// Edits a copy and writes it back at the end only if a control changed it. Merely looking at an
// overlay therefore creates no rule, and it stays on the automatic mode. The first real edit of a
// texture without a rule appends one.
bool DrawSelectedMask(InteractiveGrassSettings& grass, GrassSettingsPanelState& state,
                      const std::vector<GrassOverlayFootprint>& footprints) {
    static constexpr const char* kModes[] = {"Automatic", "Custom", "Off"};
    const GrassTextureSelector& selected = state.selectedMask;
    const GrassMaskRule* existing = FindGrassMaskRule(grass.Masks, selected.Rgba8Hash, selected.Width, selected.Height);
    const bool hadRule = existing != nullptr;
    // Copied by value because existing points into grass.Masks, and the erase calls below would
    // leave it dangling. hadRule keeps the one fact about it that is needed later.
    GrassMaskRule copy = hadRule ? *existing : NewGrassMaskRule(selected, GrassMaskMode::Automatic);
    // Takes over the whole selector, including the slot mask that SameGrassTexture ignores, so a
    // committed rule carries the target exactly as selected.
    copy.Rule.Target = selected;

    bool edited = false;
    // The limit blocks only textures that would need a new rule. One that already has a rule can
    // still be edited when the list is full.
    const bool limitReached = !hadRule && grass.Masks.size() >= kMaximumGrassMaskRules;
    ImGui::BeginDisabled(limitReached);
    // The combo works with the enum's numeric value, so kModes must stay in the order of
    // GrassMaskMode. Clamping keeps a stored value outside 0 to 2 on a valid label.
    int mode = std::clamp(static_cast<int>(copy.Mode), 0, 2);
    if (ImGui::Combo("Mask mode", &mode, kModes, 3)) {
        copy.Mode = static_cast<GrassMaskMode>(mode);
        edited = true;
    }
    ImGui::EndDisabled();
    if (limitReached) ImGui::TextWrapped("Mask rule limit reached. Remove an override to edit another texture.");

    bool changed = false;
    // Blocks the write-back at the end of the function. Without it, a mode edit in the same frame
    // could put back the rule that a button had just erased.
    bool removed = false;
    const auto sameTarget = [&](const GrassMaskRule& rule) { return SameGrassTexture(rule.Rule.Target, selected); };
    if (ImGui::Button("Reset mask to automatic")) {
        std::erase_if(grass.Masks, sameTarget);
        copy = NewGrassMaskRule(selected, GrassMaskMode::Automatic);
        state.statusMessage = "Mask reset to automatic";
        changed = removed = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!hadRule);
    if (ImGui::Button("Remove mask rule")) {
        std::erase_if(grass.Masks, sameTarget);
        state.statusMessage = "Mask rule removed; observed overlays use Automatic";
        changed = removed = true;
    }
    ImGui::EndDisabled();

    ImGui::Checkbox("Highlight mask in scene", &state.highlightMask);
    // The request is sent again on each frame that draws this editor with the box ticked, and
    // withheld while the native presentation override is active. The tick itself is panel state
    // and does not count as a settings change.
    if (state.highlightMask && !GraphicsSettingsRuntime::Instance().NativePresentationOverrideActive()) {
        GrassSceneBridge::Instance().HighlightMask(selected);
    }
    DrawCoverage(footprints, selected);
    const GrassTexturePreview& pixels =
        RefreshGrassMaskPreview(state.maskPreview, GrassTextureSourceCache::Instance(), selected.Rgba8Hash);
    DrawTexturePixelPreview(pixels.rgba8, pixels.width, pixels.height, 260.0f, 190.0f);

    // Tests the copy's mode, not the stored one, so the controls appear in the same frame in which
    // Custom is picked.
    if (copy.Mode == GrassMaskMode::Custom && !removed) {
        edited |= ImGui::SliderFloat("Mask strength", &copy.Strength, 0.0f, 1.0f, "%.3f");
        ImGui::TextDisabled("White suppresses grass; black lets it pass.");
        edited |= DrawGrassTextureRuleControls(copy.Rule, false, copy.Strength);
    }
    if (edited && !removed) {
        NormalizeGrassMaskRule(copy);
        // Searches again because the list may differ from what existing saw. A match is
        // overwritten in place and keeps its position; otherwise the copy is appended while there
        // is room, so the list cannot grow past kMaximumGrassMaskRules here.
        const auto found = std::find_if(grass.Masks.begin(), grass.Masks.end(), sameTarget);
        if (found != grass.Masks.end()) {
            *found = copy;
            changed = true;
        } else if (grass.Masks.size() < kMaximumGrassMaskRules) {
            grass.Masks.push_back(copy);
            changed = true;
        }
    }
    return changed;
}

// Lists the overlays, repairs the selection, then draws the combo and the editor for the chosen
// one. The order matters: the editor relies on a selection that is either in the list or has hash
// 0.
bool DrawMasksTab(InteractiveGrassSettings& grass, GrassSettingsPanelState& state) {
    bool changed = false;
    const std::vector<GrassOverlayFootprint> footprints = ObservedMasks();
    const std::vector<GrassTextureSelector> overlays = ListGrassMaskOverlays(footprints, grass.Masks);
    if (overlays.empty()) {
        state.selectedMask = GrassTextureSelector{};
    } else if (std::none_of(overlays.begin(), overlays.end(), [&](const GrassTextureSelector& texture) {
                   return SameGrassTexture(texture, state.selectedMask);
               })) {
        // Reached when the selected texture is neither observed any longer nor named by a rule.
        // The first overlay in sorted order takes its place.
        state.selectedMask = overlays.front();
    }
    ImGui::TextWrapped(
        "Masks thin grass beneath room overlays. Automatic follows the native alpha; Custom uses the texture "
        "controls; Off lets grass pass.");
    DrawOverlayCombo(overlays, grass, state);
    if (state.selectedMask.Rgba8Hash != 0) changed |= DrawSelectedMask(grass, state, footprints);

    // Tags are built after the editor has run, so a mode changed in this frame already shows in
    // the viewer below.
    std::vector<TextureCatalogTag> tags;
    AppendMaskTags(tags, grass);
    AppendSourceTags(tags, grass);
    Vorn::ImGuiCompat::SeparatorText("Add mask from observed textures");
    const TextureCatalogViewerResult viewer = DrawTextureCatalogViewer(state.maskCatalog, tags, 8);
    if (viewer.selection) {
        // Disabled at the limit so that the push below cannot exceed it.
        ImGui::BeginDisabled(grass.Masks.size() >= kMaximumGrassMaskRules);
        if (ImGui::Button("Add selected texture mask")) {
            state.selectedMask = SelectorOf(*viewer.selection);
            const GrassTextureSelector& mask = state.selectedMask;
            // A texture that already has a rule is only selected, and its mode and controls stay
            // as they were. A new one is stored as Custom at once; the stored rule also keeps an
            // unobserved texture in the overlay list, without which the next frame's repair would
            // drop the selection.
            if (FindGrassMaskRule(grass.Masks, mask.Rgba8Hash, mask.Width, mask.Height) == nullptr) {
                grass.Masks.push_back(NewGrassMaskRule(mask, GrassMaskMode::Custom));
                changed = true;
            }
            state.statusMessage = "Mask selected; configured source rules keep priority";
        }
        ImGui::EndDisabled();
    }
    return changed;
}

// Draws one tab and runs the callable only while that tab is open, so the catalogue and mask
// queries of hidden tabs cost nothing. A closed tab reports no change.
template <typename Draw>
bool DrawTab(const char* name, Draw&& draw) {
    const bool open = ImGui::BeginTabItem(name);
    // Comes directly after BeginTabItem and before the early return, so that closed tabs are
    // reported as well as the open one.
    SettingsUi::ReportItem(std::string("tab/") + name);
    // ImGui expects EndTabItem only when BeginTabItem returned true, so a closed tab must leave
    // here.
    if (!open) return false;
    SettingsUi::BeginTabContents(name);
    const bool changed = draw();
    SettingsUi::EndTabContents();
    ImGui::EndTabItem();
    return changed;
}

}  // namespace

// Replaces the function that LookUpInheritedRule tests on each call, so it takes effect from the
// next lookup. There is no lock, so it must not run while another thread draws the panel.
void SetGrassInheritedRuleLookup(GrassInheritedRuleLookup lookup) { InheritedRuleLookup() = std::move(lookup); }

void SetGrassObservedMasksLookup(GrassObservedMasksLookup lookup) { ObservedMasksLookup() = std::move(lookup); }

// Reads each label from the current rules, so an observed overlay with no rule is tagged as
// automatic. Entries are not merged: a mask seen in two footprints and also named by a rule adds
// three equal tags.
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& grass) {
    const auto add = [&](const GrassTextureSelector& texture) {
        tags.push_back({texture.Rgba8Hash, texture.Width, texture.Height,
                        GrassMaskModeLabel(
                            FindGrassMaskRule(grass.Masks, texture.Rgba8Hash, texture.Width, texture.Height))});
    };
    for (const GrassOverlayFootprint& footprint : ObservedMasks()) add(footprint.mask);
    for (const GrassMaskRule& mask : grass.Masks) add(mask.Rule.Target);
}

bool DrawGrassSettingsPanel(InteractiveGrassSettings& grass, InteractiveGrassSettings& savedPreset,
                            GrassSettingsPanelState& state) {
    static constexpr const char* kQualities[] = {"Off", "Low", "Medium", "High", "Custom"};
    bool changed = false;
    if (ImGui::Button("Save current preset")) {
        // Copies the whole record. The return value covers the preset too, so saving counts as a
        // change although grass itself stays the same.
        savedPreset = grass;
        state.statusMessage = "Grass preset saved";
        changed = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to saved preset")) {
        // Replaces every setting at once, including both rule lists. Ids and selectors in the
        // state may then point at nothing, which the Sources and Masks tabs repair when they are
        // drawn.
        grass = savedPreset;
        state.statusMessage = "Saved grass preset restored";
        changed = true;
    }
    int quality = std::clamp(static_cast<int>(grass.Quality), 0, 4);
    // Picking the level already in force does nothing, so the preset is not applied over later
    // edits. The comparison uses the stored value, not the clamped one: a stored 7 is shown as
    // item 4, and picking item 4 still applies it.
    if (ImGui::Combo("Quality", &quality, kQualities, 5) && quality != static_cast<int>(grass.Quality)) {
        ApplyGrassQualityPreset(grass, static_cast<GrassQuality>(quality));
        changed = true;
    }
    // Its room stays while it is not said, so that the rows below keep their place as the pipelines come.
    constexpr const char* kPreparing = "Grass not available yet: preparing its pipelines";
    // With quality Off the telemetry is not read, and no preparing notice is shown.
    const bool preparing = grass.Quality != GrassQuality::Off &&
                           GrassRenderTelemetry::Instance().Snapshot().status == GrassRenderStatus::PipelinesPreparing;
    SettingsUi::ReservedLine(preparing ? kPreparing : "", kPreparing);
    DrawStatus();
    // Drawn before the tabs, so a message set inside a tab appears on the next frame, while one
    // from the two preset buttons appears at once.
    SettingsUi::ReservedLine(state.statusMessage);

    if (ImGui::BeginTabBar("##GrassFeatureTabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
        // The |= operator evaluates its right side even when changed is already true. A
        // short-circuiting || would skip drawing the later tabs after an edit.
        changed |= DrawTab("Sources", [&] { return DrawSourcesTab(grass, state); });
        changed |= DrawTab("Masks", [&] { return DrawMasksTab(grass, state); });
        changed |= DrawTab("Generation", [&] { return DrawGrassGenerationTab(grass); });
        changed |= DrawTab("Appearance", [&] { return DrawGrassAppearanceTab(grass); });
        changed |= DrawTab("Performance", [&] { return DrawGrassPerformanceTab(grass); });
        changed |= DrawTab("Wind", [&] { return DrawGrassWindTab(grass); });
        changed |= DrawTab("Interaction", [&] { return DrawGrassInteractionTab(grass); });
        ImGui::EndTabBar();
    }
    return changed;
}

}  // namespace Fast::Tavro
