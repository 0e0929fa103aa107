/*
 * Compares requested graphics modes with the capabilities the renderer reports; where one is
 * missing, the mode is overwritten in place and the correction is reported with its settings path
 * and a reason. Later tests in a function see what the earlier ones wrote, so their order decides
 * both the fallback and the message. TrimModesToCapabilities runs the checks in a fixed order with
 * one shared issue list and leaves out the surface lighting upgrade. The MSAA helpers find the
 * count that replaces one the device does not offer.
 */
#include "fast/tavro/settings/capability_rules.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "fast/tavro/settings/upscaler_contract.h"
#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro::Validation {
namespace {

using Id = GraphicsCapability;

// Stops at the first missing capability and does not tell which it was, so callers report one
// message that names the whole group. An empty list passes.
bool HasAll(const GraphicsCapabilities& capabilities, std::initializer_list<Id> ids) {
    for (const Id id : ids) {
        if (!capabilities.Has(id)) {
            return false;
        }
    }
    return true;
}

// For checks that hang on a single capability: the message is the reason stored with that
// capability, not a fixed text.
void CorrectWithReason(Issues& issues, const char* path, const GraphicsCapabilities& capabilities,
                       Id id) {
    Correct(issues, path, capabilities.Get(id).reason);
}

// Separate from the upgrade so that TrimModesToCapabilities can run it alone. NativePBR needs the
// capability just as the per-pixel modes do.
void CheckSurfaceLightingSupport(EffectsSettings& effects, const GraphicsCapabilities& capabilities,
                                 Issues& issues) {
    SurfaceLightingMode& mode = effects.SurfaceLighting;
    if (mode != SurfaceLightingMode::Native && !capabilities.Has(Id::SurfaceLighting)) {
        mode = SurfaceLightingMode::Native;
        CorrectWithReason(issues, "Graphics.Effects.SurfaceLighting", capabilities,
                          Id::SurfaceLighting);
    }
}

}  // namespace

void UpgradeSurfaceLighting(EffectsSettings& effects, const GraphicsCapabilities& capabilities) {
    SurfaceLightingMode& mode = effects.SurfaceLighting;
    // Done without looking at the capability. Where it is missing, CheckSurfaceLighting then takes
    // PerPixelPBR down to Native, so a request for PerPixel ends as Native with one correction.
    if (mode == SurfaceLightingMode::PerPixel) {
        mode = SurfaceLightingMode::PerPixelPBR;
    }
    // Raised only with the capability: otherwise the support check would turn NativePBR straight
    // back to Native and report a correction for a setting nobody had changed.
    if (mode == SurfaceLightingMode::Native && capabilities.Has(Id::SurfaceLighting)) {
        mode = SurfaceLightingMode::NativePBR;
    }
}

void CheckSurfaceLighting(EffectsSettings& effects, const GraphicsCapabilities& capabilities,
                          Issues& issues) {
    UpgradeSurfaceLighting(effects, capabilities);
    CheckSurfaceLightingSupport(effects, capabilities, issues);
}

void CheckDirectionalShadowMode(DirectionalShadowSettings& shadows,
                                const GraphicsCapabilities& capabilities, Issues& issues) {
    if (shadows.Mode == DirectionalShadowMode::VirtualShadowMaps &&
        !capabilities.Has(Id::NriDirectionalShadows)) {
        shadows.Mode = DirectionalShadowMode::Off;
        CorrectWithReason(issues, "Graphics.Effects.DirectionalShadows.Mode", capabilities,
                          Id::NriDirectionalShadows);
    }
}

void CheckPointShadowMode(PointShadowSettings& shadows, const GraphicsCapabilities& capabilities,
                          Issues& issues) {
    // Tests the same capability as the directional shadows, so its absence can turn off both kinds
    // and give two corrections, each under its own path.
    if (shadows.Mode == PointShadowMode::CubeMaps && !capabilities.Has(Id::NriDirectionalShadows)) {
        shadows.Mode = PointShadowMode::Off;
        CorrectWithReason(issues, "Graphics.Effects.PointShadows.Mode", capabilities,
                          Id::NriDirectionalShadows);
    }
}

void CheckBrixelizerGlobalIllumination(GlobalIlluminationSettings& gi,
                                       const GraphicsCapabilities& capabilities, Issues& issues) {
    if (gi.Mode != GlobalIlluminationMode::BrixelizerGI) {
        return;
    }
    static constexpr const char* kPath = "Graphics.Effects.GlobalIllumination.Mode";
    // The inputs are tested before the technique's own capability. When both are missing, the
    // message names the inputs and only one correction is made.
    if (!HasAll(capabilities, {Id::NriInterop, Id::SampledDepth, Id::NormalGuides,
                               Id::MaterialGuides, Id::MotionVectors, Id::ViewMetadata})) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kPath,
                "Global illumination requires NRI, sampled depth, normal/material guides, motion "
                "vectors and view metadata");
    } else if (!capabilities.Has(Id::GlobalIllumination)) {
        gi.Mode = GlobalIlluminationMode::Off;
        CorrectWithReason(issues, kPath, capabilities, Id::GlobalIllumination);
    }
}

void CheckScreenSpaceGlobalIllumination(GlobalIlluminationSettings& gi,
                                        const GraphicsCapabilities& capabilities, Issues& issues) {
    static constexpr const char* kPath = "Graphics.Effects.GlobalIllumination.Mode";
    // Relies on ScreenSpaceGI being the last named mode: one added after it would be turned off
    // here as unknown until this bound is moved.
    if (gi.Mode > GlobalIlluminationMode::ScreenSpaceGI) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kPath, "unknown global illumination mode");
        return;
    }
    if (gi.Mode != GlobalIlluminationMode::ScreenSpaceGI) {
        return;
    }
    // Unlike BrixelizerGI, this technique does not ask for normal or material guides, so it can
    // stay on where the other is turned off.
    if (!HasAll(capabilities,
                {Id::NriInterop, Id::SampledDepth, Id::MotionVectors, Id::ViewMetadata})) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kPath,
                "Screen-space global illumination requires NRI, sampled depth, motion vectors and "
                "view metadata");
    } else if (!capabilities.Has(Id::ScreenSpaceGlobalIllumination)) {
        gi.Mode = GlobalIlluminationMode::Off;
        CorrectWithReason(issues, kPath, capabilities, Id::ScreenSpaceGlobalIllumination);
    }
}

void CheckAntiAliasingMode(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities,
                           Issues& issues) {
    // TAA and the temporal upscalers need the same three capabilities, so the answer is worked out
    // once for both cases.
    const bool temporalInputs =
        HasAll(capabilities, {Id::MotionVectors, Id::TemporalAa, Id::ViewMetadata});
    switch (aa.Mode) {
        case AntiAliasingMode::TAA:
            if (!temporalInputs) {
                aa.Mode = AntiAliasingMode::Off;
                Correct(issues, "Graphics.AA.Mode",
                        "TAA requires motion vectors, temporal history and valid view metadata");
            }
            break;
        case AntiAliasingMode::SMAA1x:
            if (!capabilities.Has(Id::Smaa1x)) {
                aa.Mode = AntiAliasingMode::Off;
                Correct(issues, "Graphics.AA.Mode",
                        "SMAA 1x requires the three-stage NRI compute pipeline");
            }
            break;
        case AntiAliasingMode::Upscaler: {
            const UpscalerProvider provider = aa.Upscaler.Provider;
            const bool temporal = IsTemporalUpscaler(provider);
            // A provider that is not temporal passes on its own capability. A temporal one also
            // needs the shared inputs: with its capability reported but motion vectors missing, it
            // still ends in Off.
            const bool usable = capabilities.Has(UpscalerGraphicsCapability(provider)) &&
                                (!temporal || temporalInputs);
            if (!usable) {
                aa.Mode = AntiAliasingMode::Off;
                Correct(issues, "Graphics.AA.Upscaler",
                        temporal ? "the selected temporal NRI upscaler or its guides are unavailable"
                                 : "NRI NIS is unavailable in this build or on this GPU");
            }
            break;
        }
        // Off and FXAA need no capability here, and MSAA is left to CheckMsaaSamples.
        default: break;
    }
}

// The count is tested first, so MsaaGraphicsCapability is asked only about 2, 4 or 8. Without the
// depth resolve no count is offered at all.
bool OffersMsaaSamples(const GraphicsCapabilities& capabilities, std::uint8_t samples) {
    return (samples == 2 || samples == 4 || samples == 8) && capabilities.Has(Id::MsaaDepthResolve) &&
           capabilities.Has(MsaaGraphicsCapability(samples));
}

std::uint8_t NearestOfferedMsaaSamples(const GraphicsCapabilities& capabilities, std::uint8_t samples) {
    // Each count is twice the one before: nearness is the number of doublings between them.
    const auto doublings = [](std::uint8_t count) { return count >= 8 ? 3 : count >= 4 ? 2 : 1; };
    // 1 means that no offered count was found. The starting distance of 4 exceeds the largest real
    // one, 2 between counts 2 and 8, so the first offered count is always accepted.
    std::uint8_t nearest = 1;
    int distance = 4;
    // Counts rise and only a strictly smaller distance wins, which settles ties downwards: asked
    // for 4 where only 2 and 8 are offered, both are one doubling away and 2 is kept.
    for (const std::uint8_t count : {std::uint8_t{2}, std::uint8_t{4}, std::uint8_t{8}}) {
        // Counts in between rank with the step below them, so 6 is treated as 4; 0 and 1 rank with
        // 2, and anything above 8 ranks with 8. Asked for 16 with 2 and 4 offered, the distances
        // are 2 and 1, so 4 is chosen.
        const int apart = std::abs(doublings(count) - doublings(samples));
        if (OffersMsaaSamples(capabilities, count) && apart < distance) {
            nearest = count;
            distance = apart;
        }
    }
    return nearest;
}

// Only builds the text; the caller changes the setting. It expects nearest to be an offered count,
// 2 or more, because both sentences present it as one the device has.
std::string MsaaCountReplaced(unsigned samples, std::uint8_t nearest) {
    // The one-byte count is promoted to int here, so it prints as digits and not as a character.
    const std::string used = std::to_string(nearest) + "x";
    // One sample is no multisampling at all: MSAA asked for it takes the lowest count, as the settings page does.
    if (samples < 2) return "MSAA with " + std::to_string(samples) + (samples == 1 ? " sample" : " samples") +
                            " is no multisampling: it uses " + used +
                            ", the lowest count this device offers";
    return "MSAA " + std::to_string(samples) + "x is not offered by this device: it uses " + used +
           ", the nearest count it offers";
}

void CheckMsaaSamples(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities,
                      Issues& issues) {
    // A reference into aa: assigning to it changes the setting itself.
    std::uint8_t& samples = aa.MsaaSamples;
    if (aa.Mode != AntiAliasingMode::MSAA) {
        // Only a count outside 1, 2, 4 and 8 is reported. With MSAA off, 4 becomes 1 silently,
        // while 3 becomes 1 with a correction.
        if (samples != 1 && samples != 2 && samples != 4 && samples != 8) {
            Correct(issues, "Graphics.AA.MsaaSamples", "unsupported sample count reset to 1");
        }
        samples = 1;
        return;
    }
    if (OffersMsaaSamples(capabilities, samples)) return;
    // Any count asked for, offered or not, runs at the nearest one the device has.
    const std::uint8_t nearest = NearestOfferedMsaaSamples(capabilities, samples);
    if (nearest >= 2) {
        // The message must be built before samples is overwritten: for 16 replaced by 4 it would
        // otherwise say that 4x is not offered.
        Correct(issues, "Graphics.AA.MsaaSamples", MsaaCountReplaced(samples, nearest));
        samples = nearest;
        return;
    }
    // Reached when none of 2, 4 and 8 is offered. Mode and count change together, so a single
    // sample is never left under MSAA.
    aa.Mode = AntiAliasingMode::Off;
    samples = 1;
    Correct(issues, "Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU");
}

// ExclusiveFullscreen has to remain the last named mode, since anything above it is taken as
// unknown.
void CheckWindowMode(GraphicsWindowSettings& window, const GraphicsCapabilities& capabilities,
                     Issues& issues) {
    // A value with no name would be written as "Windowed" while the window stayed in the unknown mode.
    if (window.Mode > GraphicsWindowMode::ExclusiveFullscreen) {
        window.Mode = GraphicsWindowMode::Windowed;
        Correct(issues, "Graphics.Window.Mode", "unknown window mode");
    }
    // An unknown mode has become Windowed by now and cannot match, so at most one correction is
    // made.
    if (window.Mode == GraphicsWindowMode::ExclusiveFullscreen &&
        !capabilities.Has(Id::ExclusiveFullscreen)) {
        window.Mode = GraphicsWindowMode::Borderless;
        CorrectWithReason(issues, "Graphics.Window.Mode", capabilities, Id::ExclusiveFullscreen);
    }
}

void CheckVSync(GraphicsSettings& settings, const GraphicsCapabilities& capabilities,
                Issues& issues) {
    // Only an uncapped frame rate with VSync off is corrected. Under any other frame rate mode,
    // VSync off passes even when the capability is missing.
    if (settings.FrameRate.Mode == FrameRateMode::Uncapped && !settings.Presentation.VSync &&
        !capabilities.Has(Id::VSyncOff)) {
        settings.Presentation.VSync = true;
        CorrectWithReason(issues, "Graphics.Presentation.VSync", capabilities, Id::VSyncOff);
    }
}

void CheckAmbientOcclusionMode(AmbientOcclusionSettings& ao,
                               const GraphicsCapabilities& capabilities, Issues& issues) {
    static constexpr const char* kPath = "Graphics.Effects.AO.Mode";
    // Comes first because its inputs serve every technique. Once it sets Off, neither test below
    // can match, so a missing input gives one correction even if the technique's own capability is
    // missing too.
    if (ao.Mode != AmbientOcclusionMode::Off &&
        !HasAll(capabilities,
                {Id::NriInterop, Id::SampledDepth, Id::NormalGuides, Id::ViewMetadata})) {
        ao.Mode = AmbientOcclusionMode::Off;
        Correct(issues, kPath, "AO requires NRI, sampled depth, normals and valid view metadata");
    }
    // GTAO has no test of its own: with the shared inputs present it is kept.
    if (ao.Mode == AmbientOcclusionMode::CACAO && !capabilities.Has(Id::Cacao)) {
        ao.Mode = AmbientOcclusionMode::Off;
        CorrectWithReason(issues, kPath, capabilities, Id::Cacao);
    }
    if (ao.Mode == AmbientOcclusionMode::MXAO && !capabilities.Has(Id::Mxao)) {
        ao.Mode = AmbientOcclusionMode::Off;
        CorrectWithReason(issues, kPath, capabilities, Id::Mxao);
    }
}

void CheckReflectionMode(ReflectionSettings& reflections, const GraphicsCapabilities& capabilities,
                         Issues& issues) {
    static constexpr const char* kPath = "Graphics.Effects.Reflections.Mode";
    // Covers HiZ as well as FidelityFX SSSR, so the fallback below never lands on a mode whose
    // inputs are missing.
    if (reflections.Mode != ReflectionMode::Off &&
        !HasAll(capabilities, {Id::NriInterop, Id::SampledColor, Id::SampledDepth,
                               Id::NormalGuides, Id::MaterialGuides, Id::ViewMetadata})) {
        reflections.Mode = ReflectionMode::Off;
        Correct(issues, kPath,
                "SSR requires NRI, sampled color/depth, normal/material guides and view metadata");
    }
    // Must follow the shared test: with those inputs missing Mode is already Off and is not
    // brought back as HiZ. If they are present and only motion vectors are missing, FidelityFXSSSR
    // becomes HiZ and reflections stay on.
    if (reflections.Mode == ReflectionMode::FidelityFXSSSR &&
        !HasAll(capabilities,
                {Id::FidelityFxSssr, Id::MotionVectors, Id::TemporalAa, Id::LinearSceneColor})) {
        reflections.Mode = ReflectionMode::HiZ;
        Correct(issues, kPath,
                "FidelityFX SSSR requires its Vulkan provider, motion vectors, temporal history and "
                "linear HDR working color; falling back to Hi-Z SSR");
    }
}

Issues TrimModesToCapabilities(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    Issues issues;
    EffectsSettings& effects = settings.Effects;
    // Calls the support check directly, not CheckSurfaceLighting: with the capability present
    // PerPixel stays PerPixel here, where the other function would make it PerPixelPBR.
    CheckSurfaceLightingSupport(effects, capabilities, issues);
    CheckDirectionalShadowMode(effects.DirectionalShadows, capabilities, issues);
    CheckPointShadowMode(effects.PointShadows, capabilities, issues);
    CheckBrixelizerGlobalIllumination(effects.GlobalIllumination, capabilities, issues);
    // Follows the Brixelizer check on the same field but acts on other modes: BrixelizerGI turned
    // Off there is not replaced by ScreenSpaceGI here.
    CheckScreenSpaceGlobalIllumination(effects.GlobalIllumination, capabilities, issues);
    CheckAntiAliasingMode(settings.AA, capabilities, issues);
    // Only MSAA's own check: outside it the sample count is left as it is.
    if (settings.AA.Mode == AntiAliasingMode::MSAA) CheckMsaaSamples(settings.AA, capabilities, issues);
    CheckWindowMode(settings.Window, capabilities, issues);
    CheckVSync(settings, capabilities, issues);
    CheckAmbientOcclusionMode(effects.AO, capabilities, issues);
    CheckReflectionMode(effects.Reflections, capabilities, issues);
    // Empty when the settings passed unchanged; otherwise the corrections follow the order of the
    // calls above.
    return issues;
}

}  // namespace Fast::Tavro::Validation
