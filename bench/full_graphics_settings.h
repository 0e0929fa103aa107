#pragma once

// The largest settings value the renderer takes a snapshot of every frame: 256 sources and 256 masks
// of 16 rectangles in both grass blocks and 256 reflection rules. Shared by the settings benchmarks.

#include <cstdint>
#include <string>

#include "fast/tavro/settings/graphics_settings.h"

namespace tavro_bench {

inline void FillGrassRules(Fast::Tavro::InteractiveGrassSettings& grass) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        Fast::Tavro::GrassPlacementRule source;
        source.RuleId = i + 1;
        source.Target.AssetName = "stage/field/grass_source_" + std::to_string(i);
        source.Target.Rgba8Hash = 0x9e3779b97f4a7c15ull * (i + 1);
        grass.Sources.push_back(source);

        Fast::Tavro::GrassMaskRule mask;
        mask.Rule.RuleId = i + 1;
        mask.Rule.Target.AssetName = "stage/field/overlay_mask_" + std::to_string(i);
        mask.Rule.ActiveRects.assign(16, {0.25f, 0.25f, 0.75f, 0.75f});
        grass.Masks.push_back(mask);
    }
}

inline void FillRuleLists(Fast::Tavro::GraphicsSettings& settings) {
    FillGrassRules(settings.Grass);
    FillGrassRules(settings.GrassSavedPreset);
    for (std::uint32_t i = 0; i < 256; ++i) {
        Fast::Tavro::ReflectionMaterialRule rule;
        rule.RuleId = i + 1;
        rule.Target.ContentHash = 0xc2b2ae3d27d4eb4full * (i + 1);
        settings.Effects.Reflections.Materials.push_back(rule);
    }
}

}  // namespace tavro_bench
