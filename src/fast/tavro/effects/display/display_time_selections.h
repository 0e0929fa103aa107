#pragma once

#include <cstdint>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/presentation_settings_transaction.h"
#include "fast/tavro/settings/presentation_settings_value.h"
#include "fast/tavro/settings/reflection_settings.h"

// Choices the renderer makes each frame from settings and what is available: the reflection provider
// that can run, and the window presentation it must (re)apply.
namespace Fast::Tavro {

struct ReflectionProviderAvailability {
    ReflectionMode fallback = ReflectionMode::Off;  // used whenever FidelityFX SSSR cannot run
    bool sssr_passes_available = false;             // SSSR, reflection IBL and material resolve passes
    bool motion_vectors_available = false;
    bool temporal_metadata_available = false;
    bool depth_not_w_buffer = false;
    bool linear_color_available = false;
};

ReflectionMode SelectReflectionProvider(ReflectionMode requested, const ReflectionProviderAvailability& availability);

enum class RendererPresentationOrigin : std::uint8_t {
    Settings = 0,
    TransactionTarget = 1,
    LastKnownGood = 2,
};

// When present is false the other fields are zero and nothing is to be applied.
struct RendererPresentationRequest {
    PresentationSettingsValue value;
    RendererPresentationOrigin origin = RendererPresentationOrigin::Settings;
    bool present = false;
};

// already_applied: whether the renderer has ever applied presentation settings.
RendererPresentationRequest ResolveRendererPresentationRequest(const GraphicsSettings& settings,
                                                               const PresentationTransactionStatus& status,
                                                               bool already_applied);

}  // namespace Fast::Tavro
