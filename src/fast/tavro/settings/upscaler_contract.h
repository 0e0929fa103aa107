#pragma once

#include <cstdint>

#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Tavro {

// How an upscaler relates the render size to the output size. Every size is at least 1.
struct UpscalerContract {
    UpscalerProvider provider = UpscalerProvider::NIS;
    UpscalerQuality quality = UpscalerQuality::Native;
    std::uint32_t outputWidth = 1;
    std::uint32_t outputHeight = 1;
    std::uint32_t renderWidth = 1;
    std::uint32_t renderHeight = 1;
    float scale = 1.0f;  // output size over render size
    std::uint32_t jitterPhaseCount = 8;
    bool temporal = false;
};

// Output size over render size: 1.0, 1.3, 1.5, 1.7, 2.0, 3.0 from Native on; 1.0 for other values.
float UpscalerScalingFactor(UpscalerQuality quality);

// The render preset hint in NVIDIA NGX numbering (0 default, 5 preset E, 6 preset F, 11 preset K).
std::uint8_t DlssRenderPreset(DlssModel model, UpscalerQuality quality);

// Every provider but NIS accumulates over frames.
bool IsTemporalUpscaler(UpscalerProvider provider);

// From the output size to the render size. Sizes beyond 32 bits saturate at 4294967295.
UpscalerContract ResolveUpscalerContract(UpscalerProvider provider, UpscalerQuality quality,
                                         std::uint32_t outputWidth, std::uint32_t outputHeight);

// From the render size to the output size; not an exact inverse of ResolveUpscalerContract.
// Sizes beyond 32 bits saturate at 4294967295.
UpscalerContract ResolveUpscalerContractFromRender(UpscalerProvider provider,
                                                   UpscalerQuality quality,
                                                   std::uint32_t renderWidth,
                                                   std::uint32_t renderHeight);

}  // namespace Fast::Tavro
