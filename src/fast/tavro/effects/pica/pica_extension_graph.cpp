/*
 * Turns the frame's feature requests into pass declarations, collects them in a graph and returns
 * the compiled result. All the passes are added on every call; the requests decide which are
 * enabled, and some also change the resource lists and the exports. One pass writes the guide
 * images, and the composers that read those guides depend on it. The name table links the enum to
 * the graph, because the same lookup names a pass when it is declared and finds it after
 * compilation.
 */
#include "fast/tavro/effects/pica/pica_extension_graph.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/effects/graph/effect_graph.h"

namespace Fast::Tavro {

namespace {

using Renderer::ExtensionContractKind;
using Renderer::ExtensionStage;
using Renderer3ds::PicaAttachmentFeatureRequests;
using Resource = EffectResource;

// Indexed by the enum's value, so the order must follow PicaExtensionPass and not the order in
// which passes are added: PointShadowMap has value 10 and stands last here, although it is the
// fifth pass added.
constexpr std::array<std::string_view, 11> kPassNames = {
    "PicaAuxiliaryOutputs", "DirectionalShadowLighting", "DirectionalShadowMap", "AmbientOcclusion",
    "Reflections",          "TemporalReconstruction",    "InteractiveGrass",     "ToonOutline",
    "SceneDistanceField",   "PointShadowLighting",       "PointShadowMap",
};

std::string Name(PicaExtensionPass pass) { return std::string(PicaExtensionPassName(pass)); }

EffectResourceUse Reads(Resource resource) { return {resource, EffectResourceAccess::Read}; }
EffectResourceUse Writes(Resource resource) { return {resource, EffectResourceAccess::Write}; }

// The guides follow their consumers, so every composer finds the guides it reads written by the pass it
// depends on.
std::vector<EffectResourceUse> AuxiliaryOutputUses(const PicaAttachmentFeatureRequests& r) {
    // Each guide has one condition that joins its consumers with "or", so it is listed at most
    // once however many features ask for it. With only ambient_occlusion set the list is
    // NormalGuide, AmbientGuide; with only point_shadows set it stays empty, which disables the
    // auxiliary pass.
    std::vector<EffectResourceUse> uses;
    if (r.ambient_occlusion || r.toon_outline || r.reflections || r.global_illumination) {
        uses.push_back(Writes(Resource::NormalGuide));
    }
    if (r.reflections || r.temporal_reconstruction || r.global_illumination) {
        uses.push_back(Writes(Resource::MaterialGuide));
    }
    if (r.temporal_reconstruction || r.toon_outline) {
        uses.push_back(Writes(Resource::RigidMotionGuide));
    }
    if (r.ambient_occlusion) {
        uses.push_back(Writes(Resource::AmbientGuide));
    }
    if (r.toon_outline) {
        uses.push_back(Writes(Resource::FogGuide));
    }
    // geometry_guide on its own is enough to enable the auxiliary pass, with this guide as its
    // single use, even though no composer of this graph is then enabled.
    if (r.toon_outline || r.geometry_guide) {
        uses.push_back(Writes(Resource::GeometryGuide));
    }
    // The guides requested for global illumination have no reader enabled by it in this graph: its
    // only pass here, SceneDistanceField, reads just the frame and the view.
    if (r.global_illumination) {
        uses.push_back(Writes(Resource::DiffuseAlbedoGuide));
    }
    return uses;
}

// Leaves dependencies and fallback_stage empty; the callers that need them set them on the
// returned declaration.
EffectPass Pass(PicaExtensionPass pass, ExtensionStage stage, ExtensionContractKind kind, bool enabled,
                std::vector<EffectResourceUse> uses) {
    EffectPass declaration;
    declaration.name = Name(pass);
    declaration.enabled = enabled;
    declaration.stage = stage;
    declaration.kind = kind;
    declaration.uses = std::move(uses);
    return declaration;
}

// Adds the dependency whether or not the pass is enabled. An enabled composer still never depends
// on a disabled pass, because each request that enables one also puts a guide in the auxiliary
// list: NormalGuide for ambient occlusion, reflections and toon outline, MaterialGuide for
// temporal reconstruction. A new composer passed through here must keep this up.
EffectPass AfterAuxiliaryOutputs(EffectPass pass) {
    pass.dependencies.push_back(Name(PicaExtensionPass::PicaAuxiliaryOutputs));
    return pass;
}

}  // namespace

CompiledEffectGraph BuildPicaExtensionGraph(const PicaAttachmentFeatureRequests& r) {
    using P = PicaExtensionPass;
    // contact_shadows without directional_shadows counts as off, so it adds neither uses nor an
    // export.
    const bool contact_shadows = r.directional_shadows && r.contact_shadows;
    EffectGraph graph;

    std::vector<EffectResourceUse> auxiliary = AuxiliaryOutputUses(r);
    // Taken before the call below, since the list is moved away there and the order in which
    // arguments are evaluated is not fixed; testing it inside the call could see an emptied list.
    const bool auxiliary_enabled = !auxiliary.empty();
    graph.Add(Pass(P::PicaAuxiliaryOutputs, ExtensionStage::NativeLighting, ExtensionContractKind::AuxiliaryOutput,
                   auxiliary_enabled, std::move(auxiliary)));

    // Lighting reads the published map, while the map pass writes DirectionalShadowMapOutput. As
    // these are separate resources, lighting needs no dependency on the map pass.
    std::vector<EffectResourceUse> directional_lighting = {Reads(Resource::SceneView),
                                                           Reads(Resource::PublishedDirectionalShadowMap)};
    if (contact_shadows) {
        directional_lighting.push_back(Reads(Resource::PublishedContactShadows));
    }
    graph.Add(Pass(P::DirectionalShadowLighting, ExtensionStage::NativeLighting,
                   ExtensionContractKind::LightingContributor, r.directional_shadows, std::move(directional_lighting)));

    // What is read and what is written are different resources here too, so the pass can use the
    // published map and history while producing new ones, and no resource appears twice in its
    // list.
    std::vector<EffectResourceUse> directional_map = {
        Reads(Resource::ShadowCasterScene), Reads(Resource::PublishedDirectionalShadowMap),
        Reads(Resource::PublishedDirectionalShadowHistory), Writes(Resource::DirectionalShadowHistory),
        Writes(Resource::DirectionalShadowMapOutput)};
    if (contact_shadows) {
        directional_map.push_back(Reads(Resource::PublishedContactShadows));
        directional_map.push_back(Writes(Resource::ContactShadows));
    }
    EffectPass directional_map_pass =
        Pass(P::DirectionalShadowMap, ExtensionStage::PreLighting, ExtensionContractKind::AuxiliaryOutput,
             r.directional_shadows, std::move(directional_map));
    // The fallback has to be a later stage than PreLighting: BuildExtensionPassSchedulePlan
    // returns an invalid plan for one that is equal or earlier.
    directional_map_pass.fallback_stage = ExtensionStage::TargetEnd;
    graph.Add(std::move(directional_map_pass));
    // Exports follow the same condition as the pass. A disabled pass is not compiled, so its
    // outputs would have no writer, and CompileExtensionResourceGraph refuses to export such a
    // resource.
    if (r.directional_shadows) {
        graph.Export(Resource::DirectionalShadowMapOutput);
        graph.Export(Resource::DirectionalShadowHistory);
        if (contact_shadows) {
            graph.Export(Resource::ContactShadows);
        }
    }

    // The point shadow passes are built like the directional pair, with a published map to read
    // and a separate output to write, but without history or contact shadows.
    graph.Add(Pass(P::PointShadowLighting, ExtensionStage::NativeLighting, ExtensionContractKind::LightingContributor,
                   r.point_shadows, {Reads(Resource::SceneView), Reads(Resource::PublishedPointShadowMap)}));

    EffectPass point_map_pass =
        Pass(P::PointShadowMap, ExtensionStage::PreLighting, ExtensionContractKind::AuxiliaryOutput, r.point_shadows,
             {Reads(Resource::ShadowCasterScene), Reads(Resource::PublishedPointShadowMap),
              Writes(Resource::PointShadowMapOutput)});
    point_map_pass.fallback_stage = ExtensionStage::TargetEnd;
    graph.Add(std::move(point_map_pass));
    if (r.point_shadows) {
        graph.Export(Resource::PointShadowMapOutput);
    }

    graph.Add(AfterAuxiliaryOutputs(Pass(P::AmbientOcclusion, ExtensionStage::PostLighting,
                                         ExtensionContractKind::Composer, r.ambient_occlusion,
                                         {Reads(Resource::SceneView), Reads(Resource::SceneDepth),
                                          Reads(Resource::NormalGuide), Writes(Resource::AmbientOcclusionOutput)})));

    graph.Add(AfterAuxiliaryOutputs(
        Pass(P::Reflections, ExtensionStage::PostLighting, ExtensionContractKind::Composer, r.reflections,
             {Reads(Resource::SceneFrame), Reads(Resource::SceneView), Reads(Resource::DisplayColor),
              Reads(Resource::SceneDepth), Reads(Resource::NormalGuide), Reads(Resource::MaterialGuide),
              Writes(Resource::ReflectionOutput)})));

    graph.Add(AfterAuxiliaryOutputs(
        Pass(P::TemporalReconstruction, ExtensionStage::PostLighting, ExtensionContractKind::Composer,
             r.temporal_reconstruction,
             {Reads(Resource::SceneView), Reads(Resource::SceneDepth), Reads(Resource::MaterialGuide),
              Reads(Resource::RigidMotionGuide), Writes(Resource::MotionVectors), Writes(Resource::ReactiveMask)})));

    std::vector<EffectResourceUse> grass = {Reads(Resource::SceneFrame), Reads(Resource::SceneView),
                                            Writes(Resource::ExtensionGeometry)};
    // Grass takes the shadow resources only when directional shadows are on. They are the
    // published ones, so it needs no dependency on DirectionalShadowMap and can be enabled
    // independently of it.
    if (r.directional_shadows) {
        grass.push_back(Reads(Resource::PublishedDirectionalShadowMap));
        grass.push_back(Reads(Resource::PublishedDirectionalShadowHistory));
    }
    graph.Add(Pass(P::InteractiveGrass, ExtensionStage::LateGeometry, ExtensionContractKind::GeometryProvider,
                   r.interactive_grass, std::move(grass)));
    if (r.interactive_grass) {
        graph.Export(Resource::ExtensionGeometry);
    }

    // Declares reads only, so this pass adds no output that could be exported or read by another
    // pass.
    graph.Add(AfterAuxiliaryOutputs(Pass(P::ToonOutline, ExtensionStage::Composition, ExtensionContractKind::Composer,
                                         r.toon_outline,
                                         {Reads(Resource::SceneDepth), Reads(Resource::GeometryGuide),
                                          Reads(Resource::NormalGuide), Reads(Resource::RigidMotionGuide)})));

    // With both global_illumination and screen_space_global_illumination set, this pass is
    // disabled, but the auxiliary pass still writes the normal, material and albedo guides.
    graph.Add(Pass(P::SceneDistanceField, ExtensionStage::PostLighting, ExtensionContractKind::Observer,
                   r.global_illumination && !r.screen_space_global_illumination,
                   {Reads(Resource::SceneFrame), Reads(Resource::SceneView)}));

    return graph.Compile();
}

std::string_view PicaExtensionPassName(PicaExtensionPass pass) {
    const auto value = static_cast<std::uint8_t>(pass);
    // The bound is checked before indexing, so a value such as 11 cast to the enum gives an empty
    // view instead of reading past the table.
    return value < kPassNames.size() ? kPassNames[value] : std::string_view{};
}

bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass) {
    const std::string_view name = PicaExtensionPassName(pass);
    // The empty name of an out-of-range value is rejected here and never reaches the graph lookup.
    return !name.empty() && graph.FindPass(name) != nullptr;
}

}  // namespace Fast::Tavro
