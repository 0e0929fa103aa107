/*
 * Turns one set of display settings into a compiled graph of display passes and the flags that
 * describe it. BuildDisplayEffectPlan boils the input down to Conditions, declares the passes with
 * their uses, dependencies and enabled state, and compiles the graph. For a copy or a fully
 * resolved scene the graph is then projected: passes that write requested resources or serve only
 * the other domain are cut, and the rest is compiled again. The flags are read last, from
 * whichever graph remains. Pass names tie the steps together, as the key for dependencies and
 * lookups.
 */
#include "fast/tavro/effects/display/display_effect_plan.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>
#include <utility>

#include "fast/tavro/effects/graph/effect_graph.h"

namespace Fast::Tavro {
namespace {

using Renderer::ExtensionContractKind;
using Renderer::ExtensionStage;
using R = EffectResource;

// Indexed by the numeric value of DisplayEffectPass, so the order here must follow the enum. The
// strings are also the passes' identity in the graph: two equal entries would make FindPass and
// the dependency lists ambiguous.
constexpr std::array<std::string_view, 15> kPassNames = {
    "Guides",      "AmbientOcclusion", "HiZ",  "Reflections", "Outline",      "Composite",
    "Motion",      "TAA",              "TemporalUpscaler",    "NIS",          "SMAA",
    "Scanout",     "WorkingColor",     "SceneComposition",    "GlobalIllumination",
};

std::string Name(DisplayEffectPass pass) { return std::string(DisplayEffectPassName(pass)); }

// Stages are compared by number during projection, which relies on the enum's values rising in
// execution order, from the lighting stages through Composition and TargetEnd to Scanout.
unsigned StageValue(ExtensionStage stage) { return static_cast<unsigned>(stage); }

bool Writes(const CompiledEffectPass& pass, EffectResource resource) {
    return std::any_of(pass.uses.begin(), pass.uses.end(), [resource](const EffectResourceUse& use) {
        return use.resource == resource && EffectAccessWrites(use.access);
    });
}

// The uses of one pass as they are declared, conditional ones included only when their condition holds.
class Uses {
public:
    // Returns the builder itself, so calls chain and the uses keep the order in which they were
    // written. A false condition leaves the list untouched.
    Uses& Read(EffectResource resource, bool when = true) { return Add(resource, EffectResourceAccess::Read, when); }
    Uses& Write(EffectResource resource, bool when = true) {
        return Add(resource, EffectResourceAccess::Write, when);
    }
    // Moves the list out, so the builder is spent afterwards and Take belongs at the end of a
    // chain.
    std::vector<EffectResourceUse> Take() { return std::move(uses_); }

private:
    Uses& Add(EffectResource resource, EffectResourceAccess access, bool when) {
        if (when) {
            uses_.push_back({resource, access});
        }
        return *this;
    }

    std::vector<EffectResourceUse> uses_;
};

// A disabled pass is declared too, with its uses and dependencies filled in; only the enabled flag
// tells it apart. The kind defaults to Composer, and Guides is the one declaration that overrides
// it.
EffectPass Declare(DisplayEffectPass which, ExtensionStage stage, bool enabled, std::vector<std::string> dependencies,
                   std::vector<EffectResourceUse> uses,
                   ExtensionContractKind kind = ExtensionContractKind::Composer) {
    EffectPass pass;
    pass.name = Name(which);
    pass.dependencies = std::move(dependencies);
    pass.enabled = enabled;
    pass.stage = stage;
    pass.kind = kind;
    pass.uses = std::move(uses);
    return pass;
}

std::vector<std::string> Names(std::initializer_list<DisplayEffectPass> passes) {
    std::vector<std::string> names;
    names.reserve(passes.size());
    for (const auto pass : passes) {
        names.push_back(Name(pass));
    }
    return names;
}

// The answers from which the passes are declared. They are worked out once in Derive so that a
// pass's enabled state, its uses and the uses of its neighbours rest on the same decisions;
// testing the raw input again in a declaration could let a pass read something that no enabled
// pass writes.
struct Conditions {
    bool scene = false;
    bool camera = false;
    bool view = false;
    bool ao = false;
    bool ao_temporal = false;
    bool ao_geometry = false;
    bool outline = false;
    bool reflections_requested = false;
    bool sssr = false;
    bool gi = false;
    bool ssgi = false;
    bool gi_specular = false;
    bool reflections = false;
    bool taa = false;
    bool smaa = false;
    bool nis = false;
    bool fsr = false;
    bool temporal_upscaler = false;
    bool motion = false;
    bool composite = false;
    bool working_color = false;
    bool upscale_from_scene_target = false;
    bool copy = false;
    bool diagnostic_view = false;
    // These four form a chain: the colour the frame starts from, the colour the composite reads,
    // the colour after the composite, and the colour the last pass reads. With an outline and TAA
    // on a plain display they are DisplayColor, DisplayColor, SceneCompositeOutput and
    // TemporalAaOutput.
    EffectResource source_color = R::DisplayColor;
    EffectResource composite_input = R::DisplayColor;
    EffectResource scene_color = R::DisplayColor;
    EffectResource final_color = R::DisplayColor;
};

// Only the value 1 counts as set; 0 and any other value, such as 2, read as off.
bool Set(std::uint8_t field) { return field == 1; }

// The order of the assignments matters, since later conditions are built from earlier ones: scene,
// camera and view narrow step by step, then come the effects, then the decisions on composite and
// working colour, and finally the colour chain.
Conditions Derive(const DisplayEffectPlanInput& in) {
    Conditions c;
    c.copy = Set(in.copy_destination);
    c.diagnostic_view = Set(in.guide_diagnostic_view);
    c.scene = Set(in.scene_image) && in.composition_purpose == 0;
    c.camera = c.scene && Set(in.camera_present);
    c.view = c.camera && Set(in.camera_view_valid);
    const bool ao_mode = in.ambient_occlusion_mode != AmbientOcclusionMode::Off;
    c.ao = c.camera && ao_mode;
    // Temporal ambient occlusion needs the valid view and not just a camera, because it reads
    // motion vectors and the Motion pass exists only with a valid view.
    c.ao_temporal = c.view && ao_mode && Set(in.mxao_temporal);
    c.ao_geometry = c.ao && Set(in.mxao_geometry_normals);
    c.outline = c.scene && in.toon_mode != ToonMode::Off && Set(in.toon_outline);
    c.reflections_requested = c.camera && in.reflection_mode != ReflectionMode::Off;
    c.sssr = c.camera && in.reflection_mode == ReflectionMode::FidelityFXSSSR;
    c.gi = c.view && Set(in.global_illumination_available);
    const bool screen_space_gi = Set(in.screen_space_global_illumination);
    c.ssgi = c.gi && screen_space_gi;
    // Specular global illumination gives way to the screen-space variant and to SSSR. It may
    // accompany HiZ reflections, or stand alone with reflections off, in which case it is what
    // enables the Reflections pass.
    c.gi_specular = c.gi && !screen_space_gi && Set(in.global_illumination_specular) &&
                    in.reflection_mode != ReflectionMode::FidelityFXSSSR;
    c.reflections = c.reflections_requested || c.gi_specular;
    // The gate closes only for a copy that does not allow temporal passes, and it then holds back
    // SMAA as well as TAA.
    const bool temporal_gate = c.copy ? Set(in.copy_temporal_allowed) : true;
    c.taa = c.view && temporal_gate && (in.antialiasing_mode == AntiAliasingMode::TAA || Set(in.force_taa));
    c.smaa = c.scene && temporal_gate && in.antialiasing_mode == AntiAliasingMode::SMAA1x && Set(in.smaa_available);
    // A copy is not upscaled, so neither provider can be chosen for one. NIS needs only a scene,
    // whereas FSR and DLSS also need the valid view that their motion vectors depend on.
    const bool upscale = c.scene && !c.copy && in.antialiasing_mode == AntiAliasingMode::Upscaler &&
                         Set(in.upscaler_available);
    c.nis = upscale && in.upscaler_provider == UpscalerProvider::NIS;
    c.fsr = upscale && c.view && in.upscaler_provider == UpscalerProvider::FSR;
    const bool dlss = upscale && c.view && in.upscaler_provider == UpscalerProvider::DLSS;
    c.temporal_upscaler = c.fsr || dlss;
    // Each consumer of motion vectors is named here. A new one must be added as well, or it would
    // read an image whose producer is disabled. A forced request counts only outside a copy.
    c.motion = c.view && (c.taa || c.sssr || c.gi || c.temporal_upscaler || c.ao_temporal ||
                          (!c.copy && Set(in.force_motion)));
    // Without a composite, the last pass applies ambient occlusion, outline and reflections
    // itself. That is too late when an antialiasing pass, an upscaler or a copy needs the finished
    // scene colour, so those combinations get a separate composite. Global illumination forces one
    // in each case, as the last pass does not read its output. Ambient occlusion alone thus runs
    // without a composite; adding SMAA brings it in.
    c.composite = ((c.ao || c.outline || c.reflections) &&
                   (c.smaa || c.nis || c.taa || c.temporal_upscaler || c.copy)) ||
                  c.gi;
    // TAA and the temporal upscalers take their colour from the composite if there is one and from
    // the working colour otherwise. SSSR reads the working colour itself, so it needs the
    // conversion even beside a composite. This line therefore has to come after the composite
    // decision.
    c.working_color = ((c.taa || c.temporal_upscaler) && !c.composite) || c.sssr;
    c.upscale_from_scene_target = Set(in.scene_target_color_available) && Set(in.scene_image) &&
                                  Set(in.scene_fully_resolved) && (c.temporal_upscaler || c.nis) && !c.copy;

    c.source_color = c.upscale_from_scene_target ? R::SceneTargetColor : R::DisplayColor;
    c.composite_input = c.working_color ? R::LinearWorkingColor : c.source_color;
    c.scene_color = c.composite ? R::SceneCompositeOutput : c.composite_input;
    // The order of the tests settles which output wins when several are on: SMAA, then an
    // upscaler, then TAA. SMAA chosen together with a forced TAA, for instance, leaves SmaaOutput
    // as the final colour.
    c.final_color = c.smaa                              ? R::SmaaOutput
                    : (c.temporal_upscaler || c.nis)    ? R::UpscaledOutput
                    : c.taa                             ? R::TemporalAaOutput
                                                        : c.scene_color;
    return c;
}

// The reads shared by SceneComposition and Scanout.
void AddFinalReads(Uses& uses, const Conditions& c) {
    uses.Read(c.final_color);
    // A composite has already folded these outputs into the scene colour, so reading them here as
    // well would declare bindings that the last pass does not need.
    if (!c.composite) {
        uses.Read(R::AmbientOcclusionOutput, c.ao).Read(R::AmbientGuide, c.ao);
        uses.Read(R::ReflectionOutput, c.reflections).Read(R::MaterialGuide, c.reflections);
    }
    // The first branch applies the outline in the last pass. The diagnostic view needs depth and
    // normals even after a composite, which is why its test does not look at the composite; in the
    // outline branch both are already among the reads.
    if (c.outline && !c.composite) {
        uses.Read(R::SceneDepth).Read(R::NormalGuide).Read(R::GeometryGuide).Read(R::RigidMotionGuide).Read(
            R::FogGuide);
    } else if (c.ao && c.diagnostic_view) {
        uses.Read(R::SceneDepth).Read(R::NormalGuide);
    }
}

// The two extra reads of the upscalers when they upscale from the scene target's colour.
void AddSceneTargetReads(Uses& uses, const Conditions& c) {
    if (!c.upscale_from_scene_target) {
        return;
    }
    // The caller has already declared a read of the scene colour. If that is the scene target
    // itself, as with NIS and no other effect, the second read is left out so that the resource is
    // not listed twice.
    uses.Read(R::DisplayColor).Read(R::SceneTargetColor, c.scene_color != R::SceneTargetColor);
}

// The pass takes one of three shapes, tested in order: SSSR, the HiZ kind, and specular global
// illumination alone. The enabled state is the same condition in each, so a disabled pass falls
// through to the last shape.
EffectPass DeclareReflections(const Conditions& c) {
    using P = DisplayEffectPass;
    constexpr auto stage = ExtensionStage::PostLighting;
    Uses uses;
    if (c.sssr) {
        uses.Read(R::SceneFrame).Read(R::SceneView).Read(R::LinearWorkingColor).Read(R::SceneDepth);
        // Motion needs a valid view, which the screen-space tracer does not: without one it traces
        // without motion vectors rather than reading an image nothing produces.
        uses.Read(R::NormalGuide).Read(R::MaterialGuide).Read(R::HiZPyramid).Read(R::MotionVectors, c.motion);
        uses.Write(R::ReflectionOutput);
        return Declare(P::Reflections, stage, c.reflections, Names({P::Guides, P::HiZ, P::WorkingColor, P::Motion}),
                       uses.Take());
    }
    if (c.reflections_requested) {
        uses.Read(R::SceneView).Read(R::DisplayColor).Read(R::NormalGuide).Read(R::MaterialGuide);
        // The secondary output is written only when specular global illumination is on, so this
        // read and the dependency below are tied to the same condition.
        uses.Read(R::HiZPyramid).Read(R::GlobalIlluminationSecondaryOutput, c.gi_specular);
        uses.Write(R::ReflectionOutput);
        auto dependencies = Names({P::Guides, P::HiZ});
        if (c.gi_specular) {
            dependencies.push_back(Name(P::GlobalIllumination));
        }
        return Declare(P::Reflections, stage, c.reflections, std::move(dependencies), uses.Take());
    }
    // Specular global illumination alone, or a disabled pass.
    uses.Read(R::SceneView).Read(R::NormalGuide).Read(R::MaterialGuide).Read(R::GlobalIlluminationSecondaryOutput);
    uses.Write(R::ReflectionOutput);
    return Declare(P::Reflections, stage, c.reflections, Names({P::Guides, P::GlobalIllumination}), uses.Take());
}

// Adds all fifteen passes, whatever the settings. The dependency lists may name passes that are
// disabled here, so they count on Compile accepting such names, and the plan's Enabled counts on
// the compiled graph holding just the enabled ones.
void DeclarePasses(EffectGraph& graph, const Conditions& c) {
    using P = DisplayEffectPass;
    constexpr auto lighting = ExtensionStage::PostLighting;
    constexpr auto composition = ExtensionStage::Composition;
    constexpr auto target_end = ExtensionStage::TargetEnd;

    Uses guides;
    // Each guide is written only if some pass declared below reads it. A pass that starts to read
    // a guide must have its condition added to the matching line, or it will read an image that
    // was not produced.
    guides.Write(R::NormalGuide, c.ao || c.outline || c.reflections || c.gi);
    guides.Write(R::MaterialGuide, c.reflections || c.motion);
    guides.Write(R::RigidMotionGuide, c.motion || c.outline);
    guides.Write(R::AmbientGuide, c.ao);
    if (c.outline) {
        guides.Write(R::FogGuide).Write(R::GeometryGuide);
    } else {
        guides.Write(R::GeometryGuide, c.ssgi || c.ao_geometry);
    }
    guides.Write(R::DiffuseAlbedoGuide, c.gi);
    auto guide_uses = guides.Take();
    // Must be evaluated before the list is moved into the declaration. With no effect asking for a
    // guide the list is empty and the pass is disabled.
    const bool guides_enabled = !guide_uses.empty();
    graph.Add(Declare(P::Guides, ExtensionStage::NativeLighting, guides_enabled, {}, std::move(guide_uses),
                      ExtensionContractKind::AuxiliaryOutput));

    graph.Add(Declare(P::WorkingColor, lighting, c.working_color, {},
                      Uses().Read(c.source_color).Write(R::LinearWorkingColor).Take()));

    auto ao_dependencies = Names({P::Guides});
    if (c.ao_temporal) {
        ao_dependencies.push_back(Name(P::Motion));
    }
    graph.Add(Declare(P::AmbientOcclusion, lighting, c.ao, std::move(ao_dependencies),
                      Uses()
                          .Read(R::SceneView)
                          .Read(R::SceneDepth)
                          .Read(R::NormalGuide)
                          .Read(R::MotionVectors, c.ao_temporal)
                          .Read(R::GeometryGuide, c.ao_geometry)
                          .Write(R::AmbientOcclusionOutput)
                          .Take()));

    // Both reflection modes trace against the pyramid, and FSR reads it in place of the scene
    // depth. Specular global illumination alone does not read it and so does not enable this pass.
    graph.Add(Declare(P::HiZ, lighting, c.reflections_requested || c.fsr, {},
                      Uses().Read(R::SceneDepth).Write(R::HiZPyramid).Take()));

    graph.Add(Declare(P::Motion, lighting, c.motion, Names({P::Guides}),
                      Uses()
                          .Read(R::SceneView)
                          .Read(R::SceneDepth)
                          .Read(R::MaterialGuide)
                          .Read(R::RigidMotionGuide)
                          .Write(R::MotionVectors)
                          .Write(R::ReactiveMask)
                          .Take()));

    graph.Add(DeclareReflections(c));

    Uses gi;
    gi.Read(R::SceneView).Read(R::DiffuseAlbedoGuide).Read(R::SceneDepth);
    if (c.ssgi) {
        gi.Read(R::GeometryGuide).Read(R::NormalGuide);
    } else {
        gi.Read(R::NormalGuide).Read(R::MaterialGuide);
    }
    // The motion read carries no condition because global illumination itself switches Motion on.
    // The secondary output is declared only for the specular case, matching its readers in
    // DeclareReflections.
    gi.Read(R::MotionVectors).Write(R::GlobalIlluminationOutput).Write(R::GlobalIlluminationSecondaryOutput,
                                                                       c.gi_specular);
    graph.Add(Declare(P::GlobalIllumination, lighting, c.gi, Names({P::Guides, P::Motion}), gi.Take()));

    // This pass declares no write, so no reader can pull it into the graph. The passes that come
    // after it name it as a dependency, and a projection can keep it on its stage alone.
    graph.Add(Declare(P::Outline, composition, c.outline, Names({P::Guides}),
                      Uses()
                          .Read(R::SceneDepth)
                          .Read(R::GeometryGuide)
                          .Read(R::NormalGuide)
                          .Read(R::RigidMotionGuide)
                          .Read(R::FogGuide)
                          .Take()));

    Uses composite;
    // Working colour, scene target or display colour, as Derive chose. The reads that follow use
    // the same conditions as the passes that write them, so the composite lists only outputs that
    // exist.
    composite.Read(c.composite_input);
    composite.Read(R::AmbientOcclusionOutput, c.ao).Read(R::AmbientGuide, c.ao);
    composite.Read(R::ReflectionOutput, c.reflections).Read(R::MaterialGuide, c.reflections);
    composite.Read(R::GlobalIlluminationOutput, c.gi).Read(R::DiffuseAlbedoGuide, c.gi);
    if (c.outline) {
        composite.Read(R::SceneDepth).Read(R::NormalGuide).Read(R::GeometryGuide).Read(R::RigidMotionGuide).Read(
            R::FogGuide);
    }
    composite.Write(R::SceneCompositeOutput);
    graph.Add(Declare(P::Composite, composition, c.composite,
                      Names({P::AmbientOcclusion, P::Reflections, P::Outline, P::WorkingColor, P::GlobalIllumination}),
                      composite.Take()));

    graph.Add(Declare(P::TAA, composition, c.taa, Names({P::Composite, P::Motion, P::WorkingColor}),
                      Uses()
                          .Read(c.scene_color)
                          .Read(R::SceneDepth)
                          .Read(R::MotionVectors)
                          .Write(R::TemporalAaOutput)
                          .Take()));

    Uses upscaler;
    // Reading the pyramid here is why FSR also enables HiZ; DLSS takes the plain depth instead.
    upscaler.Read(R::SceneView).Read(c.scene_color).Read(c.fsr ? R::HiZPyramid : R::SceneDepth);
    upscaler.Read(R::MotionVectors).Read(R::ReactiveMask);
    AddSceneTargetReads(upscaler, c);
    upscaler.Write(R::UpscaledOutput);
    graph.Add(Declare(P::TemporalUpscaler, target_end, c.temporal_upscaler,
                      Names({P::Composite, P::Motion, P::HiZ, P::WorkingColor}), upscaler.Take()));

    Uses nis;
    nis.Read(c.scene_color);
    AddSceneTargetReads(nis, c);
    nis.Write(R::UpscaledOutput);
    // The scene colour NIS and SMAA read is the working colour when no composite runs.
    graph.Add(Declare(P::NIS, target_end, c.nis, Names({P::Composite, P::WorkingColor}), nis.Take()));

    graph.Add(Declare(P::SMAA, composition, c.smaa, Names({P::Composite, P::WorkingColor}),
                      Uses().Read(c.scene_color).Write(R::SmaaOutput).Take()));

    // SceneComposition and Scanout are alternatives: a copy ends in the first, everything else in
    // the second. The upscalers are absent from the dependencies here because a copy rules them
    // out.
    Uses composition_uses;
    AddFinalReads(composition_uses, c);
    composition_uses.Write(R::SceneCompositionOutput);
    graph.Add(Declare(P::SceneComposition, composition, c.copy,
                      Names({P::AmbientOcclusion, P::Reflections, P::Outline, P::Composite, P::TAA, P::SMAA,
                             P::WorkingColor}),
                      composition_uses.Take()));

    Uses scanout;
    AddFinalReads(scanout, c);
    scanout.Write(R::PresentationTarget);
    graph.Add(Declare(P::Scanout, ExtensionStage::Scanout, !c.copy,
                      Names({P::AmbientOcclusion, P::Reflections, P::Outline, P::Composite, P::TAA,
                             P::TemporalUpscaler, P::NIS, P::SMAA, P::WorkingColor}),
                      scanout.Take()));
}

// Lists the results that a resolved image can stand in for. Guides, motion vectors, the HiZ
// pyramid and the working colour are not among them, so their producers can stay if a kept pass
// reads them. SceneCompositionOutput must stay out as well, or a resolved copy would lose the very
// pass that writes its result.
bool RequestableByProjection(EffectResource resource) {
    switch (resource) {
    case R::DisplayColor:
    case R::AmbientOcclusionOutput:
    case R::ReflectionOutput:
    case R::ReservedExtensionImage:
    case R::SceneCompositeOutput:
    case R::TemporalAaOutput:
    case R::UpscaledOutput:
    case R::SmaaOutput:
    case R::PresentationTarget:
    case R::ReservedPresentationResource:
    case R::GlobalIlluminationOutput:
    case R::GlobalIlluminationSecondaryOutput:
    case R::SceneTargetColor:
        return true;
    default:
        return false;
    }
}

// Reduces the compiled graph to one domain. For a resolved scene it also requests the listed
// outputs of all passes up to Composition, so their writers are dropped and readers get the
// substitute. For example, ambient occlusion with TAA on a resolved display requests
// AmbientOcclusionOutput, SceneCompositeOutput and TemporalAaOutput; Scanout then reads
// DisplayColor, and nothing else is left to run. An unresolved copy requests nothing and is cut by
// domain alone.
void Project(DisplayEffectPlan& plan, const DisplayEffectPlanInput& in, const Conditions& c) {
    const bool resolved = Set(in.scene_image) && Set(in.scene_fully_resolved);
    std::vector<EffectResource> requested;
    EffectResource substitute = c.source_color;
    if (resolved) {
        std::bitset<kEffectResourceCount> listed;
        for (const auto& pass : plan.graph.passes) {
            if (StageValue(pass.stage) > StageValue(ExtensionStage::Composition)) {
                continue;
            }
            for (const auto& use : pass.uses) {
                const auto value = static_cast<std::size_t>(use.resource);
                if (EffectAccessWrites(use.access) && RequestableByProjection(use.resource) && !listed[value]) {
                    listed.set(value);
                    requested.push_back(use.resource);
                }
            }
        }
        // If the pass that writes the scene colour took the working colour as input, as the
        // composite does with SSSR, its readers are given the working colour instead of the source
        // colour.
        const bool working_color_feeds_scene = std::any_of(
            plan.graph.passes.begin(), plan.graph.passes.end(), [&c](const CompiledEffectPass& pass) {
                return Writes(pass, c.scene_color) && pass.ReadsResource(R::LinearWorkingColor);
            });
        if (working_color_feeds_scene) {
            substitute = R::LinearWorkingColor;
        }
    }
    const auto domain = c.copy ? DisplayEffectDomain::Scene : DisplayEffectDomain::Presentation;
    EffectGraph projected;
    // The projection hands back passes of its own, so the old graph can be overwritten once they
    // have been added.
    for (auto& pass : ProjectDisplayEffectPasses(plan.graph, domain, requested, substitute)) {
        projected.Add(std::move(pass));
    }
    if (c.copy) {
        projected.Export(R::SceneCompositionOutput);
    }
    plan.graph = projected.Compile();
    // An unresolved copy reports the colour its SceneComposition pass reads, for instance
    // TemporalAaOutput with TAA. In the other projected plans the display colour stands for the
    // finished scene.
    plan.display_color = (c.copy && !resolved) ? c.final_color : R::DisplayColor;
}

// Looks at the compiled graph and not at Conditions, so an effect that projection removed is
// reported as off even though the settings ask for it. It needs the plan's reflection mode and
// upscaler provider to be filled in already.
void DeriveFlags(DisplayEffectPlan& plan, const DisplayEffectPlanInput& in) {
    using P = DisplayEffectPass;
    plan.ambient_occlusion = plan.Enabled(P::AmbientOcclusion);
    plan.outline = plan.Enabled(P::Outline);
    plan.reflections = plan.Enabled(P::Reflections);
    plan.global_illumination = plan.Enabled(P::GlobalIllumination);
    // With the reflection mode off, specular global illumination is the only thing that can have
    // enabled the pass.
    plan.specular_gi_reflections = plan.reflections && plan.reflection_mode == ReflectionMode::Off;
    plan.hiz_reflections_with_gi_specular = plan.reflections && plan.global_illumination &&
                                            Set(in.global_illumination_specular) &&
                                            !Set(in.screen_space_global_illumination) &&
                                            plan.reflection_mode == ReflectionMode::HiZ;
    plan.sssr_reflections = plan.reflections && plan.reflection_mode == ReflectionMode::FidelityFXSSSR;
    // Taken from the input alone, so it can be true for a direct presentation or a resolved scene
    // whose graph has no pass that uses the camera.
    plan.scene_camera_valid = Set(in.scene_image) && Set(in.camera_present) && Set(in.camera_view_valid) &&
                              in.composition_purpose == 0;
    plan.temporal_aa = plan.Enabled(P::TAA);
    plan.smaa = plan.Enabled(P::SMAA);
    plan.nis = plan.Enabled(P::NIS);
    plan.temporal_upscaler = plan.Enabled(P::TemporalUpscaler);
    plan.fsr = plan.temporal_upscaler && plan.upscaler_provider == UpscalerProvider::FSR;
    plan.dlss = plan.temporal_upscaler && plan.upscaler_provider == UpscalerProvider::DLSS;
    // The provider is a single value, so at most one of the two upscaling passes is present and
    // the order of the lookups does not matter.
    const CompiledEffectPass* upscaler = plan.FindPass(P::TemporalUpscaler);
    if (upscaler == nullptr) {
        upscaler = plan.FindPass(P::NIS);
    }
    plan.upscale_reads_scene_target = upscaler != nullptr && upscaler->ReadsResource(R::SceneTargetColor);
    plan.motion_vectors = plan.Enabled(P::Motion);
    plan.writes_guides = plan.graph.guide_mask != 0;
}

}  // namespace

// A value beyond the table yields an empty name, which FindPass turns into null without searching
// the graph.
std::string_view DisplayEffectPassName(DisplayEffectPass pass) {
    const auto value = static_cast<std::size_t>(pass);
    return value < kPassNames.size() ? kPassNames[value] : std::string_view();
}

const CompiledEffectPass* DisplayEffectPlan::FindPass(DisplayEffectPass pass) const {
    const auto name = DisplayEffectPassName(pass);
    return name.empty() ? nullptr : graph.FindPass(name);
}

bool DisplayEffectPlan::Enabled(DisplayEffectPass pass) const { return FindPass(pass) != nullptr; }

// The span points into this plan's graph and is valid only while that graph is neither replaced
// nor destroyed. An absent pass gives an empty span, so callers can take its size without a check.
std::span<const EffectResourceUse> DisplayEffectPlan::Bindings(DisplayEffectPass pass) const {
    const auto* compiled = FindPass(pass);
    return compiled != nullptr ? std::span<const EffectResourceUse>(compiled->uses)
                               : std::span<const EffectResourceUse>();
}

std::uint64_t DisplayEffectPlan::DeclaredBindingCount() const { return graph.DeclaredBindingCount(); }

DisplayEffectPlan BuildDisplayEffectPlan(const DisplayEffectPlanInput& input) {
    DisplayEffectPlan plan;
    plan.reflection_mode = input.reflection_mode;
    plan.upscaler_provider = input.upscaler_provider;

    // Direct presentation skips Derive altogether: the graph is a single Scanout from the display
    // colour, whatever effects the settings name.
    if (Set(input.direct_presentation)) {
        EffectGraph graph;
        graph.Add(Declare(DisplayEffectPass::Scanout, ExtensionStage::Scanout, true, {},
                          Uses().Read(R::DisplayColor).Write(R::PresentationTarget).Take()));
        plan.graph = graph.Compile();
        DeriveFlags(plan, input);
        return plan;
    }

    const Conditions conditions = Derive(input);
    EffectGraph graph;
    DeclarePasses(graph, conditions);
    plan.graph = graph.Compile();
    plan.display_color = conditions.scene_color;

    const bool resolved = Set(input.scene_image) && Set(input.scene_fully_resolved);
    // A graph that failed to compile is left as it is, with its error still readable in the plan.
    // An unresolved scene that is not a copy needs no projection and keeps the scene colour as its
    // display colour.
    if (plan.graph.error.empty() && (conditions.copy || resolved)) {
        Project(plan, input, conditions);
    }
    DeriveFlags(plan, input);
    return plan;
}

// Walks the passes from last to first, so that by the time a pass is visited the reads of the kept
// passes after it are known. This needs the compiled order to place producers before their
// readers. A graph with an error yields an empty list.
std::vector<EffectPass> ProjectDisplayEffectPasses(const CompiledEffectGraph& graph, DisplayEffectDomain domain,
                                                   std::span<const EffectResource> requested,
                                                   EffectResource substitute) {
    std::vector<EffectPass> kept;
    if (!graph.error.empty()) {
        return kept;
    }
    std::bitset<kEffectResourceCount + 1> in_requested;  // None has a bit too, so no value is out of range
    for (const auto resource : requested) {
        if (static_cast<std::size_t>(resource) <= kEffectResourceCount) {
            in_requested.set(static_cast<std::size_t>(resource));
        }
    }
    auto requested_bit = [&in_requested](EffectResource resource) {
        const auto value = static_cast<std::size_t>(resource);
        return value <= kEffectResourceCount && in_requested[value];
    };
    std::bitset<kEffectResourceCount + 1> read_by_kept;
    auto read_bit = [&read_by_kept](EffectResource resource) {
        const auto value = static_cast<std::size_t>(resource);
        return value <= kEffectResourceCount && read_by_kept[value];
    };

    for (auto it = graph.passes.rbegin(); it != graph.passes.rend(); ++it) {
        const CompiledEffectPass& pass = *it;
        bool writes_requested = false;
        bool writes_read = false;
        for (const auto& use : pass.uses) {
            if (EffectAccessWrites(use.access)) {
                writes_requested = writes_requested || requested_bit(use.resource);
                writes_read = writes_read || read_bit(use.resource);
            }
        }
        // One requested output is enough to drop the whole pass, including anything else it
        // writes, and this holds even if it lies in the wanted domain.
        if (writes_requested) {
            continue;
        }
        const unsigned stage = StageValue(pass.stage);
        const bool in_domain = domain == DisplayEffectDomain::Scene
                                   ? stage <= StageValue(ExtensionStage::Composition)
                                   : stage >= StageValue(ExtensionStage::TargetEnd);
        // A pass outside the domain survives only as a producer for a kept one, as Guides does
        // when a kept Scanout reads the normals.
        if (!in_domain && !writes_read) {
            continue;
        }
        // The old dependencies are left behind on purpose, since they may name dropped passes; the
        // last loop rebuilds them.
        EffectPass projected;
        projected.name = pass.name;
        projected.stage = pass.stage;
        projected.kind = pass.kind;
        for (auto use : pass.uses) {
            // Only reads can be redirected here: a pass that writes a requested resource was
            // already dropped above.
            if (EffectAccessReads(use.access) && requested_bit(use.resource)) {
                use.resource = substitute;
            }
            // Substitution can make two reads equal. NIS upscaling from the scene target after a
            // composite reads SceneCompositeOutput, DisplayColor and SceneTargetColor; the first
            // becomes SceneTargetColor, and the later one is then left out.
            if (std::find(projected.uses.begin(), projected.uses.end(), use) == projected.uses.end()) {
                projected.uses.push_back(use);
            }
        }
        // Recorded from the projected uses, after substitution, so that the producer of the
        // substitute is kept too. With the working colour as substitute, this is what retains the
        // WorkingColor pass.
        for (const auto& use : projected.uses) {
            const auto value = static_cast<std::size_t>(use.resource);
            if (EffectAccessReads(use.access) && value <= kEffectResourceCount) {
                read_by_kept.set(value);
            }
        }
        kept.push_back(std::move(projected));
    }
    // Back to execution order. This has to happen before the next loop, which stores pointers to
    // names inside these elements and would be misled by any later move or resize.
    std::reverse(kept.begin(), kept.end());

    std::array<const std::string*, kEffectResourceCount> producers{};
    for (auto& pass : kept) {
        for (const auto& use : pass.uses) {
            const auto value = static_cast<std::size_t>(use.resource);
            if (!EffectAccessReads(use.access) || value >= kEffectResourceCount) {
                continue;
            }
            // The latest earlier writer of the resource, or null if it comes from outside the
            // graph, as the scene depth does; then there is nothing to wait for. A producer
            // already listed is not added twice.
            const std::string* producer = producers[value];
            if (producer != nullptr && *producer != pass.name &&
                std::find(pass.dependencies.begin(), pass.dependencies.end(), *producer) ==
                    pass.dependencies.end()) {
                pass.dependencies.push_back(*producer);
            }
        }
        // Writes are entered after the pass's reads have been looked up, so a pass that reads and
        // writes the same resource depends on the previous writer and not on itself.
        for (const auto& use : pass.uses) {
            const auto value = static_cast<std::size_t>(use.resource);
            if (EffectAccessWrites(use.access) && value < kEffectResourceCount) {
                producers[value] = &pass.name;
            }
        }
    }
    return kept;
}

}  // namespace Fast::Tavro
