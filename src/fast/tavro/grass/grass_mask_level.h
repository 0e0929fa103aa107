#pragma once

// Turning one raw mask sample into a grass level, the rule's active rectangles, and the version
// that keys every placement built from a rule. Pure, allocation-free, safe from any thread.

#include <cstdint>

#include "fast/tavro/settings/grass_generation_settings.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// The level of one raw sample (0..1 nominally), in [0, 1]; below half of 1/255 it is 0.
float EvaluateGrassMaskLevel(float sample, const GrassPlacementRule& rule);
// 0 when the rule has active rectangles and (u, v) lies in none of them. The caller wraps u and v.
float EvaluateGrassMaskLevel(float sample, const GrassPlacementRule& rule, float u, float v);
// True when the rule has no active rectangles or (u, v) lies inside one of them (bounds inclusive).
bool GrassMaskPositionActive(const GrassPlacementRule& rule, float u, float v);

// FNV-1a 64 over the rule's placement-shaping fields and the generation settings, each as one
// 8-byte word. The asset name and the inherited rule id do not take part.
std::uint64_t GrassPlacementRuleVersion(const GrassPlacementRule& rule, const GrassGenerationSettings& settings);

}  // namespace Fast::Tavro
