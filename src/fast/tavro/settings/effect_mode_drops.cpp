/*
 * Compares the stored effect settings with those used for rendering and turns the differences into
 * messages for the user. Each of the four checks needs two things: the modes differ, and the
 * rendered one is Off. A mode that was swapped for another active mode is therefore not reported.
 * Ambient occlusion takes its reason from the capabilities, both shadow kinds name the lighting
 * model, and global illumination chooses between the two.
 */
#include "fast/tavro/settings/effect_mode_drops.h"

#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings_document_names.h"

namespace Fast::Tavro {
namespace {

namespace Doc = SettingsDocument;

constexpr const char* kModernOnly = "active only with the Modern lighting model";

// Get also answers for an id that was never published, so the text then ends in "capability not
// reported".
std::string Unavailable(const char* what, const GraphicsCapabilities& capabilities, GraphicsCapability id) {
    return std::string(what) + " unavailable: " + capabilities.Get(id).reason;
}

}  // namespace

std::vector<DroppedEffectMode> DroppedEffectModes(const EffectsSettings& stored, const EffectsSettings& rendered,
                                                  const GraphicsCapabilities& capabilities) {
    std::vector<DroppedEffectMode> dropped;
    if (stored.AO.Mode != rendered.AO.Mode && rendered.AO.Mode == AmbientOcclusionMode::Off) {
        // The stored mode cannot be Off here, because it differs from a rendered Off. MXAO is told
        // apart and the other modes take the CACAO capability.
        const bool mxao = stored.AO.Mode == AmbientOcclusionMode::MXAO;
        dropped.push_back({"Graphics.Effects.AO.Mode", std::string(Doc::WrittenName(Doc::kAoNames, stored.AO.Mode)),
                           mxao ? Unavailable("MXAO", capabilities, GraphicsCapability::Mxao)
                                : Unavailable("CACAO", capabilities, GraphicsCapability::Cacao)});
    }
    const GlobalIlluminationMode gi = stored.GlobalIllumination.Mode;
    if (gi != rendered.GlobalIllumination.Mode && rendered.GlobalIllumination.Mode == GlobalIlluminationMode::Off) {
        // A missing capability keeps the mode off under any lighting model, so it is the reason to give.
        const bool screenSpace = gi == GlobalIlluminationMode::ScreenSpaceGI;
        const GraphicsCapability needed =
            screenSpace ? GraphicsCapability::ScreenSpaceGlobalIllumination : GraphicsCapability::GlobalIllumination;
        // The lighting model is the reason only while the needed capability is present. With
        // ScreenSpaceGI stored and its capability missing, the text becomes "Screen-space GI
        // unavailable: " plus the reported reason.
        std::string reason = kModernOnly;
        if (!capabilities.Has(needed)) {
            reason = Unavailable(screenSpace ? "Screen-space GI" : "Brixelizer GI", capabilities, needed);
        }
        dropped.push_back({"Graphics.Effects.GlobalIllumination.Mode",
                           std::string(Doc::WrittenName(Doc::kGlobalIlluminationNames, gi)), std::move(reason)});
    }
    if (stored.DirectionalShadows.Mode != rendered.DirectionalShadows.Mode &&
        rendered.DirectionalShadows.Mode == DirectionalShadowMode::Off) {
        dropped.push_back({"Graphics.Effects.DirectionalShadows.Mode",
                           std::string(Doc::WrittenName(Doc::kDirectionalShadowNames, stored.DirectionalShadows.Mode)),
                           kModernOnly});
    }
    if (stored.PointShadows.Mode != rendered.PointShadows.Mode && rendered.PointShadows.Mode == PointShadowMode::Off) {
        dropped.push_back({"Graphics.Effects.PointShadows.Mode",
                           std::string(Doc::WrittenName(Doc::kPointShadowNames, stored.PointShadows.Mode)),
                           kModernOnly});
    }
    return dropped;
}

std::string DescribeDroppedEffectMode(const DroppedEffectMode& dropped) {
    return "TAVRO graphics " + dropped.path + " " + dropped.mode + " is not run: " + dropped.reason;
}

}  // namespace Fast::Tavro
