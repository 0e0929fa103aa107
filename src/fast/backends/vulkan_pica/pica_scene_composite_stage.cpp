/*
 * Decides from plain inputs and this frame's recorded results whether the scene composite is run,
 * reused or skipped, and how strongly GI and reflections enter it. Nothing here records GPU work
 * or keeps state between calls. The TAA and upscaler checks answer the questions that the stage
 * input carries as taaReusable and upscalerReuse, so those answers must be known before the stage
 * decision is made.
 */
#include "fast/backends/vulkan_pica/pica_scene_composite_stage.h"

#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/reflection_settings.h"

namespace Fast::Renderer3ds {

// The separate kinds keep a copy-path composite from matching an ordinary one at the same
// namespace and address.
Tavro::SceneSurfaceKey PicaCompositeSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress, bool copyPath) {
    return {nameSpace, colorAddress, copyPath ? kCopyCompositeSurfaceKind : kCompositeSurfaceKind};
}

PicaSceneCompositeStageDecision PicaSceneCompositeStage(const DisplayEffectFrameResults::Composite& record,
                                                        const PicaSceneCompositeStageInput& input) {
    PicaSceneCompositeStageDecision decision;
    if (!input.enabled || !input.targetPresent) return decision;
    decision.reusable =
        record.producedThisFrame && input.outputSurvives && record.surface.valid &&
        record.surface.key == PicaCompositeSurfaceKey(input.nameSpace, input.colorAddress, input.copyPath);
    if (input.copyPath) {
        decision.wanted = true;
    } else {
        const bool taa = input.taaEnabled && !input.taaReusable;
        // TAA and the temporal upscaler count only with motion vectors bound, and a reused upscale
        // silences both upscalers. GI input is enough by itself, whether SMAA is on or off. With
        // TAA as the sole consumer and no motion vectors, the result is false.
        decision.wanted = (input.motionVectorsBound && (taa || (input.temporalUpscalerEnabled && !input.upscalerReuse))) ||
                          (input.nisEnabled && !input.upscalerReuse) ||
                          (input.smaaEnabled && (!input.smaaProducedThisFrame || input.giInput)) ||
                          (!input.smaaEnabled && input.giInput);
    }
    decision.effects = (input.ambientOcclusionBound || input.reflectionsProduced || input.outlineWithTarget ||
                        input.giInput) &&
                       input.passAvailable;
    // Running comes first, so a reusable composite is still redone when it is wanted and has
    // effects. Wanted without effects falls through to reuse, or stays at skip when nothing is
    // reusable.
    if (decision.wanted && decision.effects) {
        decision.action = PicaStageAction::Run;
    } else if (decision.reusable) {
        decision.action = PicaStageAction::Reuse;
    }
    return decision;
}

bool PicaTemporalAaReusable(const DisplayEffectFrameResults::TemporalAa& record, bool taaEnabled,
                            bool targetPresent, std::uint64_t nameSpace, std::uint32_t colorAddress) {
    const Tavro::SceneSurfaceKey own{nameSpace, colorAddress, kDisplayEffectTemporalAaSurfaceKind};
    // A result without history does not count, even if it was produced this frame for the same
    // surface.
    return taaEnabled && targetPresent && record.producedThisFrame && record.history && record.surface.valid &&
           record.surface.key == own;
}

bool PicaUpscalerReuse(const DisplayEffectFrameResults::Upscaler& record, const PicaUpscalerReuseInput& input) {
    const bool matches = input.upscalerEnabled && record.producedThisFrame &&
                         record.provider == static_cast<std::uint8_t>(input.provider) &&
                         record.nameSpace == input.nameSpace && record.outputAddress == input.outputAddress;
    return matches && input.outputSurvives;
}

float PicaCompositeGiStrength(const Tavro::GlobalIlluminationSettings& gi, float sourceScale) {
    const bool validating = gi.Mode == Tavro::GlobalIlluminationMode::ScreenSpaceGI && gi.ScreenSpace.Validation;
    // With a diffuse intensity of 0.4 and a source scale of 0.5 this gives 0.2, or 0.5 while
    // validating.
    return (validating ? 1.0f : gi.DiffuseIntensity) * sourceScale;
}

float PicaCompositeReflectionStrength(bool materialReflectionsOnly, const Tavro::GlobalIlluminationSettings& gi,
                                      const Tavro::ReflectionSettings& reflections, float sourceScale) {
    // The source scale applies only to the material-only case: 0.5 x a specular intensity of 0.8
    // gives 0.4, while the other strength is returned unscaled.
    return materialReflectionsOnly ? sourceScale * gi.SpecularIntensity : reflections.Strength;
}

}  // namespace Fast::Renderer3ds
