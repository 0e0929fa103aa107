/*
 * Turns a display effect plan into the list of transient images its passes write. The extents are
 * resolved first, from the plan, the optional render target and the display size; the request
 * builder then pairs each enabled pass with its format and one of those extents. Both steps must
 * be given the same plan and target, or an image could be requested at a size resolved for other
 * passes.
 */
#include "fast/backends/vulkan_pica/pica_display_graph_requests.h"

#include <vulkan/vulkan_core.h>

#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast::Renderer3ds {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

constexpr std::uint32_t kTransientUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

bool Upscales(const Tavro::DisplayEffectPlan& plan) {
    return plan.Enabled(Pass::TemporalUpscaler) || plan.Enabled(Pass::NIS);
}

// The first colour the upscaler stage reads (TemporalUpscaler before NIS); None when it reads none.
R UpscalerColorRead(const Tavro::DisplayEffectPlan& plan) {
    // NIS is assumed when the temporal upscaler is off, so this is meant to be called only after
    // Upscales has returned true.
    const Pass stage = plan.Enabled(Pass::TemporalUpscaler) ? Pass::TemporalUpscaler : Pass::NIS;
    for (const Tavro::EffectResourceUse& use : plan.Bindings(stage)) {
        if (Tavro::EffectAccessReads(use.access) && Tavro::IsEffectColorResource(use.resource)) return use.resource;
    }
    return R::None;
}

}  // namespace

PicaDisplayGraphExtents ResolvePicaDisplayGraphExtents(const Tavro::DisplayEffectPlan& plan,
                                                       std::optional<PicaImageExtent> target,
                                                       PicaImageExtent display, Tavro::UpscalerQuality quality) {
    PicaDisplayGraphExtents extents;
    // SMAA follows the target's size only when a composite is planned: with an 800x480 target and
    // a 400x240 display it gets 800x480 with the composite and 400x240 without.
    extents.smaa = target && plan.Enabled(Pass::Composite) ? *target : display;
    const bool sssrWorkingColor =
        plan.reflection_mode == Tavro::ReflectionMode::FidelityFXSSSR && plan.Enabled(Pass::Reflections);
    extents.workingColor = target && sssrWorkingColor ? *target : display;
    // Without an upscaler both of its extents stay 0x0, and no request uses them.
    if (!Upscales(plan)) return extents;

    switch (UpscalerColorRead(plan)) {
        // Depends on workingColor having been resolved above, as that image may have either the
        // target's or the display's size.
        case R::LinearWorkingColor: extents.upscalerRender = extents.workingColor; break;
        case R::DisplayColor:
        case R::SceneTargetColor:
        case R::None: extents.upscalerRender = display; break;
        // Other colours, such as the composite output, are sized by the target when there is one.
        default: extents.upscalerRender = target ? *target : display; break;
    }
    // The output size is derived from what the stage reads, not from the display extent.
    const Tavro::UpscalerContract contract = Tavro::ResolveUpscalerContractFromRender(
        plan.upscaler_provider, quality, extents.upscalerRender.width, extents.upscalerRender.height);
    extents.upscaled = {contract.outputWidth, contract.outputHeight};
    return extents;
}

std::vector<Tavro::EffectTransientImageRequirement> BuildPicaDisplayGraphTransientRequests(
    const Tavro::DisplayEffectPlan& plan, std::optional<PicaImageExtent> target,
    const PicaDisplayGraphExtents& extents) {
    std::vector<Tavro::EffectTransientImageRequirement> requests;
    const auto request = [&](R resource, VkFormat format, PicaImageExtent extent, std::uint32_t mips = 1) {
        requests.push_back({resource, static_cast<std::uint32_t>(format), extent.width, extent.height, mips, 1, 1,
                            kTransientUsage});
    };
    // These passes work at the target's size, so without a target they get no image even when
    // enabled; SMAA and the upscaler below can still get theirs.
    if (target) {
        const PicaImageExtent t = *target;
        if (plan.Enabled(Pass::Motion)) {
            request(R::MotionVectors, VK_FORMAT_R16G16B16A16_SFLOAT, t);
            request(R::ReactiveMask, VK_FORMAT_R16_SFLOAT, t);
        }
        if (plan.Enabled(Pass::AmbientOcclusion)) request(R::AmbientOcclusionOutput, VK_FORMAT_R32_SFLOAT, t);
        if (plan.Enabled(Pass::HiZ)) {
            // The only request with a mip count other than the default 1; it is derived from the
            // same extent as the image.
            request(R::HiZPyramid, VK_FORMAT_R32_SFLOAT, t, Tavro::ResolveHiZMipCount(t.width, t.height));
        }
        if (plan.Enabled(Pass::WorkingColor)) {
            request(R::LinearWorkingColor, VK_FORMAT_R16G16B16A16_SFLOAT, extents.workingColor);
        }
        if (plan.Enabled(Pass::Reflections)) request(R::ReflectionOutput, VK_FORMAT_R16G16B16A16_SFLOAT, t);
        if (plan.Enabled(Pass::GlobalIllumination)) {
            request(R::GlobalIlluminationOutput, VK_FORMAT_R16G16B16A16_SFLOAT, t);
            // The second output is needed only when reflections take their specular part from
            // global illumination, in either of the two modes.
            if (plan.specular_gi_reflections || plan.hiz_reflections_with_gi_specular) {
                request(R::GlobalIlluminationSecondaryOutput, VK_FORMAT_R16G16B16A16_SFLOAT, t);
            }
        }
        if (plan.Enabled(Pass::Composite)) request(R::SceneCompositeOutput, VK_FORMAT_R16G16B16A16_SFLOAT, t);
    }
    if (plan.Enabled(Pass::SMAA)) request(R::SmaaOutput, VK_FORMAT_R16G16B16A16_SFLOAT, extents.smaa);
    if (Upscales(plan)) request(R::UpscaledOutput, VK_FORMAT_R16G16B16A16_SFLOAT, extents.upscaled);
    return requests;
}

}  // namespace Fast::Renderer3ds
