#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_overlay_records.h"
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace Fast::Tavro {

// What the grass settings panel keeps between frames; the panel repairs the selections each frame.
struct GrassSettingsPanelState {
    TextureCatalogSelectionState sourceCatalog;
    std::uint32_t selectedSourceRuleId = 0;
    GrassTextureSelector selectedMask{};  // hash 0: none
    TextureCatalogSelectionState maskCatalog;
    bool highlightMask = false;
    GrassMaskPreviewCopy maskPreview;
    // The result of the last action, shown above the tabs.
    std::string statusMessage;
};

// The editor of the interactive grass settings; true when either record changed this frame.
bool DrawGrassSettingsPanel(InteractiveGrassSettings& grass, InteractiveGrassSettings& savedPreset,
                            GrassSettingsPanelState& state);

// Appends one tag per observed overlay and per mask rule, labelled by the texture's mask mode.
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& grass);

// How the panel asks whether a texture inherits a source rule from a look-alike; empty restores the
// process twin registry.
using GrassInheritedRuleLookup = std::function<std::optional<GrassPlacementRule>(
    const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width, std::uint16_t height)>;
void SetGrassInheritedRuleLookup(GrassInheritedRuleLookup lookup);

// Where the panel reads the overlay footprints the grass renderer observed; empty restores the scene
// bridge.
using GrassObservedMasksLookup = std::function<std::vector<GrassOverlayFootprint>()>;
void SetGrassObservedMasksLookup(GrassObservedMasksLookup lookup);

}  // namespace Fast::Tavro
