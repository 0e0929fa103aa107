/*
 * Derives matching render and output sizes for an upscaler from whichever of the two is known.
 * Both resolve functions raise the given size to at least 1, look up the scale for the quality,
 * then divide or multiply by it and round. The jitter phase count follows from the scale alone,
 * and the temporal flag from the provider alone.
 */
#include "fast/tavro/settings/upscaler_contract.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fast::Tavro {
namespace {

// Rounds half away from zero into 1..4294967295; every step in single precision.
std::uint32_t RoundedSize(float size) {
    const float rounded = std::round(size);
    // 4294967296 is the first float above the u32 range; converting it or more would be undefined.
    if (!(rounded < 4294967296.0f)) {
        // The negated comparison also sends a NaN here. A size of 4294967295 becomes 4294967296 as
        // a float, so even at scale 1.0 it arrives here and comes back unchanged.
        return std::numeric_limits<std::uint32_t>::max();
    }
    // A 1 pixel output at scale 3.0 rounds to 0 and is raised to 1.
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(rounded), 1);
}

// Eight phases per output pixel's share of a render pixel, rounded up: scale 1.5 gives 8 * 2.25 =
// 18, scale 1.3 gives 13.52 and so 14.
std::uint32_t JitterPhaseCount(float scale) {
    return static_cast<std::uint32_t>(std::ceil(8.0f * scale * scale));
}

}  // namespace

float UpscalerScalingFactor(UpscalerQuality quality) {
    switch (quality) {
        case UpscalerQuality::Native: return 1.0f;
        case UpscalerQuality::UltraQuality: return 1.3f;
        case UpscalerQuality::Quality: return 1.5f;
        case UpscalerQuality::Balanced: return 1.7f;
        case UpscalerQuality::Performance: return 2.0f;
        case UpscalerQuality::UltraPerformance: return 3.0f;
    }
    return 1.0f;
}

// The quality matters only for CNN; Default and values outside the enumeration both end at 0.
std::uint8_t DlssRenderPreset(DlssModel model, UpscalerQuality quality) {
    switch (model) {
        case DlssModel::Transformer: return 11;
        case DlssModel::CNN: return quality == UpscalerQuality::UltraPerformance ? 6 : 5;
        case DlssModel::Default: break;
    }
    return 0;
}

bool IsTemporalUpscaler(UpscalerProvider provider) {
    return provider != UpscalerProvider::NIS;
}

UpscalerContract ResolveUpscalerContract(UpscalerProvider provider, UpscalerQuality quality,
                                         std::uint32_t outputWidth, std::uint32_t outputHeight) {
    UpscalerContract contract;
    contract.provider = provider;
    contract.quality = quality;
    contract.outputWidth = std::max<std::uint32_t>(outputWidth, 1);
    contract.outputHeight = std::max<std::uint32_t>(outputHeight, 1);
    contract.scale = UpscalerScalingFactor(quality);
    // 1920 x 1080 at scale 1.5 gives 1280 x 720. At 1.7 the width is 1129.4, so 1129.
    contract.renderWidth = RoundedSize(static_cast<float>(contract.outputWidth) / contract.scale);
    contract.renderHeight = RoundedSize(static_cast<float>(contract.outputHeight) / contract.scale);
    contract.jitterPhaseCount = JitterPhaseCount(contract.scale);
    contract.temporal = IsTemporalUpscaler(provider);
    return contract;
}

UpscalerContract ResolveUpscalerContractFromRender(UpscalerProvider provider,
                                                   UpscalerQuality quality,
                                                   std::uint32_t renderWidth,
                                                   std::uint32_t renderHeight) {
    UpscalerContract contract;
    contract.provider = provider;
    contract.quality = quality;
    contract.renderWidth = std::max<std::uint32_t>(renderWidth, 1);
    contract.renderHeight = std::max<std::uint32_t>(renderHeight, 1);
    contract.scale = UpscalerScalingFactor(quality);
    // Rounding is not undone on the way back: a render width of 1129 at scale 1.7 gives 1919.3, so
    // 1919 and not 1920.
    contract.outputWidth = RoundedSize(static_cast<float>(contract.renderWidth) * contract.scale);
    contract.outputHeight = RoundedSize(static_cast<float>(contract.renderHeight) * contract.scale);
    contract.jitterPhaseCount = JitterPhaseCount(contract.scale);
    contract.temporal = IsTemporalUpscaler(provider);
    return contract;
}

}  // namespace Fast::Tavro
