/*
 * Turns the effects settings into a bit mask of shader features, either for one draw or for a
 * whole settings profile. Both resolvers work in the same order: lighting, toon, temporal,
 * shadows, the guides for ambient occlusion, outline and global illumination, and last the
 * material and albedo guides. The order matters, because later steps test bits set by earlier
 * ones. The draw resolver also checks the state of the request, which the profile resolver does
 * not have.
 */
#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"

#include "fast/tavro/shaders/pipeline/pica_face_normal_guide_diagnostic.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast::Tavro {

namespace {

using Feature = PicaShaderInstrumentationFeature;

constexpr std::uint32_t kTemporalGuides = Feature::ReactiveMask | Feature::RigidMotionGuide;  // 0xc0
constexpr std::uint32_t kOutlineGuides = Feature::FogGuide | Feature::GeometryGuide;          // 0x600
constexpr std::uint32_t kSurfaceAndPbr = Feature::SurfaceLighting | Feature::Pbr;             // 0x1800

bool ToonOn(const EffectsSettings& effects) { return effects.Toon.Mode != ToonMode::Off; }

bool ToonOutline(const EffectsSettings& effects) { return ToonOn(effects) && effects.Toon.OutlineEnabled; }

// PerPixelPBR satisfies both this test and PbrSurfaceLighting, while NativePBR satisfies just the
// latter. That difference keeps NativePBR away from the shadow features below.
bool PerPixelSurfaceLighting(const EffectsSettings& effects) {
    return effects.SurfaceLighting == SurfaceLightingMode::PerPixel ||
           effects.SurfaceLighting == SurfaceLightingMode::PerPixelPBR;
}

bool PbrSurfaceLighting(const EffectsSettings& effects) {
    return effects.SurfaceLighting == SurfaceLightingMode::PerPixelPBR ||
           effects.SurfaceLighting == SurfaceLightingMode::NativePBR;
}

// The draw writes depth-tested opaque colour in the default fragment mode: the guides behind it are
// meaningful.
bool WritesOpaqueColourWithDepth(const PicaShaderPipelineRequest& request) {
    // The low three mask bits are tested, so a draw with mask 0x8 does not count as writing
    // colour.
    return request.fragment_operation_mode == 0 && request.depth_test == 1 && request.depth_write == 1 &&
           (request.color_write_mask & 0x7) != 0;
}

bool FragmentSurfaceHooks(const Renderer3ds::PicaShaderHookLayout& hooks) {
    // Both offsets and both flag bits are needed; flags of 0x100 or 0x200 alone fail.
    return hooks.lighting_offset != Renderer3ds::kPicaShaderOffsetNone &&
           hooks.lighting_end_offset != Renderer3ds::kPicaShaderOffsetNone && (hooks.flags & 0x300u) == 0x300u;
}

bool GeometryGuideWanted(const EffectsSettings& effects) {
    // The normal source and the debug views count only while the mode is MXAO, so values left over
    // from it have no effect under another mode.
    return (effects.AO.Mode == AmbientOcclusionMode::MXAO &&
            (effects.AO.Mxao.Normals == MxaoNormalSource::Geometry || effects.AO.MxaoDebugView == 11 ||
             effects.AO.MxaoDebugView == 12)) ||
           effects.GlobalIllumination.Mode == GlobalIlluminationMode::ScreenSpaceGI ||
           PicaFaceNormalGuideDiagnosticRequested();
}

std::uint32_t MaterialAndAlbedoGuides(const EffectsSettings& effects) {
    const GlobalIlluminationMode gi = effects.GlobalIllumination.Mode;
    // With reflections on, the material guide is needed anyway, so Specular matters only in the
    // branch where they are off.
    if (effects.Reflections.Mode != ReflectionMode::Off) {
        return gi != GlobalIlluminationMode::Off ? Feature::ReflectionMaterial | Feature::DiffuseAlbedoGuide
                                                 : ToBits(Feature::ReflectionMaterial);
    }
    if (gi == GlobalIlluminationMode::BrixelizerGI) {
        return effects.GlobalIllumination.Specular ? Feature::ReflectionMaterial | Feature::DiffuseAlbedoGuide
                                                   : ToBits(Feature::DiffuseAlbedoGuide);
    }
    return gi != GlobalIlluminationMode::Off ? ToBits(Feature::DiffuseAlbedoGuide) : 0u;
}

}  // namespace

bool PicaTypedTemporalVertexContract(const PicaShaderPipelineRequest& request) {
    const Renderer3ds::PicaTemporalVertexProgramView& view = request.temporal_vertex;
    return view.hook_layout.ValidFor(request.vertex_source) &&
           (view.hook_layout.flags & Renderer3ds::PicaVertexHookFlag::kRequired) ==
               Renderer3ds::PicaVertexHookFlag::kRequired &&
           !view.previous_declarations.empty() && !view.previous_body.empty();
}

std::uint32_t ResolvePicaDrawInstrumentationFeatures(const PicaShaderPipelineRequest& request,
                                                     const EffectsSettings& effects) {
    // Draws of any other domain get no bits at all, not even the material and albedo guides that
    // are added at the end.
    if (request.composition_domain != 1) return 0;
    const bool perspective = request.perspective == 1;
    const std::uint8_t pbrSlot = request.material_word[0];
    std::uint32_t f = 0;

    const bool worldLayer = request.composition_layer == 1 || request.composition_layer == 2;
    // Slots 0 to 2 select PBR. If the other conditions hold, slot 2 gives both lighting bits under
    // PerPixelPBR and NativePBR; slot 3 gives SurfaceLighting alone under PerPixelPBR and nothing
    // under NativePBR.
    const bool surfaceSetting = PerPixelSurfaceLighting(effects) ||
                                (effects.SurfaceLighting == SurfaceLightingMode::NativePBR && pbrSlot <= 2);
    if (worldLayer && request.fragment_operation_mode != 3 && perspective && request.surface_lighting_built == 1 &&
        surfaceSetting && request.temporal_vertex.hook_layout.SurfaceProgram() != nullptr &&
        FragmentSurfaceHooks(request.fragment_hooks)) {
        f = PbrSurfaceLighting(effects) && pbrSlot < 3 ? kSurfaceAndPbr : ToBits(Feature::SurfaceLighting);
    }
    // Here f is 0, SurfaceLighting alone or both lighting bits. The numeric comparison rules out
    // the combined mask, so a draw lit with PBR gets no Toon.
    if (request.fragment_operation_mode != 3 && f < ToBits(Feature::Pbr) && ToonOn(effects)) {
        f |= ToBits(Feature::Toon);
    }
    if (request.temporal_effects == 1) {
        if (PicaTypedTemporalVertexContract(request)) f |= ToBits(Feature::TemporalVertex);
        // The guides do not depend on the vertex contract: a draw that fails it still gets both,
        // without TemporalVertex.
        f |= kTemporalGuides;
    }
    // Shadows need the per-pixel modes as well as the bit, since NativePBR can set SurfaceLighting
    // too.
    const bool surfaceLit = PerPixelSurfaceLighting(effects) && HasFeature(f, Feature::SurfaceLighting);
    if (request.directional_shadow_receiver == 1 && request.fragment_operation_mode == 0 && surfaceLit &&
        request.depth_test == 1 && request.depth_write == 1 && (request.color_write_mask & 0x7) != 0 && perspective) {
        f |= ToBits(Feature::DirectionalShadow);
    }
    // Unlike the directional case, depth and colour writes are not required, so a lit draw that
    // leaves depth unwritten can still receive point shadows.
    if (request.point_shadow_receiver == 1 && effects.PointShadows.Mode == PointShadowMode::CubeMaps && surfaceLit &&
        perspective) {
        f |= ToBits(Feature::PointShadow);
    }

    // From here b holds everything in f plus the guides; bits added to f after b is assigned would
    // be lost.
    std::uint32_t b = 0;
    if (effects.AO.Mode != AmbientOcclusionMode::Off) {
        b = f | Feature::SceneDomainGuides | Feature::NormalGuide;
        // The other two guides go to every draw while ambient occlusion is on, but the ambient
        // guide needs opaque colour written with depth.
        if (WritesOpaqueColourWithDepth(request)) b |= ToBits(Feature::AmbientGuide);
    } else {
        const bool gi = effects.GlobalIllumination.Mode != GlobalIlluminationMode::Off;
        // Reflections alone do not need the scene domain guides; they add just NormalGuide in the
        // next step.
        if (ToonOutline(effects) || gi) f |= ToBits(Feature::SceneDomainGuides);
        b = (!ToonOutline(effects) && effects.Reflections.Mode == ReflectionMode::Off && !gi)
                ? f
                : f | Feature::NormalGuide;
    }
    if (HasFeature(b, Feature::NormalGuide) && effects.AO.Mode != AmbientOcclusionMode::Off &&
        effects.AO.TextureRelief != AmbientOcclusionRelief::Off && request.relief_unit <= 2 && perspective &&
        WritesOpaqueColourWithDepth(request)) {
        b |= ToBits(Feature::TextureRelief);
    }
    if (request.depth_write == 1) {
        if (ToonOutline(effects)) b |= kOutlineGuides;
        // MXAO and ScreenSpaceGI have already made b nonzero by now, so the zero test matters only
        // for the diagnostic request: it does not instrument a draw that has no other feature.
        if (b != 0 && GeometryGuideWanted(effects)) b |= ToBits(Feature::FaceNormalGuide);
    }
    // Depth writes are not checked here, so draws that leave depth unwritten carry these guides as
    // well.
    return b | MaterialAndAlbedoGuides(effects);
}

// With no draw to inspect, conditions such as the PBR slot, the hooks or opaque depth writes are
// taken as met, which makes the mask wider than that of many single draws.
std::uint32_t ResolvePicaShaderProfileFeatures(const EffectsSettings& effects, bool temporal,
                                               bool directionalReceiver) {
    std::uint32_t f = 0;
    if (effects.SurfaceLighting != SurfaceLightingMode::Native) {
        f = PbrSurfaceLighting(effects) ? kSurfaceAndPbr : ToBits(Feature::SurfaceLighting);
    }
    // Toon is added even beside the PBR bits, because draws under one profile differ: one is lit
    // with PBR while another, without surface lighting, takes Toon.
    if (ToonOn(effects)) f |= ToBits(Feature::Toon);
    if (temporal) f |= kTemporalGuides | Feature::TemporalVertex;
    if (PerPixelSurfaceLighting(effects) && directionalReceiver) f |= ToBits(Feature::DirectionalShadow);

    const bool gi = effects.GlobalIllumination.Mode != GlobalIlluminationMode::Off;
    std::uint32_t g = 0;
    if (effects.AO.Mode != AmbientOcclusionMode::Off) {
        // AmbientGuide is unconditional here, whereas a draw has to write opaque colour with depth
        // to get it.
        g = f | Feature::SceneDomainGuides | Feature::NormalGuide | Feature::AmbientGuide;
        if (effects.AO.TextureRelief != AmbientOcclusionRelief::Off) g |= ToBits(Feature::TextureRelief);
    } else if (ToonOutline(effects)) {
        g = f | Feature::SceneDomainGuides | Feature::NormalGuide;
    } else {
        g = f;
        if (gi) g |= ToBits(Feature::SceneDomainGuides);
        if (gi || effects.Reflections.Mode != ReflectionMode::Off) g |= ToBits(Feature::NormalGuide);
    }
    if (ToonOutline(effects)) g |= kOutlineGuides;
    if (g != 0 && GeometryGuideWanted(effects)) g |= ToBits(Feature::FaceNormalGuide);
    return g | MaterialAndAlbedoGuides(effects);
}

}  // namespace Fast::Tavro
