#pragma once

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Tavro {
struct GlobalIlluminationSettings;
struct ReflectionSettings;
}  // namespace Fast::Tavro

// The scene-composite stage of the display graph: whether a later stage wants the composite, whether
// there is anything to compose, and whether this frame's earlier composite can stand in.
namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kCompositeSurfaceKind = 9;
inline constexpr std::uint8_t kCopyCompositeSurfaceKind = 14;

Tavro::SceneSurfaceKey PicaCompositeSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress, bool copyPath);

struct PicaSceneCompositeStageInput {
    bool enabled = false;
    bool targetPresent = false;
    bool copyPath = false;
    std::uint64_t nameSpace = 0;
    std::uint32_t colorAddress = 0;  // the target's
    bool outputSurvives = true;      // `PicaTransientOutputSurvives` for the composite image
    // The consumers.
    bool motionVectorsBound = false;
    bool taaEnabled = false;
    bool taaReusable = false;
    bool temporalUpscalerEnabled = false;
    bool upscalerReuse = false;
    bool nisEnabled = false;
    bool smaaEnabled = false;
    bool smaaProducedThisFrame = false;
    bool giInput = false;  // the GI image exists, GI is enabled and a target is present
    // The effects to compose.
    bool ambientOcclusionBound = false;
    bool reflectionsProduced = false;
    bool outlineWithTarget = false;
    bool passAvailable = false;
};

struct PicaSceneCompositeStageDecision {
    bool reusable = false;  // this frame's composite of the same surface is still in its image
    bool wanted = false;    // a later stage reads it
    bool effects = false;   // something to compose and a pass to do it
    PicaStageAction action = PicaStageAction::Skip;
};

// Runs when wanted with effects to compose (even when reusable); otherwise a reusable result is left
// for the re-binding before the scanout.
PicaSceneCompositeStageDecision PicaSceneCompositeStage(const DisplayEffectFrameResults::Composite& record,
                                                        const PicaSceneCompositeStageInput& input);

// This frame's TAA result of the target with its history.
bool PicaTemporalAaReusable(const DisplayEffectFrameResults::TemporalAa& record, bool taaEnabled,
                            bool targetPresent, std::uint64_t nameSpace, std::uint32_t colorAddress);

struct PicaUpscalerReuseInput {
    bool upscalerEnabled = false;  // NIS or the temporal upscaler
    Tavro::UpscalerProvider provider = Tavro::UpscalerProvider::NIS;  // the plan's
    std::uint64_t nameSpace = 0;
    std::uint32_t outputAddress = 0;  // the transfer's
    bool outputSurvives = true;       // `PicaTransientOutputSurvives` for the upscaled image
};
// This frame's upscaled picture of the same output by the same provider, not overwritten since.
bool PicaUpscalerReuse(const DisplayEffectFrameResults::Upscaler& record, const PicaUpscalerReuseInput& input);

// The bounce strength: 1 while the screen-space provider validates, else the diffuse intensity; both
// scaled by the resolved sources.
float PicaCompositeGiStrength(const Tavro::GlobalIlluminationSettings& gi, float sourceScale);
// Material-only reflections come from GI's specular term; others keep their own strength.
float PicaCompositeReflectionStrength(bool materialReflectionsOnly, const Tavro::GlobalIlluminationSettings& gi,
                                      const Tavro::ReflectionSettings& reflections, float sourceScale);

}  // namespace Fast::Renderer3ds
