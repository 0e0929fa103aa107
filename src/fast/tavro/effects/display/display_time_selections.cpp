#include "fast/tavro/effects/display/display_time_selections.h"

namespace Fast::Tavro {

ReflectionMode SelectReflectionProvider(ReflectionMode requested, const ReflectionProviderAvailability& availability) {
    if (requested == ReflectionMode::Off) {
        return ReflectionMode::Off;
    }
    if (requested == ReflectionMode::FidelityFXSSSR && availability.sssr_passes_available &&
        availability.motion_vectors_available && availability.temporal_metadata_available &&
        availability.depth_not_w_buffer && availability.linear_color_available) {
        return ReflectionMode::FidelityFXSSSR;
    }
    return availability.fallback;
}

RendererPresentationRequest ResolveRendererPresentationRequest(const GraphicsSettings& settings,
                                                               const PresentationTransactionStatus& status,
                                                               bool already_applied) {
    using Origin = RendererPresentationOrigin;
    switch (status.State) {
    case PresentationTransactionState::Applying:
        return {status.Target, Origin::TransactionTarget, true};
    case PresentationTransactionState::RollingBack:
        return {status.LastKnownGood, Origin::LastKnownGood, true};
    default:
        break;
    }
    if (already_applied) {
        return {PresentationSettingsValue{GraphicsWindowMode{}, 0, 0, false}, Origin::Settings, false};
    }
    return {GetPresentationSettings(settings), Origin::Settings, true};
}

}  // namespace Fast::Tavro
