/*
 * Turns graphics settings, two environment switches and a few device facts into the flags, sample
 * count, scale and attachment requests that a frame is built from. ResolveFrameFeatures is the
 * centre: it works out plain booleans first, masks most of them with the Authentic preset, copies
 * some into the requests and asks ResolveInternalScale for the scale at the end. The last two
 * functions serve a grass smoke run: one makes placement rules from texture selectors, the other
 * puts them into a copy of the settings. No state is kept here between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast {
namespace {

using namespace Tavro;

// Just the exact string "1" turns a switch on; unset, empty, "true" and "01" all count as off.
bool SwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The largest of 2, 4 and 8 samples that `samples` reaches.
std::uint32_t MsaaRequest(std::uint8_t samples) {
    // There is no way to ask for a single sample here: 0 and 1 also give 2, while 6 gives 4 and 16
    // gives 8.
    if (samples >= 8) {
        return 8;
    }
    return samples >= 4 ? 4 : 2;
}

// An optional "0x", then 1 to 16 hexadecimal digits and nothing else; 0 for anything else.
std::uint64_t ParseHashFilter(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    const std::size_t length = std::strlen(text);
    // Sixteen digits fill 64 bits, so a longer text would push its first digits out of the value.
    // A bare "0x" has length 0 by now and is refused too.
    if (length == 0 || length > 16) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        // Each digit moves the earlier ones up by four bits: "1f" gives 1, then (1 << 4) | 15 =
        // 31.
        value = (value << 4) | digit;
    }
    return value;
}

}  // namespace

FrameFeatureSwitches ReadFrameFeatureSwitches() {
    return {.taa = SwitchOn("TAVRO_GRAPHICS_TAA"), .motion = SwitchOn("TAVRO_GRAPHICS_MOTION")};
}

float ResolveInternalScale(AntiAliasingMode mode, float upscalerScalingFactor, float renderScale) {
    if (mode == AntiAliasingMode::Upscaler) {
        // The render scale is ignored in this mode. A factor of 2 gives 0.5; a factor of 4 gives
        // 0.25, which is raised to 1/3. A factor below 1 cannot push the scale above 1.
        return std::clamp(1.0f / upscalerScalingFactor, 1.0f / 3.0f, 1.0f);
    }
    // Needed before the clamp, which would hand a NaN straight through because its comparisons are
    // false. An infinity also becomes 1 here instead of the upper limit 2.
    if (!std::isfinite(renderScale)) {
        return 1.0f;
    }
    return std::clamp(renderScale, 1.0f / 3.0f, 2.0f);
}

FrameFeatures ResolveFrameFeatures(const GraphicsSettings& settings, const FrameFeatureSwitches& switches,
                                   const FrameDeviceFacts& device) {
    const AntiAliasingMode aa = settings.AA.Mode;
    const UpscalerSettings& upscaler = settings.AA.Upscaler;
    const EffectsSettings& effects = settings.Effects;

    // The provider counts only while the upscaler is the chosen mode; one left over in the
    // settings has no effect under another mode.
    const bool temporalUpscaler = aa == AntiAliasingMode::Upscaler && IsTemporalUpscaler(upscaler.Provider);
    const bool temporalAa = switches.taa || temporalUpscaler || aa == AntiAliasingMode::TAA;
    // These flags build on each other: temporal anti-aliasing implies motion, and motion implies
    // the composite. The TAA switch alone therefore raises all three, whatever mode is set.
    const bool motion = switches.motion || temporalAa;
    const bool composite = aa == AntiAliasingMode::Upscaler || aa == AntiAliasingMode::SMAA1x || motion;
    const bool taaOrSmaa = switches.taa || aa == AntiAliasingMode::SMAA1x || aa == AntiAliasingMode::TAA;
    const bool nativeFidelity = settings.Preset == GraphicsPreset::Authentic;

    FrameFeatures features;
    features.nativeFidelity = nativeFidelity;
    features.temporalAa = temporalAa && !nativeFidelity;
    features.upscaleOrMotionComposite = composite && !nativeFidelity;
    features.taaOrSmaa = taaOrSmaa && !nativeFidelity;
    features.uiOverlayPass = aa == AntiAliasingMode::Upscaler && !nativeFidelity && device.uiOverlayAvailable;
    features.fxaa = aa == AntiAliasingMode::FXAA ? 1u : 0u;
    // Of the contract, only the phase count is read, so a 1 by 1 size is enough to ask for it.
    features.jitterPhaseCount =
        temporalUpscaler ? ResolveUpscalerContract(upscaler.Provider, upscaler.Quality, 1, 1).jitterPhaseCount : 8u;

    // An unsupported count drops straight to 1, not to the next lower one: a request for 8 against
    // a mask of 7 (1, 2 and 4 samples) gives 7 & 8 = 0, hence 1 sample. Other modes keep the
    // member's default.
    if (device.depthResolve && aa == AntiAliasingMode::MSAA) {
        const std::uint32_t request = MsaaRequest(settings.AA.MsaaSamples);
        // Vulkan's sample-count bit n stands for 2^n samples, so a count is its own bit.
        features.msaaSamples = (device.supportedSampleCounts & request) != 0 ? request : 1u;
    }

    const GlobalIlluminationMode gi = effects.GlobalIllumination.Mode;
    features.globalIllumination = gi != GlobalIlluminationMode::Off && !nativeFidelity;
    features.screenSpaceGi = gi == GlobalIlluminationMode::ScreenSpaceGI && !nativeFidelity;
    const bool mxao = effects.AO.Mode == AmbientOcclusionMode::MXAO;
    features.temporalHistory =
        !nativeFidelity && (motion || features.globalIllumination || (mxao && effects.AO.Mxao.Temporal));

    Renderer3ds::PicaAttachmentFeatureRequests& r = features.requests;
    // Requests copied from the features are already off under the Authentic preset, while the
    // others follow the effect settings alone. FrameSettingsStep::Run throws if such a frame ends
    // up with a guide mask that is not empty.
    r.directional_shadows = effects.DirectionalShadows.Mode == DirectionalShadowMode::VirtualShadowMaps;
    r.ambient_occlusion = effects.AO.Mode != AmbientOcclusionMode::Off;
    r.toon_outline = effects.Toon.Mode != ToonMode::Off && effects.Toon.OutlineEnabled;
    r.reflections = effects.Reflections.Mode != ReflectionMode::Off;
    r.temporal_reconstruction = features.temporalHistory;
    r.interactive_grass = settings.Grass.Quality != GrassQuality::Off && device.interactiveGrassAvailable;
    r.global_illumination = features.globalIllumination;
    r.point_shadows = effects.PointShadows.Mode == PointShadowMode::CubeMaps;
    // Debug views 11 and 12 show the geometry normals themselves.
    const std::uint8_t view = effects.AO.MxaoDebugView;
    // Screen-space global illumination asks for this guide with or without MXAO; the normal source
    // and the debug view matter only while MXAO is the active mode.
    r.geometry_guide = mxao ? effects.AO.Mxao.Normals == MxaoNormalSource::Geometry || view == 11 || view == 12 ||
                                  features.screenSpaceGi
                            : features.screenSpaceGi;
    r.screen_space_global_illumination = features.screenSpaceGi;
    r.contact_shadows = r.directional_shadows && effects.DirectionalShadows.ContactShadows.Enabled;

    features.internalScale =
        ResolveInternalScale(aa, UpscalerScalingFactor(upscaler.Quality), settings.RenderScale);
    return features;
}

std::vector<GrassPlacementRule> BuildGrassSmokeRules(const std::vector<GrassTextureSelector>& selectors,
                                                     const char* hashFilter) {
    const std::uint64_t filter = ParseHashFilter(hashFilter);
    std::vector<GrassPlacementRule> rules;
    for (const GrassTextureSelector& selector : selectors) {
        // The limit counts accepted rules, so selectors dropped by the filter do not use it up.
        if (rules.size() == kMaximumGrassSmokeRules) {
            break;
        }
        // A filter of 0 means no filter, so a missing or malformed hash lets each selector
        // through.
        if (filter != 0 && selector.Rgba8Hash != filter) {
            continue;
        }
        GrassPlacementRule rule;
        // Ids follow the accepted rules, starting at 1 and without gaps where selectors were
        // skipped.
        rule.RuleId = static_cast<std::uint32_t>(rules.size() + 1);
        rule.Target = selector;
        rule.Channel = GrassSampleChannel::Luminance;
        rule.Wrap = GrassWrapOverride::Material;
        rule.Invert = false;
        rule.InputBlack = 0.0f;
        rule.InputWhite = 1.0f;
        rule.ResponseExponent = 1.0f;
        rule.OutputBlack = 0.0f;
        rule.OutputWhite = 1.0f;
        rule.MaximumSlopeDegrees = 48.0f;
        rule.NormalOffset = 0.5f;
        rules.push_back(std::move(rule));
    }
    return rules;
}

GraphicsSettings GrassSmokeSettings(GraphicsSettings settings, std::vector<GrassPlacementRule> rules) {
    // Leaving the Authentic preset matters, since ResolveFrameFeatures would otherwise treat the
    // frame as native fidelity. The settings came in by value, so the caller's own object is
    // changed only if it was moved in.
    settings.Preset = GraphicsPreset::Custom;
    InteractiveGrassSettings& grass = settings.Grass;
    grass.Quality = GrassQuality::Medium;
    grass.Budget.MaxInstancesPerRoom = 30000;
    grass.Budget.DrawDistance = 1200.0f;
    grass.Generation.InstancesPerSquareMeter = 3.0f;
    grass.Wind.DirectionDegrees = 35.0f;
    grass.Wind.Strength = 0.5f;
    grass.Wind.Speed = 1.2f;
    grass.Sources = std::move(rules);
    return settings;
}

}  // namespace Fast
