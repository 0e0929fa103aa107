/*
 * Handles the per-frame side of the effect results: retiring published surfaces, clearing the
 * produced marks at frame start, and telling whose anti-aliasing a frame holds.
 */
#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"

namespace Fast::Renderer3ds {

void DisplayEffectSurfaceKey::Retire(Tavro::SceneSurfaceRegistry& registry) {
    // The flag makes a second call harmless, since a key is retired once per publication.
    if (!valid) return;
    registry.Retire(key);
    valid = false;
}

void DisplayEffectFrameResults::BeginFrame() {
    ambientOcclusion.ranThisFrame = false;
    hiZ.ranThisFrame = false;
    reflections.producedThisFrame = false;
    workingColor.producedThisFrame = false;
    upscaler.producedThisFrame = false;
    temporalAa.producedThisFrame = false;
    composite.producedThisFrame = false;
    smaa.producedThisFrame = false;
    uiOverlayComposedThisFrame = false;
}

bool DisplayEffectFrameResults::AntiAliasingBelongsTo(std::uint64_t nameSpace, std::uint32_t colorAddress) const {
    const Tavro::SceneSurfaceKey own{nameSpace, colorAddress, kDisplayEffectTemporalAaSurfaceKind};
    // A missing or unpublished result raises no objection; only one made for another target gives
    // false.
    const bool taa = !temporalAa.producedThisFrame || !temporalAa.surface.valid || temporalAa.surface.key == own;
    const bool smaaOwn = !smaa.producedThisFrame || (smaa.nameSpace == nameSpace && smaa.outputAddress == colorAddress);
    return taa && smaaOwn;
}

}  // namespace Fast::Renderer3ds
