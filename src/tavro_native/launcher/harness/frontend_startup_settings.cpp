/*
 * Loads the interface scale and the audio output settings into process-wide values, going through
 * locals that start out with the defaults.
 */
#include "tavro_native/launcher/harness/frontend_startup_settings.h"

#include <memory>

#include "tavro_native/launcher/harness/config_value_report.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

void InitializeTouch() {
    float scale = 1.0f;
    float volume = 1.0f;
    bool muted = false;
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (const std::shared_ptr<Vorn::Config> config = context ? context->GetConfig() : nullptr) {
        TavroNativeGame::ConfigValueReport stored(*config);
        scale = stored.Number("Interface.Scale", 1.0f, 0.8f, 1.25f);
        volume = stored.Number("Audio.Volume", 1.0f, 0.0f, 1.0f);
        muted = stored.Flag("Audio.Muted", false);
        stored.Say();
    }
    // Assigned on both paths, so without a context or configuration the three values are set to
    // their defaults instead of keeping what they held.
    MenuSize = scale;
    Sondrel::OutputVolume.exchange(volume);
    Sondrel::OutputMuted.exchange(muted);
}

}  // namespace SondrelFrontend
