/*
 * Keeps one constant table that says where each effect resource lives and which storage class its
 * image belongs to, and turns storage classes into the three-number identity used by the portable
 * layer and back. Both classify functions read the table through one bounds-checked lookup, so
 * they agree on values outside it. For the three real storage classes, building an identity and
 * resolving it gives back the same class.
 */
#include "fast/tavro/effects/display/effect_resource_residency.h"

#include <array>

namespace Fast::Tavro {
namespace {

using Res = EffectResourceResidency;
using St = EffectTransientStorage;

// One row of the table. A storage class alone does not make an image transient: the shadow maps
// and contact shadows have one and are still TemporalHistory, so both fields must be read.
struct Placement {
    Res residency;
    St storage;
};

// Indexed by resource value.
constexpr std::array<Placement, kEffectResourceCount> kPlacements{{
    {Res::Semantic, St::None},                // SceneFrame
    {Res::Semantic, St::None},                // SceneView
    {Res::ExternalImage, St::None},           // DisplayColor
    {Res::ExternalImage, St::None},           // SceneDepth
    {Res::ExternalImage, St::None},           // ReservedNativeImage
    {Res::NativeAttachment, St::None},        // NormalGuide
    {Res::NativeAttachment, St::None},        // MaterialGuide
    {Res::NativeAttachment, St::None},        // RigidMotionGuide
    {Res::NativeAttachment, St::None},        // AmbientGuide
    {Res::Semantic, St::None},                // ExtensionGeometry
    {Res::TemporalHistory, St::ShadowMap},    // PublishedDirectionalShadowMap
    {Res::TemporalHistory, St::ShadowMap},    // DirectionalShadowMapOutput
    {Res::TransientImage, St::DepthPyramid},  // HiZPyramid
    {Res::TransientImage, St::ScreenImage},   // AmbientOcclusionOutput
    {Res::TransientImage, St::ScreenImage},   // ReflectionOutput
    {Res::TransientImage, St::ScreenImage},   // ReservedExtensionImage
    {Res::TransientImage, St::ScreenImage},   // MotionVectors
    {Res::TransientImage, St::ScreenImage},   // ReactiveMask
    {Res::TransientImage, St::ScreenImage},   // LinearWorkingColor
    {Res::TransientImage, St::ScreenImage},   // SceneCompositeOutput
    {Res::TemporalHistory, St::None},         // TemporalAaOutput
    {Res::TransientImage, St::ScreenImage},   // UpscaledOutput
    {Res::TransientImage, St::ScreenImage},   // SmaaOutput
    {Res::ExternalImage, St::None},           // PresentationTarget
    {Res::NativeAttachment, St::None},        // FogGuide
    {Res::NativeAttachment, St::None},        // GeometryGuide
    {Res::ExternalImage, St::None},           // SceneCompositionOutput
    {Res::Semantic, St::None},                // ReservedPresentationResource
    {Res::NativeAttachment, St::None},        // DiffuseAlbedoGuide
    {Res::TransientImage, St::ScreenImage},   // GlobalIlluminationOutput
    {Res::TransientImage, St::ScreenImage},   // GlobalIlluminationSecondaryOutput
    {Res::TemporalHistory, St::ShadowMap},    // DirectionalShadowHistory
    {Res::TemporalHistory, St::ShadowMap},    // PublishedDirectionalShadowHistory
    {Res::ExternalImage, St::None},           // SceneTargetColor
    {Res::Semantic, St::None},                // ShadowCasterScene
    {Res::TemporalHistory, St::ShadowMap},    // PublishedPointShadowMap
    {Res::TemporalHistory, St::ShadowMap},    // PointShadowMapOutput
    {Res::TemporalHistory, St::ScreenImage},  // PublishedContactShadows
    {Res::TemporalHistory, St::ScreenImage},  // ContactShadows
}};

// The enum value is the row index, so rows must stay in the order of the EffectResource values.
// Rows left out at the end would compile and read as {Semantic, None}, because both enums have
// that value at 0.
Placement PlacementOf(EffectResource resource) {
    const auto value = static_cast<std::size_t>(resource);
    return value < kPlacements.size() ? kPlacements[value] : Placement{Res::Semantic, St::None};
}

}  // namespace

EffectResourceResidency ClassifyEffectResourceResidency(EffectResource resource) {
    return PlacementOf(resource).residency;
}

EffectTransientStorage ClassifyEffectTransientStorage(EffectResource resource) { return PlacementOf(resource).storage; }

EffectTransientStorageIdentity BuildTavroTransientStorageIdentity(EffectTransientStorage storage) {
    // None has no identity of its own. The zeroed result resolves back to None, since its space
    // and version do not match.
    if (storage == St::None) {
        return {};
    }
    return {kTavroTransientStorageSpace, static_cast<std::uint64_t>(storage), kTavroTransientStorageVersion};
}

EffectTransientStorage ResolveTavroTransientStorageIdentity(std::uint64_t space, std::uint64_t storage_class,
                                                            std::uint32_t version) {
    // The class is range-checked at its full 64 bits, because the cast below keeps only the low 8:
    // 257 would otherwise come out as 1, ScreenImage. The upper bound is ShadowMap, so a new
    // storage class needs it raised.
    if (space != kTavroTransientStorageSpace || version != kTavroTransientStorageVersion || storage_class < 1 ||
        storage_class > 3) {
        return St::None;
    }
    return static_cast<EffectTransientStorage>(storage_class);
}

}  // namespace Fast::Tavro
