#include "tavro_native/launcher/harness/frontend_startup_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

namespace {

// Not-a-number and infinity would pass the clamp's comparisons.
float Finite(float value) { return std::isfinite(value) ? value : 1.0f; }

}  // namespace

void InitializeTouch() {
    float scale = 1.0f;
    float volume = 1.0f;
    bool muted = false;
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (const std::shared_ptr<Vorn::Config> config = context ? context->GetConfig() : nullptr) {
        scale = config->GetFloat("Interface.Scale", 1.0f);
        volume = config->GetFloat("Audio.Volume", 1.0f);
        muted = config->GetBool("Audio.Muted", false);
    }
    MenuSize = std::clamp(Finite(scale), 0.8f, 1.25f);
    Sondrel::OutputVolume.exchange(std::clamp(Finite(volume), 0.0f, 1.0f));
    Sondrel::OutputMuted.exchange(muted);
}

}  // namespace SondrelFrontend
