/*
 * Turns a provider's availability into a report with a name, a capability, a reason and a key. The
 * caller passes back the last reported key, which keeps an unchanged condition from being reported
 * every frame.
 */
#include "fast/backends/vulkan_pica/pica_upscaler_withdrawal.h"

namespace Fast::Renderer3ds {

PicaUpscalerWithdrawal ResolvePicaUpscalerWithdrawal(Tavro::UpscalerProvider provider, bool available,
                                                     const std::string& reason, const std::string& lastKey) {
    using Id = Tavro::GraphicsCapability;
    PicaUpscalerWithdrawal w;
    switch (provider) {
        case Tavro::UpscalerProvider::NIS:
            w = {"NIS", Id::UpscalerNis, !available, reason, {}, false};
            break;
        case Tavro::UpscalerProvider::FSR:
            w = {"FSR", Id::UpscalerFsr, !available, reason, {}, false};
            break;
        case Tavro::UpscalerProvider::XeSS:
            // The caller's availability and reason are ignored here, so XeSS is withdrawn even if
            // passed as available.
            w = {"XeSS", Id::UpscalerXess, true, "NRI XeSS is unavailable on the Vulkan backend", {}, false};
            break;
        case Tavro::UpscalerProvider::DLSS:
            w = {"DLSS", Id::UpscalerDlss, !available, reason, {}, false};
            break;
        default:
            w = {"NIS", Id::UpscalerNis, true, {}, {}, false};
            break;
    }
    // The upscaler exists; this frame gave it nothing to work on.
    if (!w.withdrawn) w.reason = "its inputs were not ready";
    // Built only once the reason is final, so a provider going from unavailable to merely lacking
    // inputs gets a new key and is reported again.
    w.key = std::string(w.name) + ": " + w.reason;
    w.report = w.key != lastKey;
    return w;
}

}  // namespace Fast::Renderer3ds
