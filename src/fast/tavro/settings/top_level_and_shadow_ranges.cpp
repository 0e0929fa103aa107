/*
 * Forces numeric settings into their permitted ranges in place and tells the caller nothing about
 * what it changed. Where ClampFinite is used, a NaN or infinite value becomes the last argument
 * instead of the nearer bound. The directional shadow section is covered by two steps: its PCF
 * radius is limited together with the point shadows, so ClampDirectionalShadowRanges alone leaves
 * that field as it was.
 */
#include "fast/tavro/settings/top_level_and_shadow_ranges.h"

#include <cstdint>

#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro::Validation {

void ClampTopLevelRanges(GraphicsSettings& settings) {
    GraphicsOutputSettings& output = settings.Output;
    // Width and height are raised separately and have no upper limit here: 300 x 900 becomes 320 x
    // 900, so the aspect ratio is not kept.
    if (output.Width < 320) {
        output.Width = 320;
    }
    if (output.Height < 240) {
        output.Height = 240;
    }
    output.RefreshRate = Clamp<std::uint32_t>(output.RefreshRate, 30, 1000);

    // The lower bound is the float nearest to one third.
    settings.RenderScale = ClampFinite(settings.RenderScale, 1.0f / 3.0f, 2.0f, 1.0f);

    settings.Camera.FovMultiplier = Clamp(settings.Camera.FovMultiplier, 1.0f, 1.5f);
    TemporalAntiAliasingSettings& taa = settings.AA.TAA;
    taa.HistoryWeight = Clamp(taa.HistoryWeight, 0.0f, 0.98f);
    taa.ClampExpansion = Clamp(taa.ClampExpansion, 0.0f, 0.5f);
    taa.Sharpness = Clamp(taa.Sharpness, 0.0f, 1.0f);
    UpscalerSettings& upscaler = settings.AA.Upscaler;
    upscaler.Sharpness = Clamp(upscaler.Sharpness, 0.0f, 1.0f);
    // The comparison relies on CNN being the last enumerator; a new model added after it would be
    // reset to Default here.
    if (upscaler.DlssModel > DlssModel::CNN) {
        upscaler.DlssModel = DlssModel::Default;
    }
}

void ClampDirectionalShadowRanges(DirectionalShadowSettings& shadows) {
    // An unlisted size is replaced, not moved to the nearest: 4000 becomes 2048.
    if (shadows.Resolution != 2048 && shadows.Resolution != 4096) {
        shadows.Resolution = 2048;
    }
    // An infinite distance ends at 65536 like a finite one that is too large, while 10 becomes 50.
    shadows.MaximumDistance = ClampFinite(shadows.MaximumDistance, 50.0f, 65536.0f, 65536.0f);
    shadows.DepthBiasConstant = ClampFinite(shadows.DepthBiasConstant, 0.0f, 16.0f, 1.25f);
    shadows.DepthBiasSlope = ClampFinite(shadows.DepthBiasSlope, 0.0f, 16.0f, 1.75f);
    shadows.Strength = ClampFinite(shadows.Strength, 0.0f, 4.0f, 0.8f);
    shadows.NormalBias = ClampFinite(shadows.NormalBias, 0.0f, 10.0f, 1.0f);

    ContactShadowSettings& contact = shadows.ContactShadows;
    contact.Length = AtMost<std::uint8_t>(contact.Length, 2);
    contact.SurfaceThickness = ClampFinite(contact.SurfaceThickness, 0.001f, 0.1f, 0.01f);
    contact.Opacity = ClampFinite(contact.Opacity, 0.0f, 1.0f, 1.0f);
    contact.Blur = ClampFinite(contact.Blur, 0.0f, 10.0f, 1.0f);
}

void ClampPointShadowRanges(EffectsSettings& effects) {
    DirectionalShadowSettings& directional = effects.DirectionalShadows;
    directional.PcfRadius = AtMost<std::uint8_t>(directional.PcfRadius, 2);

    PointShadowSettings& point = effects.PointShadows;
    // The same replacement with a middle default: 2048 becomes 512, not 1024.
    if (point.Resolution != 256 && point.Resolution != 512 && point.Resolution != 1024) {
        point.Resolution = 512;
    }
    point.MaxLights = Clamp<std::uint8_t>(point.MaxLights, 1, 8);
    point.Range = ClampFinite(point.Range, 0.25f, 1.0f, 1.0f);
    point.Strength = ClampFinite(point.Strength, 0.0f, 1.0f, 1.0f);
}

}  // namespace Fast::Tavro::Validation
