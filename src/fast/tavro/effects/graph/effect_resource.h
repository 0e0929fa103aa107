#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/effects/portable/extension_resource_identity.h"

// The title's effect resources and how a pass declares that it uses one.
namespace Fast::Tavro {

enum class EffectResource : std::uint8_t {
    SceneFrame = 0,
    SceneView = 1,
    DisplayColor = 2,
    SceneDepth = 3,
    ReservedNativeImage = 4,
    NormalGuide = 5,
    MaterialGuide = 6,
    RigidMotionGuide = 7,
    AmbientGuide = 8,
    ExtensionGeometry = 9,
    PublishedDirectionalShadowMap = 10,
    DirectionalShadowMapOutput = 11,
    HiZPyramid = 12,
    AmbientOcclusionOutput = 13,
    ReflectionOutput = 14,
    ReservedExtensionImage = 15,
    MotionVectors = 16,
    ReactiveMask = 17,
    LinearWorkingColor = 18,
    SceneCompositeOutput = 19,
    TemporalAaOutput = 20,
    UpscaledOutput = 21,
    SmaaOutput = 22,
    PresentationTarget = 23,
    FogGuide = 24,
    GeometryGuide = 25,
    SceneCompositionOutput = 26,
    ReservedPresentationResource = 27,
    DiffuseAlbedoGuide = 28,
    GlobalIlluminationOutput = 29,
    GlobalIlluminationSecondaryOutput = 30,
    DirectionalShadowHistory = 31,
    PublishedDirectionalShadowHistory = 32,
    SceneTargetColor = 33,
    ShadowCasterScene = 34,
    PublishedPointShadowMap = 35,
    PointShadowMapOutput = 36,
    PublishedContactShadows = 37,
    ContactShadows = 38,
    None = 39,
};

// The number of resources, None excluded.
inline constexpr std::uint8_t kEffectResourceCount = 39;

// A use reads when Read or ReadWrite and writes when Write or ReadWrite; other values do neither.
enum class EffectResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

bool EffectAccessReads(EffectResourceAccess access);
bool EffectAccessWrites(EffectResourceAccess access);

struct EffectResourceUse {
    EffectResource resource = EffectResource::None;
    EffectResourceAccess access = EffectResourceAccess::Read;

    bool operator==(const EffectResourceUse&) const = default;
};

// The namespace word of effect resources in the portable layer.
inline constexpr std::uint64_t kTavroEffectResourceSpace = Renderer::ExtensionNamespaceWord("TAVRORES");
static_assert(kTavroEffectResourceSpace == 0x544156524F524553ull);

// {TAVRORES, resource + 1, 1}; the all-zero identity for None.
Renderer::ExtensionResourceIdentity BuildTavroEffectResourceIdentity(EffectResource resource);
// The resource of an identity built above; empty for any other identity, None's included.
std::optional<EffectResource> ResolveTavroEffectResourceIdentity(const Renderer::ExtensionResourceIdentity& identity);

}  // namespace Fast::Tavro
