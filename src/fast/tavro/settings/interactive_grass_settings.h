#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/settings/grass_generation_settings.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// Low, Medium and High are presets over the budget and distance fields.
enum class GrassQuality : std::uint8_t {
    Off = 0,
    Low = 1,
    Medium = 2,
    High = 3,
    Custom = 4,
};

// "Budget".
struct GrassBudgetSettings {
    std::uint32_t MaxInstancesPerRoom = 0;
    float DrawDistance = 0.0f;
};

// "Performance": culling and level of detail. Fractions are of the falloff distance, which is
// LodReferenceDistance, or the draw distance while that is 0 or less.
struct GrassPerformanceSettings {
    float LodReferenceDistance = 0.0f;
    bool FrustumCulling = true;
    float CullingClusterSize = 300.0f;
    float LodStartFraction = 0.45f;
    float LodEndFraction = 0.8f;
    float SegmentLodStartDistance = 200.0f;
    float SegmentLodEndDistance = 800.0f;
    float FarDensity = 0.3f;
    std::uint8_t FarBladeSegments = 1;
    bool FarTuftsEnabled = true;
    bool MidrangeClustersEnabled = false;
    bool MidrangeAdaptiveEnabled = false;
    std::uint32_t MidrangeAdaptiveCapacity = 128;
    float MidrangeClusterCellExtent = 22.0f;
    float MidrangeFarBladeFraction = 0.25f;
    std::uint8_t FarTuftBladeCount = 5;
    float DrawFadeFraction = 0.15f;  // of the draw distance
    float DensityFadeFraction = 0.1f;
    float TuftTransitionFraction = 0.2f;
    float FarTuftDensity = 1.0f;
    float FarTuftSpread = 1.0f;
    float SegmentLodSoftness = 0.5f;
};

// "Appearance"; colours are red, green, blue.
struct GrassAppearanceSettings {
    std::array<float, 3> RootColor{0.055f, 0.19f, 0.035f};
    std::array<float, 3> TipColor{0.34f, 0.72f, 0.12f};
    float TextureColorInfluence = 0.0f;
    float TextureRootBrightness = 0.65f;
    float TextureTipBrightness = 1.15f;
    float HeightScale = 1.0f;
    float BladeCurvature = 0.0f;
    float BladeDroop = 0.0f;
    float ShapeVariation = 0.0f;
    float BladeTwistDegrees = 0.0f;
    std::uint8_t BladeSegments = 2;
    bool ReceiveLighting = true;
    bool ReceiveFog = true;
    bool ToonRimEnabled = true;
    float ToonRimFadeStart = 200.0f;
    float ToonRimFadeEnd = 800.0f;
};

// "Wind".
struct GrassWindSettings {
    float DirectionDegrees = 0.0f;
    float Strength = 0.0f;
    float Speed = 0.0f;
    float SpatialScale = 1.0f;
    float GustStrength = 0.35f;
    float GustFrequency = 0.35f;  // Hz
    float Turbulence = 0.25f;
    float Randomness = 1.0f;
};

// "JorvInteraction": how the player and actors bend blades.
struct GrassInteractionSettings {
    float CollisionPush = 1.0f;
    float VelocityResponse = 0.65f;
    float ColliderRadiusMultiplier = 1.0f;
    float ColliderHeightMultiplier = 1.0f;
    float RecoverySeconds = 1.0f;
    float Damping = 1.0f;
    float MaximumBend = 0.85f;  // blade heights
    float FieldRadius = 600.0f;
    std::uint16_t FieldResolution = 128;  // cells per side
    float VerticalMargin = 12.0f;
};

// Sections "Grass" and "GrassSavedPreset" (distances in world units).
struct InteractiveGrassSettings {
    GrassQuality Quality = GrassQuality::Off;
    GrassBudgetSettings Budget;
    GrassPerformanceSettings Performance;
    GrassGenerationSettings Generation;
    GrassAppearanceSettings Appearance;
    GrassWindSettings Wind;
    GrassInteractionSettings JorvInteraction;
    std::vector<GrassPlacementRule> Sources;
    std::vector<GrassMaskRule> Masks;
};

}  // namespace Fast::Tavro
